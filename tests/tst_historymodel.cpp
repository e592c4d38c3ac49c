// The history list's model and packed rows: row operations keep every cell, drags reorder the
// real list, and a whole file goes in and comes back out unchanged.
#include "app/HistoryListView.h"
#include "history/HistoryListModel.h"
#include "protocol/HistoryFileIO.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(HistoryRow)

namespace {
// Rows that stress the packing: empty cells, Latin-1 beyond ASCII, characters beyond Latin-1
// (one surrogate pair), and cells whose lengths need two and three length bytes.
QList<HistoryRow> sampleRows() {
    return {
        HistoryRow(QStringLiteral("ColorBars75")),
        HistoryRow(QStringLiteral("GrayField%"), QStringLiteral("50")),
        HistoryRow(QStringLiteral("ColorWindow8b"), {}, QStringLiteral("191"),
                   QStringLiteral("128"), QStringLiteral("64")),
        HistoryRow(QString::fromLatin1("Caf\xE9"), QString::fromLatin1("\xFF"), {}, {},
                   QString::fromLatin1("\x01")),
        HistoryRow(QString::fromUtf8("Fen\xC3\xAAtre \xE2\x82\xAC \xF0\x9F\x98\x80"), {},
                   QString::fromUtf8("\xE7\x81\xB0")),
        HistoryRow(QString(200, QLatin1Char('x')), QStringLiteral("1")),
        HistoryRow(QString(20000, QLatin1Char('y')), {}, {}, {}, QStringLiteral("z")),
        HistoryRow(),
    };
}

// What the model shows, row by row, through the item model interface.
QList<HistoryRow> shown(const QAbstractItemModel &m) {
    QList<HistoryRow> rows;
    for (int i = 0; i < m.rowCount(); ++i) {
        HistoryRow row;
        for (int k = 0; k < HistoryRow::CellCount; ++k)
            row.cells[size_t(k)] = m.index(i, k).data().toString();
        rows << row;
    }
    return rows;
}

QStringList keys(const QAbstractItemView *list) {
    QStringList out;
    for (int i = 0; i < HistoryRowCount(list); ++i)
        out << HistoryRowAt(list, i).key();
    return out;
}
} // namespace

class HistoryModelTest : public QObject {
    Q_OBJECT
private slots:
    void rowOperationsKeepCells_data();
    void rowOperationsKeepCells();
    void selectionFollowsMovedRow_data();
    void selectionFollowsMovedRow();
    void dragReordersTheList_data();
    void dragReordersTheList();
    void realDragMovesTheRow();
    void fullFileLoadsInOneStep();
    void stepsReplayLoadedRowsAsRecorded();
};

void HistoryModelTest::rowOperationsKeepCells_data() {
    // One operation a word: "a<s>" appends sample s, "i<at>:<s>" inserts it, "r<at>" removes,
    // "m<from>:<to>" moves, "b" appends all samples at once, "p" replaces all by the samples
    // reversed, "c" clears, "R" removes every other row from the end (enough to pack the buffer).
    QTest::addColumn<QString>("script");
    QTest::newRow("append each kind") << "a0 a1 a2 a3 a4 a5 a6 a7";
    QTest::newRow("insert at front, middle and end") << "a0 a1 i0:4 i1:6 i4:3 i2:7";
    QTest::newRow("remove first, middle, last") << "b r0 r3 r5 r2";
    QTest::newRow("move down, up, to the ends") << "b m0:3 m5:1 m2:7 m7:0 m4:5 m5:4";
    QTest::newRow("batch into a list with rows") << "a6 a3 b m9:0 b";
    QTest::newRow("replace all, then edit") << "b p r1 i0:2 m0:7";
    QTest::newRow("clear, then use again") << "b c a4 b m0:8";
    QTest::newRow("deleted rows packed away") << "b b b a6 a6 R i3:4 m0:4 R a5 b";
    QTest::newRow("remove out of range changes nothing") << "a0 a1 r5 r-1 m0:9";
}

// Every sequence of row operations leaves the model showing exactly what the same operations
// on a plain list of rows give; the model stays consistent throughout (checked by Qt's model
// tester on every signal).
void HistoryModelTest::rowOperationsKeepCells() {
    QFETCH(QString, script);
    const QList<HistoryRow> samples = sampleRows();
    HistoryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<HistoryRow> expected;
    for (const QString &op : script.split(QLatin1Char(' '))) {
        const QStringList args = op.mid(1).split(QLatin1Char(':'));
        const int a = args.value(0).toInt(), b = args.value(1).toInt();
        switch (op.at(0).toLatin1()) {
        case 'a':
            model.append(samples.at(a));
            expected.append(samples.at(a));
            break;
        case 'i':
            model.insert(a, samples.at(b));
            expected.insert(a, samples.at(b));
            break;
        case 'r':
            model.remove(a);
            if (a >= 0 && a < expected.size())
                expected.removeAt(a);
            break;
        case 'm':
            model.move(a, b);
            if (a >= 0 && b >= 0 && a < expected.size() && b < expected.size())
                expected.move(a, b);
            break;
        case 'b':
            model.append(HistoryTable::fromRows(samples));
            expected.append(samples);
            break;
        case 'p': {
            QList<HistoryRow> reversed(samples.rbegin(), samples.rend());
            model.replaceAll(HistoryTable::fromRows(reversed));
            expected = reversed;
            break;
        }
        case 'c':
            model.clear();
            expected.clear();
            break;
        case 'R':
            for (int i = expected.size() - 1; i >= 0; i -= 2) {
                model.remove(i);
                expected.removeAt(i);
            }
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
        }
        QCOMPARE(model.rowCount(), expected.size());
    }
    QCOMPARE(shown(model), expected);
    QCOMPARE(model.table().rows(), expected);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(model.row(i), expected.at(i));
    QCOMPARE(model.row(expected.size()), HistoryRow());
}

void HistoryModelTest::selectionFollowsMovedRow_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("selected row moves down") << 1 << 1 << 3 << 3;
    QTest::newRow("selected row moves up") << 3 << 3 << 0 << 0;
    QTest::newRow("row above moves below it") << 2 << 0 << 4 << 1;
    QTest::newRow("row below moves above it") << 2 << 4 << 0 << 3;
    QTest::newRow("move elsewhere") << 0 << 2 << 3 << 0;
}

// A move keeps the selection on the same row, wherever that row now is.
void HistoryModelTest::selectionFollowsMovedRow() {
    QFETCH(int, selected);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, selectedAfter);
    Rig rig;
    rig.open();
    QTreeView *list = rig.window->User_LB;
    for (const char *key : {"A", "B", "C", "D", "E"})
        AppendHistoryRow(list, HistoryRow(QString::fromLatin1(key)));
    SelectHistoryRow(list, selected);
    const QString selectedKey = HistoryRowAt(list, selected).key();
    MoveHistoryRow(list, from, to);
    QCOMPARE(SelectedHistoryIndex(list), selectedAfter);
    QCOMPARE(HistoryRowAt(list, selectedAfter).key(), selectedKey);
    QCOMPARE(list->currentIndex().row(), selectedAfter);
}

void HistoryModelTest::dragReordersTheList_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("row");  // the drop's row, as the view passes it (-1: none)
    QTest::addColumn<int>("onto"); // the row dropped on (-1: none)
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("first row between the third and fourth") << 0 << 3 << -1 << "BCADE" << 2;
    QTest::newRow("last row to the top") << 4 << 0 << -1 << "EABCD" << 0;
    QTest::newRow("middle row below the list's end") << 2 << -1 << -1 << "ABDEC" << 4;
    QTest::newRow("middle row up one") << 2 << 1 << -1 << "ACBDE" << 1;
    QTest::newRow("dropped onto a row lands after it") << 1 << -1 << 3 << "ACDBE" << 3;
    QTest::newRow("dropped onto itself stays") << 1 << -1 << 1 << "ABCDE" << 1;
    QTest::newRow("dropped just above itself stays") << 3 << 3 << -1 << "ABCDE" << 3;
    QTest::newRow("dropped just below itself stays") << 3 << 4 << -1 << "ABCDE" << 3;
}

// A row dragged in the shown window's list (the view's own drag data, dropped through the
// model as the view drops it) stays where it was dropped, selected; Delete Line then deletes it,
// and a saved file has the new order.
void HistoryModelTest::dragReordersTheList() {
    QFETCH(int, from);
    QFETCH(int, row);
    QFETCH(int, onto);
    QFETCH(QString, order);
    QFETCH(int, selectedAfter);
    Rig rig;
    rig.open(true);
    QTreeView *list = rig.window->User_LB;
    QAbstractItemModel *m = list->model();
    for (const char *key : {"A", "B", "C", "D", "E"})
        AppendHistoryRow(list, HistoryRow(QString::fromLatin1(key), QStringLiteral("1")));
    // Chosen by a click, as before a drag.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(m->index(from, 2)).center());
    QCOMPARE(SelectedHistoryIndex(list), from);

    std::unique_ptr<QMimeData> mime(m->mimeData(list->selectionModel()->selectedIndexes()));
    QVERIFY(mime);
    const QModelIndex parent = onto >= 0 ? m->index(onto, 0) : QModelIndex();
    QVERIFY(m->canDropMimeData(mime.get(), Qt::MoveAction, row, 0, parent));
    QVERIFY(m->dropMimeData(mime.get(), Qt::MoveAction, row, 0, parent));
    QCOMPARE(keys(list).join(QString()), order);
    QCOMPARE(SelectedHistoryIndex(list), selectedAfter);
    for (int i = 0; i < HistoryRowCount(list); ++i)
        QCOMPARE(HistoryRowAt(list, i).cells[1], QStringLiteral("1"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.txt"));
    rig.dialogs->savePaths << path;
    rig.window->Save_History_Action();
    QByteArray file;
    for (QChar key : order)
        file += QByteArray(1, key.toLatin1()) + ",1,,,\n";
    QCOMPARE(readAll(path), file);

    rig.window->Delete_PB->click();
    QString left = order;
    left.remove(selectedAfter, 1);
    QCOMPARE(keys(list).join(QString()), left);
    // A drag never copies a row.
    QVERIFY(!m->canDropMimeData(mime.get(), Qt::CopyAction, row, 0, parent));
    QVERIFY(!m->dropMimeData(mime.get(), Qt::CopyAction, row, 0, parent));
}

// A drag with the mouse on a real window system: the row is taken from its place and put where
// the pointer lets go, selected, and no other row is lost. Needs X (xvfb-run -a).
void HistoryModelTest::realDragMovesTheRow() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run under xvfb-run -a with QT_QPA_PLATFORM=xcb");
    Rig rig;
    rig.open(true);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QTreeView *list = rig.window->User_LB;
    QAbstractItemModel *m = list->model();
    for (const char *key : {"A", "B", "C", "D", "E"})
        AppendHistoryRow(list, HistoryRow(QString::fromLatin1(key), QStringLiteral("1")));
    QWidget *viewport = list->viewport();
    const QPoint from = list->visualRect(m->index(0, 1)).center();
    const QRect target = list->visualRect(m->index(3, 1));
    const QPoint to(target.center().x(), target.bottom() - 2); // lower half of D: after it
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The drag runs a loop of its own once the pointer has moved far enough; the rest of the
    // gesture comes from timers inside that loop.
    QTimer::singleShot(100, viewport, [&] { QTest::mouseMove(viewport, to - QPoint(0, 4)); });
    QTimer::singleShot(200, viewport, [&] { QTest::mouseMove(viewport, to); });
    QTimer::singleShot(300, viewport,
                       [&] { QTest::mouseRelease(viewport, Qt::LeftButton, {}, to); });
    QTest::mouseMove(viewport, from + QPoint(0, QApplication::startDragDistance() + 6));
    QTRY_COMPARE(keys(list).join(QString()), QStringLiteral("BCDAE"));
    pumpEvents(50);
    QCOMPARE(keys(list).join(QString()), QStringLiteral("BCDAE"));
    QCOMPARE(SelectedHistoryIndex(list), 3);
}

// The largest history file the program takes goes into the list in one reset (no insertion
// per row), with its first, middle and last rows in place, and is saved back byte for byte.
void HistoryModelTest::fullFileLoadsInOneStep() {
    QTemporaryDir dir;
    QByteArray text = "ColorBars75,,,,\n";
    for (int i = 1; i < kMaxHistoryRows - 1; ++i)
        text += "GrayField%," + QByteArray::number(i % 101) + ",,,\n";
    text += "ColorWindow8b,,191,128,64\n";
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    writeFile(path, text);

    Rig rig;
    rig.open(true);
    rig.dialogs->messages.clear(); // the start-up search's "no generator"
    QTreeView *list = rig.window->User_LB;
    AppendHistoryRow(list, HistoryRow(QStringLiteral("PLUGEW25")));
    SelectHistoryRow(list, 0);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    rig.dialogs->openPaths << path;
    rig.dialogs->answers << Dialogs::Answer::Alternate; // Replace
    rig.window->Load_History_Action();
    QVERIFY2(rig.dialogs->messages.isEmpty(), qPrintable(rig.dialogs->messages.join('\n')));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(HistoryRowCount(list), kMaxHistoryRows);
    QCOMPARE(SelectedHistoryIndex(list), -1);
    QCOMPARE(HistoryLine(HistoryRowAt(list, 0)), QStringLiteral("ColorBars75,,,,"));
    QCOMPARE(HistoryLine(HistoryRowAt(list, 1)), QStringLiteral("GrayField%,1,,,"));
    QCOMPARE(HistoryLine(HistoryRowAt(list, 123456)), QStringLiteral("GrayField%,34,,,"));
    QCOMPARE(HistoryLine(HistoryRowAt(list, kMaxHistoryRows - 1)),
             QStringLiteral("ColorWindow8b,,191,128,64"));
    QCOMPARE(list->model()->index(kMaxHistoryRows - 1, 2).data().toString(), QStringLiteral("191"));
    // The view knows every row: the last one can be scrolled to and shown.
    list->scrollToBottom();
    QVERIFY(list->visualRect(list->model()->index(kMaxHistoryRows - 1, 0)).isValid());

    const QString out = dir.filePath(QStringLiteral("out.txt"));
    rig.dialogs->savePaths << out;
    rig.window->Save_History_Action();
    QVERIFY(readAll(out) == text);

    // Appended instead: one insertion after the rows already there.
    rig.dialogs->openPaths << path;
    rig.dialogs->answers << Dialogs::Answer::Action; // Append
    SelectHistoryRow(list, 5);
    rig.window->Load_History_Action();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(HistoryRowCount(list), 2 * kMaxHistoryRows);
    QCOMPARE(SelectedHistoryIndex(list), 5);
    QCOMPARE(HistoryLine(HistoryRowAt(list, kMaxHistoryRows)), QStringLiteral("ColorBars75,,,,"));
}

// Send, Send Next and Send Prev over rows loaded from a file send exactly what they send over
// the same rows recorded one by one.
void HistoryModelTest::stepsReplayLoadedRowsAsRecorded() {
    const QStringList lines = {"ColorBars75,,,,", "GrayField%,50,,,", "ColorWindow8b,,191,128,64",
                               "GSWindow50,,,,", "GrayWindow8b,200,,,"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.txt"));
    writeFile(path, lines.join(QLatin1Char('\n')).toLatin1() + '\n');

    QStringList transcripts[2];
    for (int loaded = 0; loaded < 2; ++loaded) {
        OpenGenerator g;
        if (loaded) {
            g.rig.dialogs->openPaths << path;
            g.rig.dialogs->answers << Dialogs::Answer::Alternate;
            g.w.Load_History_Action();
        } else {
            for (const QString &line : lines)
                AppendHistoryRow(g.w.User_LB, ParseHistoryLine(line));
        }
        QCOMPARE(HistoryRowCount(g.w.User_LB), lines.size());
        SelectHistoryRow(g.w.User_LB, 0);
        g.w.Send_PB->click();
        for (int i = 0; i < 4; ++i)
            g.w.SendNext_PB->click();
        g.w.SendNext_PB->click(); // at the end: nothing
        g.w.SendPrev_PB->click();
        g.w.SendPrev_PB->click();
        QCOMPARE(SelectedHistoryIndex(g.w.User_LB), 2);
        transcripts[loaded] = g.hxt.transcript;
    }
    QVERIFY(transcripts[0].size() >= 7);
    QCOMPARE(transcripts[1], transcripts[0]);
}

QTEST_MAIN(HistoryModelTest)
#include "tst_historymodel.moc"
