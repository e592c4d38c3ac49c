// The history list and its preferences file with no window at all, as a program without a
// screen runs them: a session on the virtual generator, recording, replay, autosave and the save
// at termination.
#include "history/HistoryStore.h"
#include "platform/Platform.h"
#include "platform/TerminationSignals.h"
#include "prefs/PrefsFile.h"
#include "protocol/Catalogue.h"
#include "protocol/HistoryFileIO.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

class FolderStorage : public Storage {
public:
    explicit FolderStorage(QString folder) : folder(std::move(folder)) {}
    QString preferencesFolder() override { return folder; }
    QString folder;
};

// Answers from a script and remembers what it was told and asked.
class ScriptedQuestions : public HistorySaveQuestions {
public:
    QStringList told, asked;
    QList<Answer> answers;   // DontSave when the script runs out
    QStringList chosenFiles; // empty: the file dialog cancelled
    bool unattended = false;

    void tell(const QString &text) override { told << text; }
    Answer askAfterFailedSave(const QString &message, const QString &) override {
        asked << message;
        return answers.isEmpty() ? Answer::DontSave : answers.takeFirst();
    }
    bool askSaveBeforeEnd(const QString &message, const QString &) override {
        asked << message;
        return !answers.isEmpty() && answers.takeFirst() == Answer::SaveAs;
    }
    QString chooseHistoryFile() override {
        return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
    }
    bool retryUnattended() const override { return unattended; }
};

// A session on one virtual generator, its history and its preferences file in a private folder.
struct Headless {
    Headless() {
        auto ports = std::make_unique<VirtualSerialPort>();
        hxt = &ports->addDevice(QStringLiteral("ttyV0"));
        session =
            std::make_unique<GeneratorSession>(std::move(ports), std::make_unique<TimerClock>());
        session->setBaudRate(115200);
        opened = session->openPort(0);
        session->setAuthorized(true);
        history = std::make_unique<HistoryStore>(*session);
        prefs = std::make_unique<PrefsFile>(*history, *session, storage, questions);
    }
    QString prefPath() const { return QDir(dir.path()).filePath(PrefsFile::fileName()); }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < history->rowCount(); ++i)
            out << HistoryLine(history->row(i));
        return out;
    }
    void setRows(const QStringList &lines, int selected) {
        HistoryTable table;
        for (const QString &line : lines)
            table.append(ParseHistoryLine(line));
        history->replace(std::move(table));
        history->setSelectedRow(selected);
    }

    QTemporaryDir dir;
    FolderStorage storage{dir.path()};
    ScriptedQuestions questions;
    VirtualHxt *hxt = nullptr;
    std::unique_ptr<GeneratorSession> session;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<PrefsFile> prefs;
    bool opened = false;
};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

QStringList fileLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT
private slots:
    void selectionFollowsItsRow_data();
    void selectionFollowsItsRow();
    void replaySteps();
    void refusedRowSendsNothing();
    void autosaveAndTermination();
    void unreadableFileIsKept();
    void failedEndSaveAsksUntilTheRowsAreKept();
    void unattendedAutosaveRetriesByItself();
};

void HistoryStoreTest::selectionFollowsItsRow_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selectedAfter");
    const QStringList four{"A,,,,", "B,,,,", "C,,,,", "D,,,,"};
    QTest::newRow("delete middle: the next row")
        << 1 << "delete" << QStringList{"A,,,,", "C,,,,", "D,,,,"} << 1;
    QTest::newRow("delete last: the new last") << 3 << "delete" << four.mid(0, 3) << 2;
    QTest::newRow("delete with none selected") << -1 << "delete" << four << -1;
    QTest::newRow("delete all") << 2 << "delete all" << QStringList{} << -1;
    QTest::newRow("move up") << 2 << "up" << QStringList{"A,,,,", "C,,,,", "B,,,,", "D,,,,"} << 1;
    QTest::newRow("move down at the end") << 3 << "down" << four << 3;
    QTest::newRow("move up at the start") << 0 << "up" << four << 0;
    // Rows moved by a drag around the selected one carry it along.
    QTest::newRow("drag another row above it")
        << 1 << "drag 3 to 0" << QStringList{"D,,,,", "A,,,,", "B,,,,", "C,,,,"} << 2;
    QTest::newRow("drag the row itself")
        << 1 << "drag 1 to 3" << QStringList{"A,,,,", "C,,,,", "D,,,,", "B,,,,"} << 3;
    QTest::newRow("remove a row above it") << 2 << "remove 0" << four.mid(1) << 1;
    QTest::newRow("replace") << 2 << "replace" << QStringList{"E,,,,"} << -1;
    QTest::newRow("append keeps it") << 2 << "append" << four + QStringList{"E,,,,"} << 2;
    QTest::newRow("record selects the new row")
        << 2 << "record" << four + QStringList{"E,,,,"} << 4;
}

void HistoryStoreTest::selectionFollowsItsRow() {
    QFETCH(int, selected);
    QFETCH(QString, edit);
    QFETCH(QStringList, rows);
    QFETCH(int, selectedAfter);
    Headless h;
    h.setRows({"A,,,,", "B,,,,", "C,,,,", "D,,,,"}, selected);
    QCOMPARE(h.history->selectedRow(), selected);
    QSignalSpy changes(h.history.get(), &HistoryStore::selectedRowChanged);

    HistoryStore &s = *h.history;
    if (edit == "delete")
        s.deleteSelected();
    else if (edit == "delete all")
        s.deleteAll();
    else if (edit == "up")
        s.moveSelected(-1);
    else if (edit == "down")
        s.moveSelected(+1);
    else if (edit == "drag 3 to 0")
        s.model()->move(3, 0);
    else if (edit == "drag 1 to 3")
        s.model()->move(1, 3);
    else if (edit == "remove 0")
        s.model()->remove(0);
    else if (edit == "replace")
        s.replace(HistoryTable::fromRows({HistoryRow(QStringLiteral("E"))}));
    else if (edit == "append")
        s.append(HistoryRow(QStringLiteral("E")));
    else if (edit == "record")
        s.record(HistoryRow(QStringLiteral("E")));
    else
        QFAIL("unknown edit");

    QCOMPARE(h.rows(), rows);
    QCOMPARE(s.selectedRow(), selectedAfter);
    // A view or page that shows the selection learns every new index, and only new ones.
    if (selectedAfter == selected) {
        QCOMPARE(changes.size(), 0);
    } else {
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().at(0).toInt(), selectedAfter);
    }
}

void HistoryStoreTest::replaySteps() {
    Headless h;
    QVERIFY(h.opened);
    h.setRows({"ColorBars75,,,,", "GrayField%,50,,,", "PLUGE0%APL,,,,"}, 2);
    QSignalSpy shown(h.history.get(), &HistoryStore::rowReplayed);
    // The front-end's send sees every word, and they still reach the generator.
    QStringList sentThrough;
    h.history->setSender([&](const QString &word) {
        sentThrough << word;
        return h.session->send(word);
    });

    QVERIFY(!h.history->sendNext()); // at the end: nothing, no wrap
    QCOMPARE(h.hxt->transcript, QStringList());
    QCOMPARE(h.history->selectedRow(), 2);

    QVERIFY(h.history->sendPrevious());
    QCOMPARE(h.hxt->transcript, QStringList({"UvalField", "50", "GFUser"}));
    QCOMPARE(sentThrough, h.hxt->transcript);
    QCOMPARE(h.history->selectedRow(), 1);
    QCOMPARE(shown.last(),
             QVariantList({QStringLiteral("Grayfield"), QStringLiteral("User Grayfield 50%")}));

    h.hxt->clearTranscript();
    QVERIFY(h.history->sendPrevious());
    QVERIFY(!h.history->sendPrevious()); // at the start: nothing, no wrap
    QCOMPARE(h.hxt->transcript, QStringList{"CB75"});
    QCOMPARE(h.history->selectedRow(), 0);
    QCOMPARE(shown.last().at(1).toString(), QStringLiteral("75% Colorbars"));

    h.hxt->clearTranscript();
    QVERIFY(h.history->sendNext());
    QVERIFY(h.history->sendNext());
    QVERIFY(h.history->sendSelected()); // again, without moving
    QCOMPARE(h.hxt->transcript, QStringList({"UvalField", "50", "GFUser", "PLUGE0", "PLUGE0"}));
    QCOMPARE(h.history->selectedRow(), 2);
    // The checkmark goes where the menu item would put it.
    QCOMPARE(h.session->chosen().item(Choice::Pattern).array, QStringLiteral("PLUGE"));
    QCOMPARE(h.history->rowCount(), 3); // a replay records nothing

    h.history->setSelectedRow(-1);
    h.hxt->clearTranscript();
    QVERIFY(!h.history->sendSelected());
    QVERIFY(!h.history->sendNext());
    QVERIFY(!h.history->sendPrevious());
    QCOMPARE(h.hxt->transcript, QStringList());
}

void HistoryStoreTest::refusedRowSendsNothing() {
    Headless h;
    h.history->append(HistoryRow(QStringLiteral("ColorBars75")));
    h.history->append(HistoryRow(QStringLiteral("GrayWindow%"), QStringLiteral("50\rRangeFull")));
    h.history->setSelectedRow(0);
    QSignalSpy refused(h.history.get(), &HistoryStore::replayRefused);
    QSignalSpy shown(h.history.get(), &HistoryStore::rowReplayed);
    QVERIFY(!h.history->sendNext());
    QCOMPARE(h.hxt->transcript, QStringList());
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().at(0).toString().startsWith("History row 2 (GrayWindow%"),
             qPrintable(refused.first().at(0).toString()));
    QCOMPARE(shown.size(), 0);
    QCOMPARE(h.history->selectedRow(), 1); // stepped onto it, as the button does
}

void HistoryStoreTest::autosaveAndTermination() {
    Headless h;
    writeFile(h.prefPath(), "ColorBars75,,,,\nGrayField%,50,,,\n");
    h.prefs->setSaveDelay(50);
    h.prefs->load();
    QVERIFY(h.prefs->loaded());
    QCOMPARE(h.rows(), QStringList({"ColorBars75,,,,", "GrayField%,50,,,"}));
    QVERIFY(!h.prefs->savePending()); // reading the file is no change

    h.history->record(HistoryRow(QStringLiteral("Ramps")));
    QVERIFY(h.prefs->savePending());
    QTRY_COMPARE(fileLines(h.prefPath()), h.rows());

    // The end, as a program without a window meets it: a signal, then the final save. Changes
    // after it are not saved behind the program's back.
    h.prefs->setSaveDelay(60 * 60 * 1000);
    h.history->moveSelected(-1);
    TerminationSignals ending;
    QVERIFY(ending.isActive());
    connect(&ending, &TerminationSignals::received, h.prefs.get(), &PrefsFile::saveAtEnd);
    QSignalSpy ended(&ending, &TerminationSignals::received);
    std::raise(SIGTERM);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(fileLines(h.prefPath()),
             QStringList({"ColorBars75,,,,", "Ramps,,,,", "GrayField%,50,,,"}));
    h.prefs->setSaveDelay(0);
    h.history->deleteAll();
    QVERIFY(!h.prefs->savePending());
    h.prefs->commit(false);
    QCOMPARE(fileLines(h.prefPath()).size(), 3);
    QCOMPARE(h.questions.told, QStringList());
}

void HistoryStoreTest::unreadableFileIsKept() {
    Headless h;
    const QByteArray unreadable = QByteArray(kMaxHistoryLineBytes + 1, 'x') + "\n";
    writeFile(h.prefPath(), unreadable);
    h.prefs->load();
    QVERIFY(h.prefs->unreadable());
    QCOMPARE(h.questions.told.size(), 1);
    QVERIFY(h.questions.told.first().startsWith("The saved history list could not be read"));

    h.history->record(HistoryRow(QStringLiteral("ColorBars75")));
    QVERIFY(!h.prefs->savePending());
    h.prefs->commit(true);
    // At the end the rows may go to a history file instead; the saved file stays as it was.
    const QString elsewhere = QDir(h.dir.path()).filePath("kept.txt");
    h.questions.answers = {HistorySaveQuestions::Answer::SaveAs};
    h.questions.chosenFiles = {elsewhere};
    h.prefs->saveAtEnd();
    QCOMPARE(readAll(h.prefPath()), unreadable);
    QCOMPARE(h.questions.asked.size(), 1);
    QCOMPARE(fileLines(elsewhere), QStringList{"ColorBars75,,,,"});
}

void HistoryStoreTest::failedEndSaveAsksUntilTheRowsAreKept() {
    Headless h;
    // The preferences folder cannot be made: a file stands where it should be.
    writeFile(QDir(h.dir.path()).filePath("blocked"), "x");
    h.storage.folder = QDir(h.dir.path()).filePath("blocked/prefs");
    h.prefs->load();
    h.history->append(HistoryRow(QStringLiteral("GrayField%"), QStringLiteral("50")));

    const QString elsewhere = QDir(h.dir.path()).filePath("History.txt");
    using A = HistorySaveQuestions::Answer;
    // Retry fails again; a cancelled file dialog is no "Don't Save"; then the rows are kept.
    h.questions.answers = {A::Retry, A::SaveAs, A::SaveAs};
    h.questions.chosenFiles = {QString(), elsewhere};
    h.prefs->saveAtEnd();
    QCOMPARE(h.questions.asked.size(), 3);
    QVERIFY(h.questions.asked.first().startsWith("The history list could not be saved:"));
    QCOMPARE(fileLines(elsewhere), QStringList{"GrayField%,50,,,"});

    // Without a window nobody answers: told once, and the program may end.
    ReportingSaveQuestions reporting;
    PrefsFile alone(*h.history, *h.session, h.storage, reporting);
    alone.load();
    alone.saveAtEnd();
    QVERIFY(!QFileInfo::exists(h.storage.folder));
}

void HistoryStoreTest::unattendedAutosaveRetriesByItself() {
    Headless h;
    h.questions.unattended = true;
    const QString blocker = QDir(h.dir.path()).filePath("blocked");
    writeFile(blocker, "x");
    h.storage.folder = blocker + QStringLiteral("/prefs");
    h.prefs->setSaveDelay(20);
    h.prefs->load();
    h.history->record(HistoryRow(QStringLiteral("ColorBars75")));
    QTRY_COMPARE(h.questions.told.size(), 1);
    QTRY_VERIFY(h.prefs->savePending());  // tried again on its own
    QTest::qWait(100);                    // several more tries
    QCOMPARE(h.questions.told.size(), 1); // told once per streak

    // The folder can be made again: the list arrives without any further change.
    QVERIFY(QFile::remove(blocker));
    QTRY_COMPARE(fileLines(QDir(h.storage.folder).filePath(PrefsFile::fileName())),
                 QStringList{"ColorBars75,,,,"});
    QTRY_VERIFY(!h.prefs->savePending());
}

QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_historystore.moc"
