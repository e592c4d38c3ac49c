// Figures for the traffic log at its full size of 100 000 entries: appending them (model alone,
// and with the window open and following the end), filtering, saving as CSV and as JSON lines,
// and the memory the entries take. Run with QT_QPA_PLATFORM=offscreen.
//
// Last, the cost per exchange of logging: the command channel over a pseudo-terminal through
// QSerialPort, with and without a log model attached, in alternating rounds so that the load of
// the machine falls on both alike.
//
// And what the window costs in the program: the main window sending over a pseudo-terminal to a
// generator that answers after a millisecond (about a real line's pace), CPU per exchange with the
// Traffic Log window closed, then open and following the end, also once the log is full. This
// runs in a child process on a real X server (xvfb-run) when there is one, else offscreen.
#include "app/App.h"
#include "app/TrafficLogWindow.h"
#include "app/Window1.h"
#include "bench/BenchSupport.h"
#include "platform/Platform.h"
#include "platform/QtSerialPortBackend.h"
#include "session/CommandChannel.h"
#include "session/TrafficLog.h"
#include "sim/PtyGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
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

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU milliseconds per exchange of `count` sends of the main window, as the user's clicks send.
double sendCpuMs(Window1 &w, int count, bool *ok) {
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < count; ++i) {
        w.SendCommand(QStringLiteral("CB75"));
        if (!w.ReplyReceived()) {
            std::printf("exchange %d got no reply\n", i);
            *ok = false;
            return 0;
        }
    }
    return (cpuSeconds() - cpu0) * 1000 / count;
}

int windowChild() {
    QApplication::setQuitOnLastWindowClosed(false);
    PtyGenerator pty;
    if (!pty.isValid()) {
        std::printf("no pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return 1;
    }
    pty.hxt().replyDelayMs = 1;
    QTemporaryDir prefs;
    Platform p;
    p.serial = std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()});
    p.dialogs = std::make_unique<bench::DismissingDialogs>();
    p.storage = std::make_unique<bench::FolderStorage>(prefs.path());
    p.ticks = std::make_unique<ElapsedTickCounter>();
    App app;
    Window1 w(std::move(p), app.menuBar());
    w.show();
    bench::waitExposed(w);
    w.Serial1()->portNames();
    w.Serial1()->selectPort(0);
    w.Authorized = true;
    if (!w.Serial1()->open()) {
        std::printf("the pseudo-terminal did not open\n");
        return 1;
    }
    const int count = 3000;
    bool ok = true;
    const double closed = sendCpuMs(w, count, &ok);
    w.TrafficLog_Action();
    bench::waitExposed(*w.trafficLogWindow());
    const double open = sendCpuMs(w, count, &ok);
    // A long session: the ring is full and every new entry drops the oldest.
    for (int i = w.trafficLog()->rowCount(); i < w.trafficLog()->capacity(); ++i)
        w.trafficLog()->append(entry(i));
    QApplication::processEvents();
    const double full = sendCpuMs(w, count, &ok);
    if (!ok)
        return 1;
    std::printf("window open and following (%s, generator answers after 1 ms), CPU per exchange "
                "of %d: closed %.3f ms, open %.3f ms (%+.3f ms), open with the log full %.3f ms "
                "(%+.3f ms)\n",
                qPrintable(QGuiApplication::platformName()), count, closed, open, open - closed,
                full, full - closed);
    return 0;
}

// The window case in a child: on an X server of its own when xvfb-run is there.
bool windowFigure() {
    std::fflush(stdout); // the child writes to the same stream
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString self = QCoreApplication::applicationFilePath();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!xvfb.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1600x1200x24"), self,
                           QStringLiteral("--window-child")});
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("--window-child")});
    }
    return child.waitForFinished(600000) && child.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--window-child")))
        return windowChild();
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

    {
        // What every batch costs a following window: one repaint of the visible rows.
        window.resize(900, 700);
        QApplication::processEvents();
        QWidget *viewport = window.table()->viewport();
        QImage canvas(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        const int paints = 200;
        const double cpu0 = cpuSeconds();
        for (int i = 0; i < paints; ++i)
            viewport->render(&canvas);
        std::printf("repaint of the table's %d visible rows: %.2f ms CPU each\n",
                    viewport->height() / window.table()->verticalHeader()->defaultSectionSize(),
                    (cpuSeconds() - cpu0) * 1000 / paints);
    }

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
    if (!loggingCost())
        return 1;
    return windowFigure() ? 0 : 1;
}
