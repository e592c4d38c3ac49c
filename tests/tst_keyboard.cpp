// Every task by keyboard: the history list's own keys, the closing keys of the other windows,
// Quit from any window, and the menu bar's keys.
#include "app/AboutWindow.h"
#include "app/CalibrationLinkWindow.h"
#include "app/HistoryListView.h"
#include "app/MenuBar1.h"
#include "app/TrafficLogWindow.h"
#include "app/WebRemoteWindow.h"
#include "measurewindow/MeasureWindow.h"
#include "sim/preview/PreviewWindow.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

namespace {

// "ColorBars75" for a row with only a key, "GrayWindow8b:128" with a gray level.
QStringList rowKeys(const QAbstractItemView *list) {
    QStringList keys;
    for (const HistoryRow &r : HistoryRows(list))
        keys << (r.cells[1].isEmpty() ? r.key() : r.key() + QLatin1Char(':') + r.cells[1]);
    return keys;
}

QKeySequence keyNamed(const QString &text) {
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void historyKeys_data();
    void historyKeys();
    void closingKeys_data();
    void closingKeys();
    void quitFromEveryWindow_data();
    void quitFromEveryWindow();
    void f10OpensTheFirstMenu();
};

void KeyboardTest::historyKeys_data() {
    QTest::addColumn<int>("selected");  // row selected before the keys, -1 for none
    QTest::addColumn<QString>("focus"); // the control the keys go to
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("rows"); // the list after the keys
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QStringList>("sent"); // words the generator received

    const QStringList abc = {"ColorBars75", "GrayWindow8b:128", "SplitColorBars100"};
    QTest::newRow("Delete deletes the selected row")
        << 1 << "User_LB" << QStringList{"Delete"}
        << QStringList{"ColorBars75", "SplitColorBars100"} << 1 << QStringList{};
    QTest::newRow("Delete on the last row selects the new last")
        << 2 << "User_LB" << QStringList{"Delete"} << abc.mid(0, 2) << 1 << QStringList{};
    QTest::newRow("Delete twice") << 0 << "User_LB" << QStringList{"Delete", "Delete"}
                                  << QStringList{"SplitColorBars100"} << 0 << QStringList{};
    QTest::newRow("Delete with no row selected")
        << -1 << "User_LB" << QStringList{"Delete"} << abc << -1 << QStringList{};
    QTest::newRow("Return sends the selected row")
        << 0 << "User_LB" << QStringList{"Return"} << abc << 0 << QStringList{"CB75"};
    QTest::newRow("Enter sends a row with its level")
        << 1 << "User_LB" << QStringList{"Enter"} << abc << 1
        << QStringList{"NormalGS", "UWindow10", "512", "GSUser"};
    QTest::newRow("Ctrl+Down moves the row down")
        << 0 << "User_LB" << QStringList{"Ctrl+Down"}
        << QStringList{"GrayWindow8b:128", "ColorBars75", "SplitColorBars100"} << 1
        << QStringList{};
    QTest::newRow("Ctrl+Up twice moves the last row to the top")
        << 2 << "User_LB" << QStringList{"Ctrl+Up", "Ctrl+Up"}
        << QStringList{"SplitColorBars100", "ColorBars75", "GrayWindow8b:128"} << 0
        << QStringList{};
    QTest::newRow("Ctrl+Up on the first row stays")
        << 0 << "User_LB" << QStringList{"Ctrl+Up"} << abc << 0 << QStringList{};
    QTest::newRow("Ctrl+Down on the last row stays")
        << 2 << "User_LB" << QStringList{"Ctrl+Down"} << abc << 2 << QStringList{};
    QTest::newRow("moved, then sent")
        << 2 << "User_LB" << QStringList{"Ctrl+Up", "Return"}
        << QStringList{"ColorBars75", "SplitColorBars100", "GrayWindow8b:128"} << 1
        << QStringList{"SplitCB100"};
    QTest::newRow("Down selects without moving")
        << 0 << "User_LB" << QStringList{"Down"} << abc << 1 << QStringList{};
    // Page Up and Page Down are Send Prev and Send Next wherever the focus is: a clicker or a
    // foot switch sends them whatever control was last used.
    const QStringList gray = {"NormalGS", "UWindow10", "512", "GSUser"};
    QTest::newRow("Page Down in the list sends the next row")
        << 0 << "User_LB" << QStringList{"PgDown"} << abc << 1 << gray;
    QTest::newRow("Page Up in the list sends the previous row")
        << 2 << "User_LB" << QStringList{"PgUp"} << abc << 1 << gray;
    QTest::newRow("Page Down twice in the terminal field")
        << 0 << "TxText" << QStringList{"PgDown", "PgDown"} << abc << 2
        << gray + QStringList{"SplitCB100"};
    QTest::newRow("Page Up in a level field")
        << 1 << "Gray_TF" << QStringList{"PgUp"} << abc << 0 << QStringList{"CB75"};
    QTest::newRow("Page Down on a button")
        << 0 << "Send_PB" << QStringList{"PgDown"} << abc << 1 << gray;
    QTest::newRow("Page Down on the last row stays")
        << 2 << "User_LB" << QStringList{"PgDown"} << abc << 2 << QStringList{};
    QTest::newRow("Page Up with no row selected")
        << -1 << "User_LB" << QStringList{"PgUp"} << abc << -1 << QStringList{};
    // The keys belong to the list: elsewhere they keep their own meaning.
    QTest::newRow("Delete in a level field")
        << 1 << "Gray_TF" << QStringList{"Delete"} << abc << 1 << QStringList{};
    QTest::newRow("Ctrl+Down in a level field")
        << 1 << "Red_TF" << QStringList{"Ctrl+Down"} << abc << 1 << QStringList{};
}

void KeyboardTest::historyKeys() {
    QFETCH(int, selected);
    QFETCH(QString, focus);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, rows);
    QFETCH(int, selectedAfter);
    QFETCH(QStringList, sent);

    OpenGenerator g;
    g.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&g.w));
    AppendHistoryRows(g.w.User_LB,
                      {HistoryRow(QStringLiteral("ColorBars75")),
                       HistoryRow(QStringLiteral("GrayWindow8b"), QStringLiteral("128")),
                       HistoryRow(QStringLiteral("SplitColorBars100"))});
    SelectHistoryRow(g.w.User_LB, selected);
    auto *target = g.w.findChild<QWidget *>(focus);
    QVERIFY(target);
    if (auto *field = qobject_cast<QLineEdit *>(target))
        field->setText(QStringLiteral("50"));
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    g.hxt.clearTranscript();

    for (const QString &k : keys) {
        const QKeyCombination key = keyNamed(k)[0];
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    QCOMPARE(rowKeys(g.w.User_LB), rows);
    QCOMPARE(SelectedHistoryIndex(g.w.User_LB), selectedAfter);
    QCOMPARE(g.hxt.transcript, sent);
    QCOMPARE(QApplication::focusWidget(), target); // no key took the focus elsewhere
}

void KeyboardTest::closingKeys_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus"); // object name of the control with the focus; "" the window
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("focusAfter"); // where the focus is when the window stays

    QTest::newRow("log: Escape in the table") << "TrafficLogWindow"
                                              << "TrafficLogTable"
                                              << "Esc" << true << "";
    QTest::newRow("log: Ctrl+W in the filter") << "TrafficLogWindow"
                                               << "TrafficLogFilterText"
                                               << "Ctrl+W" << true << "";
    QTest::newRow("log: Escape in the filter") << "TrafficLogWindow"
                                               << "TrafficLogFilterText"
                                               << "Esc" << true << "";
    // Tab leaves the table (for the buttons below it) instead of walking its cells.
    QTest::newRow("log: Tab leaves the table") << "TrafficLogWindow"
                                               << "TrafficLogTable"
                                               << "Tab" << false << "QPushButton:Copy";
    QTest::newRow("log: Backtab leaves the table") << "TrafficLogWindow"
                                                   << "TrafficLogTable"
                                                   << "Shift+Tab" << false << "TrafficLogOutcome";
    QTest::newRow("preview: Escape") << "PreviewWindow"
                                     << ""
                                     << "Esc" << true << "";
    QTest::newRow("preview: Ctrl+W") << "PreviewWindow"
                                     << ""
                                     << "Ctrl+W" << true << "";
    QTest::newRow("link: Escape in the host field") << "CalibrationLinkWindow"
                                                    << "Host_TF"
                                                    << "Esc" << true << "";
    QTest::newRow("link: Ctrl+W in the port box") << "CalibrationLinkWindow"
                                                  << "Port_TF"
                                                  << "Ctrl+W" << true << "";
    QTest::newRow("web remote: Escape in the port box") << "WebRemoteWindow"
                                                        << "Port_TF"
                                                        << "Esc" << true << "";
}

void KeyboardTest::closingKeys() {
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(QString, key);
    QFETCH(bool, closes);
    QFETCH(QString, focusAfter);

    OpenGenerator g;
    g.w.setPreviewProvider(std::make_unique<VirtualPreview>(g.rig.ports, 0));
    g.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&g.w));
    g.w.SendCommand(QStringLiteral("CB75")); // one entry, so that the table has a cell
    QWidget *w = nullptr;
    if (window == QLatin1String("TrafficLogWindow")) {
        g.w.TrafficLog_Action();
        w = g.w.trafficLogWindow();
    } else if (window == QLatin1String("PreviewWindow")) {
        g.w.Preview_Action();
        w = g.w.previewProvider()->window();
    } else if (window == QLatin1String("WebRemoteWindow")) {
        g.w.WebRemote_Action();
        w = g.w.remoteWindow();
    } else {
        g.w.CalibrationLink_Action();
        w = g.w.calibrationWindow();
    }
    QVERIFY(w);
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QWidget *target = focus.isEmpty() ? w : w->findChild<QWidget *>(focus);
    QVERIFY(target);
    if (auto *table = qobject_cast<QTableView *>(target))
        table->setCurrentIndex(table->model()->index(0, 1));
    if (!focus.isEmpty()) {
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
    }
    const QKeyCombination k = keyNamed(key)[0];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
    QCOMPARE(w->isVisible(), !closes);
    QVERIFY(g.w.isVisible()); // the main window stays
    if (closes)
        return;
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    const QString seen =
        now->objectName().isEmpty()
            ? QLatin1String(now->metaObject()->className()) + QLatin1Char(':') +
                  (qobject_cast<QPushButton *>(now) ? qobject_cast<QPushButton *>(now)->text()
                                                    : QString())
            : now->objectName();
    QCOMPARE(seen, focusAfter);
}

void KeyboardTest::quitFromEveryWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "Window1";
    QTest::newRow("Traffic Log") << "TrafficLogWindow";
    QTest::newRow("Preview") << "PreviewWindow";
    QTest::newRow("Calibration Link") << "CalibrationLinkWindow";
    QTest::newRow("Web Remote") << "WebRemoteWindow";
    QTest::newRow("Measure") << "MeasureWindow";
    QTest::newRow("About") << "About";
}

// Ctrl+Q pressed in any window closes the main window, and with it every other window.
void KeyboardTest::quitFromEveryWindow() {
    QFETCH(QString, window);
    OpenGenerator g;
    g.w.setPreviewProvider(std::make_unique<VirtualPreview>(g.rig.ports, 0));
    g.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&g.w));
    g.w.TrafficLog_Action();
    g.w.Preview_Action();
    g.w.CalibrationLink_Action();
    g.w.WebRemote_Action();
    g.w.Measure_Action();
    const QList<QWidget *> others = {g.w.trafficLogWindow(), g.w.previewProvider()->window(),
                                     g.w.calibrationWindow(), g.w.remoteWindow(),
                                     g.w.measureWindow()};
    if (window == QLatin1String("About"))
        g.w.AppleAbout_Action();
    QWidget *w = window == QLatin1String("Window1") ? static_cast<QWidget *>(&g.w)
                 : window == QLatin1String("About")
                     ? static_cast<QWidget *>(g.w.About)
                     : *std::find_if(others.begin(), others.end(),
                                     [&](QWidget *o) { return o->objectName() == window; });
    QVERIFY(w);
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Q,
                    Qt::ControlModifier);
    QTRY_VERIFY(!g.w.isVisible());
    QVERIFY(g.w.hasClosed());
    for (QWidget *o : others)
        QVERIFY2(!o->isVisible(), qPrintable(o->objectName()));
    QVERIFY(!g.w.About || !g.w.About->isVisible());
}

void KeyboardTest::f10OpensTheFirstMenu() {
    OpenGenerator g;
    g.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&g.w));
    g.w.Red_TF->setFocus();
    QMenu *file = g.w.FileMenu();
    QVERIFY(file);
    QTest::keyClick(g.w.Red_TF, Qt::Key_F10);
    QTRY_COMPARE(g.w.MenuBar()->activeAction(), file->menuAction());
    QTRY_VERIFY(file->isVisible());
    file->close();
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
