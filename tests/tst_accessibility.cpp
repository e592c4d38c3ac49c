// What a screen reader and a keyboard user meet in the program's windows.
#include "app/AboutWindow.h"
#include "app/CalibrationLinkWindow.h"
#include "app/TrafficLogWindow.h"
#include "app/WebRemoteWindow.h"
#include "measurewindow/MeasureWindow.h"
#include "sim/preview/PreviewWindow.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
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
    void everyWindowNamesItsControls_data();
    void everyWindowNamesItsControls();
    void controlNames_data();
    void controlNames();
    void descriptionsGiveContext_data();
    void descriptionsGiveContext();
    void scaleNamesFollowTheRange();
    void tabsAreNamedByTheirWords();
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

void AccessibilityTest::everyWindowNamesItsControls_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("probe"); // a focusable control that must be in the walk
    QTest::newRow("main window") << "Window1" << int(QAccessible::Window) << "Send_PB";
    QTest::newRow("Traffic Log") << "TrafficLogWindow" << int(QAccessible::Window)
                                 << "TrafficLogFilterText";
    QTest::newRow("Preview") << "PreviewWindow" << int(QAccessible::Window) << "";
    QTest::newRow("Calibration Link")
        << "CalibrationLinkWindow" << int(QAccessible::Window) << "Host_TF";
    QTest::newRow("About") << "About" << int(QAccessible::Dialog) << "PushButton1";
    QTest::newRow("Web Remote") << "WebRemoteWindow" << int(QAccessible::Window) << "Port_TF";
    QTest::newRow("Measure") << "MeasureWindow" << int(QAccessible::Window) << "Settle_SB";
}

// Each window of the program, opened as the user opens it: a top-level window to assistive
// technology (not a generic panel), and no focusable control in it without a name.
void AccessibilityTest::everyWindowNamesItsControls() {
    QFETCH(QString, window);
    QFETCH(int, role);
    QFETCH(QString, probe);
    OpenGenerator g;
    g.w.setPreviewProvider(std::make_unique<VirtualPreview>(g.rig.ports, 0));
    g.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&g.w));
    g.w.SendCommand(QStringLiteral("CB75")); // a traffic log entry, so the table has cells
    QWidget *shown = nullptr;
    if (window == QLatin1String("Window1")) {
        shown = &g.w;
    } else if (window == QLatin1String("TrafficLogWindow")) {
        g.w.TrafficLog_Action();
        shown = g.w.trafficLogWindow();
    } else if (window == QLatin1String("PreviewWindow")) {
        g.w.Preview_Action();
        shown = g.w.previewProvider()->window();
    } else if (window == QLatin1String("CalibrationLinkWindow")) {
        g.w.CalibrationLink_Action();
        shown = g.w.calibrationWindow();
    } else if (window == QLatin1String("WebRemoteWindow")) {
        g.w.WebRemote_Action();
        shown = g.w.remoteWindow();
    } else if (window == QLatin1String("MeasureWindow")) {
        g.w.Measure_Action();
        shown = g.w.measureWindow();
    } else {
        g.w.AppleAbout_Action();
        shown = g.w.About;
    }
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->objectName(), window);
    pumpEvents(0);
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(root);
    QCOMPARE(int(root->role()), role);
    QVERIFY(!root->text(QAccessible::Name).isEmpty());
    QList<QAccessibleInterface *> focusable;
    collectFocusable(root, focusable, 0);
    QStringList unnamed;
    bool probeSeen = probe.isEmpty();
    for (QAccessibleInterface *iface : focusable) {
        probeSeen = probeSeen || (iface->object() && iface->object()->objectName() == probe);
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(iface);
    }
    QVERIFY2(probeSeen, "the window's controls are missing from the accessibility tree");
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void AccessibilityTest::controlNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("described");
    // The scale buttons are named by the note the window shows beside each.
    QTest::newRow("percent scale") << "UserValuesRB0"
                                   << "8/10-bit 0%-100%  109% max" << true;
    QTest::newRow("8-bit scale") << "UserValuesRB1"
                                 << "8-bit  16-235 1-254 min-max" << true;
    QTest::newRow("10-bit scale") << "UserValuesRB2"
                                  << "10-bit  64-940 4-1019 min-max" << true;
    // "Red" alone is also a history column.
    QTest::newRow("red level") << "Red_TF"
                               << "Red level" << true;
    QTest::newRow("green level") << "Green_TF"
                                 << "Green level" << true;
    QTest::newRow("blue level") << "Blue_TF"
                                << "Blue level" << true;
    QTest::newRow("gray level") << "Gray_TF"
                                << "Gray level" << true;
    // "User Patterns" is also the heading of the left column.
    QTest::newRow("record user patterns") << "RecordUser_PB"
                                          << "Record User Patterns" << true;
    QTest::newRow("record all patterns") << "RecordAll_PB"
                                         << "Record All Patterns" << true;
    QTest::newRow("ID") << "IDPB"
                        << "ID" << true;
    QTest::newRow("version") << "VersionPB"
                             << "Version" << true;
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

void AccessibilityTest::descriptionsGiveContext_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("part"); // what the description must say
    QTest::newRow("Send") << "Send_PB"
                          << "History: send the selected row";
    QTest::newRow("Delete All") << "DeleteAll_PB"
                                << "History: delete every row";
    QTest::newRow("Delete Line") << "Delete_PB"
                                 << "History: delete the selected row";
    QTest::newRow("Send Prev") << "SendPrev_PB"
                               << "History";
    QTest::newRow("Send Next") << "SendNext_PB"
                               << "History";
    QTest::newRow("gray Window") << "Window_BB"
                                 << "gray window at the Gray level";
    QTest::newRow("gray Field") << "Field_BB"
                                << "gray field at the Gray level";
    QTest::newRow("Color Window") << "ColorWindow_BB"
                                  << "Red, Green and Blue levels";
    QTest::newRow("record user") << "RecordUser_PB"
                                 << "History: record user patterns only";
    QTest::newRow("ID") << "IDPB"
                        << "ID number";
    QTest::newRow("percent scale") << "UserValuesRB0"
                                   << "percent";
    QTest::newRow("history keys") << "User_LB"
                                  << "Ctrl+Up";
}

void AccessibilityTest::descriptionsGiveContext() {
    QFETCH(QString, control);
    QFETCH(QString, part);
    QWidget *widget = control.startsWith(QLatin1String("UserValuesRB"))
                          ? w->UserValuesRB[control.right(1).toInt()]
                          : w->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    const QString description = iface->text(QAccessible::Description);
    QVERIFY2(description.contains(part), qPrintable(description));
    // The visible caption stays what the window always showed.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QVERIFY(!button->text().contains(QLatin1String("History")));
}

// The 8-bit and 10-bit notes change with the HDMI range; the buttons' names follow them.
void AccessibilityTest::scaleNamesFollowTheRange() {
    QLabel *notes[3] = {w->Label16, w->Label_8b, w->Label_10b};
    const QString standard8 = notes[1]->text();
    w->Range_RB[1]->click();
    QVERIFY(notes[1]->text() != standard8); // or the names would not show that they follow
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w->UserValuesRB[i]);
        QCOMPARE(iface->text(QAccessible::Name), notes[i]->text());
    }
}

// The "USB " page's caption ends in a space that a screen reader would spell out.
void AccessibilityTest::tabsAreNamedByTheirWords() {
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(w->Tabs->tabBar());
    QVERIFY(bar);
    QStringList names;
    for (int i = 0; i < bar->childCount(); ++i) {
        if (bar->child(i)->role() == QAccessible::PageTab)
            names << bar->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(names, QStringList({"User", "USB"}));
    QCOMPARE(w->Tabs->tabText(1), QStringLiteral("USB ")); // the caption itself stays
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
