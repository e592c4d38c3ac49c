// `hxt2416 serve` run as a user at the rack runs it: the web remote with no window, against a
// generator behind a pseudo-terminal. Taps reach the generator with the window's words, the
// history list is the window's preferences file and is saved when a signal ends the program.
#include "protocol/HistoryFileIO.h"
#include "protocol/HistoryLine.h"
#include "sim/PtyGenerator.h"
#include "support/MenuSteps.h"
#include "support/RemoteClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <signal.h>

namespace {

const QString kPrefFile = QStringLiteral("HXT-2416 Desktop.pref");

// A running `hxt2416 serve` with its own preferences folder; this process's event loop keeps
// running meanwhile, so that a generator living here (the pseudo-terminal) answers.
struct Serve {
    QTemporaryDir config;
    QStringList arguments;
    QProcess process;
    QString err;
    QString url;

    // `savedHistory`: the preferences file the window left, written before the program starts.
    // `start`: false to start it later with start().
    explicit Serve(const QStringList &arguments, const QByteArray &savedHistory = {},
                   bool startNow = true)
        : arguments(arguments) {
        if (!savedHistory.isEmpty())
            writeFile(prefPath(), savedHistory);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No window system: the tool must not need one. Its preferences live here only.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { err += QString::fromUtf8(process.readAllStandardError()); });
        if (startNow)
            start();
    }
    void start() { process.start(QStringLiteral(HXT2416_BINARY), arguments); }
    ~Serve() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString prefPath() const { return QDir(config.path()).filePath(kPrefFile); }

    // The page's address from the address line; empty when the program ended or said none.
    bool waitForAddress() {
        static const QRegularExpression line(
            QStringLiteral("(?:^|\n)hxt2416: web remote at (http://\\S+)\n"));
        const bool settled = QTest::qWaitFor(
            [this] {
                return line.match(err).hasMatch() || process.state() == QProcess::NotRunning;
            },
            30000);
        url = settled ? line.match(err).captured(1) : QString();
        return !url.isEmpty();
    }
    // Ends the program with `signal` as the system or a user would; its exit code, -1 when it
    // did not end by itself.
    int endWith(int signalNumber) {
        ::kill(pid_t(process.processId()), signalNumber);
        if (!QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, 30000))
            return -1;
        err += QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QUrl socketUrl() const {
        QString ws = url;
        return QUrl(ws.replace(QLatin1String("http://"), QLatin1String("ws://")) +
                    QStringLiteral("ws"));
    }
    QString origin() const {
        const QUrl u(url);
        return QStringLiteral("http://%1:%2").arg(u.host()).arg(u.port());
    }
};

// The words the window puts on the wire for the same menu items, on its own virtual generator.
QStringList windowWords(const QStringList &items) {
    OpenGenerator g;
    QStringList menuSteps;
    for (const QString &item : items)
        menuSteps << QStringLiteral("menu ") + item;
    if (!steps::runAll(g.w, menuSteps))
        return {QStringLiteral("<the window could not run %1>").arg(items.join(' '))};
    return g.hxt.transcript;
}

// Every word the pseudo-terminal's generator received after the start-up "ver?".
QStringList wordsAfterVersion(const VirtualHxt &hxt) {
    QStringList words = hxt.transcript;
    while (!words.isEmpty() && words.constFirst() == QLatin1String("ver?"))
        words.removeFirst();
    return words;
}

QStringList menuCommand(const QString &item) {
    return item.split(QRegularExpression(QStringLiteral("[()]")), Qt::SkipEmptyParts);
}

} // namespace

class ServeTest : public QObject {
    Q_OBJECT
private slots:
    void refusesWhatItCannotServe_data();
    void refusesWhatItCannotServe();
    void cannotListenWhereTheAddressIsTaken();
    void tapsSendTheWindowsWordsAndASignalSavesTheHistory_data();
    void tapsSendTheWindowsWordsAndASignalSavesTheHistory();
    void servesTheWindowsSavedHistory();
    void historyThatCannotBeSavedEndsWithCode8();
    void tapsInChromium();
};

void ServeTest::refusesWhatItCannotServe_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a port number")
        << QStringList{"serve", "--remote", "remote"} << 2 << "--remote takes [ADDRESS:]PORT";
    QTest::newRow("port past 65535")
        << QStringList{"serve", "--remote", "127.0.0.1:65536"} << 2 << "is not a port number";
    QTest::newRow("IPv6 without brackets")
        << QStringList{"serve", "--remote", "::1:2416"} << 2 << "goes in brackets";
    QTest::newRow("a name, not an address")
        << QStringList{"serve", "--remote", "rack.example:2416"} << 2 << "is not an IP address";
    QTest::newRow("--remote with another sub-command")
        << QStringList{"--virtual", "pattern", "ColorBars100", "--remote", "2416"} << 2
        << "--remote belongs to \"serve\"";
    QTest::newRow("an argument too many")
        << QStringList{"serve", "now"} << 2 << "usage: hxt2416 serve [--remote [ADDR:]PORT]";
    QTest::newRow("no such port") << QStringList{"--port", "/dev/hxt2416-no-such-port", "serve",
                                                 "--remote", "127.0.0.1:0"}
                                  << 3 << "could not be opened";
    QTest::newRow("an address of no interface here")
        << QStringList{"--virtual", "serve", "--remote", "192.0.2.1:0"} << 2
        << "the web remote cannot listen on 192.0.2.1:0";
}

// Each refusal ends the program at once, says why and serves nothing.
void ServeTest::refusesWhatItCannotServe() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Serve serve(arguments);
    QVERIFY(QTest::qWaitFor([&] { return serve.process.state() == QProcess::NotRunning; }, 30000));
    serve.err += QString::fromUtf8(serve.process.readAllStandardError());
    QCOMPARE(serve.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(serve.process.exitCode() == exitCode,
             qPrintable(QString::number(serve.process.exitCode()) + ": " + serve.err));
    QVERIFY2(serve.err.contains(message), qPrintable(serve.err));
    QVERIFY2(!serve.err.contains(QLatin1String("web remote at")), qPrintable(serve.err));
    QVERIFY(!QFile::exists(serve.prefPath()));
}

void ServeTest::cannotListenWhereTheAddressIsTaken() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());
    Serve serve({"--virtual", "serve", "--remote", where});
    QVERIFY(QTest::qWaitFor([&] { return serve.process.state() == QProcess::NotRunning; }, 30000));
    serve.err += QString::fromUtf8(serve.process.readAllStandardError());
    QCOMPARE(serve.process.exitCode(), 2);
    QVERIFY2(serve.err.contains(QStringLiteral("the web remote cannot listen on ") + where),
             qPrintable(serve.err));
}

void ServeTest::tapsSendTheWindowsWordsAndASignalSavesTheHistory_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void ServeTest::tapsSendTheWindowsWordsAndASignalSavesTheHistory() {
    QFETCH(int, signalNumber);
    // A pattern (recorded in the history), a signal menu item and a Misc choice.
    const QStringList items = {"Color100(1)", "Output(4)", "WSize(1)"};
    const QStringList expected = windowWords(items);

    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    Serve serve({"--port", pty.slavePath(), "serve", "--remote", "127.0.0.1:0"});
    QVERIFY2(serve.waitForAddress(), qPrintable(serve.err));
    // Port 0 asked: the line names the port the system gave, and the token.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[1-9][0-9]*/[0-9a-f]{32}/$"))
            .match(serve.url)
            .hasMatch(),
        qPrintable(serve.url));
    // Not a terminal: no QR code in the output.
    QVERIFY2(!serve.err.contains(QChar(0x2580)), qPrintable(serve.err));

    RemoteClient page(serve.origin());
    QVERIFY2(page.open(serve.socketUrl()), qPrintable(serve.err));
    QVERIFY(page.state().value("connection").toObject().value("sending").toBool());
    pty.hxt().clearTranscript();
    for (const QString &item : items) {
        const QStringList parts = menuCommand(item);
        const QJsonObject answer =
            page.run({{"do", "menu"}, {"array", parts.at(0)}, {"index", parts.at(1).toInt()}});
        QVERIFY2(answer.value("type").toString() == QLatin1String("done"),
                 qPrintable(item + ": " + QJsonDocument(answer).toJson() + serve.err));
    }
    QCOMPARE(wordsAfterVersion(pty.hxt()), expected);
    // The page's state follows: the pattern marked, the row recorded and selected.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QJsonObject history = page.state().value("history").toObject();
            return history.value("total").toInt() == 1 && history.value("selected").toInt() == 0;
        },
        5000));

    QCOMPARE(serve.endWith(signalNumber), 0);
    QVERIFY2(serve.err.contains(QLatin1String("history list is saved")), qPrintable(serve.err));
    QList<HistoryRow> rows;
    QCOMPARE(ReadHistoryFile(serve.prefPath(), &rows), QString());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.constFirst().key(), QStringLiteral("ColorBars100"));
    // The save left nothing behind but the file itself.
    QCOMPARE(QDir(serve.config.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{kPrefFile});
}

// The window's saved rows are the page's rows, and a replay from the page sends the row's words.
void ServeTest::servesTheWindowsSavedHistory() {
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    Serve serve({"--port", pty.slavePath(), "serve", "--remote", "127.0.0.1:0"},
                "ColorBars75\r\nColorBars100\r\n");
    QVERIFY2(serve.waitForAddress(), qPrintable(serve.err));
    RemoteClient page(serve.origin());
    QVERIFY(page.open(serve.socketUrl()));
    const QJsonObject history = page.state().value("history").toObject();
    QCOMPARE(history.value("total").toInt(), 2);
    const QJsonArray rows = history.value("rows").toArray();
    QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("ColorBars100"));

    const QStringList expected = windowWords({"Color100(1)"});
    pty.hxt().clearTranscript();
    const QJsonObject answer =
        page.run({{"do", "send"}, {"row", 1}, {"line", HistoryLine(HistoryRow("ColorBars100"))}});
    QVERIFY2(answer.value("type").toString() == QLatin1String("done"),
             qPrintable(QJsonDocument(answer).toJson()));
    QCOMPARE(wordsAfterVersion(pty.hxt()), expected);
    QCOMPARE(serve.endWith(SIGTERM), 0);
    QList<HistoryRow> saved;
    QCOMPARE(ReadHistoryFile(serve.prefPath(), &saved), QString());
    QCOMPARE(saved.size(), 2);
}

// A full disk at the end: said on standard error, and the exit code tells whoever started it.
void ServeTest::historyThatCannotBeSavedEndsWithCode8() {
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    // The window's list of 100 rows: more than the program may write, not what it may read.
    QByteArray saved;
    for (int i = 0; i < 100; ++i)
        saved += "GrayWindow8b," + QByteArray::number(i) + ",,,\r\n";
    auto serve = std::make_unique<Serve>(
        QStringList{"--port", pty.slavePath(), "serve", "--remote", "127.0.0.1:0"}, saved, false);
    {
        // The program inherits the limit: room for the port's lock file, not for the list.
        FileSizeLimit full(1024);
        if (!full.active())
            QSKIP("the file size limit cannot be set here");
        serve->start();
        QVERIFY(serve->process.waitForStarted(10000));
    }
    QVERIFY2(serve->waitForAddress(), qPrintable(serve->err));
    RemoteClient page(serve->origin());
    QVERIFY(page.open(serve->socketUrl()));
    QCOMPARE(page.run({{"do", "menu"}, {"array", "Color100"}, {"index", 1}}).value("type"),
             QJsonValue("done"));
    QCOMPARE(serve->endWith(SIGTERM), 8);
    QVERIFY2(serve->err.contains(QLatin1String("hxt2416: the history list could not be saved: ")),
             qPrintable(serve->err));
    QVERIFY2(!serve->err.contains(QLatin1String("history list is saved")), qPrintable(serve->err));
}

// A person's taps in a real browser at a phone's size reach the generator with the words of the
// same menu items in the window.
void ServeTest::tapsInChromium() {
#ifndef HXT_SYSTEM_PYTHON
    QSKIP("no python3 for the browser script");
#else
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    Serve serve({"--port", pty.slavePath(), "serve", "--remote", "127.0.0.1:0"});
    QVERIFY2(serve.waitForAddress(), qPrintable(serve.err));
    pty.hxt().clearTranscript();

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(QStringLiteral(HXT_SYSTEM_PYTHON),
                  {QStringLiteral(HXT_BROWSER_SCRIPT), serve.url});
    QVERIFY(QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 200000));
    const QString said = QString::fromUtf8(browser.readAll());
    if (browser.exitCode() == 77)
        QSKIP(qPrintable(said.trimmed()));
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
             qPrintable(said + serve.err));
    // The script names the menu items it tapped, in order.
    static const QRegularExpression tapped(QStringLiteral("^TAPPED (\\S+)$"),
                                           QRegularExpression::MultilineOption);
    QStringList items;
    for (auto it = tapped.globalMatch(said); it.hasNext();)
        items << it.next().captured(1);
    QVERIFY2(items.size() >= 2, qPrintable(said));
    QCOMPARE(wordsAfterVersion(pty.hxt()), windowWords(items));
    QCOMPARE(serve.endWith(SIGTERM), 0);
#endif
}

QTEST_MAIN(ServeTest)
#include "tst_serve.moc"
