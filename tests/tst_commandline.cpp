// The options every program takes: --log starts the JSON-lines log before the start-up search,
// and a file that cannot be opened ends the program with exit status 2 before any window.
#include "app/CommandLine.h"
#include "session/CommandChannel.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

namespace {

// A window program off screen, with `home` as its home and configuration folder: it reads and
// writes no preferences of the user running the tests.
QProcessEnvironment isolated(const QTemporaryDir &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    return env;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void requestedLog_data();
    void requestedLog();
    void programRefusesUnopenableLog_data();
    void programRefusesUnopenableLog();
    void programLogsFromTheSearchOn();
    void programStartsTheWebRemote_data();
    void programStartsTheWebRemote();
};

void CommandLineTest::requestedLog_data() {
    QTest::addColumn<QStringList>("args"); // "@" stands for the temporary folder
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("messageHas");

    QTest::newRow("no option") << QStringList{} << true << "";
    QTest::newRow("new file") << QStringList{"--log", "@/run.jsonl"} << true << "";
    QTest::newRow("beside --port")
        << QStringList{"--port", "/dev/null", "--log=@/run.jsonl"} << true << "";
    QTest::newRow("missing folder")
        << QStringList{"--log", "@/no/such/run.jsonl"} << false << "@/no/such/run.jsonl";
    QTest::newRow("a folder") << QStringList{"--log", "@"} << false << "cannot be opened";
    QTest::newRow("empty name") << QStringList{"--log="} << false << "no file name given";
}

// The log starts on a window that has not searched yet, so the search's words are in it.
void CommandLineTest::requestedLog() {
    QFETCH(QStringList, args);
    QFETCH(bool, starts);
    QFETCH(QString, messageHas);
    QTemporaryDir dir;
    args.replaceInStrings(QStringLiteral("@"), dir.path());
    messageHas.replace(QStringLiteral("@"), dir.path());

    QCommandLineParser parser;
    CommonOptions options;
    AddCommonOptions(parser, options);
    QVERIFY2(parser.parse(QStringList{QStringLiteral("hxt2416-desktop")} + args),
             qPrintable(parser.errorText()));

    Rig rig([](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); });
    QString message;
    QCOMPARE(StartRequestedLog(*rig.window, parser, options, &message), starts);
    if (!starts) {
        QVERIFY2(message.contains(messageHas), qPrintable(message));
        QVERIFY(message.startsWith(QStringLiteral("The log file ")));
        return;
    }
    QVERIFY(message.isEmpty());
    rig.open();
    const QString path = parser.value(options.log);
    if (path.isEmpty())
        return;
    const QList<QByteArray> lines = readAll(path).trimmed().split('\n');
    QCOMPARE(lines.size(), 2); // the search's "ver?" and the firmware check's
    for (const QByteArray &line : lines) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        QCOMPARE(entry.value("word").toString(), QStringLiteral("ver?"));
        QCOMPARE(entry.value("origin").toString(), QStringLiteral("start-up search"));
    }
}

void CommandLineTest::programRefusesUnopenableLog_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("log");    // "@" stands for the temporary folder
    QTest::addColumn<QString>("shown");  // the name as the message gives it
    QTest::addColumn<QString>("reason"); // part of the reason
    const struct {
        const char *name;
        QString program;
        QStringList extra;
    } programs[] = {{"hxt2416-desktop", HXT_DESKTOP_PROGRAM, {}},
                    {"hxt2416-virtual", HXT_VIRTUAL_PROGRAM, {"--no-system-ports"}}};
    for (const auto &p : programs) {
        QTest::addRow("%s, missing folder", p.name) << p.program << p.extra << "@/missing/run.jsonl"
                                                    << "@/missing/run.jsonl"
                                                    << "";
        // Opening a FIFO for writing waits for a reader: the program would never start.
        QTest::addRow("%s, fifo", p.name) << p.program << p.extra << "@/fifo"
                                          << "@/fifo"
                                          << "not a regular file";
        QTest::addRow("%s, device", p.name) << p.program << p.extra << "/dev/null"
                                            << "/dev/null"
                                            << "not a regular file";
        QTest::addRow("%s, escape in the name", p.name)
            << p.program << p.extra << "@/missing/\x1b[2J.jsonl"
            << "@/missing/\\x1b[2J.jsonl"
            << "";
    }
}

void CommandLineTest::programRefusesUnopenableLog() {
    QFETCH(QString, program);
    QFETCH(QStringList, extra);
    QFETCH(QString, log);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
             0);
    const QString path = log.replace(QLatin1Char('@'), dir.path());
    shown.replace(QLatin1Char('@'), dir.path());
    QProcess p;
    p.setProcessEnvironment(isolated(dir));
    p.start(program, extra + QStringList{QStringLiteral("--log"), path});
    // A window would search the ports and wait for the user; the refusal comes at once.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("The log file \"%1\" cannot be opened: ").arg(shown)),
             qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1Char('\x1b')), qPrintable(err));
    QCOMPARE(p.readAllStandardOutput(), QByteArray()); // no word reached the virtual generator
    if (path.contains(QLatin1String("missing")))
        QVERIFY(!QFile::exists(path));
}

// The virtual program with --log writes the start-up search's words to the file.
void CommandLineTest::programLogsFromTheSearchOn() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.jsonl"));
    QProcess p;
    p.setProcessEnvironment(isolated(dir));
    p.start(QStringLiteral(HXT_VIRTUAL_PROGRAM),
            {QStringLiteral("--no-system-ports"), QStringLiteral("--log"), path});
    QVERIFY(p.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(path).count('\n'), qsizetype(2), 20000);
    p.kill();
    p.waitForFinished(10000);
    for (const QByteArray &line : readAll(path).trimmed().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        QCOMPARE(entry.value("word").toString(), QStringLiteral("ver?"));
        QCOMPARE(entry.value("outcome").toString(), QStringLiteral("OK"));
    }
}

// --remote: the address with its token on standard error before the window opens, or the reason
// and exit status 2 when the remote cannot listen.
void CommandLineTest::programStartsTheWebRemote_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("remote"); // BUSY is a port another program holds
    QTest::addColumn<QString>("printed");
    const QString address = QStringLiteral(
        "^hxt2416-%1: web remote at http://127\\.0\\.0\\.1:[1-9][0-9]*/[0-9a-f]{32}/$");
    QTest::newRow("desktop, free port") << HXT_DESKTOP_PROGRAM << "0" << address.arg("desktop");
    QTest::newRow("virtual, address and free port")
        << HXT_VIRTUAL_PROGRAM << "127.0.0.1:0" << address.arg("virtual");
    QTest::newRow("host name") << HXT_VIRTUAL_PROGRAM << "example.com:80"
                               << "^hxt2416-virtual: The web remote cannot listen on "
                                  "\"example.com:80\": \"example.com\" is not an IP address";
    QTest::newRow("port in use")
        << HXT_DESKTOP_PROGRAM << "127.0.0.1:BUSY"
        << "^hxt2416-desktop: The web remote cannot listen on \"127.0.0.1:[0-9]+\": .";
}

void CommandLineTest::programStartsTheWebRemote() {
    QFETCH(QString, program);
    QFETCH(QString, remote);
    QFETCH(QString, printed);
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    remote.replace(QStringLiteral("BUSY"), QString::number(busy.serverPort()));
    QTemporaryDir dir;
    QProcess p;
    p.setProcessEnvironment(isolated(dir));
    QStringList args{QStringLiteral("--remote"), remote};
    if (program == QLatin1String(HXT_VIRTUAL_PROGRAM))
        args.prepend(QStringLiteral("--no-system-ports"));
    p.start(program, args);
    QVERIFY(p.waitForStarted(10000));
    const QRegularExpression expected(printed);
    QString line;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            p.waitForReadyRead(100);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            for (const QString &l : err.split(QLatin1Char('\n')))
                if (l.startsWith(QStringLiteral("hxt2416-")))
                    line = l;
            return !line.isEmpty() || p.state() == QProcess::NotRunning;
        }(),
        20000);
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    if (printed.contains(QStringLiteral("cannot listen"))) {
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
    } else {
        p.kill();
        p.waitForFinished(10000);
    }
}

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
