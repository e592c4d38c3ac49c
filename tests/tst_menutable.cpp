// The menu table is the one place an item is spelled: its words, captions, command-line names and
// amounts must agree row by row, and the virtual generator (which keeps its own vocabulary) must
// know every word a row sends.
#include "protocol/Catalogue.h"
#include "protocol/ChosenState.h"
#include "protocol/CommandWords.h"
#include "protocol/MenuTable.h"
#include "sim/VirtualHxt.h"

#include <QHash>
#include <QSet>
#include <QtTest>

class MenuTableTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAreComplete_data();
    void rowsAreComplete();
    void namesPickOneItem_data();
    void namesPickOneItem();
    void amountsAgreeWithCaptionAndWord_data();
    void amountsAgreeWithCaptionAndWord();
    void entriesAreWellFormed();
    void startStateIsTheTablesStartItems();
    void userPatternMarksFollowTheirWord();
    void lookUpsRefuseWhatIsNotThere();
};

namespace {

void addEntryRows() {
    QTest::addColumn<QString>("array");
    for (const MenuEntry &e : MenuEntries())
        QTest::newRow(qPrintable(e.array)) << e.array;
}

} // namespace

void MenuTableTest::rowsAreComplete_data() {
    addEntryRows();
}

// Every item has a caption and words, and the generator knows each word: a typo in the table
// would send a word the generator answers with an error.
void MenuTableTest::rowsAreComplete() {
    QFETCH(QString, array);
    const MenuEntry *entry = FindMenuEntry(array);
    QVERIFY(entry);
    QVERIFY2(entry->count() > 0, "an entry without items");
    for (int i = 0; i < entry->count(); ++i) {
        const MenuRow &row = entry->rows.at(i);
        const QString where = QStringLiteral("%1(%2)").arg(array).arg(i);
        QVERIFY2(!row.caption.trimmed().isEmpty(), qPrintable(where + ": no caption"));
        QVERIFY2(!row.words.isEmpty(), qPrintable(where + ": no words"));
        for (const QString &word : row.words)
            QVERIFY2(
                VirtualHxt::isKnownWord(word),
                qPrintable(QStringLiteral("%1: \"%2\" is no generator word").arg(where, word)));
        QCOMPARE(entry->words(i), row.words);
        // A catalogue row is recorded by name: the history list needs one.
        if (entry->choice == Choice::Pattern)
            QVERIFY2(!row.historyName.isEmpty(), qPrintable(where + ": no history name"));
    }
}

void MenuTableTest::namesPickOneItem_data() {
    QTest::addColumn<QString>("array");
    for (const MenuEntry &e : MenuEntries())
        if (!e.tool.isEmpty())
            QTest::newRow(qPrintable(e.tool)) << e.array;
}

// The command line takes a caption, the caption another state shows, or an alias, ignoring case:
// each such name must select one item only, or a typed name would silently pick the first.
void MenuTableTest::namesPickOneItem() {
    QFETCH(QString, array);
    const MenuEntry *entry = FindMenuEntry(array);
    QVERIFY(entry);
    QCOMPARE(FindToolEntry(entry->tool.toUpper()), entry);
    QHash<QString, int> itemOf;
    for (int i = 0; i < entry->count(); ++i) {
        const MenuRow &row = entry->rows.at(i);
        QStringList names = row.aliases;
        names << row.caption;
        if (!row.otherCaption.isEmpty())
            names << row.otherCaption;
        for (const QString &name : names) {
            const QString key = name.toLower();
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(QStringLiteral("item %1").arg(i)));
            QVERIFY2(!itemOf.contains(key) || itemOf.value(key) == i,
                     qPrintable(QStringLiteral("\"%1\" names items %2 and %3")
                                    .arg(name)
                                    .arg(itemOf.value(key))
                                    .arg(i)));
            itemOf.insert(key, i);
        }
    }
}

void MenuTableTest::amountsAgreeWithCaptionAndWord_data() {
    QTest::addColumn<QString>("array");
    QTest::addColumn<QString>("captionPattern"); // %1: the amount
    QTest::addColumn<QString>("wordPattern");
    QTest::newRow("window sizes") << "WSize"
                                  << "%1%"
                                  << "WSize%1";
    QTest::newRow("checkerboard sizes") << "CBSize"
                                        << "%1x%1"
                                        << "CBSize%1";
}

// An item that carries an amount says it three times (caption, word, amount); the calibration
// link picks a window size by its amount and sends the word, so they must agree, in ascending
// order, with no two items of one amount.
void MenuTableTest::amountsAgreeWithCaptionAndWord() {
    QFETCH(QString, array);
    QFETCH(QString, captionPattern);
    QFETCH(QString, wordPattern);
    const MenuEntry *entry = FindMenuEntry(array);
    QVERIFY(entry);
    double previous = 0;
    for (int i = 0; i < entry->count(); ++i) {
        const MenuRow &row = entry->rows.at(i);
        const QString amount = QString::number(row.amount);
        QVERIFY2(
            row.amount > previous,
            qPrintable(
                QStringLiteral("item %1 (%2) is not above the one before").arg(i).arg(row.amount)));
        previous = row.amount;
        QCOMPARE(row.caption, captionPattern.arg(amount));
        QCOMPARE(row.words, QStringList{wordPattern.arg(amount)});
    }
    if (array == QLatin1String("WSize")) {
        QCOMPARE(WindowSizePercents().size(), entry->count());
        QCOMPARE(WindowSizePercents().constLast(), previous);
    }
}

// Names the window and the remote look items up by are unique; each exclusive menu starts on one
// item; an enabling rule depends on an array that exists and is a single-array menu.
void MenuTableTest::entriesAreWellFormed() {
    QSet<QString> arrays, submenus, tools;
    QSet<QString> menuCaptions;
    QString previousMenu;
    QSet<QString> finishedMenus;
    for (const MenuEntry &e : MenuEntries()) {
        QVERIFY2(!arrays.contains(e.array), qPrintable(e.array));
        arrays.insert(e.array);
        if (!e.submenu.isEmpty()) {
            QVERIFY2(!submenus.contains(e.submenu), qPrintable(e.submenu));
            submenus.insert(e.submenu);
            QVERIFY2(!e.submenuCaption.isEmpty(), qPrintable(e.array));
        }
        if (!e.tool.isEmpty()) {
            QVERIFY2(!tools.contains(e.tool.toLower()), qPrintable(e.tool));
            tools.insert(e.tool.toLower());
        }
        QVERIFY2(!e.menu.isEmpty() && !e.menuCaption.isEmpty(), qPrintable(e.array));
        // The window builds a menu when it first meets its name: the entries of one menu follow
        // each other, or the menu would appear twice on the bar.
        if (e.menu != previousMenu) {
            QVERIFY2(!finishedMenus.contains(e.menu),
                     qPrintable(e.menu + QStringLiteral(" is split")));
            if (!previousMenu.isEmpty())
                finishedMenus.insert(previousMenu);
            previousMenu = e.menu;
        }
        // Several arrays of one choice sit in submenus of one menu.
        if (EntriesOf(e.choice).size() > 1)
            QVERIFY2(!e.submenu.isEmpty(), qPrintable(e.array));
        if (e.allows) {
            const MenuEntry *enabler = FindMenuEntry(e.enabledBy);
            QVERIFY2(enabler, qPrintable(e.array + QStringLiteral(" depends on ") + e.enabledBy));
            QCOMPARE(EntriesOf(enabler->choice).size(), 1);
            QVERIFY(enabler != &e);
        }
    }
    for (Choice c : AllChoices()) {
        int starts = 0;
        for (const MenuEntry *e : EntriesOf(c)) {
            if (e->startItem < 0)
                continue;
            ++starts;
            QVERIFY2(e->startItem < e->count(), qPrintable(e->array));
        }
        QVERIFY2(
            starts == 1,
            qPrintable(QStringLiteral("choice %1 has %2 start items").arg(int(c)).arg(starts)));
    }
    QCOMPARE(AllChoices().size(), kChoiceCount);
}

// A fresh state shows every menu's start item, and a state made item by item from the same rows
// equals it: the slots are the table's, with nothing kept beside them.
void MenuTableTest::startStateIsTheTablesStartItems() {
    const ChosenState start;
    MenuChoices rebuilt;
    for (Choice c : AllChoices()) {
        const QList<const MenuEntry *> entries = EntriesOf(c);
        for (int a = 0; a < entries.size(); ++a)
            if (entries.at(a)->startItem >= 0) {
                QCOMPARE(start.item(c),
                         (ChoiceItem{entries.at(a)->array, entries.at(a)->startItem}));
                QVERIFY(rebuilt.setItem(start.item(c)));
            }
    }
    QVERIFY(rebuilt == start);
    QVERIFY(!rebuilt.setItem({QStringLiteral("NoSuchArray"), 0}));
    QVERIFY(rebuilt == start);
    // One slot moved: the states differ, and only in that menu.
    rebuilt.set(Choice::WindowSize, start.index(Choice::WindowSize) + 1);
    QVERIFY(rebuilt != start);
    QCOMPARE(rebuilt.item(Choice::Pattern), start.item(Choice::Pattern));
}

// The user patterns check an item of the catalogue; it is found by its word, so an item inserted
// into the group cannot move the mark to a neighbour.
void MenuTableTest::userPatternMarksFollowTheirWord() {
    const QList<std::pair<UserPatternKind, QString>> marks = {
        {UserPatternKind::ColorWindow, QStringLiteral("WhiteW75")},
        {UserPatternKind::ColorField, QStringLiteral("WhiteF100")},
        {UserPatternKind::GrayWindow, QStringLiteral("GSUser")},
        {UserPatternKind::GrayField, QStringLiteral("GFUser")},
        {UserPatternKind::Checkerboard, QStringLiteral("UCheckerBd")},
        {UserPatternKind::InvCheckerboard, QStringLiteral("UInvChkerBd")},
        {UserPatternKind::GrayBorder, QStringLiteral("GSUser")},
    };
    for (const auto &[kind, word] : marks) {
        const UserPatternPlan plan = PlanUserPattern(kind, ValueScale::Percent, {"1", "2", "3"});
        QVERIFY(plan.markGroup >= 0 && plan.markGroup < Catalogue::GroupCount);
        QCOMPARE(Catalogue::group(plan.markGroup).rows.value(plan.markIndex).word, word);
    }
}

// Outside the table there is nothing: no entry, and an index past a menu sends the empty word.
void MenuTableTest::lookUpsRefuseWhatIsNotThere() {
    QCOMPARE(FindMenuEntry(QStringLiteral("wsize")), nullptr); // array names are exact
    QCOMPARE(FindToolEntry(QStringLiteral("range")), nullptr); // the range buttons are no menu
    QCOMPARE(FindToolEntry(QString()), nullptr);
    const MenuEntry *wsize = FindMenuEntry(QStringLiteral("WSize"));
    QVERIFY(wsize);
    QCOMPARE(wsize->words(wsize->count()), QStringList{QString()});
    QCOMPARE(wsize->words(-1), QStringList{QString()});
    QCOMPARE(PatternWords(Catalogue::GroupCount, 0), QStringList());
}

QTEST_MAIN(MenuTableTest)
#include "tst_menutable.moc"
