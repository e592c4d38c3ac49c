// Figures for the traffic log at its full size of 100 000 entries: appending them (model alone,
// and with the window open and following the end), filtering, saving as CSV and as JSON lines,
// and the memory the entries take. Run with QT_QPA_PLATFORM=offscreen.
//
// The cost per exchange of logging through the pty carrier is measured once the command channel
// reports its exchanges to the log.
#include "app/TrafficLogWindow.h"
#include "platform/Platform.h"
#include "session/TrafficLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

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
    return 0;
}
