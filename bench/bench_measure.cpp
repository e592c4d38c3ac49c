// Figures for the measurement loop: a 21-step grey scale on a virtual generator behind a
// pseudo-terminal, read by the simulated meter with no settle time. Prints the patch rate beside
// the rate the same words allow on a 115200 bit/s line (10 bits a byte, each word and its "OK"
// one after another), and the loop's own time per patch beyond the words, the settle time and
// the meter. Usage: bench_measure [RUNS]
#include "PtySession.h"
#include "meter/MeasurementLoop.h"
#include "meter/SimulatedMeter.h"
#include "session/CommandChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The simulated meter, timed from each read() to its reading.
class TimedMeter : public SimulatedMeter {
public:
    using SimulatedMeter::SimulatedMeter;
    void read() override {
        startNs = clock->nsecsElapsed();
        SimulatedMeter::read();
    }
    QElapsedTimer *clock = nullptr;
    qint64 startNs = 0;
};

struct Figures {
    double totalMs = 0;
    double wordsMs = 0;
    double meterMs = 0;
    double wireMs = 0;
    int patches = 0;
    int words = 0;
};

bool runOnce(Figures *f) {
    PtyGenerator pty;
    const std::unique_ptr<GeneratorSession> opened = bench::OpenPtySession(pty);
    if (!opened)
        return false;
    GeneratorSession &session = *opened;
    QElapsedTimer clock;
    clock.start();
    TimedMeter meter{DisplayModel{}};
    meter.clock = &clock;
    meter.mirror(&session);
    MeasurementLoop loop(&session, &meter);

    // A word's time runs from the send emptying the reply to the end of its exchange.
    qint64 wordStart = -1;
    QObject::connect(session.channel(), &CommandChannel::replyChanged, &loop, [&] {
        if (wordStart < 0)
            wordStart = clock.nsecsElapsed();
    });
    QObject::connect(&session, &WordLink::exchanged, &loop, [&](const ExchangeRecord &r) {
        if (wordStart >= 0)
            f->wordsMs += double(clock.nsecsElapsed() - wordStart) / 1e6;
        wordStart = -1;
        ++f->words;
        f->wireMs += double(WireBytes(r.word).size() + 1 + 4) * 10.0 / 115200.0 * 1000.0;
    });
    QObject::connect(&meter, &Meter::reading, &loop,
                     [&] { f->meterMs += double(clock.nsecsElapsed() - meter.startNs) / 1e6; });

    QEventLoop wait;
    bool completed = false;
    QObject::connect(&loop, &MeasurementLoop::finished, &wait, [&](bool done) {
        completed = done;
        wait.quit();
    });
    LoopSettings settings;
    settings.settleMs = 0;
    QString error;
    const qint64 startNs = clock.nsecsElapsed();
    if (!loop.start(GrayscaleSeries(21), settings, &error)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(error));
        return false;
    }
    wait.exec();
    f->totalMs = double(clock.nsecsElapsed() - startNs) / 1e6;
    f->patches = loop.measured().size();
    if (!completed)
        std::fprintf(stderr, "the run ended early\n");
    return completed;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<Figures> all;
    for (int i = 0; i < runs; ++i) {
        Figures f;
        if (!runOnce(&f))
            return 1;
        all.push_back(f);
    }
    // The median run by total time.
    std::sort(all.begin(), all.end(),
              [](const Figures &a, const Figures &b) { return a.totalMs < b.totalMs; });
    const Figures &f = all.at(all.size() / 2);
    const double rate = f.patches / (f.totalMs / 1000.0);
    const double wireRate = f.patches / (f.wireMs / 1000.0);
    const double own = (f.totalMs - f.wordsMs - f.meterMs) / f.patches;
    std::printf("21-step grey scale over a pseudo-terminal, simulated meter, no settle time "
                "(median of %d runs):\n",
                runs);
    std::printf("  %d patches, %d words in %.1f ms: %.1f patches/s\n", f.patches, f.words,
                f.totalMs, rate);
    std::printf("  the same words on a 115200 bit/s line: %.1f ms, %.1f patches/s; the loop runs "
                "at %.0f %% of the wire's rate (goal: at least 90 %%)\n",
                f.wireMs, wireRate, 100.0 * rate / wireRate);
    std::printf("  words on the pseudo-terminal %.1f ms, meter %.2f ms; the loop's own time per "
                "patch: %.3f ms (goal: at most 1 ms)\n",
                f.wordsMs, f.meterMs, own);
    return 0;
}
