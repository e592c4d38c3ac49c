// History rows and lines, recording modes, Delete Line and Delete All.
#include "app/HistoryListView.h"
#include "history/HistoryListModel.h"
#include "support/MenuSteps.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

Q_DECLARE_METATYPE(HistoryRow)

namespace {
struct OpenRig {
    Rig rig{[](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); }};
    Window1 &w = *rig.window;
    VirtualHxt &hxt = *rig.ports->device(0).hxt;

    explicit OpenRig(bool show = false) {
        rig.open(show);
        hxt.clearTranscript();
    }
    void fill(const QStringList &keys) {
        for (const QString &key : keys)
            AppendHistoryRow(w.User_LB, HistoryRow(key));
    }
    QStringList keys() const {
        QStringList out;
        for (int i = 0; i < HistoryRowCount(w.User_LB); ++i)
            out << HistoryRowAt(w.User_LB, i).key();
        return out;
    }
    int selected() const { return SelectedHistoryIndex(w.User_LB); }
};

HistoryRow row(const QString &a, const QString &b = {}, const QString &c = {},
               const QString &d = {}, const QString &e = {}) {
    return HistoryRow(a, b, c, d, e);
}
} // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void writeLine_data();
    void writeLine();
    void readLine_data();
    void readLine();
    void rowsCentredAndNoDropTargets();
    void batchAppendMatchesOneByOne_data();
    void batchAppendMatchesOneByOne();
    void recordingModes();
    void deleteLine_data();
    void deleteLine();
    void deleteAll_data();
    void deleteAll();
};

void HistoryTest::writeLine_data() {
    QTest::addColumn<HistoryRow>("cells");
    QTest::addColumn<QString>("line");

    QTest::newRow("catalogue row") << row("ColorBars75") << "ColorBars75,,,,";
    QTest::newRow("gray user row") << row("GrayField%", "50") << "GrayField%,50,,,";
    QTest::newRow("colour user row")
        << row("ColorWindow8b", "", "191", "128", "64") << "ColorWindow8b,,191,128,64";
    QTest::newRow("empty row") << row("") << ",,,,";
    QTest::newRow("blanks kept") << row(" GSWindow50 ", " 1") << " GSWindow50 , 1,,,";
}

// Written lines always carry five fields and read back as the same row.
void HistoryTest::writeLine() {
    QFETCH(HistoryRow, cells);
    QFETCH(QString, line);
    QCOMPARE(HistoryLine(cells), line);
    QCOMPARE(line.count(QLatin1Char(',')), 4);
    QVERIFY(ParseHistoryLine(HistoryLine(cells)) == cells);
}

void HistoryTest::readLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<HistoryRow>("cells");

    QTest::newRow("name alone") << "ColorBars75" << row("ColorBars75");
    QTest::newRow("full catalogue line") << "ColorBars75,,,," << row("ColorBars75");
    QTest::newRow("colour line") << "ColorField10b,,1020,512,0"
                                 << row("ColorField10b", "", "1020", "512", "0");
    QTest::newRow("two fields") << "GrayWindow8b,128" << row("GrayWindow8b", "128");
    QTest::newRow("six fields drop the sixth")
        << "Checkerboard%,1,2,3,4,extra" << row("Checkerboard%", "1", "2", "3", "4");
    QTest::newRow("empty line") << "" << row("");
    QTest::newRow("only commas") << ",,,," << row("");
    QTest::newRow("text kept as is") << " gsWindow50 , 7 ,," << row(" gsWindow50 ", " 7 ");
}

void HistoryTest::readLine() {
    QFETCH(QString, line);
    QFETCH(HistoryRow, cells);
    const HistoryRow got = ParseHistoryLine(line);
    for (int k = 0; k < HistoryRow::CellCount; ++k)
        QCOMPARE(got.cells[size_t(k)], cells.cells[size_t(k)]);
}

// Level columns are centred for rows recorded, appended one by one and appended in a batch;
// the pattern column is not. No row accepts a drop, so a dragged row lands beside another,
// never inside it.
void HistoryTest::rowsCentredAndNoDropTargets() {
    OpenRig r;
    QAbstractItemModel *m = r.w.User_LB->model();
    AppendHistoryRows(r.w.User_LB, QList<HistoryRow>{row("GrayField%", "50")});
    r.fill({"ColorBars75", "GSWindow50", "PLUGEW25"});
    r.w.Color75_Action(1);
    QCOMPARE(m->rowCount(), 5);
    for (int i = 0; i < m->rowCount(); ++i) {
        for (int k = 1; k < HistoryRow::CellCount; ++k)
            QCOMPARE(Qt::Alignment(m->index(i, k).data(Qt::TextAlignmentRole).toInt()) &
                         Qt::AlignHCenter,
                     Qt::AlignHCenter);
        QCOMPARE(Qt::Alignment(m->index(i, 0).data(Qt::TextAlignmentRole).toInt()) &
                     Qt::AlignHCenter,
                 Qt::Alignment());
        QVERIFY(!(m->flags(m->index(i, 0)) & Qt::ItemIsDropEnabled));
        QVERIFY(m->flags(m->index(i, 0)) & Qt::ItemIsDragEnabled);
    }
}

void HistoryTest::batchAppendMatchesOneByOne_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<bool>("updatesBefore");
    const QStringList mixed = {"ColorBars75,,,,", "GrayField%,50,,,", "ColorWindow8b,,191,128,64",
                               "GSLWindow3,,,,", ",,,,"};
    QTest::newRow("into an empty list") << QStringList{} << -1 << mixed << true;
    QTest::newRow("after rows, selection kept")
        << QStringList{"PLUGEW25,,,,", "GrayField%,10,,,"} << 1 << mixed << true;
    QTest::newRow("nothing to add") << QStringList{"PLUGEW25,,,,"} << 0 << QStringList{} << true;
    QTest::newRow("updates already held off") << QStringList{} << -1 << mixed << false;
}

// Appending many rows at once gives the same rows, cells, alignment and flags, in the same order,
// as appending them one by one, in one insertion, keeps the selection, and leaves repainting as
// it was.
void HistoryTest::batchAppendMatchesOneByOne() {
    QFETCH(QStringList, existing);
    QFETCH(int, selected);
    QFETCH(QStringList, batch);
    QFETCH(bool, updatesBefore);
    QTreeView one, many;
    QList<HistoryRow> rows;
    for (const QString &line : batch)
        rows << ParseHistoryLine(line);
    for (QTreeView *list : {&one, &many}) {
        auto *model = new HistoryListModel(list);
        for (int k = 1; k < HistoryRow::CellCount; ++k)
            model->setColumnAlignment(k, Qt::AlignCenter);
        list->setModel(model);
        for (const QString &line : existing)
            AppendHistoryRow(list, ParseHistoryLine(line));
        SelectHistoryRow(list, selected);
    }
    for (const HistoryRow &row : rows)
        AppendHistoryRow(&one, row);
    many.setUpdatesEnabled(updatesBefore);
    QSignalSpy inserted(many.model(), &QAbstractItemModel::rowsInserted);
    AppendHistoryRows(&many, rows);

    QCOMPARE(inserted.size(), batch.isEmpty() ? 0 : 1);
    QCOMPARE(many.updatesEnabled(), updatesBefore);
    QCOMPARE(HistoryRowCount(&many), existing.size() + batch.size());
    QCOMPARE(SelectedHistoryIndex(&many), selected);
    QCOMPARE(HistoryRowCount(&one), HistoryRowCount(&many));
    for (int i = 0; i < HistoryRowCount(&one); ++i) {
        for (int k = 0; k < HistoryRow::CellCount; ++k) {
            const QModelIndex a = one.model()->index(i, k), b = many.model()->index(i, k);
            QCOMPARE(b.flags(), a.flags());
            QCOMPARE(b.data(), a.data());
            QCOMPARE(b.data(Qt::TextAlignmentRole), a.data(Qt::TextAlignmentRole));
        }
    }
    for (int i = 0; i < batch.size(); ++i)
        QCOMPARE(HistoryLine(HistoryRowAt(&many, existing.size() + i)), batch[i]);
}

void HistoryTest::recordingModes() {
    OpenRig r;
    QCOMPARE(r.w.Record->text(), QStringLiteral("All"));
    r.w.Grayscale100_Action(7);
    r.w.Color75_Action(2);
    SelectHistoryRow(r.w.User_LB, 0);

    r.w.RecordUser_PB->click();
    QCOMPARE(r.w.RecordAll(), false);
    QCOMPARE(r.w.Record->text(), QStringLiteral("User Only"));
    r.w.Grayscale109_Action(4);
    // Sent and shown, but neither recorded nor moving the selection; the border still follows.
    QCOMPARE(r.hxt.transcript, QStringList({"NormalGS", "GS50", "RedW75", "HighGS", "GS20"}));
    QCOMPARE(r.w.Pattern_LBL->text(), QStringLiteral("101.8% Window"));
    QCOMPARE(r.keys(), QStringList({"GSWindow50", "RedWindow75"}));
    QCOMPARE(r.selected(), 0);
    QCOMPARE(r.w.Border_LBL->text(), QStringLiteral("Gray Border 100% (Default)"));

    r.w.RecordAll_PB->click();
    QCOMPARE(r.w.RecordAll(), true);
    QCOMPARE(r.w.Record->text(), QStringLiteral("All"));
    r.w.Grayfield_Action(0);
    QCOMPARE(r.keys(), QStringList({"GSWindow50", "RedWindow75", "GrayField0"}));
    QCOMPARE(r.selected(), 2);
    QCOMPARE(r.w.Border_LBL->text(), QStringLiteral("N/A"));
}

void HistoryTest::deleteLine_data() {
    QTest::addColumn<int>("select"); // -1: nothing selected
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");

    const QStringList three = {"ColorBars75", "GSWindow50", "PLUGEW25"};
    QTest::newRow("nothing selected") << -1 << three << three << -1;
    QTest::newRow("first row") << 0 << three << QStringList{"GSWindow50", "PLUGEW25"} << 0;
    QTest::newRow("middle row: next moves up")
        << 1 << three << QStringList{"ColorBars75", "PLUGEW25"} << 1;
    QTest::newRow("last row: new last selected")
        << 2 << three << QStringList{"ColorBars75", "GSWindow50"} << 1;
    QTest::newRow("only row") << 0 << QStringList{"Ramps"} << QStringList{} << -1;
    QTest::newRow("equal rows") << 0 << QStringList{"Ramps", "Ramps"} << QStringList{"Ramps"} << 0;
    QTest::newRow("empty list") << -1 << QStringList{} << QStringList{} << -1;
}

void HistoryTest::deleteLine() {
    QFETCH(int, select);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);

    OpenRig r;
    r.fill(rows);
    SelectHistoryRow(r.w.User_LB, select);
    QCOMPARE(r.selected(), select);
    r.w.Delete_PB->click();
    QCOMPARE(r.keys(), after);
    QCOMPARE(r.selected(), selectedAfter);
    QCOMPARE(r.hxt.transcript, QStringList());
}

void HistoryTest::deleteAll_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("Delete All") << int(Dialogs::Answer::Action) << true;
    QTest::newRow("Cancel") << int(Dialogs::Answer::Cancel) << false;
    QTest::newRow("other answer") << int(Dialogs::Answer::Alternate) << false;
}

void HistoryTest::deleteAll() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);

    OpenRig r;
    const QStringList rows = {"ColorBars75", "GrayField%", "PLUGEW25"};
    r.fill(rows);
    SelectHistoryRow(r.w.User_LB, 1);
    r.rig.dialogs->answers << Dialogs::Answer(answer);
    r.w.DeleteAll_PB->click();

    QCOMPARE(r.rig.dialogs->shownDialogs.size(), 1);
    const Dialogs::MessageDialog &d = r.rig.dialogs->shownDialogs.first();
    QCOMPARE(d.icon, Dialogs::Icon::Caution);
    QCOMPARE(d.message, QStringLiteral("Are you sure you want to delete the entire history list?"));
    QCOMPARE(d.actionCaption, QStringLiteral("Delete All"));
    QVERIFY(d.cancelButton);
    QCOMPARE(d.title, QString());
    QCOMPARE(d.explanation, QString());
    QCOMPARE(d.alternateCaption, QString());

    QCOMPARE(r.keys(), deleted ? QStringList() : rows);
    QCOMPARE(r.selected(), deleted ? -1 : 1);
    if (deleted) {
        // The list works as before afterwards.
        r.w.Color100_Action(0);
        QCOMPARE(r.keys(), QStringList{"SplitColorBars100"});
        QCOMPARE(r.selected(), 0);
    }
}

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
