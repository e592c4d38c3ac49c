// The traffic log: escaping, the bounded ring, the filter, CSV and JSON-lines files, and the
// "Traffic Log" window.
#include "app/HistoryListView.h"
#include "app/TrafficLogWindow.h"
#include "session/CommandChannel.h"
#include "session/TrafficLog.h"
#include "session/WordLink.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <sys/stat.h>

namespace {

// A link that answers every word from a script and reports it like the real channel does.
class ScriptedLink : public WordLink {
public:
    QList<ExchangeOutcome> outcomes; // consumed in order; OK once it runs out
    QByteArray reply = QByteArrayLiteral("OK\r\n");

    ExchangeRecord exchange(const QString &word) override {
        ExchangeRecord r;
        r.time = QDateTime(QDate(2026, 12, 12), QTime(13, 5, 7, 42));
        r.port = QStringLiteral("ttyV0");
        r.word = word;
        r.outcome = outcomes.isEmpty() ? ExchangeOutcome::Ok : outcomes.takeFirst();
        r.reply = r.sent() ? reply : QByteArray();
        r.roundTripMs = 3;
        r.origin = origin();
        emit exchanged(r);
        emit idle();
        return r;
    }
    bool isBusy() const override { return false; }
};

ExchangeRecord record(const QString &word, const QByteArray &reply = "OK\r\n",
                      ExchangeOutcome outcome = ExchangeOutcome::Ok) {
    ExchangeRecord r;
    r.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    r.port = QStringLiteral("ttyUSB0");
    r.word = word;
    r.reply = reply;
    r.outcome = outcome;
    r.roundTripMs = 12;
    r.origin = ExchangeOrigin::Replay;
    return r;
}

// An RFC 4180 reader, independent of the writer under test.
QList<QStringList> parseCsv(const QByteArray &bytes) {
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, fieldStarted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = false;
            ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

QStringList words(const QAbstractItemModel &m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, TrafficLogModel::WordColumn).data().toString();
    return out;
}

} // namespace

class TstTrafficLog : public QObject {
    Q_OBJECT
private slots:
    void escapeBytes_data();
    void escapeBytes();
    void cellsFromLink_data();
    void cellsFromLink();
    void ring_data();
    void ring();
    void filter_data();
    void filter();
    void batches_data();
    void batches();
    void batchesOnTheirOwn();
    void busyLineWaitsLonger_data();
    void busyLineWaitsLonger();
    void csvRoundTrip_data();
    void csvRoundTrip();
    void csvSaveFailure();
    void csvFormulaCellsAreText_data();
    void csvFormulaCellsAreText();
    void logsShowTheBytesThatWentOut();
    void jsonLines();
    void jsonWriteFailureReportedOnce();
    void jsonLogOnlyInARegularFile_data();
    void jsonLogOnlyInARegularFile();
    void windowJsonLog();
    void windowShowsAndFollows();
    void fixedTextsFitTheirColumns();
    void rowNumbersFit_data();
    void rowNumbersFit();
    void windowSaveCopyClear();
    void windowTellsDropped();
    void windowFilterOnAndOff();
    void replayOfLoadedFile_data();
    void replayOfLoadedFile();
    void originOfEachPath_data();
    void originOfEachPath();
    void saveScreenshots();
};

void TstTrafficLog::escapeBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ok line") << QByteArray("OK\r\n") << "OK\\r\\n";
    QTest::newRow("version") << QByteArray("HXT-2416 v4.72\r\nOK\r\n")
                             << "HXT-2416 v4.72\\r\\nOK\\r\\n";
    QTest::newRow("tab, nul, esc") << QByteArray("a\tb\0c\x1b", 6) << "a\\tb\\x00c\\x1b";
    QTest::newRow("backslash kept apart") << QByteArray("\\r") << "\\\\r";
    QTest::newRow("garbled high bytes") << QByteArray("\x85\xff") << "\\x85\\xff";
    QTest::newRow("delete") << QByteArray("\x7f") << "\\x7f";
    QTest::newRow("empty") << QByteArray() << "";
}

void TstTrafficLog::escapeBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(EscapeBytes(bytes), shown);
}

void TstTrafficLog::cellsFromLink_data() {
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("menu, ok")
        << int(ExchangeOrigin::Menu) << int(ExchangeOutcome::Ok)
        << QStringList{"2026-12-12 13:05:07.042", "ttyV0", "CB75", "OK\\r\\n", "OK", "3", "menu"};
    QTest::newRow("replay, error")
        << int(ExchangeOrigin::Replay) << int(ExchangeOutcome::Error)
        << QStringList{"2026-12-12 13:05:07.042", "ttyV0", "CB75", "OK\\r\\n", "ER", "3", "replay"};
    QTest::newRow("terminal, demo")
        << int(ExchangeOrigin::Terminal) << int(ExchangeOutcome::NotSentDemo)
        << QStringList{"2026-12-12 13:05:07.042", "ttyV0", "CB75",    "",
                       "not sent: demo mode",     "3",     "terminal"};
    QTest::newRow("calibration, port lost")
        << int(ExchangeOrigin::CalibrationLink) << int(ExchangeOutcome::NotSentPortLost)
        << QStringList{"2026-12-12 13:05:07.042", "ttyV0", "CB75", "", "not sent: port lost", "3",
                       "calibration link"};
}

void TstTrafficLog::cellsFromLink() {
    QFETCH(int, origin);
    QFETCH(int, outcome);
    QFETCH(QStringList, cells);
    TrafficLogModel log;
    ScriptedLink link;
    log.attach(&link);
    link.outcomes = {ExchangeOutcome(outcome)};
    {
        OriginScope scope(&link, ExchangeOrigin(origin));
        link.exchange(QStringLiteral("CB75"));
    }
    QCOMPARE(log.rowCount(), 1);
    QStringList shown;
    for (int c = 0; c < log.columnCount(); ++c)
        shown << log.index(0, c).data().toString();
    QCOMPARE(shown, cells);
    QCOMPARE(log.rowTexts(0), cells);
}

void TstTrafficLog::ring_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("appended");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("dropped");
    QTest::newRow("below capacity") << 4 << 3 << QStringList{"w0", "w1", "w2"} << 0;
    QTest::newRow("exactly full") << 3 << 3 << QStringList{"w0", "w1", "w2"} << 0;
    QTest::newRow("one over") << 3 << 4 << QStringList{"w1", "w2", "w3"} << 1;
    QTest::newRow("wrapped twice and more") << 3 << 8 << QStringList{"w5", "w6", "w7"} << 5;
    QTest::newRow("capacity one") << 1 << 5 << QStringList{"w4"} << 4;
}

void TstTrafficLog::ring() {
    QFETCH(int, capacity);
    QFETCH(int, appended);
    QFETCH(QStringList, kept);
    QFETCH(int, dropped);
    TrafficLogModel log(capacity);
    // A view's proxy must see the same rows as the model after every removal and insertion.
    TrafficLogFilter proxy;
    proxy.setSourceModel(&log);
    for (int i = 0; i < appended; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    QCOMPARE(words(log), kept);
    QCOMPARE(words(proxy), kept);
    QCOMPARE(log.dropped(), qint64(dropped));
    log.clear();
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(log.dropped(), qint64(0));
    log.append(record(QStringLiteral("after")));
    QCOMPARE(words(log), QStringList{"after"});
}

void TstTrafficLog::filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome"); // -1: all
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("later"); // how many of the two later entries pass
    QTest::newRow("everything") << "" << -1
                                << QStringList{"CB75", "ver?", "UvalField", "50", "GF50"} << 2;
    QTest::newRow("word, any case") << "cb7" << -1 << QStringList{"CB75"} << 1;
    QTest::newRow("text in reply") << "v4.72" << -1 << QStringList{"ver?"} << 0;
    QTest::newRow("escaped line end in reply") << "\\r\\nOK" << -1 << QStringList{"ver?"} << 0;
    QTest::newRow("outcome only") << "" << int(ExchangeOutcome::TimedOut) << QStringList{"50"} << 0;
    QTest::newRow("text and outcome")
        << "F" << int(ExchangeOutcome::Ok) << QStringList{"GF50"} << 0;
    QTest::newRow("no match yet") << "zzz" << -1 << QStringList{} << 1;
}

void TstTrafficLog::filter() {
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(QStringList, shown);
    QFETCH(int, later);
    TrafficLogModel log;
    log.append(record("CB75"));
    log.append(record("ver?", "HXT-2416 v4.72\r\nOK\r\n"));
    log.append(record("UvalField", "ER 01 rejected\r\n", ExchangeOutcome::Error));
    log.append(record("50", "", ExchangeOutcome::TimedOut));
    log.append(record("GF50"));
    TrafficLogFilter f;
    f.setSourceModel(&log);
    f.setText(text);
    if (outcome >= 0)
        f.setOutcome(ExchangeOutcome(outcome));
    QCOMPARE(words(f), shown);
    // Entries arriving later pass the same filter.
    log.append(record("CB75"));
    log.append(record("zzz?", "", ExchangeOutcome::NotSentDemo));
    QCOMPARE(words(f).size(), shown.size() + later);
}

void TstTrafficLog::batches_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("first"); // appended and published
    QTest::addColumn<int>("more");  // appended since
    QTest::addColumn<int>("gone");  // published rows the ring dropped meanwhile
    QTest::newRow("below capacity") << 10 << 3 << 4 << 0;
    QTest::newRow("ring drops published rows") << 5 << 5 << 3 << 3;
    QTest::newRow("ring drops all of them and more") << 3 << 3 << 8 << 3;
    QTest::newRow("nothing published yet") << 3 << 0 << 5 << 0;
    QTest::newRow("capacity one") << 1 << 1 << 2 << 1;
}

// Entries reach a view once per batch: one removal at the top, one insertion at the end, and in
// between the view's rows keep pointing at the entries they showed.
void TstTrafficLog::batches() {
    QFETCH(int, capacity);
    QFETCH(int, first);
    QFETCH(int, more);
    QFETCH(int, gone);
    TrafficLogModel log(capacity);
    TrafficLogBatcher batcher(&log);
    TrafficLogFilter filter;
    filter.setSourceModel(&batcher);
    filter.setText(QStringLiteral("w")); // every word; the filter must not pass dropped rows
    for (int i = 0; i < first; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    batcher.flush();
    const QStringList published = words(log);
    QCOMPARE(words(batcher), published);

    QSignalSpy inserted(&batcher, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&batcher, &QAbstractItemModel::rowsRemoved);
    for (int i = first; i < first + more; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(batcher.rowCount(), published.size());
    QCOMPARE(batcher.gone(), gone);
    QVERIFY(batcher.isPending());
    for (int r = 0; r < batcher.rowCount(); ++r) {
        const QString shown = batcher.index(r, TrafficLogModel::WordColumn).data().toString();
        QCOMPARE(shown, r < gone ? QString() : published[r]);
        QCOMPARE(batcher.logRow(r), r < gone ? -1 : r - gone);
    }

    batcher.flush();
    QCOMPARE(removed.size(), gone > 0 ? 1 : 0);
    QCOMPARE(inserted.size(), 1);
    QVERIFY(!batcher.isPending());
    QCOMPARE(words(batcher), words(log));
    QCOMPARE(words(filter), words(log));
    for (int r = 0; r < batcher.rowCount(); ++r)
        QCOMPARE(batcher.logRow(r), r);

    // Clearing reaches the view at once.
    log.append(record(QStringLiteral("pending")));
    log.clear();
    QCOMPARE(batcher.rowCount(), 0);
    QCOMPARE(filter.rowCount(), 0);
    QVERIFY(!batcher.isPending());
}

void TstTrafficLog::batchesOnTheirOwn() {
    TrafficLogModel log;
    TrafficLogBatcher batcher(&log);
    QSignalSpy flushed(&batcher, &TrafficLogBatcher::flushed);
    for (int i = 0; i < 100; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    QCOMPARE(batcher.rowCount(), 0);
    QVERIFY(flushed.wait(5000));
    QCOMPARE(flushed.size(), 1);
    QCOMPARE(batcher.rowCount(), 100);
}

void TstTrafficLog::busyLineWaitsLonger_data() {
    QTest::addColumn<QList<int>>("batches"); // rows appended before each publication
    QTest::addColumn<QList<int>>("waits");   // the wait of the batch after each, in intervals
    const int busy = TrafficLogBatcher::BusyRows, factor = TrafficLogBatcher::BusyFactor;
    QTest::newRow("single clicks") << QList<int>{1, 2, 1} << QList<int>{1, 1, 1};
    QTest::newRow("just below busy") << QList<int>{busy - 1} << QList<int>{1};
    QTest::newRow("busy from its first batch") << QList<int>{busy} << QList<int>{factor};
    QTest::newRow("a flood, then quiet again")
        << QList<int>{3, 400, 300, 2, 0} << QList<int>{1, factor, factor, 1, 1};
}

// A busy line is published less often, and a quiet batch brings the short interval back.
void TstTrafficLog::busyLineWaitsLonger() {
    QFETCH(QList<int>, batches);
    QFETCH(QList<int>, waits);
    TrafficLogModel log;
    TrafficLogBatcher batcher(&log);
    batcher.setIntervalMs(30);
    QCOMPARE(batcher.nextWaitMs(), 30);
    int n = 0;
    for (int b = 0; b < batches.size(); ++b) {
        for (int i = 0; i < batches[b]; ++i)
            log.append(record(QStringLiteral("w%1").arg(n++)));
        batcher.flush();
        QCOMPARE(batcher.rowCount(), n);
        QCOMPARE(batcher.nextWaitMs(), 30 * waits[b]);
        QCOMPARE(batcher.intervalMs(), 30);
    }
}

void TstTrafficLog::csvRoundTrip_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("plain") << "CB75" << QByteArray("OK\r\n");
    QTest::newRow("comma in word") << "a,b" << QByteArray("ER unknown command\r\n");
    QTest::newRow("quotes in word") << "say \"hi\"" << QByteArray("ER x\r\n");
    QTest::newRow("quote only") << "\"" << QByteArray("\"\r\n");
    QTest::newRow("comma in reply") << "id?" << QByteArray("ID 2416,00417\r\nOK\r\n");
    QTest::newRow("non-ascii word") << QString::fromUtf8("Grün") << QByteArray();
    QTest::newRow("empty word") << "" << QByteArray();
}

void TstTrafficLog::csvRoundTrip() {
    QFETCH(QString, word);
    QFETCH(QByteArray, reply);
    TrafficLogModel log;
    log.append(record("first"));
    log.append(record(word, reply));
    log.append(record("last"));
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QString error;
    QVERIFY2(SaveTrafficLogCsv(log, {0, 1, 2}, path, &error), qPrintable(error));
    const QList<QStringList> rows = parseCsv(readAll(path));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], (QStringList{"Time", "Port", "Word", "Reply", "Outcome", "ms", "Origin"}));
    for (int r = 0; r < 3; ++r)
        QCOMPARE(rows[r + 1], log.rowTexts(r));
    QCOMPARE(rows[2][TrafficLogModel::WordColumn], EscapeBytes(word.toLatin1()));
    QCOMPARE(rows[2][TrafficLogModel::ReplyColumn], EscapeBytes(reply));
}

void TstTrafficLog::csvSaveFailure() {
    TrafficLogModel log;
    log.append(record("CB75"));
    QString error;
    QVERIFY(!SaveTrafficLogCsv(log, {0}, QStringLiteral("/nonexistent-folder/log.csv"), &error));
    QVERIFY(!error.isEmpty());

    // A folder in the way: nothing is written and the folder stays a folder.
    QTemporaryDir dir;
    error.clear();
    QVERIFY(!SaveTrafficLogCsv(log, {0}, dir.path(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.path()).isDir());
}

void TstTrafficLog::csvFormulaCellsAreText_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("cell"); // as a CSV reader gets it back
    const QString port = QStringLiteral("ttyUSB0");
    const int word = TrafficLogModel::WordColumn, reply = TrafficLogModel::ReplyColumn;
    QTest::newRow("= in a reply") << reply << "id?" << QByteArray("=cmd|' /C calc'!A0") << port
                                  << "'=cmd|' /C calc'!A0";
    QTest::newRow("+ in a reply") << reply << "id?" << QByteArray("+1+1\r\n") << port
                                  << "'+1+1\\r\\n";
    QTest::newRow("- as a word") << word << "-2+3" << QByteArray() << port << "'-2+3";
    QTest::newRow("@ as a word") << word << "@SUM(A1)" << QByteArray() << port << "'@SUM(A1)";
    QTest::newRow("= with a comma, quoted too")
        << word << "=HYPERLINK(\"x\",1)" << QByteArray() << port << "'=HYPERLINK(\"x\",1)";
    QTest::newRow("tab in a port name")
        << int(TrafficLogModel::PortColumn) << "CB75" << QByteArray() << "\t=1+1"
        << "'\t=1+1";
    QTest::newRow("CR in a port name")
        << int(TrafficLogModel::PortColumn) << "CB75" << QByteArray() << "\r=1"
        << "'\r=1";
    // Spreadsheets skip leading spaces before they look for a formula.
    QTest::newRow("space, then =") << word << " =1+1" << QByteArray() << port << "' =1+1";
    QTest::newRow("spaces, then @ in a reply")
        << reply << "id?" << QByteArray("   @SUM(A1)") << port << "'   @SUM(A1)";
    // A number with a sign is protected like any other cell that begins so, spaces or not.
    QTest::newRow("negative number") << word << "-5" << QByteArray() << port << "'-5";
    QTest::newRow("space, then a negative number")
        << word << " -5" << QByteArray() << port << "' -5";
    QTest::newRow("space, then text") << word << " CB75 =" << QByteArray() << port << " CB75 =";
    QTest::newRow("spaces only") << word << "  " << QByteArray() << port << "  ";
    QTest::newRow("= later in the cell is left alone")
        << word << "a=b" << QByteArray() << port << "a=b";
    QTest::newRow("plain word") << word << "CB75" << QByteArray() << port << "CB75";
}

// A spreadsheet would run such cells as formulas; the file keeps them as text.
void TstTrafficLog::csvFormulaCellsAreText() {
    QFETCH(int, column);
    QFETCH(QString, word);
    QFETCH(QByteArray, reply);
    QFETCH(QString, port);
    QFETCH(QString, cell);
    TrafficLogModel log;
    ExchangeRecord r = record(word, reply);
    r.port = port;
    log.append(r);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QString error;
    QVERIFY2(SaveTrafficLogCsv(log, {0}, path, &error), qPrintable(error));
    const QList<QStringList> rows = parseCsv(readAll(path));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][column], cell);
    // The time, the outcome and the header are ours and never protected.
    QCOMPARE(rows[0][0], QStringLiteral("Time"));
    QCOMPARE(rows[1][TrafficLogModel::TimeColumn], log.rowTexts(0)[TrafficLogModel::TimeColumn]);
    // Copying rows for the clipboard protects them the same way.
    QCOMPARE(parseCsv(TrafficLogCsv(log, {0}, false)).value(0).value(column), cell);
}

// "é" goes out as the one byte 0xE9: the log window, the CSV, the JSON log and the tool show that
// byte, not the two bytes of its UTF-8 form.
void TstTrafficLog::logsShowTheBytesThatWentOut() {
    OpenGenerator g;
    QTemporaryDir dir;
    const QString json = dir.filePath("run.jsonl");
    QString error;
    QVERIFY2(g.w.startJsonLog(json, &error), qPrintable(error));
    g.rig.allowUnknownWords = true;
    const QString word = QString::fromLatin1("caf\xe9");
    g.w.SendCommand(word);
    QCOMPARE(g.hxt.transcript.last(), word); // the generator took it as one byte per character

    TrafficLogModel &log = *g.w.trafficLog();
    const int row = log.rowCount() - 1;
    QCOMPARE(log.index(row, TrafficLogModel::WordColumn).data().toString(),
             QStringLiteral("caf\\xe9"));
    QCOMPARE(parseCsv(TrafficLogCsv(log, {row}, false)).value(0).value(TrafficLogModel::WordColumn),
             QStringLiteral("caf\\xe9"));
    const QList<QByteArray> lines = readAll(json).trimmed().split('\n');
    const QString logged = QJsonDocument::fromJson(lines.last()).object().value("word").toString();
    QCOMPARE(logged.toLatin1(), QByteArray("caf\xe9"));
    QCOMPARE(logged.size(), 4);
}

void TstTrafficLog::jsonLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.jsonl");
    writeFile(path, "{\"earlier\":1}\n");
    JsonLinesWriter writer;
    QString error;
    QVERIFY2(writer.open(path, &error), qPrintable(error));
    ScriptedLink link;
    writer.attach(&link);
    link.reply = QByteArrayLiteral("HXT-2416 v4.72\r\nOK\r\n");
    link.outcomes = {ExchangeOutcome::Ok, ExchangeOutcome::TimedOut};
    {
        OriginScope scope(&link, ExchangeOrigin::CommandLine);
        link.exchange(QStringLiteral("ver?"));
        link.exchange(QStringLiteral("say \"x\""));
    }
    // Flushed per entry: the file holds both lines before the writer goes away.
    const QList<QByteArray> lines = readAll(path).split('\n');
    QCOMPARE(lines.size(), 4); // earlier line, two entries, empty after the last newline
    QCOMPARE(lines[0], QByteArray("{\"earlier\":1}"));
    QVERIFY(lines[3].isEmpty());
    const QJsonObject first = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(first.value("time").toString(), QStringLiteral("2026-12-12 13:05:07.042"));
    QCOMPARE(first.value("port").toString(), QStringLiteral("ttyV0"));
    QCOMPARE(first.value("word").toString(), QStringLiteral("ver?"));
    QCOMPARE(first.value("reply").toString(), QStringLiteral("HXT-2416 v4.72\r\nOK\r\n"));
    QCOMPARE(first.value("outcome").toString(), QStringLiteral("OK"));
    QCOMPARE(first.value("ms").toInt(), 3);
    QCOMPARE(first.value("origin").toString(), QStringLiteral("command-line tool"));
    const QJsonObject second = QJsonDocument::fromJson(lines[2]).object();
    QCOMPARE(second.value("word").toString(), QStringLiteral("say \"x\""));
    QCOMPARE(second.value("outcome").toString(), QStringLiteral("time-out"));

    JsonLinesWriter bad;
    QVERIFY(!bad.open(dir.path(), &error)); // a folder cannot be appended to
    QVERIFY(!error.isEmpty());
    QVERIFY(!bad.isActive());
}

void TstTrafficLog::jsonWriteFailureReportedOnce() {
    // The disk takes no byte past what the file already holds.
    QTemporaryDir dir;
    const QString path = dir.filePath("run.jsonl");
    writeFile(path, "{\"earlier\":1}\n");
    JsonLinesWriter writer;
    QString error;
    QVERIFY2(writer.open(path, &error), qPrintable(error));
    QSignalSpy failed(&writer, &JsonLinesWriter::failed);
    ScriptedLink link;
    writer.attach(&link);
    {
        FileSizeLimit full(QFileInfo(path).size());
        QVERIFY(full.active());
        for (int i = 0; i < 3; ++i)
            link.exchange(QStringLiteral("CB75"));
    }
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(!writer.isActive());
    QCOMPARE(readAll(path), QByteArray("{\"earlier\":1}\n"));
}

void TstTrafficLog::jsonLogOnlyInARegularFile_data() {
    QTest::addColumn<QString>("path"); // "DIR" stands for a fresh folder
    QTest::addColumn<QString>("why");  // empty: opened
    QTest::newRow("new file") << "DIR/new.jsonl"
                              << "";
    QTest::newRow("folder") << "DIR"
                            << "folder";
    QTest::newRow("fifo") << "DIR/fifo"
                          << "not a regular file";
    QTest::newRow("link to a fifo") << "DIR/link"
                                    << "not a regular file";
    QTest::newRow("device") << "/dev/null"
                            << "not a regular file";
}

// A FIFO would block the open until a reader came: it is refused at once, as is a device.
void TstTrafficLog::jsonLogOnlyInARegularFile() {
    QFETCH(QString, path);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath("fifo"), dir.filePath("link")));
    path.replace(QLatin1String("DIR"), dir.path());
    JsonLinesWriter writer;
    QString error;
    QCOMPARE(writer.open(path, &error), why.isEmpty());
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(writer.isActive(), why.isEmpty());
}

void TstTrafficLog::windowJsonLog() {
    OpenGenerator g;
    ScriptedLink link;
    g.w.attachTrafficLog(&link);
    g.w.trafficLog()->clear(); // the start-up search's own exchanges
    QTemporaryDir dir;
    QString error;
    QVERIFY(!g.w.startJsonLog(dir.path(), &error));
    QVERIFY(!error.isEmpty());

    const QString path = dir.filePath("run.jsonl");
    QVERIFY2(g.w.startJsonLog(path, &error), qPrintable(error));
    for (const char *w : {"LowGS", "GS30", "CB75"})
        link.exchange(QString::fromLatin1(w));
    const QList<QByteArray> lines = readAll(path).trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value("word").toString(), "GS30");

    // A failing file stops logging to it, says so once, and the session goes on.
    const QString full = dir.filePath("full.jsonl");
    writeFile(full, "x\n");
    QVERIFY(g.w.startJsonLog(full, &error));
    {
        FileSizeLimit limit(QFileInfo(full).size());
        QVERIFY(limit.active());
        link.exchange(QStringLiteral("CB100"));
        link.exchange(QStringLiteral("GF50"));
    }
    QVERIFY(g.w.jsonLogProblem().contains(full));
    QCOMPARE(g.w.trafficLog()->rowCount(), 5);
    g.w.TrafficLog()->trigger();
    QVERIFY(g.w.trafficLogWindow()->status()->text().contains(g.w.jsonLogProblem()));
    QCOMPARE(readAll(path).trimmed().split('\n').size(), 3);
}

void TstTrafficLog::windowShowsAndFollows() {
    OpenGenerator g;
    ScriptedLink link;
    g.w.attachTrafficLog(&link);
    g.w.trafficLog()->clear(); // the start-up search's own exchanges
    QVERIFY(g.w.TrafficLog()->isEnabled());
    g.w.TrafficLog()->trigger();
    TrafficLogWindow *win = g.w.trafficLogWindow();
    QVERIFY(win && win->isVisible());
    QVERIFY(!win->isModal());
    g.w.TrafficLog()->trigger();
    QCOMPARE(g.w.trafficLogWindow(), win); // one window

    QScrollBar *bar = win->table()->verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        link.exchange(QStringLiteral("GS%1").arg(i));
    QCOMPARE(win->table()->model()->rowCount(), 0); // the next batch brings them
    win->batcher()->flush();
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(win->followsEnd());

    // Scrolled up, the view stays where the user put it.
    bar->setValue(10);
    for (int i = 0; i < 50; ++i)
        link.exchange(QStringLiteral("CB75"));
    win->batcher()->flush();
    QCoreApplication::processEvents();
    QCOMPARE(win->table()->model()->rowCount(), 250);
    QCOMPARE(bar->value(), 10);
    QVERIFY(!win->followsEnd());

    // Back at the bottom, it follows again.
    bar->setValue(bar->maximum());
    link.exchange(QStringLiteral("CB100"));
    QVERIFY(win->status()->text().startsWith(QStringLiteral("250 of 250 entries shown")));
    win->batcher()->flush();
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(win->status()->text().startsWith(QStringLiteral("251 of 251 entries shown")));
}

// Every outcome and origin the log can show is read whole in its column, and at its first size
// the window shows every column without scrolling sideways.
void TstTrafficLog::fixedTextsFitTheirColumns() {
    TrafficLogModel log;
    FakeDialogs dialogs;
    TrafficLogWindow win(&log, &dialogs);
    QList<QPair<int, QString>> cells;
    for (int o = int(ExchangeOutcome::Ok); o <= int(ExchangeOutcome::NotSentPortLost); ++o) {
        ExchangeRecord r = record(QStringLiteral("CB75"), "", ExchangeOutcome(o));
        log.append(r);
        cells.append({TrafficLogModel::OutcomeColumn, OutcomeName(ExchangeOutcome(o))});
    }
    win.batcher()->flush();
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    QTableView *table = win.table();
    QStyle *style = table->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    for (int row = 0; row < cells.size(); ++row) {
        const QModelIndex index = table->model()->index(row, cells.at(row).first);
        QCOMPARE(index.data().toString(), cells.at(row).second);
        QStyleOptionViewItem opt;
        opt.initFrom(table);
        opt.rect = table->visualRect(index);
        opt.text = cells.at(row).second;
        opt.features = QStyleOptionViewItem::HasDisplay;
        opt.font = table->font();
        opt.fontMetrics = table->fontMetrics();
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, table)
                               .adjusted(margin, 0, -margin, 0);
        QVERIFY2(table->fontMetrics().horizontalAdvance(opt.text) <= area.width(),
                 qPrintable(opt.text));
    }
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(win.columnsWidth() <= table->viewport()->width());
}

void TstTrafficLog::rowNumbersFit_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("9") << 9;
    QTest::newRow("10: a second digit") << 10;
    QTest::newRow("1000") << 1000;
    QTest::newRow("12345") << 12345;
}

// The row numbers' column is as wide as the longest number shown, also as the count gains
// digits between batches.
void TstTrafficLog::rowNumbersFit() {
    QFETCH(int, rows);
    TrafficLogModel log;
    TrafficLogWindow win(&log, nullptr);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    for (int i = 0; i < 3; ++i)
        log.append(ExchangeRecord{});
    win.batcher()->flush();
    QCoreApplication::processEvents();
    QHeaderView *header = win.table()->verticalHeader();
    const int narrow = header->width();
    for (int i = 3; i < rows; ++i)
        log.append(ExchangeRecord{});
    win.batcher()->flush();
    QCoreApplication::processEvents();
    const QString widest = QString::number(rows);
    QVERIFY2(header->width() > header->fontMetrics().horizontalAdvance(widest),
             qPrintable(QStringLiteral("%1 px for \"%2\"").arg(header->width()).arg(widest)));
    QCOMPARE(header->width() > narrow, widest.size() > 1);
}

void TstTrafficLog::windowSaveCopyClear() {
    OpenGenerator g;
    ScriptedLink link;
    g.w.attachTrafficLog(&link);
    g.w.trafficLog()->clear(); // the start-up search's own exchanges
    link.outcomes = {ExchangeOutcome::Ok, ExchangeOutcome::Error, ExchangeOutcome::Ok,
                     ExchangeOutcome::NotSentDemo};
    for (const char *w : {"UvalField", "50", "GFUser", "CB75"})
        link.exchange(QString::fromLatin1(w));
    g.w.TrafficLog_Action();
    TrafficLogWindow *win = g.w.trafficLogWindow();

    // Save writes the rows the window shows, through the save dialog.
    win->outcomeFilter()->setCurrentIndex(win->outcomeFilter()->findText(QStringLiteral("OK")));
    QCOMPARE(win->shownRows(), (QList<int>{0, 2}));
    QTemporaryDir dir;
    g.rig.dialogs->savePaths = {dir.filePath("t.csv")};
    win->saveCsv();
    QCOMPARE(g.rig.dialogs->saveDefaults.last(), QStringLiteral("Traffic Log.csv"));
    QList<QStringList> rows = parseCsv(readAll(dir.filePath("t.csv")));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][TrafficLogModel::WordColumn], QStringLiteral("UvalField"));
    QCOMPARE(rows[2][TrafficLogModel::WordColumn], QStringLiteral("GFUser"));

    // A failed save is shown with its reason; a cancelled one does nothing.
    g.rig.dialogs->savePaths = {QStringLiteral("/nonexistent-folder/t.csv")};
    win->saveCsv();
    QCOMPARE(g.rig.dialogs->messages.size(), 1);
    QVERIFY(g.rig.dialogs->messages[0].startsWith(
        QStringLiteral("The traffic log could not be saved:\n/nonexistent-folder/t.csv\n")));
    win->saveCsv();
    QCOMPARE(g.rig.dialogs->messages.size(), 1);

    // Copy takes the selected rows, in log order, as CSV.
    win->outcomeFilter()->setCurrentIndex(0);
    win->filterText()->setText(QStringLiteral("u"));
    QCOMPARE(win->shownRows(), (QList<int>{0, 2}));
    win->table()->selectRow(1);
    win->table()->selectionModel()->select(win->table()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    win->copySelection();
    rows = parseCsv(QApplication::clipboard()->text().toUtf8());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], g.w.trafficLog()->rowTexts(0));
    QCOMPARE(rows[1], g.w.trafficLog()->rowTexts(2));

    win->clearLog();
    QCOMPARE(g.w.trafficLog()->rowCount(), 0);
    QCOMPARE(win->table()->model()->rowCount(), 0);
    link.exchange(QStringLiteral("CB75"));
    QCOMPARE(g.w.trafficLog()->rowCount(), 1);
}

void TstTrafficLog::windowTellsDropped() {
    TrafficLogModel log(3);
    FakeDialogs dialogs;
    TrafficLogWindow win(&log, &dialogs);
    for (int i = 0; i < 3; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    win.batcher()->flush();
    QVERIFY(!win.status()->text().contains(QStringLiteral("dropped")));
    for (int i = 3; i < 10; ++i)
        log.append(record(QStringLiteral("w%1").arg(i)));
    win.batcher()->flush();
    QCOMPARE(win.status()->text(), QStringLiteral("3 of 3 entries shown, 7 older entries dropped "
                                                  "(the log keeps the last 3)"));
    QCOMPARE(words(*win.table()->model()), (QStringList{"w7", "w8", "w9"}));
}

// A filter set and cleared keeps the user's column widths, and batches keep arriving through it,
// the ring's drops included.
void TstTrafficLog::windowFilterOnAndOff() {
    TrafficLogModel log(6);
    FakeDialogs dialogs;
    TrafficLogWindow win(&log, &dialogs);
    for (const char *w : {"GS1", "CB75", "GS2"})
        log.append(record(QString::fromLatin1(w)));
    win.batcher()->flush();
    win.table()->setColumnWidth(TrafficLogModel::WordColumn, 123);

    win.filterText()->setText(QStringLiteral("gs"));
    QCOMPARE(words(*win.table()->model()), (QStringList{"GS1", "GS2"}));
    QCOMPARE(win.shownRows(), (QList<int>{0, 2}));
    QCOMPARE(win.table()->columnWidth(TrafficLogModel::WordColumn), 123);
    for (const char *w : {"GS3", "CB100", "GS4", "GS5"}) // the ring drops GS1
        log.append(record(QString::fromLatin1(w)));
    win.batcher()->flush();
    QCOMPARE(words(*win.table()->model()), (QStringList{"GS2", "GS3", "GS4", "GS5"}));
    QCOMPARE(win.shownRows(), (QList<int>{1, 2, 4, 5}));
    QVERIFY(win.status()->text().startsWith(QStringLiteral("4 of 6 entries shown")));

    win.filterText()->clear();
    QCOMPARE(words(*win.table()->model()), words(log));
    QCOMPARE(win.shownRows(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(win.table()->columnWidth(TrafficLogModel::WordColumn), 123);
    QVERIFY(win.status()->text().startsWith(QStringLiteral("6 of 6 entries shown")));
    log.append(record(QStringLiteral("GS6")));
    win.batcher()->flush();
    QCOMPARE(words(*win.table()->model()).last(), QStringLiteral("GS6"));
    QCOMPARE(win.table()->model()->rowCount(), 6);
}

// What the generator does with every word in the end-to-end cases.
enum class Answering { Ok, Errors, Silent };

void TstTrafficLog::replayOfLoadedFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("sendNext"); // presses of Send Next after Send on the first row
    QTest::addColumn<int>("answering");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reply"); // every entry's reply cell

    QTest::newRow("accepted")
        << QByteArray("ColorBars75,,,,\r\nGrayField%,50,,,\r\nColorWindow8b,,191,128,64\r\n") << 2
        << int(Answering::Ok)
        << QStringList{"CB75",      "UvalField", "50",        "GFUser", "UColorR10", "764",
                       "UColorG10", "512",       "UColorB10", "256",    "UColorWin"}
        << "OK"
        << "OK\\r\\n";
    QTest::newRow("refused") << QByteArray("GrayField%,50,,,\n") << 0 << int(Answering::Errors)
                             << QStringList{"UvalField", "50", "GFUser"} << "ER"
                             << "ER 01 rejected\\r\\n";
    // One word only: each time-out costs the real second of the window's clock.
    QTest::newRow("silent") << QByteArray("PLUGE0%APL,,,,\n") << 0 << int(Answering::Silent)
                            << QStringList{"PLUGE0"} << "time-out"
                            << "";
}

// A history file loaded through File › Open and replayed with Send and Send Next leaves one log
// entry per word, with its outcome and the origin "replay"; the log saved as CSV reads back the
// same rows.
void TstTrafficLog::replayOfLoadedFile() {
    QFETCH(QByteArray, file);
    QFETCH(int, sendNext);
    QFETCH(int, answering);
    QFETCH(QStringList, words);
    QFETCH(QString, outcome);
    QFETCH(QString, reply);

    OpenGenerator g;
    QTemporaryDir dir;
    writeFile(dir.filePath("History.txt"), file);
    g.rig.dialogs->openPaths << dir.filePath("History.txt");
    g.rig.dialogs->answers << Dialogs::Answer::Alternate; // replace the current list
    g.w.Load_History()->trigger();
    QCOMPARE(HistoryRowCount(g.w.User_LB), sendNext + 1);

    g.hxt.errorReplies = Answering(answering) == Answering::Errors;
    if (Answering(answering) == Answering::Silent)
        g.hxt.persona = VirtualHxt::Persona::Silent;
    g.w.trafficLog()->clear(); // the start-up search's own exchanges
    SelectHistoryRow(g.w.User_LB, 0);
    g.w.Send_PB->click();
    for (int i = 0; i < sendNext; ++i)
        g.w.SendNext_PB->click();
    QCOMPARE(g.hxt.transcript, words);

    const TrafficLogModel &log = *g.w.trafficLog();
    QCOMPARE(log.rowCount(), words.size());
    for (int row = 0; row < log.rowCount(); ++row) {
        const QStringList cells = log.rowTexts(row);
        QCOMPARE(cells[TrafficLogModel::WordColumn], words[row]);
        QCOMPARE(cells[TrafficLogModel::OutcomeColumn], outcome);
        QCOMPARE(cells[TrafficLogModel::ReplyColumn], reply);
        QCOMPARE(cells[TrafficLogModel::OriginColumn], QStringLiteral("replay"));
        QCOMPARE(cells[TrafficLogModel::PortColumn], g.w.channel()->portName());
        QVERIFY(!cells[TrafficLogModel::PortColumn].isEmpty());
    }
    if (Answering(answering) == Answering::Silent)
        QVERIFY(log.record(0).roundTripMs >= 900);

    // Save as CSV from the log window: a CSV reader gets the header and every row back.
    g.w.TrafficLog_Action();
    g.rig.dialogs->savePaths = {dir.filePath("log.csv")};
    g.w.trafficLogWindow()->saveCsv();
    QCOMPARE(g.rig.dialogs->messages, QStringList());
    const QList<QStringList> rows = parseCsv(readAll(dir.filePath("log.csv")));
    QCOMPARE(rows.size(), log.rowCount() + 1);
    QCOMPARE(rows[0].size(), int(TrafficLogModel::ColumnCount));
    for (int row = 0; row < log.rowCount(); ++row)
        QCOMPARE(rows[row + 1], log.rowTexts(row));
}

void TstTrafficLog::originOfEachPath_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("origin");

    // The search asks "ver?", then the firmware check asks again on the chosen port.
    QTest::newRow("start-up search") << "v4.72"
                                     << "start-up" << QStringList{"ver?", "ver?"} << "OK"
                                     << "start-up search";
    QTest::newRow("menu") << "v4.72"
                          << "menu" << QStringList{"CB75"} << "OK"
                          << "menu";
    QTest::newRow("terminal") << "v4.72"
                              << "terminal" << QStringList{"id?"} << "OK"
                              << "terminal";
    QTest::newRow("user pattern") << "v4.72"
                                  << "user pattern" << QStringList{"UvalField", "50", "GFUser"}
                                  << "OK"
                                  << "user-pattern button";
    QTest::newRow("menu in demo mode") << "v4.6a"
                                       << "menu" << QStringList{"CB75"} << "not sent: demo mode"
                                       << "menu";
    // The terminal sends even in demo mode.
    QTest::newRow("terminal in demo mode") << "v4.6a"
                                           << "terminal" << QStringList{"id?"} << "OK"
                                           << "terminal";
}

// Every way a word reaches the channel gives its entries their own origin.
void TstTrafficLog::originOfEachPath() {
    QFETCH(QString, firmware);
    QFETCH(QString, path);
    QFETCH(QStringList, words);
    QFETCH(QString, outcome);
    QFETCH(QString, origin);

    Rig rig(
        [&](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")).firmware = firmware; });
    Window1 &w = *rig.window;
    if (path != QLatin1String("start-up")) {
        rig.open();
        w.trafficLog()->clear();
        rig.dialogs->messages.clear();
    }
    if (path == QLatin1String("start-up")) {
        rig.open();
    } else if (path == QLatin1String("menu")) {
        w.Color75(1)->trigger();
    } else if (path == QLatin1String("terminal")) {
        w.TxText->setText(QStringLiteral("id?"));
        QTest::keyClick(w.TxText, Qt::Key_Return);
    } else if (path == QLatin1String("user pattern")) {
        w.UserValuesRB[0]->setChecked(true); // percent
        w.Gray_TF->setText(QStringLiteral("50"));
        w.Field_BB->click();
    }

    const TrafficLogModel &log = *w.trafficLog();
    QStringList logged, outcomes, origins;
    for (int row = 0; row < log.rowCount(); ++row) {
        const QStringList cells = log.rowTexts(row);
        logged << cells[TrafficLogModel::WordColumn];
        outcomes << cells[TrafficLogModel::OutcomeColumn];
        origins << cells[TrafficLogModel::OriginColumn];
    }
    QCOMPARE(logged, words);
    QCOMPARE(outcomes, QStringList(QVector<QString>(words.size(), outcome).toList()));
    QCOMPARE(origins, QStringList(QVector<QString>(words.size(), origin).toList()));
    if (outcome.startsWith(QLatin1String("not sent")))
        QVERIFY(log.record(0).reply.isEmpty());
}

void TstTrafficLog::saveScreenshots() {
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("HXT_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    OpenGenerator g;
    ScriptedLink link;
    g.w.attachTrafficLog(&link);
    g.w.trafficLog()->clear(); // the start-up search's own exchanges
    link.reply = QByteArrayLiteral("HXT-2416 v4.72\r\nOK\r\n");
    {
        OriginScope scope(&link, ExchangeOrigin::StartupSearch);
        link.exchange(QStringLiteral("ver?"));
    }
    link.reply = QByteArrayLiteral("OK\r\n");
    link.outcomes = {ExchangeOutcome::Ok,    ExchangeOutcome::Ok,
                     ExchangeOutcome::Ok,    ExchangeOutcome::Ok,
                     ExchangeOutcome::Error, ExchangeOutcome::TimedOut,
                     ExchangeOutcome::Ok,    ExchangeOutcome::NotSentPortLost};
    {
        OriginScope scope(&link, ExchangeOrigin::Replay);
        for (const char *w :
             {"CB75", "UvalColorR", "50", "UvalColorG", "60", "UvalColorB", "70", "UColorWin"})
            link.exchange(QString::fromLatin1(w));
    }
    g.w.TrafficLog_Action();
    pumpEvents(100);
    QVERIFY(g.w.trafficLogWindow()->grab().save(dir + QStringLiteral("/trafficlog.png")));
}

QTEST_MAIN(TstTrafficLog)
#include "tst_trafficlog.moc"
