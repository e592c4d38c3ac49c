// The menus' checkmarks are a view of the session's choices: what the user asked for, which may
// differ from what the generator took (demo mode, an error reply).
#include "app/HistoryListView.h"
#include "app/MenuBar1.h"
#include "protocol/ChosenState.h"
#include "session/GeneratorSession.h"
#include "support/MenuSteps.h"
#include "support/TestSupport.h"

#include <QActionGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Every item array of the menus, in menu-bar order.
QStringList allArrays() {
    QStringList arrays;
    for (Choice c : AllChoices())
        arrays << ChoiceArrays(c);
    return arrays;
}

// The marks a state stands for, worked out from the state alone (no menu involved).
QStringList marksOf(const ChosenState &chosen) {
    QStringList out;
    for (const QString &array : allArrays())
        for (Choice c : AllChoices()) {
            const ChoiceItem item = chosen.item(c);
            if (item.array == array && item.index >= 0)
                out << QStringLiteral("%1(%2)").arg(item.array).arg(item.index);
        }
    return out;
}

// What the generator took, one menu per entry; "-" for a menu no word of has been taken.
QString acknowledged(const GeneratorState &s) {
    const auto v = [](int i) { return i < 0 ? QStringLiteral("-") : QString::number(i); };
    return QStringLiteral("output %1, deep %2, channels %3, g2c %4, format %5:%6, pattern %7:%8, "
                          "wsize %9, cbsize %10, pluge %11")
        .arg(v(s.output), v(s.deepColor), v(s.channels), v(s.gray2Color), v(s.formatMenu),
             v(s.format), v(s.patternGroup), v(s.pattern), v(s.windowSize))
        .arg(v(s.checkerboardSize), v(s.plugeOption));
}

// The single-array menus' Setting; only called for those.
Setting settingOf(Choice c) {
    switch (c) {
    case Choice::Output:
        return Setting::Output;
    case Choice::DeepColor:
        return Setting::DeepColor;
    case Choice::Channels:
        return Setting::Channels;
    case Choice::Gray2Color:
        return Setting::Gray2Color;
    case Choice::PlugeOption:
        return Setting::PlugeOption;
    case Choice::WindowSize:
        return Setting::WindowSize;
    case Choice::CheckerboardSize:
        return Setting::CheckerboardSize;
    case Choice::Format:
    case Choice::Pattern:
        break;
    }
    QTest::qFail("not a single-array menu", __FILE__, __LINE__);
    return Setting::Output;
}

const QString kNothingTaken = QStringLiteral(
    "output -, deep -, channels -, g2c -, format -:-, pattern -:-, wsize -, cbsize -, pluge -");

// Menu steps as in MenuSteps.h ("menu X(i)" clicks the item), plus the window's own buttons:
// "press Window" (the gray window button with 50%), "replay 0" (selects history row 0, "Send").
bool runStep(Window1 &w, const QString &step) {
    if (step == QLatin1String("press Window")) {
        w.Gray_TF->setText(QStringLiteral("50"));
        w.Window_BB->click();
        return true;
    }
    if (step.startsWith(QLatin1String("replay "))) {
        SelectHistoryRow(w.User_LB, step.mid(7).toInt());
        w.Send_PB->click();
        return true;
    }
    return steps::run(w, step);
}

} // namespace

class ChoicesTest : public QObject {
    Q_OBJECT
private slots:
    void marksFollowChoices_data();
    void marksFollowChoices();
    void everyGroupRendersFromState_data();
    void everyGroupRendersFromState();
};

void ChoicesTest::marksFollowChoices_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<QString>("refusedWord"); // the generator answers "ER" to it; empty: none
    QTest::addColumn<QStringList>("marks");   // every checked item afterwards, in menu order
    QTest::addColumn<QString>("taken"); // what the generator took, as acknowledged(); empty: any

    const QStringList start = {"Output(2)",   "DeepColor(0)",  "F5994(0)",
                               "Channels(0)", "Gray2Color(0)", "GS_PLUGE(0)",
                               "WSize(3)",    "CBSize(2)",     "Color75(0)"};
    QTest::newRow("start-up marks, nothing told")
        << QStringList{} << true << QString() << start << kNothingTaken;
    QTest::newRow("one item of every menu")
        << QStringList{"menu Output(3)",   "menu DeepColor(2)",    "menu F3DSSH(4)",
                       "menu Channels(5)", "menu GS_PLUGE(1)",     "menu WSize(0)",
                       "menu CBSize(7)",   "menu Grayscale109(12)"}
        << true << QString() << QStringList{"Output(3)",   "DeepColor(2)",  "F3DSSH(4)",
                                            "Channels(5)", "Gray2Color(0)", "GS_PLUGE(1)",
                                            "WSize(0)",    "CBSize(7)",     "Grayscale109(12)"}
        << "output 3, deep 2, channels 5, g2c -, format 4:4, pattern 6:12, wsize 0, cbsize 7, "
           "pluge 1";
    QTest::newRow("gray-to-colour moves the channel choice back, without a word")
        << QStringList{"menu Channels(3)", "menu Gray2Color(3)"} << true << QString()
        << QStringList{"Output(2)",   "DeepColor(0)", "F5994(0)",  "Channels(0)", "Gray2Color(3)",
                       "GS_PLUGE(0)", "WSize(3)",     "CBSize(2)", "Color75(0)"}
        << "output -, deep -, channels 3, g2c 3, format -:-, pattern -:-, wsize -, cbsize -, "
           "pluge -";
    QTest::newRow("one format and one pattern across their families")
        << QStringList{"menu F60(2)", "menu F50(5)", "menu Special(4)", "menu PLUGE(10)"} << true
        << QString()
        << QStringList{"Output(2)",   "DeepColor(0)", "F50(5)",    "Channels(0)", "Gray2Color(0)",
                       "GS_PLUGE(0)", "WSize(3)",     "CBSize(2)", "PLUGE(10)"}
        << "output -, deep -, channels -, g2c -, format 2:5, pattern 3:10, wsize -, cbsize -, "
           "pluge -";
    // The platform toggles a clicked item; the already chosen item must keep its mark.
    QTest::newRow("checked items clicked again")
        << QStringList{"menu Color75(0)", "menu Output(2)", "menu F5994(0)", "menu WSize(3)"}
        << true << QString() << start
        << "output 2, deep -, channels -, g2c -, format 0:0, pattern 0:0, wsize 3, cbsize -, "
           "pluge -";
    QTest::newRow("user pattern and its replay mark a catalogue item")
        << QStringList{"press Window", "menu Color100(3)", "replay 0"} << true << QString()
        << QStringList{"Output(2)",   "DeepColor(0)",  "F5994(0)",
                       "Channels(0)", "Gray2Color(0)", "GS_PLUGE(0)",
                       "WSize(3)",    "CBSize(2)",     "Grayscale100(13)"}
        << QString(); // the user window's words name no gray-scale range: not compared
    QTest::newRow("demo mode: marks move, the generator is told nothing")
        << QStringList{"menu Output(0)", "menu Color100(3)", "menu F3DFP(1)", "menu CBSize(0)"}
        << false << QString()
        << QStringList{"Output(0)",   "DeepColor(0)", "F3DFP(1)",  "Channels(0)", "Gray2Color(0)",
                       "GS_PLUGE(0)", "WSize(3)",     "CBSize(0)", "Color100(3)"}
        << kNothingTaken;
    QTest::newRow("error reply: the mark moves, the generator keeps the earlier output")
        << QStringList{"menu Output(3)", "menu Output(4)", "menu Grayfield(2)"} << true << "RGBPC"
        << QStringList{"Output(4)",   "DeepColor(0)", "F5994(0)",  "Channels(0)", "Gray2Color(0)",
                       "GS_PLUGE(0)", "WSize(3)",     "CBSize(2)", "Grayfield(2)"}
        << "output 3, deep -, channels -, g2c -, format -:-, pattern 7:2, wsize -, cbsize -, "
           "pluge -";
}

void ChoicesTest::marksFollowChoices() {
    QFETCH(QStringList, steps);
    QFETCH(bool, authorized);
    QFETCH(QString, refusedWord);
    QFETCH(QStringList, marks);
    QFETCH(QString, taken);

    OpenGenerator g;
    if (!refusedWord.isEmpty())
        g.hxt.scriptedReply = [refusedWord](const QString &word) -> std::optional<QByteArray> {
            if (word == refusedWord)
                return QByteArrayLiteral("ER 01 rejected\r\n");
            return std::nullopt;
        };
    g.w.Authorized = authorized;
    for (const QString &step : steps)
        QVERIFY2(runStep(g.w, step), qPrintable(step));
    if (!refusedWord.isEmpty())
        QVERIFY(g.hxt.transcript.contains(refusedWord));

    const GeneratorSession &session = *g.w.session();
    QCOMPARE(steps::checkedItems(g.w, allArrays()), marks);
    QCOMPARE(marksOf(session.chosen()), marks);
    if (!taken.isEmpty())
        QCOMPARE(acknowledged(session.state()), taken);

    // Another window, told nothing but the choices, shows the same marks.
    Rig other;
    QCOMPARE(steps::checkedItems(*other.window, allArrays()), QStringList());
    other.window->ShowChoices(session.chosen());
    QCOMPARE(steps::checkedItems(*other.window, allArrays()), marks);
}

void ChoicesTest::everyGroupRendersFromState_data() {
    QTest::addColumn<int>("choice");
    for (Choice c : AllChoices())
        QTest::newRow(qPrintable(ChoiceArrays(c).join(QLatin1Char(',')))) << int(c);
}

// Each choice group shows exactly the item its state names, and none for a cleared choice,
// whatever the group showed before.
void ChoicesTest::everyGroupRendersFromState() {
    QFETCH(int, choice);
    const Choice c = Choice(choice);
    MenuBar1 bar;
    QActionGroup *group = bar.choiceGroup(c);
    QVERIFY(group);
    const int count = int(group->actions().size());
    QVERIFY(count >= 2);

    ChosenState chosen;
    const QList<int> order = {count - 1, 0, count / 2};
    for (int index : order) {
        // Formats and patterns: the last item of the whole group lies in its last family.
        const QAction *target = group->actions().at(index);
        const MenuItemId id = target->data().value<MenuItemId>();
        switch (c) {
        case Choice::Format:
            chosen.formatMenu = int(ChoiceArrays(c).indexOf(id.array));
            chosen.format = id.index;
            break;
        case Choice::Pattern:
            chosen.patternGroup = int(ChoiceArrays(c).indexOf(id.array));
            chosen.pattern = id.index;
            break;
        default:
            chosen.set(settingOf(c), id.index);
        }
        bar.showChoices(chosen);
        QCOMPARE(group->checkedAction(), target);
        int marked = 0;
        for (QAction *a : group->actions())
            marked += a->isChecked();
        QCOMPARE(marked, 1);
    }
    // An index past the menu (or a cleared pattern) shows no mark at all.
    if (c == Choice::Pattern)
        chosen.patternGroup = -1;
    else if (c == Choice::Format)
        chosen.format = -1;
    else
        chosen.set(settingOf(c), count);
    bar.showChoices(chosen);
    QCOMPARE(group->checkedAction(), nullptr);
}

QTEST_MAIN(ChoicesTest)
#include "tst_choices.moc"
