// Hostile input: files with foreign line ends, huge or endless files, pipes, pasted text with
// line ends or characters the line cannot carry, unreadable preferences, failing disks, and
// ports the system does not list.
#include "app/HistoryListView.h"
#include "link/TerminalInput.h"
#include "platform/CompositeSerialPort.h"
#include "protocol/HistoryFileIO.h"
#include "sim/PtyGenerator.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

namespace {
const QString kPrefName = QStringLiteral("HXT-2416 Desktop.pref");
const QStringList kRows = {"ColorBars75,,,,", "GrayField%,50,,,", "ColorWindow8b,,191,128,64"};

QStringList lines(const QAbstractItemView *list) {
    QStringList out;
    for (int i = 0; i < HistoryRowCount(list); ++i)
        out << HistoryLine(HistoryRowAt(list, i));
    return out;
}

QStringList lines(const QList<HistoryRow> &rows) {
    QStringList out;
    for (const HistoryRow &row : rows)
        out << HistoryLine(row);
    return out;
}

// A started window without a generator, its list holding kRows, and a folder for files.
struct FileRig {
    Rig rig;
    Window1 &w = *rig.window;
    FakeDialogs &dialogs = *rig.dialogs;
    QTemporaryDir dir;

    FileRig() {
        rig.open();
        dialogs.messages.clear();
        for (const QString &line : kRows)
            AppendHistoryRow(w.User_LB, ParseHistoryLine(line));
        SelectHistoryRow(w.User_LB, 1);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void load(const QString &file, Dialogs::Answer answer = Dialogs::Answer::Alternate) {
        dialogs.openPaths << file;
        dialogs.answers << answer;
        w.Load_History_Action();
    }
};

void pressReturn(Window1 &w, const QString &text) {
    w.TxText->setText(text);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    w.TxText_KeyDown(&key);
}
} // namespace

class HostileTest : public QObject {
    Q_OBJECT
private slots:
    void lineEndsInAnyMix_data();
    void lineEndsInAnyMix();
    void crLineEndsAcrossReadChunks();
    void streamedReadMatchesLineByLine_data();
    void streamedReadMatchesLineByLine();
    void preferencesWithCrLineEndsKeepEveryRow();
    void oversizedOrForeignFilesRefused_data();
    void oversizedOrForeignFilesRefused();
    void preferencesThatAreAPipeNeverBlock();
    void longReadShowsProgressAndCancelLeavesList();
    void terminalCommands_data();
    void terminalCommands();
    void pasteSendsEachLineWithItsOwnReply();
    void pasteStopsWhenThePortIsLost();
    void pasteWithAFaultSendsNothing_data();
    void pasteWithAFaultSendsNothing();
    void unreadablePreferencesOfferToSaveHistory_data();
    void unreadablePreferencesOfferToSaveHistory();
    void fileFailureText_data();
    void fileFailureText();
    void fullDiskNamesTheCause();
    void explicitPortIsListedAndSearchedFirst();
};

void HostileTest::lineEndsInAnyMix_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("CR only") << QByteArray("A,,,,\rB,1\rC,,,,\r")
                             << QStringList{"A,,,,", "B,1,,,", "C,,,,"};
    QTest::newRow("CR only, last without")
        << QByteArray("A,,,,\rB,2") << QStringList{"A,,,,", "B,2,,,"};
    QTest::newRow("mixed LF, CRLF, CR")
        << QByteArray("A\nB\r\nC\rD") << QStringList{"A,,,,", "B,,,,", "C,,,,", "D,,,,"};
    QTest::newRow("CR CR is a blank line")
        << QByteArray("A\r\rB\r") << QStringList{"A,,,,", ",,,,", "B,,,,"};
    QTest::newRow("LF CR is two line ends")
        << QByteArray("A\n\rB") << QStringList{"A,,,,", ",,,,", "B,,,,"};
    QTest::newRow("the CR that split commands")
        << QByteArray("GrayWindow%,50\rRangeFull\rWhiteF100,,,\r")
        << QStringList{"GrayWindow%,50,,,", "RangeFull,,,,", "WhiteF100,,,,"};
}

void HostileTest::lineEndsInAnyMix() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QList<HistoryRow> parsed;
    QCOMPARE(ParseHistoryText(file, &parsed), QString());
    QCOMPARE(lines(parsed), rows);

    FileRig r;
    writeFile(r.path("in.txt"), file);
    r.load(r.path("in.txt"));
    QVERIFY2(r.dialogs.messages.isEmpty(), qPrintable(r.dialogs.messages.join('|')));
    QCOMPARE(lines(r.w.User_LB), rows);
}

void HostileTest::crLineEndsAcrossReadChunks() {
    // A CR LF pair split by the reader's chunk boundary (64 KiB) is one line end, and a CR at the
    // very end of a chunk still ends its line.
    QByteArray file;
    const QByteArray filler = QByteArray(40, 'x') + ",,,,";
    while (file.size() < 64 * 1024 - 1 - filler.size() - 2)
        file += filler + "\r\n";
    file += QByteArray(64 * 1024 - 1 - file.size(), 'y'); // the CR lands on the last byte
    file += "\r\nNext,,,,\rLast";
    QCOMPARE(file.at(64 * 1024 - 1), '\r');
    QList<HistoryRow> whole;
    QCOMPARE(ParseHistoryText(file, &whole), QString());

    QTemporaryDir dir;
    writeFile(dir.filePath("chunks.txt"), file);
    QList<HistoryRow> streamed;
    QCOMPARE(ReadHistoryFile(dir.filePath("chunks.txt"), &streamed), QString());
    QCOMPARE(lines(streamed), lines(whole));
    QCOMPARE(streamed.size(), file.count('\r') + 1); // the last line has no line end
    QCOMPARE(lines(streamed).mid(streamed.size() - 2), QStringList({"Next,,,,", "Last,,,,"}));
}

void HostileTest::streamedReadMatchesLineByLine_data() {
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("maxLine"); // longest line drawn
    for (uint seed : {1u, 2u, 3u})
        QTest::addRow("short lines, seed %u", seed) << seed << 40;
    QTest::addRow("lines up to the limit") << 4u << kMaxHistoryLineBytes;
}

// Bytes a history file may hold in any order (commas, every line end, NUL, high bytes) over
// several read chunks: the streamed reader gives the rows an independent line-by-line reading
// gives.
void HostileTest::streamedReadMatchesLineByLine() {
    QFETCH(uint, seed);
    QFETCH(int, maxLine);
    QRandomGenerator random(seed);
    static const char alphabet[] = {',', ',', 'a', 'Z', '5', '%', '\0', '\xe9', '\xff', ' '};
    static const char *const ends[] = {"\n", "\r\n", "\r"};
    QByteArray file;
    while (file.size() < 200 * 1024) {
        const int length = int(random.bounded(maxLine + 1));
        for (int i = 0; i < length; ++i)
            file += alphabet[random.bounded(int(sizeof alphabet))];
        file += ends[random.bounded(3)];
    }
    file += "Last,1,2,3,4,5,6"; // no line end; fields after the fifth dropped

    QList<HistoryRow> expected;
    QByteArray line;
    for (int i = 0; i < file.size(); ++i) {
        const char c = file.at(i);
        if (c == '\r' || c == '\n') {
            expected << ParseHistoryLine(QString::fromLatin1(line));
            line.clear();
            if (c == '\r' && i + 1 < file.size() && file.at(i + 1) == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    expected << ParseHistoryLine(QString::fromLatin1(line));

    QTemporaryDir dir;
    writeFile(dir.filePath("mixed.txt"), file);
    QList<HistoryRow> streamed;
    QCOMPARE(ReadHistoryFile(dir.filePath("mixed.txt"), &streamed), QString());
    QCOMPARE(streamed.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(streamed.at(i) == expected.at(i), qPrintable(QString::number(i)));
    QList<HistoryRow> parsed;
    QCOMPARE(ParseHistoryText(file, &parsed), QString());
    QVERIFY(parsed == expected);
}

void HostileTest::preferencesWithCrLineEndsKeepEveryRow() {
    // Written by an older system with CR line ends: every row comes back, and the file written at
    // close holds all of them.
    Rig rig;
    const QString path = rig.prefsDir.filePath(kPrefName);
    writeFile(path, "GrayField%,10,,,\rColorBars75,,,,\r\nGSLWindow3,,,,\rGrayField%");
    rig.open();
    QCOMPARE(lines(rig.window->User_LB), QStringList({"GrayField%,10,,,", "ColorBars75,,,,",
                                                      "GSLWindow3,,,,", "GrayField%,,,,"}));
    rig.window->close();
    QCOMPARE(readAll(path),
             QByteArray("GrayField%,10,,,\nColorBars75,,,,\nGSLWindow3,,,,\nGrayField%,,,,\n"));
}

void HostileTest::oversizedOrForeignFilesRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the message that names the limit or cause
    QTest::newRow("over 16 MiB") << "big"
                                 << "16777216 bytes";
    QTest::newRow("line too long") << "longline"
                                   << "longer than 1024 bytes";
    QTest::newRow("too many rows") << "rows"
                                   << "more than 200000 rows";
    QTest::newRow("endless device") << "/dev/zero"
                                    << "not a regular file";
    QTest::newRow("named pipe") << "fifo"
                                << "not a regular file";
}

void HostileTest::oversizedOrForeignFilesRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    FileRig r;
    const QString path =
        kind.startsWith(QLatin1Char('/')) ? kind : r.path(kind + QStringLiteral(".txt"));
    if (kind == QLatin1String("big")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kMaxHistoryFileBytes + 1)); // sparse: costs no disk
    } else if (kind == QLatin1String("longline")) {
        writeFile(path, "A,,,,\n" + QByteArray(kMaxHistoryLineBytes + 1, 'x') + "\nB,,,,\n");
    } else if (kind == QLatin1String("rows")) {
        writeFile(path, QByteArray("\n").repeated(kMaxHistoryRows + 1));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    r.load(path);
    QCOMPARE(r.dialogs.messages.size(), 1);
    const QString message = r.dialogs.messages.first();
    QVERIFY2(message.startsWith(QLatin1String("The history file could not be read")),
             qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // Refused before the question: the list is as it was.
    QVERIFY(r.dialogs.shownDialogs.isEmpty());
    QCOMPARE(lines(r.w.User_LB), kRows);
    QCOMPARE(SelectedHistoryIndex(r.w.User_LB), 1);
}

void HostileTest::preferencesThatAreAPipeNeverBlock() {
    // Opening a pipe for reading waits for a writer forever; start-up must go on and the pipe
    // must not be replaced at close.
    Rig rig;
    const QString path = rig.prefsDir.filePath(kPrefName);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    rig.open();
    QVERIFY(!rig.dialogs->messages.isEmpty());
    const QString message = rig.dialogs->messages.last();
    QVERIFY2(message.startsWith(QLatin1String("The saved history list could not be read")),
             qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("not a regular file")), qPrintable(message));
    rig.window->close();
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void HostileTest::longReadShowsProgressAndCancelLeavesList() {
    FileRig r;
    // Four read chunks' worth of rows.
    writeFile(r.path("long.txt"), QByteArray("ColorBars100,,,,\n").repeated(16 * 1024));
    r.dialogs.cancelProgressAfter = 2;
    r.load(r.path("long.txt"));
    QCOMPARE(r.dialogs.progressTexts.size(), 1);
    QVERIFY(r.dialogs.progressTexts.first().contains(QDir::toNativeSeparators(r.path("long.txt"))));
    QCOMPARE(r.dialogs.progressValues, QList<qint64>({64 * 1024, 128 * 1024}));
    // Cancelled: no question, no message, nothing added or removed.
    QVERIFY(r.dialogs.shownDialogs.isEmpty());
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(lines(r.w.User_LB), kRows);

    // Not cancelled: every chunk reported, up to the whole size, and every row loaded.
    r.dialogs.cancelProgressAfter = -1;
    r.dialogs.progressValues.clear();
    r.dialogs.answers.clear();
    r.load(r.path("long.txt"), Dialogs::Answer::Action);
    QCOMPARE(r.dialogs.progressValues.size(), 5);
    QCOMPARE(r.dialogs.progressValues.last(), QFileInfo(r.path("long.txt")).size());
    QCOMPARE(HistoryRowCount(r.w.User_LB), kRows.size() + 16 * 1024);
}

void HostileTest::terminalCommands_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("fault"); // part of the refusal; empty: may be sent
    QTest::newRow("one line as typed") << " ver? " << QStringList{" ver? "} << "";
    QTest::newRow("empty field is a bare CR") << "" << QStringList{""} << "";
    QTest::newRow("paste, mixed line ends, blank lines skipped")
        << "RangeFull\rCB75\r\n\nid?\n"
        << QStringList{"RangeFull", "CB75", "id?"} << "";
    QTest::newRow("only line ends is a bare CR") << "\r\n\n" << QStringList{""} << "";
    QTest::newRow("euro sign refused") << QString::fromUtf8("id\u20AC") << QStringList{"id\u20AC"}
                                       << "Nothing was sent: it holds the character";
    QTest::newRow("tab on line 2 of 3")
        << "ver?\nOut\tHDMI\nid?" << QStringList{"ver?", "Out\tHDMI", "id?"}
        << "Nothing was sent: line 2 of 3 (\"Out\\x09HDMI\") cannot be sent: it holds the control "
           "character 0x09";
    QTest::newRow("NUL") << QStringLiteral("ve") + QChar(0) + QStringLiteral("r?")
                         << QStringList{QStringLiteral("ve") + QChar(0) + QStringLiteral("r?")}
                         << "control character 0x00";
    QTest::newRow("65 characters")
        << QString(65, 'A') << QStringList{QString(65, 'A')} << "at most 64";
}

void HostileTest::terminalCommands() {
    QFETCH(QString, text);
    QFETCH(QStringList, commands);
    QFETCH(QString, fault);
    QCOMPARE(TerminalCommands(text), commands);
    const QString found = TerminalCommandsFault(commands);
    if (fault.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(fault), qPrintable(found));
}

void HostileTest::pasteSendsEachLineWithItsOwnReply() {
    OpenGenerator g;
    g.hxt.scriptedReply = [](const QString &word) -> std::optional<QByteArray> {
        return QByteArray("OK ") + word.toLatin1() + "\r\n";
    };
    g.hxt.replyDelayMs = 5;
    pressReturn(g.w, QStringLiteral("RangeFull\rCB75\r\n\nid?"));
    QCOMPARE(g.hxt.transcript, QStringList({"RangeFull", "CB75", "id?"}));
    // Every reply was waited for and shown, in order; none was dropped at the next send.
    QCOMPARE(g.w.RxText->toPlainText(), QStringLiteral("OK RangeFull\nOK CB75\nOK id?\n"));
    QCOMPARE(g.w.TxText->text(), QStringLiteral("RangeFull; CB75; id?"));
    QVERIFY(g.w.clear_TxText());
    pumpEvents(50);
    QCOMPARE(g.hxt.transcript.size(), 3);
}

void HostileTest::pasteStopsWhenThePortIsLost() {
    // The adapter goes while the second line waits for its reply: the third line is not sent
    // into nowhere, and no empty reply wipes what the reply area shows about the loss.
    OpenGenerator g;
    g.hxt.onWord = [&g](const QString &word) {
        if (word == QLatin1String("CB75"))
            QTimer::singleShot(0, [&g] { g.rig.ports->unplug(0); });
    };
    g.hxt.replyDelayMs = 50;
    pressReturn(g.w, QStringLiteral("RangeFull\nCB75\nid?"));
    QVERIFY(g.w.portLost());
    QCOMPARE(g.hxt.transcript, QStringList({"RangeFull", "CB75"}));
    QVERIFY(!g.w.RxText->toPlainText().startsWith(QLatin1String("OK")));
}

void HostileTest::pasteWithAFaultSendsNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("euro sign") << QString::fromUtf8("id\u20AC") << "position 3";
    QTest::newRow("bad last line") << "RangeFull\nCB75\nid?\x7F"
                                   << "line 3 of 3";
    QTest::newRow("overlong first line") << QString(100, 'W') + "\nid?"
                                         << "line 1 of 2";
}

void HostileTest::pasteWithAFaultSendsNothing() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    OpenGenerator g;
    pressReturn(g.w, text);
    pumpEvents(20);
    QCOMPARE(g.hxt.transcript, QStringList());
    const QString reply = g.w.RxText->toPlainText();
    QVERIFY2(reply.startsWith(QLatin1String("Nothing was sent")), qPrintable(reply));
    QVERIFY2(reply.contains(shown), qPrintable(reply));
    // The field keeps the text, so the user sees what was refused; the next key empties it.
    QCOMPARE(g.w.TxText->text(), text);
    QVERIFY(g.w.clear_TxText());
}

void HostileTest::unreadablePreferencesOfferToSaveHistory_data() {
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<QList<Dialogs::Answer>>("answers");
    QTest::addColumn<bool>("saveChosen");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save as history file") << true << QList{Dialogs::Answer::Action} << true << true;
    QTest::newRow("don't save") << true << QList{Dialogs::Answer::Alternate} << false << false;
    QTest::newRow("file dialog cancelled, asked again, then declined")
        << true << QList{Dialogs::Answer::Action, Dialogs::Answer::Alternate} << false << false;
    QTest::newRow("empty list: nothing to ask")
        << false << QList<Dialogs::Answer>() << false << false;
}

void HostileTest::unreadablePreferencesOfferToSaveHistory() {
    QFETCH(bool, withRows);
    QFETCH(QList<Dialogs::Answer>, answers);
    QFETCH(bool, saveChosen);
    QFETCH(bool, saved);
    Rig rig;
    QTemporaryDir out;
    const QString prefPath = rig.prefsDir.filePath(kPrefName);
    QVERIFY(QDir().mkdir(prefPath)); // cannot be read as a file
    rig.open();
    if (withRows)
        for (const QString &line : kRows)
            AppendHistoryRow(rig.window->User_LB, ParseHistoryLine(line));
    rig.dialogs->answers = answers;
    if (saveChosen)
        rig.dialogs->savePaths << out.filePath("kept.txt");
    rig.window->close();

    QCOMPARE(rig.dialogs->shownDialogs.size(), withRows ? answers.size() : 0);
    for (const Dialogs::MessageDialog &d : rig.dialogs->shownDialogs) {
        QVERIFY2(d.message.contains(QDir::toNativeSeparators(prefPath)), qPrintable(d.message));
        QVERIFY2(d.explanation.contains(QLatin1String("3 rows")), qPrintable(d.explanation));
    }
    QCOMPARE(QFileInfo::exists(out.filePath("kept.txt")), saved);
    if (saved)
        QCOMPARE(readAll(out.filePath("kept.txt")),
                 QByteArray("ColorBars75,,,,\nGrayField%,50,,,\nColorWindow8b,,191,128,64\n"));
    QVERIFY(QFileInfo(prefPath).isDir()); // still never overwritten
}

void HostileTest::fileFailureText_data() {
    QTest::addColumn<QString>("qtText");
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Qt's reason kept") << "Permission denied" << ENOSPC << "Permission denied";
    QTest::newRow("unknown error, disk full")
        << "Unknown error" << ENOSPC << "No space left on the device.";
    QTest::newRow("empty, quota") << "" << EDQUOT << "The disk quota is used up.";
    QTest::newRow("empty, read-only") << "" << EROFS << "The device is read-only.";
    QTest::newRow("empty, access") << " " << EACCES << "Permission denied.";
    QTest::newRow("empty, no errno") << "" << 0 << "The system gave no reason.";
}

void HostileTest::fileFailureText() {
    QFETCH(QString, qtText);
    QFETCH(int, errnoValue);
    QFETCH(QString, expected);
    QCOMPARE(FileFailureText(qtText, errnoValue), expected);
}

void HostileTest::fullDiskNamesTheCause() {
    // A real full disk: a tiny memory file system, where mounting is allowed (root in CI).
    QTemporaryDir mountPoint;
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=8k", "tmpfs", mountPoint.path()}) != 0)
        QSKIP("mounting a small file system is not permitted here");
    FileRig r;
    for (int i = 0; i < 2000; ++i)
        AppendHistoryRow(r.w.User_LB, ParseHistoryLine(QStringLiteral("ColorBars75,,,,")));
    const QString target = mountPoint.filePath("History.txt");
    r.dialogs.savePaths << target;
    r.w.Save_History_Action();
    QProcess::execute(QStringLiteral("umount"), {mountPoint.path()});
    QCOMPARE(r.dialogs.messages.size(), 1);
    const QString message = r.dialogs.messages.first();
    QVERIFY2(message.contains(QLatin1String("No space left on")), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("Unknown error")), qPrintable(message));
}

void HostileTest::explicitPortIsListedAndSearchedFirst() {
    // A pseudo-terminal the system does not list, given as --port would give it.
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    auto ports = MakeSystemPorts({pty.slavePath()});
    const QStringList names = ports->portNames();
    QVERIFY(!names.isEmpty());
    QCOMPARE(names.first(), pty.slavePath());
    QCOMPARE(names.count(pty.slavePath()),
             1 + int(MakeSystemPorts({})->portNames().contains(pty.slavePath())));

    Rig rig(nullptr, std::move(ports));
    rig.open();
    QCOMPARE(rig.window->PortPopup->currentIndex(), 0);
    QVERIFY2(rig.window->PortPopup->currentText().endsWith(pty.slavePath()),
             qPrintable(rig.window->PortPopup->currentText()));
    QCOMPARE(rig.window->Connected_Text->text(), QStringLiteral("True"));
    QVERIFY(rig.window->Authorized);
    QVERIFY(pty.hxt().transcript.contains(QStringLiteral("ver?")));
    rig.window->close();
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
