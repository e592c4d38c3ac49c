// Figures for the traffic log at its full size of 100 000 entries: appending them (model alone,
// and with the window open and following the end), filtering, saving as CSV and as JSON lines,
// and the memory the entries take. Run with QT_QPA_PLATFORM=offscreen.
//
// Last, the cost per exchange of logging: the command channel over a pseudo-terminal through
// QSerialPort, with and without a log model attached, in alternating rounds so that the load of
// the machine falls on both alike.
#include "app/TrafficLogWindow.h"
#include "platform/Platform.h"
#include "platform/QtSerialPortBackend.h"
#include "session/CommandChannel.h"
#include "session/TrafficLog.h"
#include "sim/PtyGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

class NoDialogs : public Dialogs {
public:
    QString path;
    void messageBox(QWidget *, const QString &text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    Answer messageDialog(QWidget *, const MessageDialog &) override { return Answer::Cancel; }
    QString openFile(QWidget *, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return path; }
};

ExchangeRecord entry(int i) {
    static const char *const words[] = {"UvalColorR", "50",   "UvalColorG", "60",
                                        "UColorWin",  "CB75", "LowGS",      "GS30"};
    ExchangeRecord r;
    r.time = QDateTime::currentDateTime();
    r.port = QStringLiteral("ttyUSB0");
    r.word = QString::fromLatin1(words[i % 8]);
    r.reply = i % 97 == 0 ? QByteArrayLiteral("ER 01 rejected\r\n") : QByteArrayLiteral("OK\r\n");
    r.outcome = i % 97 == 0 ? ExchangeOutcome::Error : ExchangeOutcome::Ok;
    r.roundTripMs = 2 + i % 5;
    r.origin = ExchangeOrigin::Replay;
    return r;
}

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double ms(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds per exchange ("CB75" CR out, "OK" CR LF back) over the pty, median of the rounds,
// without and with the log model attached to the channel.
bool loggingCost() {
    PtyGenerator pty;
    if (!pty.isValid()) {
        std::printf("no pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return false;
    }
    CommandChannel channel(std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()}),
                           std::make_unique<TimerClock>());
    channel.port()->setBaudRate(115200); // the generator's rate, as the window sets it
    if (!channel.openPort(0)) {
        std::printf("the pseudo-terminal did not open\n");
        return false;
    }
    TrafficLogModel log;
    const int rounds = 20, perRound = 1000;
    std::vector<double> plain, logged;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool logging = round % 2 == 1;
        if (logging)
            log.attach(&channel);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perRound; ++i) {
            if (channel.exchange(QStringLiteral("CB75")).outcome != ExchangeOutcome::Ok) {
                std::printf("exchange %d of round %d got no OK\n", i, round);
                return false;
            }
        }
        (logging ? logged : plain).push_back(double(t.nsecsElapsed()) / 1e3 / perRound);
        if (logging)
            QObject::disconnect(&channel, nullptr, &log, nullptr);
    }
    const double a = median(plain), b = median(logged);
    std::printf("pty exchange without log: %.2f us, with log model attached: %.2f us "
                "(logging %+.2f us per exchange, %+.1f%%; median of %d rounds of %d, %d entries "
                "logged)\n",
                a, b, b - a, 100.0 * (b - a) / a, rounds, perRound, log.rowCount());
    return log.rowCount() == rounds * perRound;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const int n = TrafficLogModel::DefaultCapacity;
    QTemporaryDir dir;

    {
        const long rssBefore = maxRssKb();
        TrafficLogModel log;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            log.append(entry(i));
        const double appendMs = ms(t);
        std::printf("append %d entries, model only: %.1f ms (%.2f us per entry)\n", n, appendMs,
                    appendMs * 1000 / n);
        std::printf("memory for %d entries (peak RSS growth): %ld KiB\n", n,
                    maxRssKb() - rssBefore);
        t.restart();
        for (int i = 0; i < n; ++i)
            log.append(entry(i));
        std::printf("append %d entries into a full ring (drops as many): %.1f ms\n", n, ms(t));
    }

    TrafficLogModel log;
    NoDialogs dialogs;
    TrafficLogWindow window(&log, &dialogs);
    window.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        log.append(entry(i));
        if (i % 1000 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    std::printf("append %d entries with the window open and following: %.1f ms (%.2f us per "
                "entry)\n",
                n, ms(t), ms(t) * 1000 / n);

    t.restart();
    window.filterText()->setText(QStringLiteral("GS30"));
    QApplication::processEvents();
    std::printf("filter %d entries by text (%d shown): %.1f ms\n", n,
                window.table()->model()->rowCount(), ms(t));
    t.restart();
    window.filterText()->clear();
    QApplication::processEvents();
    std::printf("clear the filter (%d shown): %.1f ms\n", window.table()->model()->rowCount(),
                ms(t));

    dialogs.path = dir.filePath(QStringLiteral("log.csv"));
    t.restart();
    window.saveCsv();
    std::printf("save %d entries as CSV: %.1f ms (%lld bytes)\n", n, ms(t),
                QFileInfo(dialogs.path).size());

    JsonLinesWriter json;
    QString error;
    if (!json.open(dir.filePath(QStringLiteral("log.jsonl")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    t.restart();
    for (int i = 0; i < n; ++i)
        json.write(log.record(i));
    std::printf("write %d entries as JSON lines, flushed each: %.1f ms (%.2f us per entry)\n", n,
                ms(t), ms(t) * 1000 / n);
    return loggingCost() ? 0 : 1;
}
