// The web remote in the window: that a page's commands put the same words on the wire and leave
// the same marks, labels and history as the window's own menus and buttons, that the window's
// actions reach the page, and the Web Remote window itself.
#include "app/HistoryListView.h"
#include "app/WebRemoteWindow.h"
#include "protocol/MenuCaptions.h"
#include "remote/QrCode.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/RemoteRules.h"
#include "remote/WebRemoteServer.h"
#include "session/CommandChannel.h"
#include "session/TrafficLog.h"
#include "support/MenuSteps.h"
#include "support/RemoteClient.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTreeView>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// A started window on one virtual generator with its web remote listening on 127.0.0.1.
struct RemoteRig {
    // The rig gets exactly one virtual device, so `device(0)` two lines below is that generator;
    // `w` and `hxt` bind to members of `rig`, which works only because `rig` is declared first and
    // is built first.
    Rig rig{[](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); }};
    Window1 &w = *rig.window;
    VirtualHxt &hxt = *rig.ports->device(0).hxt;
    WebRemoteWindow *remote = nullptr;

    // `setup` readies the generator before the window looks for it.
    explicit RemoteRig(bool start = true, const std::function<void(VirtualHxt &)> &setup = {}) {
        // Runs before `rig.open`, so whatever the callback sets on the generator is already in
        // place when the window first talks to it.
        if (setup)
            setup(hxt);
        rig.open(true);
        // Drops the words sent while opening, so each test's transcript holds only what its own
        // actions put on the wire.
        hxt.clearTranscript();
        remote = w.webRemote();
        // Rigs built with `start` false skip both listening and `windowReady`, leaving the test to
        // drive the Web Remote window itself.
        if (start) {
            QString error;
            // Port 0 lets the system pick a free port, so several rigs, such as the two in
            // `actionsMatchTheWindow`, can listen at the same time; `port()` reports the one
            // actually bound.
            if (!remote->start(QHostAddress::LocalHost, 0, &error))
                qFatal("cannot listen: %s", qPrintable(error));
            // Called after a successful start, in the same order `everyAddressIsSaidAndChecked`
            // uses when it starts the remote by hand.
            remote->windowReady();
        }
    }
    // Dereferences without a check; `fileMenuOpensTheWindowAndStartRuns` calls it before any
    // start, so the server object already exists then.
    WebRemoteServer &server() const { return *remote->server(); }
    quint16 port() const { return server().port(); }
    // The origin a browser would report for a page loaded from this rig; `RemoteClient` is given
    // it so its requests look as if they came from the served page.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl socketUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/%2/ws").arg(port()).arg(server().token()));
    }
};

// Everything an action of the window changes that a user or the generator can see.
QStringList allArrays() {
    // Every menu array whose check marks `visibleState` records: the pattern and format arrays
    // plus the signal and miscellaneous ones.
    return steps::patternArrays + steps::formatArrays +
           QStringList{"Output", "DeepColor", "Channels", "Gray2Color",
                       "WSize",  "CBSize",    "GS_PLUGE"};
}

// Each entry is a `name: value` line, so when `QCOMPARE` fails on two of these lists the message
// points at the first line that differs.
QStringList visibleState(const Window1 &w) {
    QStringList s;
    s << "marks: " + steps::checkedItems(w, allArrays()).join(' ');
    for (const QLabel *l :
         {w.Output_LBL, w.DeepColor_LBL, w.Format_LBL, w.Channels_LBL, w.Gray2Color_LBL,
          w.Group_LBL, w.Pattern_LBL, w.Border_LBL, w.Label_8b, w.Label_10b})
        s << l->objectName() + ": " + l->text();
    // History rows are listed in order with their text, so a row that was added, dropped or
    // reworded shows up as a difference.
    for (int i = 0; i < HistoryRowCount(w.User_LB); ++i)
        s << QStringLiteral("row %1: %2").arg(i).arg(HistoryLine(HistoryRowAt(w.User_LB, i)));
    s << QStringLiteral("selected: %1").arg(SelectedHistoryIndex(w.User_LB));
    // The loop stops at the first index for which `menuItem` returns null, so it covers however
    // many Channels items the menu has at that moment.
    for (int i = 0; QAction *a = w.menuItem("Channels", i); ++i)
        s << QStringLiteral("Channels(%1): %2 %3").arg(i).arg(a->text()).arg(a->isEnabled());
    for (int i = 0; QAction *a = w.menuItem("DeepColor", i); ++i)
        s << QStringLiteral("DeepColor(%1) enabled %2").arg(i).arg(a->isEnabled());
    for (const QLineEdit *f : {w.Red_TF, w.Green_TF, w.Blue_TF, w.Gray_TF})
        s << f->objectName() + ": " + f->text();
    // Only the three scale buttons and the full-range button are read; the state of the other
    // range button is not recorded separately.
    for (int i = 0; i < 3; ++i)
        s << QStringLiteral("scale %1 %2").arg(i).arg(w.UserValuesRB[i]->isChecked());
    s << QStringLiteral("range full %1").arg(w.Range_RB[1]->isChecked());
    return s;
}

void click(QWidget *widget) {
    // Clicks the widget's centre so the press goes through the widget's normal mouse handling, as
    // a real click would.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void typeInto(QLineEdit *field, const QString &text) {
    // Selecting all and pressing Delete empties the field first, so the typed text replaces the
    // old value instead of being added to it.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // Typing key by key fires the same editing signals a user's typing does, which is what makes
    // the page see the new levels.
    QTest::keyClicks(field, text);
}

void clickRow(Window1 &w, int row) {
    const QModelIndex item = w.User_LB->model()->index(row, 0);
    // A failed `QVERIFY` here returns only from this helper; the failure is still recorded, and
    // the caller carries on.
    QVERIFY(item.isValid());
    QTest::mouseClick(w.User_LB->viewport(), Qt::LeftButton, {},
                      w.User_LB->visualRect(item).center());
}

// The same command done by hand in the window: menus triggered, buttons clicked, levels typed.
void doInWindow(Window1 &w, const QJsonObject &c) {
    const QString what = c.value("do").toString();
    if (what == "menu") {
        QAction *item = w.menuItem(c.value("array").toString(), c.value("index").toInt());
        // Requires the item to be enabled, so a command aimed at a greyed-out item fails here
        // instead of being triggered quietly.
        QVERIFY(item && item->isEnabled());
        item->trigger();
    } else if (what == "scale") {
        click(w.UserValuesRB[c.value("index").toInt()]);
    } else if (what == "range") {
        click(w.Range_RB[c.value("index").toInt()]);
    } else if (what == "user") {
        // The scale button is always clicked, but the range button is clicked only when it is not
        // already checked, so a command naming the current range adds no click.
        click(w.UserValuesRB[c.value("scale").toInt()]);
        if (!w.Range_RB[c.value("range").toInt()]->isChecked())
            click(w.Range_RB[c.value("range").toInt()]);
        const QJsonArray levels = c.value("levels").toArray();
        const QString button = c.value("button").toString();
        // Three levels go to the red, green and blue fields; any other count uses only the first
        // level, typed into the gray field.
        if (levels.size() == 3) {
            typeInto(w.Red_TF, levels[0].toString());
            typeInto(w.Green_TF, levels[1].toString());
            typeInto(w.Blue_TF, levels[2].toString());
        } else {
            typeInto(w.Gray_TF, levels[0].toString());
        }
        // Buttons whose names start with `Default` end in `_PB` and the rest in `_BB`:
        // `ColorWindow` becomes `ColorWindow_BB`.
        QPushButton *b =
            w.findChild<QPushButton *>(button + (button.startsWith("Default") ? "_PB" : "_BB"));
        QVERIFY(b);
        click(b);
    } else if (what == "select") {
        // A selection is just a click on the row; `send` below clicks the row and then Send, so
        // the row is selected before it is sent.
        clickRow(w, c.value("row").toInt());
    } else if (what == "send") {
        clickRow(w, c.value("row").toInt());
        click(w.Send_PB);
    } else if (what == "prev") {
        click(w.SendPrev_PB);
    } else if (what == "next") {
        click(w.SendNext_PB);
    } else {
        // An unknown `do` value fails the test, so every command in the data tables needs a branch
        // here.
        QFAIL(qPrintable("no window action for " + what));
    }
}

} // namespace

class WebRemoteWindowTest : public QObject {
    Q_OBJECT
private slots:
    void actionsMatchTheWindow_data();
    void actionsMatchTheWindow();
    void refusedHistoryRowShowsNoMessageBox();
    void pushesStateAfterWindowActions();
    void neverStartsInsideTheWindowsWait();
    void stoppingClosesEveryConnection_data();
    void stoppingClosesEveryConnection();
    void newTokenOnEveryStart();
    void everyAddressIsSaidAndChecked();
    void addressIsShownWhole();
    void fileMenuOpensTheWindowAndStartRuns();
    void scaleCaptionsAreTheWindows_data();
    void scaleCaptionsAreTheWindows();
    void miscChoicesSendTheMenusWords_data();
    void miscChoicesSendTheMenusWords();
    void commandWaitingTooLongExpires_data();
    void commandWaitingTooLongExpires();
    void remoteWordsAreLoggedAsRemote_data();
    void remoteWordsAreLoggedAsRemote();
};

void WebRemoteWindowTest::actionsMatchTheWindow_data() {
    // Both rigs run the `before` steps first, and their states are compared before the command is
    // tried.
    QTest::addColumn<QStringList>("before"); // steps done in both windows first
    QTest::addColumn<QString>("command");    // then this, from the page and by hand
    const QStringList none;
    // Three menu choices, each leaving one history row, so the history tests have rows 0 to 2 to
    // work with.
    const QStringList three = {"menu Color75(1)", "menu Special(0)", "menu PLUGE(1)"};
    QTest::newRow("pattern") << none << R"({"do":"menu","array":"Color100","index":2})";
    QTest::newRow("pattern with a range word")
        << none << R"({"do":"menu","array":"Grayscale10","index":5})";
    QTest::newRow("gray field") << none << R"({"do":"menu","array":"Grayfield","index":3})";
    QTest::newRow("output 4:2:2 (depth word first)")
        << none << R"({"do":"menu","array":"Output","index":0})";
    QTest::newRow("RGB output relabels channels")
        << none << R"({"do":"menu","array":"Output","index":3})";
    QTest::newRow("deep colour") << none << R"({"do":"menu","array":"DeepColor","index":2})";
    QTest::newRow("format") << none << R"({"do":"menu","array":"F50","index":4})";
    QTest::newRow("3D format") << none << R"({"do":"menu","array":"F3DSSH","index":1})";
    QTest::newRow("channels") << none << R"({"do":"menu","array":"Channels","index":4})";
    QTest::newRow("gray to colour") << none << R"({"do":"menu","array":"Gray2Color","index":5})";
    QTest::newRow("the checked item again")
        << none << R"({"do":"menu","array":"Color75","index":0})";
    QTest::newRow("range full") << none << R"({"do":"range","index":1})";
    QTest::newRow("range standard again") << none << R"({"do":"range","index":0})";
    QTest::newRow("scale 10-bit") << none << R"({"do":"scale","index":2})";
    QTest::newRow("colour window, 8-bit, full range")
        << none
        << R"({"do":"user","button":"ColorWindow","scale":1,"range":1,"levels":["128","64","300"]})";
    QTest::newRow("colour field, percent")
        << none
        << R"({"do":"user","button":"ColorField","scale":0,"range":0,"levels":["50.5","0","100"]})";
    QTest::newRow("gray window, 10-bit")
        << none << R"({"do":"user","button":"Window","scale":2,"range":0,"levels":["940"]})";
    QTest::newRow("gray field clamped")
        << none << R"({"do":"user","button":"Field","scale":1,"range":0,"levels":["999"]})";
    QTest::newRow("checkerboard")
        << none << R"({"do":"user","button":"Checkerbd","scale":0,"range":1,"levels":["75"]})";
    QTest::newRow("inverse checkerboard")
        << none << R"({"do":"user","button":"InvCheckerbd","scale":0,"range":0,"levels":["20"]})";
    // `@0` stands for the text of history row 0; `actionsMatchTheWindow` swaps in that row's line
    // before the command is sent.
    QTest::newRow("select a row") << three << R"({"do":"select","row":0,"line":"@0"})";
    QTest::newRow("send a row") << three << R"({"do":"send","row":1,"line":"@1"})";
    QTest::newRow("send prev") << three << R"({"do":"prev"})";
    // `prepare` finds this row by its data tag and adds a click on row 0, so renaming the tag
    // silently removes that selection.
    QTest::newRow("send next after selecting") << QStringList(three) << R"({"do":"next"})";
    QTest::newRow("send a user row")
        << QStringList{"menu Color75(1)", "user"} << R"({"do":"send","row":1,"line":"@1"})";
}

void WebRemoteWindowTest::actionsMatchTheWindow() {
    QFETCH(QStringList, before);
    QFETCH(QString, command);
    // Two independent windows, generators and servers: one is driven by hand, the other only
    // through the page.
    RemoteRig byHand, byPage;
    const auto prepare = [&](Window1 &w) {
        for (const QString &step : before) {
            if (step == "user")
                doInWindow(
                    w,
                    json(R"({"do":"user","button":"Field","scale":1,"range":0,"levels":["77"]})"));
            else
                QVERIFY(steps::run(w, step));
        }
        // The one data row that needs a selection before the command; it is keyed on the tag text
        // rather than on a column.
        if (QTest::currentDataTag() == QLatin1String("send next after selecting"))
            clickRow(w, 0);
    };
    prepare(byHand.w);
    prepare(byPage.w);
    // Proves both windows start alike, so any later difference comes from the command alone.
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    byHand.hxt.clearTranscript();
    byPage.hxt.clearTranscript();

    QJsonObject c = QJsonDocument::fromJson(command.toUtf8()).object();
    if (c.value("line").toString().startsWith('@')) {
        const int row = c.value("line").toString().mid(1).toInt();
        c.insert("line", HistoryLine(HistoryRowAt(byPage.w.User_LB, row)));
    }
    // The manual run goes first; `page.run` then sends the same object over the socket and returns
    // the answer it gets back.
    doInWindow(byHand.w, c);
    RemoteClient page(byPage.origin());
    QVERIFY(page.open(byPage.socketUrl()));
    const QJsonObject answer = page.run(c);
    QCOMPARE(answer.value("type").toString(), QStringLiteral("done"));

    // The core check: the page and the window put the same words on the wire, in the same order.
    QCOMPARE(byPage.hxt.transcript, byHand.hxt.transcript);
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    // The answer names the words that went out with their replies.
    QStringList answered;
    // Collects the `word` of each exchange in order, so the answer must list every word that went
    // out, with none missing or extra.
    for (const QJsonValue &e : answer.value("exchanges").toArray())
        answered << e.toObject().value("word").toString();
    QCOMPARE(answered, byPage.hxt.transcript);
    // The page's marks follow at once.
    const QJsonObject s = page.state();
    QCOMPARE(s.value("labels").toObject().value("pattern").toString(),
             byPage.w.Pattern_LBL->text());
    QCOMPARE(s.value("history").toObject().value("selected").toInt(),
             SelectedHistoryIndex(byPage.w.User_LB));
}

void WebRemoteWindowTest::refusedHistoryRowShowsNoMessageBox() {
    // The window would ask someone at the desktop to close a message box; a phone user
    // learns it on the page, and nothing goes out.
    RemoteRig r;
    // A row whose value holds a carriage return, which the window refuses to send; it becomes the
    // second row.
    const HistoryRow unsafe(QStringLiteral("GrayWindow%"), QStringLiteral("50\rRangeFull"));
    AppendHistoryRow(r.w.User_LB, HistoryRow(QStringLiteral("ColorBars75")));
    AppendHistoryRow(r.w.User_LB, unsafe);
    // Selecting row 0 makes `next` move to row 1, the refused one.
    SelectHistoryRow(r.w.User_LB, 0);
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const QJsonObject answer = page.run(json(R"({"do":"next"})"));
    QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
    // The reason counts rows from 1, so index 1 appears as `History row 2`, followed by the row's
    // name.
    QVERIFY2(answer.value("reason").toString().startsWith("History row 2 (GrayWindow%"),
             qPrintable(answer.value("reason").toString()));
    QCOMPARE(r.hxt.transcript, QStringList());
    QCOMPARE(r.rig.dialogs->messages, QStringList());
    // The selection still moves to index 1 even though nothing was sent.
    QCOMPARE(SelectedHistoryIndex(r.w.User_LB), 1); // moved, as the window's button moves it
}

void WebRemoteWindowTest::pushesStateAfterWindowActions() {
    RemoteRig r;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // Polls the page's latest pushed state for up to five seconds; `qWaitFor` keeps the event loop
    // running, so pushes keep arriving while it waits.
    const auto pushed = [&](const std::function<bool(const QJsonObject &)> &test) {
        return QTest::qWaitFor([&] { return test(page.state()); }, 5000);
    };
    // Walks `state[section][array].items[index]`, which is the layout the page gets for each menu
    // array.
    const auto item = [](const QJsonObject &s, const char *section, int array, int index) {
        return s.value(section)
            .toArray()
            .at(array)
            .toObject()
            .value("items")
            .toArray()
            .at(index)
            .toObject();
    };

    // Triggered directly in the window with no page command, so any change the page sees must have
    // been pushed to it.
    r.w.menuItem("Color100", 1)->trigger();
    QVERIFY(pushed([&](const QJsonObject &s) {
        // One check covers the new mark, the old mark being cleared, the pattern label, the
        // history count and the last reply word.
        return item(s, "patterns", 1, 1).value("checked").toBool() &&
               !item(s, "patterns", 0, 0).value("checked").toBool() &&
               s.value("labels").toObject().value("pattern").toString() ==
                   r.w.menuItem("Color100", 1)->text() &&
               s.value("history").toObject().value("total").toInt() == 1 &&
               s.value("reply").toObject().value("word").toString() ==
                   r.hxt.transcript.value(r.hxt.transcript.size() - 1);
    }));

    // An RGB output renames the channel items; 4:2:2 switches deep colour off.
    r.w.menuItem("Output", 3)->trigger();
    // Signal array 2 holds the channel items; their text must follow the window's renamed RGB
    // captions.
    QVERIFY(pushed([&](const QJsonObject &s) {
        return item(s, "signal", 2, 0).value("text").toString() ==
                   r.w.menuItem("Channels", 0)->text() &&
               r.w.menuItem("Channels", 0)->text() == RgbChannelCaptions().at(0);
    }));
    r.w.menuItem("Output", 0)->trigger();
    // Signal array 1, item 1 must show as disabled once the 4:2:2 output is chosen.
    QVERIFY(pushed(
        [&](const QJsonObject &s) { return !item(s, "signal", 1, 1).value("enabled").toBool(); }));

    // Typing levels and choosing the scale are seen on the page too.
    typeInto(r.w.Gray_TF, "42");
    // Both the typed gray level and the 10-bit scale (index 2) must show up in the page's `user`
    // section.
    click(r.w.UserValuesRB[2]);
    QVERIFY(pushed([&](const QJsonObject &s) {
        const QJsonObject u = s.value("user").toObject();
        return u.value("levels").toObject().value("gray").toString() == "42" &&
               u.value("scale").toInt() == 2;
    }));

    // A selection made in the window's list.
    r.w.menuItem("Special", 0)->trigger();
    clickRow(r.w, 0);
    QVERIFY(pushed([&](const QJsonObject &s) {
        return s.value("history").toObject().value("selected").toInt() == 0 &&
               s.value("history").toObject().value("total").toInt() == 2;
    }));
}

void WebRemoteWindowTest::neverStartsInsideTheWindowsWait() {
    RemoteRig r;
    // Slows every reply by 100 ms, so the window's handler is still waiting when the page's
    // command arrives.
    r.hxt.replyDelayMs = 100;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // The page's command arrives while the window's own handler waits for its replies.
    const qint64 id = page.post(json(R"({"do":"menu","array":"Color100","index":4})"));
    r.w.menuItem("Output", 0)->trigger(); // two words, each waiting
    // Captured right after the window's handler returns, so any words from the page that slipped
    // into that wait would show up here.
    const QStringList windowWords = r.hxt.transcript;
    QVERIFY(QTest::qWaitFor([&] { return !page.answerTo(id).isEmpty(); }, 10000));
    // A fresh rig does the same two actions in order by hand; equal transcripts show the page's
    // command ran only after the window's action had finished.
    RemoteRig byHand;
    byHand.w.menuItem("Output", 0)->trigger();
    QCOMPARE(windowWords, byHand.hxt.transcript);
    byHand.w.menuItem("Color100", 4)->trigger();
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteWindowTest::stoppingClosesEveryConnection_data() {
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("stop button") << false;
    QTest::newRow("main window closes") << true;
}

void WebRemoteWindowTest::stoppingClosesEveryConnection() {
    QFETCH(bool, closeWindow);
    RemoteRig r;
    const quint16 port = r.port();
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // A browser keeps its page connection open after loading.
    QTcpSocket keptAlive;
    const QByteArray answer =
        rawHttp(port, get("/" + r.server().token().toLatin1() + "/remote.css", port), &keptAlive);
    QVERIFY(answer.startsWith("HTTP/1.1 200"));
    // Checked before stopping, so the later wait really tests that the server closes the
    // connection itself.
    QCOMPARE(keptAlive.state(), QAbstractSocket::ConnectedState);

    if (closeWindow)
        r.w.close();
    else
        click(r.remote->Start_PB); // "Stop"
    // Checked at once with no wait, so stopping is synchronous on the server side.
    QVERIFY(!r.server().isRunning());
    QVERIFY(QTest::qWaitFor(
        [&] { return page.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return keptAlive.state() == QAbstractSocket::UnconnectedState; },
                            5000));
    // A new connection to the same port must end up unconnected, showing that nothing listens
    // there any more.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(
        QTest::qWaitFor([&] { return again.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(r.remote->State_LBL->text(),
             QStringLiteral("Stopped: no page can reach the generator."));
}

void WebRemoteWindowTest::newTokenOnEveryStart() {
    // Not started, so this test controls each start itself.
    RemoteRig r(false);
    QVERIFY(r.remote->start(QHostAddress::LocalHost, 0));
    const QString first = r.server().token();
    const quint16 firstPort = r.port();
    QVERIFY(r.remote->Url_LBL->text().contains(first));
    // Starting also fills the QR code label with a picture.
    QVERIFY(!r.remote->QrCode_LBL->pixmap().isNull());
    r.remote->stop();
    // Restarts on the same port, so the only difference between the two runs is the token.
    QVERIFY(r.remote->start(QHostAddress::LocalHost, firstPort));
    QVERIFY(r.server().token() != first);
    // The old token's page is refused once a new token is in place.
    QVERIFY(
        rawHttp(r.port(), get("/" + first.toLatin1() + "/", r.port())).startsWith("HTTP/1.1 403"));
    QVERIFY(rawHttp(r.port(), get("/" + r.server().token().toLatin1() + "/", r.port()))
                .startsWith("HTTP/1.1 200"));
    // The loopback binding is spelled out in the state label.
    QVERIFY(r.remote->State_LBL->text().contains("only this computer"));
    // A port that is taken is said, and the remote stays stopped.
    RemoteRig other(false);
    QString error;
    QVERIFY(!other.remote->start(QHostAddress::LocalHost, r.port(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(other.remote->State_LBL->text().startsWith("Cannot listen on 127.0.0.1:"));
}

// The address is what a user types on a phone: every character of it on screen, the token too,
// at the window's first size.
void WebRemoteWindowTest::addressIsShownWhole() {
    RemoteRig r(false);
    // Listens on every IPv4 address so the shown URL is the full network one, not the short
    // loopback one.
    QVERIFY(r.remote->start(QHostAddress::AnyIPv4, 0));
    r.remote->show();
    // Waits for real on-screen geometry, since the width checks below depend on the layout.
    QVERIFY(QTest::qWaitForWindowExposed(r.remote));
    QLabel *url = r.remote->Url_LBL;
    const QString text = url->text();
    QVERIFY(text.endsWith(r.server().token() + "/"));
    // An optional screenshot, taken only when the environment variable names a folder.
    if (qEnvironmentVariableIsSet("HXT_SCREENSHOT_DIR"))
        r.remote->grab().save(qEnvironmentVariable("HXT_SCREENSHOT_DIR") +
                              "/web-remote-window.png");
    // The label is as wide as its one line needs, and nothing else lies over that line.
    QVERIFY2(url->width() >= url->sizeHint().width(),
             qPrintable(QStringLiteral("%1 is %2 wide, needs %3")
                            .arg(text)
                            .arg(url->width())
                            .arg(url->sizeHint().width())));
    // The label's single line in window coordinates, at the size its text needs.
    const QRect line(url->mapTo(r.remote, QPoint(0, 0)), url->sizeHint());
    QVERIFY(r.remote->rect().contains(line));
    // Only direct children of the window are checked; widgets nested inside them are not compared
    // with the line.
    for (QWidget *other : r.remote->findChildren<QWidget *>()) {
        if (other != url && other->isVisible() && other->parentWidget() == r.remote)
            QVERIFY2(!QRect(other->mapTo(r.remote, QPoint(0, 0)), other->size()).intersects(line),
                     qPrintable(other->objectName()));
    }
}

void WebRemoteWindowTest::everyAddressIsSaidAndChecked() {
    RemoteRig r(false);
    QVERIFY(r.remote->start(QHostAddress::AnyIPv4, 0));
    r.remote->windowReady();
    // The state label names the wider reach when every address is used.
    QVERIFY2(r.remote->State_LBL->text().contains("any device of the local network"),
             qPrintable(r.remote->State_LBL->text()));
    QCOMPARE(r.remote->Address_Popup->currentText(),
             QStringLiteral("All addresses of this computer"));
    const QByteArray page = "/" + r.server().token().toLatin1() + "/";
    QVERIFY(rawHttp(r.port(), get(page, r.port())).startsWith("HTTP/1.1 200"));
    // The same path with a `Host` header naming another host is refused with 403, so the address
    // is checked as well as the token.
    QVERIFY(rawHttp(r.port(), "GET " + page + " HTTP/1.1\r\nHost: evil.example:" +
                                  QByteArray::number(r.port()) + "\r\n\r\n")
                .startsWith("HTTP/1.1 403"));
    // The address shown and put in the QR code is one a phone can open: not loopback when
    // the computer has another address.
    QString shown = r.server().pageUrl();
    QVERIFY(shown.endsWith(r.server().token() + "/"));
    QCOMPARE(r.remote->Url_LBL->text(), shown);
    // Looks for any non-loopback IPv4 address on this machine.
    bool hasOther = false;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        hasOther = hasOther || (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol);
    // Only on a machine that has such an address must the shown URL avoid 127.x; otherwise
    // loopback is all there is.
    if (hasOther)
        QVERIFY2(!shown.startsWith("http://127."), qPrintable(shown));
    RemoteClient c(shown.section('/', 0, 2));
    QVERIFY(c.open(QUrl(shown.replace("http://", "ws://") + "ws")));
    // Exactly one client, the one just opened, so the shown address reaches this same server.
    QCOMPARE(r.server().clientCount(), 1);
}

void WebRemoteWindowTest::fileMenuOpensTheWindowAndStartRuns() {
    RemoteRig r(false);
    // The File menu action opens the Web Remote window but does not start the server.
    r.w.WebRemote()->trigger();
    QVERIFY(r.w.remoteWindow() && r.w.remoteWindow()->isVisible());
    QVERIFY(!r.server().isRunning());
    QCOMPARE(r.remote->Address_Popup->currentText(),
             QStringLiteral("This computer only (127.0.0.1)"));
    // The port field starts at the window's default port.
    QCOMPARE(r.remote->Port_TF->value(), int(WebRemoteWindow::kDefaultPort));
    r.remote->Port_TF->setValue(0); // any free port: other tests may run beside this one
    // Starting through the window's button, the path a user takes.
    click(r.remote->Start_PB);
    QVERIFY(r.server().isRunning());
    QCOMPARE(r.remote->Start_PB->text(), QStringLiteral("Stop"));
    // The address choice is locked while the remote runs.
    QVERIFY(!r.remote->Address_Popup->isEnabled());
    // Started from the window, commands run at once.
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // No separate `windowReady` call is made here; a start from the window must accept commands
    // straight away.
    QCOMPARE(page.run(json(R"({"do":"menu","array":"PLUGE","index":1})")).value("type").toString(),
             QStringLiteral("done"));
    QVERIFY(!r.hxt.transcript.isEmpty());
    QVERIFY2(
        r.remote->Last_LBL->text().startsWith(QStringLiteral("PLUGE \u203a 50%/0% Field 25% APL")),
        qPrintable(r.remote->Last_LBL->text()));
    // The client count label counts the single page opened above.
    QCOMPARE(r.remote->Clients_LBL->text(), QStringLiteral("1"));
}

void WebRemoteWindowTest::scaleCaptionsAreTheWindows_data() {
    QTest::addColumn<int>("range");
    QTest::newRow("standard range") << 0;
    QTest::newRow("full range") << 1;
}

void WebRemoteWindowTest::scaleCaptionsAreTheWindows() {
    QFETCH(int, range);
    RemoteRig r;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    if (range == 1)
        click(r.w.Range_RB[1]);
    // The three captions printed next to the percent, 8-bit and 10-bit scale buttons.
    const QLabel *notes[3] = {r.w.Label16, r.w.Label_8b, r.w.Label_10b};
    const auto captions = [&] {
        QStringList out;
        for (const QJsonValue &v : page.state().value("user").toObject().value("scales").toArray())
            out << v.toString();
        return out;
    };
    const auto windowCaptions = [&] {
        return QStringList{notes[0]->text(), notes[1]->text(), notes[2]->text()};
    };
    // Polls until the page's scale captions match the window's labels, which can change with the
    // range.
    QVERIFY2(QTest::qWaitFor([&] { return captions() == windowCaptions(); }, 5000),
             qPrintable(captions().join(" | ") + " vs " + windowCaptions().join(" | ")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!captions().at(i).trimmed().isEmpty());
        // Each scale button's accessible name equals the caption the page shows, so a screen
        // reader and the phone read the same words.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(r.w.UserValuesRB[i]);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), captions().at(i));
    }
    // The short names for the section's summary: one per scale, none empty.
    const QJsonObject u = page.state().value("user").toObject();
    QStringList names;
    for (const QJsonValue &v : u.value("scaleNames").toArray())
        names << v.toString();
    // The short names are fixed whatever the range.
    QCOMPARE(names, (QStringList{"Percent", "8-bit", "10-bit"}));
    // The page reports the chosen range as 0 for standard and 1 for full.
    QCOMPARE(u.value("range").toInt(), range);
}

void WebRemoteWindowTest::miscChoicesSendTheMenusWords_data() {
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("word");
    // Eight sizes; for index 1 the caption is `7.5%` and the word `WSize7.5`; the `%%` in the tag
    // gives a literal percent sign.
    const QStringList sizes = {"5", "7.5", "10", "10.8", "12.5", "15", "17.5", "20"};
    for (int i = 0; i < sizes.size(); ++i)
        QTest::addRow("Window Size %s%%", qPrintable(sizes[i]))
            << "WSize" << i << "Window Size" << sizes[i] + "%"
            << "WSize" + sizes[i];
    // Indexes 0 to 7 give sizes 2 to 9: index 0 has caption `2x2` and word `CBSize2`, index 7 has
    // `9x9` and `CBSize9`.
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 2);
        QTest::addRow("Checkerboard Size %sx%s", qPrintable(n), qPrintable(n))
            << "CBSize" << i << "Checkerboard Size" << n + "x" + n << "CBSize" + n;
    }
    QTest::newRow("Gray Scale PLUGE On") << "GS_PLUGE" << 0 << "Gray Scale PLUGE"
                                         << "On"
                                         << "GSPLUGEOn";
    QTest::newRow("Gray Scale PLUGE Off") << "GS_PLUGE" << 1 << "Gray Scale PLUGE"
                                          << "Off"
                                          << "GSPLUGEOff";
}

void WebRemoteWindowTest::miscChoicesSendTheMenusWords() {
    QFETCH(QString, array);
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(QString, word);
    RemoteRig byHand, byPage;
    QAction *item = byHand.w.menuItem(array, index);
    QVERIFY(item);
    // The window's caption is checked first, so the page's text below is compared with a known
    // value.
    QCOMPARE(item->text(), caption);
    item->trigger();
    // One menu choice sends exactly one word.
    QCOMPARE(byHand.hxt.transcript, QStringList{word});

    RemoteClient page(byPage.origin());
    QVERIFY(page.open(byPage.socketUrl()));
    // Finds the page's group for this array in `misc`; an empty object comes back when there is
    // none, so the checks below fail instead of crashing.
    const auto offered = [&] {
        for (const QJsonValue &g : page.state().value("misc").toArray())
            if (g.toObject().value("array").toString() == array)
                return g.toObject();
        return QJsonObject();
    };
    QCOMPARE(offered().value("title").toString(), title);
    const QJsonObject shown = offered().value("items").toArray().at(index).toObject();
    QCOMPARE(shown.value("text").toString(), caption);
    QVERIFY(shown.value("enabled").toBool());
    // Built as a `QJsonObject` directly, so the index is a JSON number, as in the string commands.
    QCOMPARE(page.run(QJsonObject{{"do", "menu"}, {"array", array}, {"index", index}})
                 .value("type")
                 .toString(),
             QStringLiteral("done"));
    // The page and the window agree on the wire as well as on screen.
    QCOMPARE(byPage.hxt.transcript, byHand.hxt.transcript);
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    // The page marks the new choice, and only it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QJsonArray items = offered().value("items").toArray();
            for (int i = 0; i < items.size(); ++i)
                if (items.at(i).toObject().value("checked").toBool() != (i == index))
                    return false;
            // An empty list would pass the loop without checking anything, so it counts as not yet
            // pushed.
            return !items.isEmpty();
        },
        5000));
}

void WebRemoteWindowTest::commandWaitingTooLongExpires_data() {
    QTest::addColumn<int>("expireAfterMs");
    QTest::addColumn<QString>("type");
    // 30 s outlasts the 400 ms the box stays open, so the command still runs; 100 ms does not, so
    // it expires.
    QTest::newRow("box closed in time: sent") << 30000 << "done";
    QTest::newRow("box closed too late: not sent") << 100 << "expired";
}

void WebRemoteWindowTest::commandWaitingTooLongExpires() {
    QFETCH(int, expireAfterMs);
    QFETCH(QString, type);
    RemoteRig r;
    // Sets how long a page command may wait before it is dropped unsent.
    r.remote->adapter()->setExpireAfterMs(expireAfterMs);
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // A modal box at the desktop, as an error message or a file dialog would be.
    QDialog box(&r.w);
    box.setModal(true);
    box.show();
    // Waits until the box really is the active modal widget, so the command arrives while it
    // blocks the window.
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &box; }, 5000));
    const QJsonObject command = json(R"({"do":"menu","array":"Color100","index":3})");
    const qint64 id = page.post(command);
    // 400 ms is longer than the short expiry, so in the "too late" row the command has timed out
    // before the box closes.
    QTest::qWait(400);
    QCOMPARE(r.hxt.transcript, QStringList()); // it waits behind the box
    box.close();
    // Closing the box lets the queued command run or expire, and either way it is answered.
    QVERIFY(QTest::qWaitFor([&] { return !page.answerTo(id).isEmpty(); }, 10000));
    const QJsonObject answer = page.answerTo(id);
    QCOMPARE(answer.value("type").toString(), type);
    if (type == "expired") {
        QCOMPARE(r.hxt.transcript, QStringList());
        // An expired command is sent to nobody, and its reason begins with `not sent: `.
        QVERIFY(answer.value("reason").toString().startsWith("not sent: "));
        QCOMPARE(r.remote->Last_LBL->text(),
                 QStringLiteral("Color 100 \u203a 100% Green Window: expired"));
        // The next command runs at once.
        QCOMPARE(page.run(command).value("type").toString(), QStringLiteral("done"));
    }
    RemoteRig byHand;
    byHand.w.menuItem("Color100", 3)->trigger();
    // In both rows exactly one Color100 item 3 went out (the first command, or the resend after
    // expiry), matching one manual trigger.
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteWindowTest::remoteWordsAreLoggedAsRemote_data() {
    QTest::addColumn<QString>("command");
    // The origin name the traffic log gives when the same action is done in the window.
    QTest::addColumn<QString>("byHand"); // the origin of the same action in the window
    QTest::newRow("menu item") << R"({"do":"menu","array":"Output","index":0})"
                               << "menu";
    QTest::newRow("user pattern")
        << R"({"do":"user","button":"Window","scale":1,"range":1,"levels":["90"]})"
        << "user-pattern button";
    QTest::newRow("history row") << R"({"do":"send","row":0,"line":"@0"})"
                                 << "replay";
}

void WebRemoteWindowTest::remoteWordsAreLoggedAsRemote() {
    QFETCH(QString, command);
    QFETCH(QString, byHand);
    RemoteRig r;
    // Leaves one history row, which the history command resends as row 0.
    QVERIFY(steps::run(r.w, "menu Color75(1)"));
    QJsonObject c = QJsonDocument::fromJson(command.toUtf8()).object();
    if (c.value("line").toString() == "@0")
        c.insert("line", HistoryLine(HistoryRowAt(r.w.User_LB, 0)));
    TrafficLogModel *log = r.w.trafficLog();
    // Origins of every log row from `first` on, with duplicates removed, so a command sending
    // several words yields one entry.
    const auto originsFrom = [log](int first) {
        QStringList origins;
        for (int i = first; i < log->rowCount(); ++i)
            origins << log->index(i, TrafficLogModel::OriginColumn).data().toString();
        origins.removeDuplicates();
        return origins;
    };
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // Counted just before the command, so only rows it adds are checked.
    const int before = log->rowCount();
    QCOMPARE(page.run(c).value("type").toString(), QStringLiteral("done"));
    QVERIFY(log->rowCount() > before);
    // Every row added by the page's command is marked `remote`.
    QCOMPARE(originsFrom(before), QStringList{"remote"});
    // The window's own control afterwards keeps its own origin.
    const int then = log->rowCount();
    // Repeats the same command by hand; for the history row this clicks row 0 and then Send.
    doInWindow(r.w, c);
    QVERIFY(log->rowCount() > then);
    // Hand-made rows carry the window's own origin, never `remote`.
    QCOMPARE(originsFrom(then), QStringList{byHand});
}

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(WebRemoteWindowTest)
#include "tst_webremote_window.moc"
