// The history list survives from one run to the next in the preferences file.
#include "app/HistoryListView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeView>
#include <QtTest>

Q_DECLARE_METATYPE(Dialogs::Answer)

namespace {
const QString kPrefName = QStringLiteral("HXT-2416 Desktop.pref");

QStringList rowsOf(const Window1 &w) {
    QStringList lines;
    for (int i = 0; i < HistoryRowCount(w.User_LB); ++i)
        lines << HistoryLine(HistoryRowAt(w.User_LB, i));
    return lines;
}

} // namespace

class PrefsTest : public QObject {
    Q_OBJECT
private slots:
    void restoresLines_data();
    void restoresLines();
    void savesInListOrderAndComesBack();
    void emptyListGivesEmptyFile();
    void unreadableFileIsNeverOverwritten();
    void saveFailureIsReported();
    void historySavedSoonAfterChange_data();
    void historySavedSoonAfterChange();
    void failingSaveTellsOncePerStreak();
    void quitWithUnwritableFolderOffersSaveAs_data();
    void quitWithUnwritableFolderOffersSaveAs();
    void sessionSaveRequestWritesAtOnce();
    void interruptedSaveLeftoversRemoved_data();
    void interruptedSaveLeftoversRemoved();
};

void PrefsTest::restoresLines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("catalogue row")
        << QByteArray("ColorBars75,,,,\n") << QStringList{"ColorBars75,,,,"};
    QTest::newRow("key alone") << QByteArray("ColorBars75\n") << QStringList{"ColorBars75,,,,"};
    QTest::newRow("gray user row")
        << QByteArray("GrayField%,50\n") << QStringList{"GrayField%,50,,,"};
    QTest::newRow("extra fields dropped") << QByteArray("ColorWindow8b,,191,128,64,9,9\n")
                                          << QStringList{"ColorWindow8b,,191,128,64"};
    QTest::newRow("blank line") << QByteArray("A,,,,\n\nB,,,,\n")
                                << QStringList{"A,,,,", ",,,,", "B,,,,"};
    QTest::newRow("CRLF and no final line end") << QByteArray("A,,,,\r\nGrayWindow10b,500,,,")
                                                << QStringList{"A,,,,", "GrayWindow10b,500,,,"};
    QTest::newRow("spaces kept") << QByteArray(" GrayField% , 7,,,\n")
                                 << QStringList{" GrayField% , 7,,,"};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBFGrayField%,50\nColorBars75,,,,\n")
        << QStringList{"GrayField%,50,,,", "ColorBars75,,,,"};
}

void PrefsTest::restoresLines() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    Rig rig;
    writeFile(rig.prefsDir.filePath(kPrefName), file);
    rig.open();
    QCOMPARE(rowsOf(*rig.window), rows);
    QCOMPARE(SelectedHistoryIndex(rig.window->User_LB), -1);
    QStringList expectedMessages{QStringLiteral(
        "No HXT-2416 Connected - Check Connections and Power, then Restart this Program")};
    QCOMPARE(rig.dialogs->messages, expectedMessages);
}

void PrefsTest::savesInListOrderAndComesBack() {
    QTemporaryDir shared;
    {
        Rig rig({}, {}, shared.path());
        rig.open();
        Window1 &w = *rig.window;
        w.Color75_Action(1);
        AppendHistoryRow(w.User_LB, HistoryRow("GrayField%", "50"));
        AppendHistoryRow(w.User_LB, HistoryRow("ColorWindow8b", "", "191", "128", "64"));
        // The user drags the last row to the top.
        MoveHistoryRow(w.User_LB, 2, 0);
        w.RecordUser_PB_Action();
        w.close();
        QCOMPARE(readAll(shared.filePath(kPrefName)),
                 QByteArray("ColorWindow8b,,191,128,64\nColorBars75,,,,\nGrayField%,50,,,\n"));
    }
    Rig next({}, {}, shared.path());
    next.open();
    QCOMPARE(rowsOf(*next.window),
             QStringList({"ColorWindow8b,,191,128,64", "ColorBars75,,,,", "GrayField%,50,,,"}));
    // Only the rows are stored; the recording mode starts over.
    QVERIFY(next.window->RecordAll());
    QCOMPARE(next.window->Record->text(), QStringLiteral("All"));
}

void PrefsTest::emptyListGivesEmptyFile() {
    Rig rig;
    writeFile(rig.prefsDir.filePath(kPrefName), "ColorBars75,,,,\n");
    rig.open();
    ClearHistoryRows(rig.window->User_LB);
    rig.window->close();
    QCOMPARE(readAll(rig.prefsDir.filePath(kPrefName)), QByteArray());
}

void PrefsTest::unreadableFileIsNeverOverwritten() {
    // A folder where the file should be cannot be read as a file (root reads anything else).
    Rig rig;
    const QString path = rig.prefsDir.filePath(kPrefName);
    QVERIFY(QDir().mkdir(path));
    writeFile(path + QStringLiteral("/keep"), "x");
    rig.open();
    QCOMPARE(rig.dialogs->messages.size(), 2);
    QVERIFY(rig.dialogs->messages.last().startsWith(
        QLatin1String("The saved history list could not be read")));
    rig.window->Color75_Action(0);
    QVERIFY(!rig.window->historySavePending());
    rig.window->close();
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QFile::exists(path + QStringLiteral("/keep")));
    QCOMPARE(rig.dialogs->messages.size(), 2);
}

void PrefsTest::saveFailureIsReported() {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    writeFile(notAFolder, "plain file");
    Rig rig({}, {}, notAFolder + QStringLiteral("/prefs"));
    rig.open();
    rig.window->Color75_Action(0);
    rig.dialogs->messages.clear();
    rig.window->close();
    QCOMPARE(rig.dialogs->messages.size(), 1);
    QVERIFY(rig.dialogs->messages.first().startsWith(
        QLatin1String("The history list could not be saved")));
    QCOMPARE(readAll(notAFolder), QByteArray("plain file"));
}

namespace {
// A preferences folder that cannot be written: a plain file stands where its parent should be
// (permissions would not stop a test run as root). make(true) turns it into a real folder.
struct BrokenFolder {
    QTemporaryDir dir;
    QString parent = dir.filePath(QStringLiteral("config"));
    QString folder = parent + QStringLiteral("/prefs");
    QString pref = folder + QLatin1Char('/') + kPrefName;

    BrokenFolder() { make(false); }
    void make(bool writable) {
        QFile::remove(parent);
        QDir(parent).removeRecursively();
        if (writable)
            QVERIFY(QDir().mkpath(folder));
        else
            writeFile(parent, "plain file");
    }
};
} // namespace

void PrefsTest::historySavedSoonAfterChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("pattern recorded") << "record" << QByteArray("A,,,,\nB,,,,\nColorBars75,,,,\n");
    QTest::newRow("row deleted") << "delete" << QByteArray("B,,,,\n");
    QTest::newRow("row moved") << "move" << QByteArray("B,,,,\nA,,,,\n");
    QTest::newRow("all deleted") << "clear" << QByteArray();
}

// Written whole soon after the change, without a quit; not at once, so that a burst of changes
// is one write.
void PrefsTest::historySavedSoonAfterChange() {
    QFETCH(QString, change);
    QFETCH(QByteArray, saved);
    Rig rig;
    const QString path = rig.prefsDir.filePath(kPrefName);
    writeFile(path, "A,,,,\nB,,,,\n");
    rig.open();
    Window1 &w = *rig.window;
    QVERIFY(!w.historySavePending()); // reading the file is no change
    if (change == QLatin1String("record")) {
        w.Color75_Action(1);
    } else if (change == QLatin1String("delete")) {
        SelectHistoryRow(w.User_LB, 0);
        w.Delete_PB_Action();
    } else if (change == QLatin1String("move")) {
        SelectHistoryRow(w.User_LB, 0);
        w.MoveHistoryRow(+1);
    } else {
        rig.dialogs->answers = {Dialogs::Answer::Action}; // "Delete All"
        w.DeleteAll_PB_Action();
    }
    rig.dialogs->messages.clear();
    QVERIFY(w.historySavePending());
    QCOMPARE(readAll(path), QByteArray("A,,,,\nB,,,,\n"));
    QTRY_VERIFY(!w.historySavePending());
    QCOMPARE(readAll(path), saved);
    QCOMPARE(rig.dialogs->messages, QStringList());
    QCOMPARE(QDir(rig.prefsDir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{kPrefName});
}

// A save in the background that fails is told once, not at every change; once it works again,
// a new failure is told again.
void PrefsTest::failingSaveTellsOncePerStreak() {
    BrokenFolder broken;
    Rig rig({}, {}, broken.folder);
    rig.open();
    Window1 &w = *rig.window;
    w.setHistorySaveDelay(0);
    rig.dialogs->messages.clear();
    const auto addRow = [&] {
        w.Color75_Action(1);
        QTRY_VERIFY(!w.historySavePending());
    };

    addRow();
    QCOMPARE(rig.dialogs->messages.size(), 1);
    const QString told = rig.dialogs->messages.first();
    QVERIFY2(told.startsWith(QStringLiteral("The history list could not be saved:\n") +
                             QDir::toNativeSeparators(broken.pref) + QLatin1Char('\n')),
             qPrintable(told));
    QVERIFY2(told.endsWith(QLatin1String("It is saved again after the next change and when you "
                                         "quit.")),
             qPrintable(told));
    addRow();
    addRow();
    QCOMPARE(rig.dialogs->messages.size(), 1);

    broken.make(true);
    addRow();
    QCOMPARE(readAll(broken.pref), QByteArray("ColorBars75,,,,\n").repeated(4));
    QCOMPARE(rig.dialogs->messages.size(), 1);

    broken.make(false);
    addRow();
    QCOMPARE(rig.dialogs->messages.size(), 2);
    QCOMPARE(rig.dialogs->shownDialogs.size(), 0);
}

void PrefsTest::quitWithUnwritableFolderOffersSaveAs_data() {
    using Answer = Dialogs::Answer;
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("savePaths"); // "elsewhere": a writable file; "": cancelled
    QTest::addColumn<int>("fixedAtQuestion");   // the folder becomes writable at this question
    QTest::addColumn<QString>("kept");          // where the rows end up: "elsewhere", "prefs", ""
    QTest::addColumn<int>("messages");
    QTest::newRow("Save As") << QList<Answer>{Answer::Action} << QStringList{"elsewhere"} << 0
                             << "elsewhere" << 0;
    QTest::newRow("Save As cancelled, then Save As")
        << QList<Answer>{Answer::Action, Answer::Action} << QStringList{"", "elsewhere"} << 0
        << "elsewhere" << 0;
    QTest::newRow("Retry once the folder can be written")
        << QList<Answer>{Answer::Other} << QStringList{} << 1 << "prefs" << 0;
    QTest::newRow("Retry in vain, then Save As")
        << QList<Answer>{Answer::Other, Answer::Action} << QStringList{"elsewhere"} << 0
        << "elsewhere" << 0;
    QTest::newRow("Don't Save") << QList<Answer>{Answer::Alternate} << QStringList{} << 0 << ""
                                << 0;
    // The box cannot be closed without a choice; if it is all the same, the user is told.
    QTest::newRow("no answer") << QList<Answer>{Answer::Cancel} << QStringList{} << 0 << "" << 1;
}

void PrefsTest::quitWithUnwritableFolderOffersSaveAs() {
    QFETCH(QList<Dialogs::Answer>, answers);
    QFETCH(QStringList, savePaths);
    QFETCH(int, fixedAtQuestion);
    QFETCH(QString, kept);
    QFETCH(int, messages);
    BrokenFolder broken;
    const QString elsewhere = broken.dir.filePath(QStringLiteral("History.txt"));
    Rig rig({}, {}, broken.folder);
    rig.open();
    Window1 &w = *rig.window;
    w.Color75_Action(1);
    AppendHistoryRow(w.User_LB, HistoryRow("GrayField%", "50"));
    rig.dialogs->messages.clear();
    rig.dialogs->answers = answers;
    for (const QString &p : savePaths)
        rig.dialogs->savePaths << (p.isEmpty() ? QString() : elsewhere);
    rig.dialogs->onDialog = [&](const Dialogs::MessageDialog &) {
        if (rig.dialogs->shownDialogs.size() == fixedAtQuestion)
            broken.make(true);
    };

    w.close();

    QCOMPARE(rig.dialogs->shownDialogs.size(), answers.size());
    for (const Dialogs::MessageDialog &d : rig.dialogs->shownDialogs) {
        QVERIFY2(d.message.startsWith(QStringLiteral("The history list could not be saved:\n") +
                                      QDir::toNativeSeparators(broken.pref)),
                 qPrintable(d.message));
        QCOMPARE(d.explanation, QStringLiteral("Save the 2 rows of the history list as a history "
                                               "file instead, or try again?"));
        QCOMPARE(d.actionCaption, QStringLiteral("Save As..."));
        QCOMPARE(d.otherCaption, QStringLiteral("Retry"));
        QCOMPARE(d.alternateCaption, QStringLiteral("Don't Save"));
        QVERIFY(!d.cancelButton);
    }
    QCOMPARE(rig.dialogs->messages.size(), messages);
    const QByteArray rows = "ColorBars75,,,,\nGrayField%,50,,,\n";
    QCOMPARE(readAll(elsewhere), kept == QLatin1String("elsewhere") ? rows : "<unreadable>");
    QCOMPARE(readAll(broken.pref), kept == QLatin1String("prefs") ? rows : "<unreadable>");
}

// Before a logout the desktop asks its programs to save their work: the file is written at
// once, and without leave to ask, a failure asks nothing.
void PrefsTest::sessionSaveRequestWritesAtOnce() {
    BrokenFolder broken;
    broken.make(true);
    Rig rig({}, {}, broken.folder);
    rig.open();
    Window1 &w = *rig.window;
    w.Color75_Action(1);
    QVERIFY(w.historySavePending());
    w.CommitHistory(false);
    QVERIFY(!w.historySavePending());
    QCOMPARE(readAll(broken.pref), QByteArray("ColorBars75,,,,\n"));

    broken.make(false);
    rig.dialogs->messages.clear();
    w.Color75_Action(1);
    w.CommitHistory(false);
    QVERIFY(rig.dialogs->messages.isEmpty());
    QVERIFY(rig.dialogs->shownDialogs.isEmpty());
    rig.dialogs->answers = {Dialogs::Answer::Alternate};
    w.CommitHistory(true);
    QCOMPARE(rig.dialogs->shownDialogs.size(), 1);
    QVERIFY(!w.hasClosed()); // a save request is no quit
}

void PrefsTest::interruptedSaveLeftoversRemoved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    const QString pref = kPrefName;
    QTest::newRow("QSaveFile's leftover") << pref + ".XZCleZ" << 3600 << true;
    QTest::newRow("leftover, a minute and a half old") << pref + ".cEbAGE" << 90 << true;
    // Another program may be saving right now.
    QTest::newRow("fresh temporary file") << pref + ".DgNiYW" << 0 << false;
    QTest::newRow("a copy the user made") << pref + ".backup" << 3600 << false;
    QTest::newRow("a copy, capitalised") << pref + ".Backup" << 3600 << false;
    QTest::newRow("digits") << pref + ".a1B2c3" << 3600 << false;
    QTest::newRow("seven letters") << pref + ".XZCleZa" << 3600 << false;
    QTest::newRow("another file's leftover") << "other.pref.XZCleZ" << 3600 << false;
}

void PrefsTest::interruptedSaveLeftoversRemoved() {
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    Rig rig;
    const QString leftover = rig.prefsDir.filePath(name);
    writeFile(leftover, "ColorBars75,,,,\n");
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
    file.close();
    rig.open();
    rig.window->Color75_Action(1);
    QTRY_VERIFY(!rig.window->historySavePending());
    QCOMPARE(readAll(rig.prefsDir.filePath(kPrefName)), QByteArray("ColorBars75,,,,\n"));
    QCOMPARE(QFile::exists(leftover), !removed);
}

QTEST_MAIN(PrefsTest)
#include "tst_prefs.moc"
