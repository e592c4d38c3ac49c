// What a screen reader and a keyboard user meet in the main window.
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Every visible, focusable element below the interface, with its accessible name.
void collectFocusable(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out, int depth) {
    if (!iface || depth > 40)
        return;
    const QAccessible::State st = iface->state();
    if (st.invisible)
        return;
    if (st.focusable)
        out << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        collectFocusable(iface->child(i), out, depth + 1);
}

QString describe(QAccessibleInterface *iface) {
    QObject *o = iface->object();
    return QStringLiteral("%1 (role %2)")
        .arg(o ? o->objectName() + QLatin1Char(':') + QLatin1String(o->metaObject()->className())
               : QStringLiteral("<no object>"))
        .arg(int(iface->role()));
}
} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void controlNames_data();
    void controlNames();
    void historyColumnsAreNamed();
    void labelledByCaption_data();
    void labelledByCaption();
    void tabOrderFollowsTheLayout_data();
    void tabOrderFollowsTheLayout();
    void windowShowsTheProgramIcon();

private:
    std::unique_ptr<Rig> rig;
    Window1 *w = nullptr;
};

void AccessibilityTest::init() {
    QAccessible::setActive(true);
    rig = std::make_unique<Rig>();
    w = rig->window.get();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void AccessibilityTest::cleanup() {
    w = nullptr;
    rig.reset();
}

void AccessibilityTest::everyFocusableControlHasAName_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("User") << 0;
    QTest::newRow("USB") << 1;
}

void AccessibilityTest::everyFocusableControlHasAName() {
    QFETCH(int, page);
    w->Tabs->setCurrentIndex(page);
    pumpEvents(0);
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(w);
    QVERIFY(root);
    QList<QAccessibleInterface *> focusable;
    collectFocusable(root, focusable, 0);
    // The page's own controls must be in the tree, or the walk proves nothing.
    QWidget *probe = page == 0 ? static_cast<QWidget *>(w->Red_TF) : w->PortPopup;
    bool probeSeen = false;
    QStringList unnamed;
    for (QAccessibleInterface *iface : focusable) {
        probeSeen = probeSeen || iface->object() == probe;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(iface);
    }
    QVERIFY2(probeSeen, "the page's controls are missing from the accessibility tree");
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void AccessibilityTest::controlNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("described");
    QTest::newRow("percent scale") << "UserValuesRB0"
                                   << "Percent" << true;
    QTest::newRow("8-bit scale") << "UserValuesRB1"
                                 << "8-bit" << true;
    QTest::newRow("10-bit scale") << "UserValuesRB2"
                                  << "10-bit" << true;
    QTest::newRow("red level") << "Red_TF"
                               << "Red" << true;
    QTest::newRow("green level") << "Green_TF"
                                 << "Green" << true;
    QTest::newRow("blue level") << "Blue_TF"
                                << "Blue" << true;
    QTest::newRow("gray level") << "Gray_TF"
                                << "Gray" << true;
    QTest::newRow("standard range") << "Range_RB0"
                                    << "Standard" << true;
    QTest::newRow("history") << "User_LB"
                             << "History" << true;
    QTest::newRow("command") << "TxText"
                             << "Type HXT-2416 Command  (followed by Return):" << false;
    QTest::newRow("reply") << "RxText"
                           << "HXT-2416 Reply:" << false;
    QTest::newRow("reconnect") << "ConnectPB"
                               << "Reconnect After HXT-2416 Power Cycled" << true;
}

void AccessibilityTest::controlNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(bool, described);
    QWidget *widget = nullptr;
    if (control.startsWith(QLatin1String("UserValuesRB")))
        widget = w->UserValuesRB[control.right(1).toInt()];
    else if (control.startsWith(QLatin1String("Range_RB")))
        widget = w->Range_RB[control.right(1).toInt()];
    else
        widget = w->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(!iface->text(QAccessible::Description).isEmpty(), described);
}

void AccessibilityTest::historyColumnsAreNamed() {
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(w->User_LB);
    QVERIFY(list);
    QStringList headings;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *c = iface->child(i);
            if (!c)
                continue;
            if (c->role() == QAccessible::ColumnHeader)
                headings << c->text(QAccessible::Name);
            walk(c);
        }
    };
    walk(list);
    QCOMPARE(headings, QStringList({"Pattern", "Gray", "Red", "Green", "Blue"}));
}

void AccessibilityTest::labelledByCaption_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    // Status labels are named by what they show, popups (on Linux) by their row; a screen
    // reader announces either with its caption through the "labelled by" relation.
    QTest::newRow("output") << "Output_LBL"
                            << "Output:";
    QTest::newRow("deep colour") << "DeepColor_LBL"
                                 << "Deep Color:";
    QTest::newRow("format") << "Format_LBL"
                            << "Format:";
    QTest::newRow("channels") << "Channels_LBL"
                              << "Channels:";
    QTest::newRow("gray to colour") << "Gray2Color_LBL"
                                    << "Gray2Color:";
    QTest::newRow("group") << "Group_LBL"
                           << "Group:";
    QTest::newRow("pattern") << "Pattern_LBL"
                             << "Pattern:";
    QTest::newRow("border") << "Border_LBL"
                            << "GS Windows:";
    QTest::newRow("recording") << "Record"
                               << "Record:";
    QTest::newRow("connected") << "Connected_Text"
                               << "Connected:";
    QTest::newRow("port popup") << "PortPopup"
                                << "Select Serial Port:";
    QTest::newRow("rate popup") << "BaudPopup"
                                << "Select Alternate Baud Rate:";
}

void AccessibilityTest::labelledByCaption() {
    QFETCH(QString, control);
    QFETCH(QString, caption);
    auto *widget = w->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QStringList labels;
    const auto rel = iface->relations(QAccessible::Label);
    for (const auto &r : rel)
        labels << r.first->text(QAccessible::Name);
    QCOMPARE(labels, QStringList{caption});
}

void AccessibilityTest::tabOrderFollowsTheLayout_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order"); // starting after the page tabs, back to them
    QTest::newRow("User") << 0
                          << QStringList{"Red_TF",
                                         "Green_TF",
                                         "Blue_TF",
                                         "ColorWindow_BB",
                                         "ColorField_BB",
                                         "DefaultColor_PB",
                                         "Gray_TF",
                                         "Window_BB",
                                         "Field_BB",
                                         "Checkerbd_BB",
                                         "InvCheckerbd_BB",
                                         "WindowsBorder_PB",
                                         "DefaultBorders_PB",
                                         "UserValuesRB",
                                         "Range_RB",
                                         "RecordUser_PB",
                                         "RecordAll_PB",
                                         "Delete_PB",
                                         "DeleteAll_PB",
                                         "SendPrev_PB",
                                         "Send_PB",
                                         "SendNext_PB",
                                         "User_LB"};
    QTest::newRow("USB") << 1 << QStringList{"PortPopup", "BaudPopup", "ConnectPB", "IDPB",
                                             "VersionPB", "TxText",    "RxText"};
}

void AccessibilityTest::tabOrderFollowsTheLayout() {
    QFETCH(int, page);
    QFETCH(QStringList, order);
    w->Tabs->setCurrentIndex(page);
    w->Tabs->setFocus(Qt::TabFocusReason);
    pumpEvents(0);
    QWidget *start = QApplication::focusWidget();
    QVERIFY(start);
    QVERIFY2(start == w->Tabs || w->Tabs->isAncestorOf(start), "focus is not on the page tabs");
    QStringList visited;
    for (int i = 0; i < order.size() + 1; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        if (now == start)
            break;
        visited << now->objectName();
    }
    QCOMPARE(visited, order);
    // One more Tab after the last control returns to the page tabs: the chain is closed.
    QCOMPARE(QApplication::focusWidget(), start);
}

void AccessibilityTest::windowShowsTheProgramIcon() {
    // The icon is compiled into the core library; a lost resource would leave a blank icon.
    const QIcon icon = w->windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(48, 48)));
    QVERIFY(sizes.contains(QSize(256, 256)));
    const QImage small = icon.pixmap(QSize(48, 48)).toImage();
    QCOMPARE(small.size(), QSize(48, 48));
    QVERIFY(small.hasAlphaChannel());
    QCOMPARE(qAlpha(small.pixel(0, 47)), 0); // transparent corner: the picture, not a blank
    QCOMPARE(qAlpha(small.pixel(24, 20)), 255);
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
