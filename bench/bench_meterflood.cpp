// Figures for spotread's output bounds: the stand-in spotread prints without end (lines that
// never come back to its prompt, one line without its end, and the same for "spotread -?"), and
// the meter or the port-list reader has to end it. Prints this process's peak memory growth
// (getrusage's max RSS) for each flood, the output held at most while waiting for a line's end,
// and the time until the meter failed. The goal: flat, a few MB above idle at most.
// Usage: bench_meterflood
#include "meter/SpotreadMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

long maxRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Outcome {
    QString reason;
    qint64 ms = 0;
    qsizetype peakPending = -1;
};

// Runs until failed() or a minute at most; the reason is empty when nothing failed.
template <typename Start, typename Object> Outcome waitForFailure(Object *object, Start start) {
    Outcome out;
    QEventLoop wait;
    QObject::connect(object, &Object::failed, &wait, [&](const QString &reason) {
        out.reason = reason;
        wait.quit();
    });
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    start();
    wait.exec();
    out.ms = clock.elapsed();
    return out;
}

void report(const char *name, long before, const Outcome &out) {
    std::printf("%-34s %7ld KiB peak growth  %6lld ms  held %7lld B  %s\n", name,
                maxRssKiB() - before, static_cast<long long>(out.ms),
                static_cast<long long>(out.peakPending),
                out.reason.isEmpty() ? "NOT ENDED" : qPrintable(out.reason));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SpotreadSettings settings;
    settings.program = QStringLiteral(HXT_FAKE_SPOTREAD);
    settings.startupTimeoutMs = 60000;
    settings.readTimeoutMs = 60000;
    std::printf("bounds: %d B a line, %d B between prompts; idle max RSS %ld KiB\n",
                SpotreadMaxLineBytes, SpotreadMaxTextBytes, maxRssKiB());

    const struct {
        const char *name;
        const char *scenario;
        bool afterKey;
    } meterFloods[] = {{"meter: lines, never a prompt", "flood-start", false},
                       {"meter: lines after a key", "flood-lines", true},
                       {"meter: one line without its end", "flood-noline", true}};
    for (const auto &flood : meterFloods) {
        qputenv("FAKE_SPOTREAD_SCENARIO", flood.scenario);
        SpotreadMeter meter(settings);
        const long before = maxRssKiB();
        Outcome out = waitForFailure(&meter, [&] {
            if (!flood.afterKey) {
                meter.open();
                return;
            }
            QObject::connect(&meter, &Meter::ready, &meter, [&] { meter.read(); });
            meter.open();
        });
        out.peakPending = meter.peakPendingBytes();
        report(flood.name, before, out);
    }

    const struct {
        const char *name;
        const char *scenario;
    } listFloods[] = {{"port list: lines", "flood-lines"},
                      {"port list: one line without its end", "flood-noline"}};
    for (const auto &flood : listFloods) {
        qputenv("FAKE_SPOTREAD_SCENARIO", flood.scenario);
        SpotreadUsageReader reader;
        const long before = maxRssKiB();
        const Outcome out = waitForFailure(
            &reader, [&] { reader.start(QStringLiteral(HXT_FAKE_SPOTREAD), 60000); });
        report(flood.name, before, out);
    }
    return 0;
}
