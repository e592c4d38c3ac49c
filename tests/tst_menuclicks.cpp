// Every item of every menu table array, clicked: the model has an action for it and its words
// reach the virtual generator, from the window's menu and from a page alike. A menu added to the
// table without its action fails here instead of doing nothing when clicked.
#include "model/ControlModel.h"
#include "protocol/MenuTable.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QtTest>

namespace {

// The first item of `entry`'s enabling array that allows the entry's items (or forbids them);
// -1 when there is none.
int enablerItem(const MenuEntry &entry, bool allowing) {
    const MenuEntry *enabler = FindMenuEntry(entry.enabledBy);
    if (!enabler)
        return -1;
    for (int i = 0; i < enabler->count(); ++i)
        if (MenuEntryEnabled(entry, i) == allowing)
            return i;
    return -1;
}

// A control model on the in-process virtual generator with no window, past the start-up, as the
// web remote of `hxt2416 serve` drives it.
struct PageBench {
    PageBench() {
        auto port = std::make_unique<VirtualSerialPort>();
        hxt = &port->addDevice(QStringLiteral("ttyV0"));
        auto session =
            std::make_unique<GeneratorSession>(std::move(port), std::make_unique<TimerClock>());
        session->setBaudRate(115200);
        model = std::make_unique<ControlModel>(std::move(session));
        model->session()->openPort(0);
        model->checkVersion();
        model->buildPatternTables();
        hxt->clearTranscript();
    }
    VirtualHxt *hxt = nullptr;
    std::unique_ptr<ControlModel> model;
};

QString itemName(const MenuEntry &entry, int index) {
    return QStringLiteral("%1(%2)").arg(entry.array).arg(index);
}

void addEntryRows() {
    QTest::addColumn<QString>("array");
    for (const MenuEntry &e : MenuEntries())
        QTest::newRow(qPrintable(e.array)) << e.array;
}

} // namespace

class MenuClicksTest : public QObject {
    Q_OBJECT
private slots:
    void clickSendsTheItemsWords_data();
    void clickSendsTheItemsWords();
    void pageRunsEveryItem_data();
    void pageRunsEveryItem();
    void forbiddenItemsAreRefused_data();
    void forbiddenItemsAreRefused();
};

void MenuClicksTest::clickSendsTheItemsWords_data() {
    addEntryRows();
}

// A click on the menu item, as the user makes it: the item is there and enabled, the words its
// row names go out in their order and nothing else, the reply area does not report a menu
// without an action, and the item carries the mark.
void MenuClicksTest::clickSendsTheItemsWords() {
    QFETCH(QString, array);
    const MenuEntry &entry = *FindMenuEntry(array);
    OpenGenerator g;
    for (int i = 0; i < entry.count(); ++i) {
        const QString where = itemName(entry, i);
        // The state in which the rule allows the item, by the enabling menu's own click.
        if (entry.allows) {
            const int allowing = enablerItem(entry, true);
            QVERIFY2(allowing >= 0, qPrintable(where + ": no state enables it"));
            QAction *enabler = g.w.menuItem(entry.enabledBy, allowing);
            QVERIFY2(enabler && enabler->isEnabled(), qPrintable(where + ": enabler not there"));
            enabler->trigger();
        }
        QAction *item = g.w.menuItem(array, i);
        QVERIFY2(item, qPrintable(where + ": no menu item"));
        QVERIFY2(item->isEnabled(), qPrintable(where + ": disabled"));
        g.hxt.clearTranscript();
        g.w.model()->setNotice(QString());

        item->trigger();

        QVERIFY2(g.w.model()->notice().isEmpty(), qPrintable(where + ": " + g.w.model()->notice()));
        QVERIFY2(g.hxt.transcript == entry.words(i),
                 qPrintable(QStringLiteral("%1 sent \"%2\", its row names \"%3\"")
                                .arg(where, g.hxt.transcript.join(QLatin1Char(' ')),
                                     entry.words(i).join(QLatin1Char(' ')))));
        QVERIFY2(item->isChecked(), qPrintable(where + ": no mark"));
    }
}

void MenuClicksTest::pageRunsEveryItem_data() {
    addEntryRows();
}

// The same items asked for by name, as the web remote asks: each runs and sends its row's words,
// and the model's view of the item shows it chosen.
void MenuClicksTest::pageRunsEveryItem() {
    QFETCH(QString, array);
    const MenuEntry &entry = *FindMenuEntry(array);
    PageBench b;
    for (int i = 0; i < entry.count(); ++i) {
        const QString where = itemName(entry, i);
        if (entry.allows) {
            const int allowing = enablerItem(entry, true);
            QVERIFY2(allowing >= 0, qPrintable(where + ": no state enables it"));
            QCOMPARE(b.model->runMenuItem(entry.enabledBy, allowing), QString());
        }
        b.hxt->clearTranscript();

        QCOMPARE(b.model->runMenuItem(array, i), QString());

        QVERIFY2(b.hxt->transcript == entry.words(i),
                 qPrintable(QStringLiteral("%1 sent \"%2\", its row names \"%3\"")
                                .arg(where, b.hxt->transcript.join(QLatin1Char(' ')),
                                     entry.words(i).join(QLatin1Char(' ')))));
        QVERIFY2(b.model->menuItem(array, i).checked, qPrintable(where + ": not chosen"));
    }
}

void MenuClicksTest::forbiddenItemsAreRefused_data() {
    QTest::addColumn<QString>("array");
    for (const MenuEntry &e : MenuEntries())
        if (e.allows)
            QTest::newRow(qPrintable(e.array)) << e.array;
}

// While the enabling menu forbids them, an array's items are disabled in the window and a page
// is told why; nothing goes out and the choice stays.
void MenuClicksTest::forbiddenItemsAreRefused() {
    QFETCH(QString, array);
    const MenuEntry &entry = *FindMenuEntry(array);
    const int forbidding = enablerItem(entry, false);
    QVERIFY2(forbidding >= 0, "a rule that never forbids");

    OpenGenerator g;
    QAction *enabler = g.w.menuItem(entry.enabledBy, forbidding);
    QVERIFY(enabler && enabler->isEnabled());
    enabler->trigger();
    PageBench b;
    QCOMPARE(b.model->runMenuItem(entry.enabledBy, forbidding), QString());
    b.hxt->clearTranscript();
    const ChosenState chosen = b.model->chosen();
    for (int i = 0; i < entry.count(); ++i) {
        const QString where = itemName(entry, i);
        QAction *item = g.w.menuItem(array, i);
        QVERIFY2(item && !item->isEnabled(), qPrintable(where + ": enabled"));
        QCOMPARE(b.model->runMenuItem(array, i),
                 QStringLiteral("\"%1\" cannot be chosen now").arg(entry.rows.at(i).caption));
    }
    QCOMPARE(b.hxt->transcript, QStringList());
    QVERIFY(b.model->chosen() == chosen);
}

QTEST_MAIN(MenuClicksTest)
#include "tst_menuclicks.moc"
