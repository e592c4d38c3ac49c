// Live mode of the Measure window on the web remote, with the real windows, the simulated meter
// on the virtual generator and the remote on 127.0.0.1: a page follows each reading, its steps
// move the patch the generator shows, and the page itself in headless Chromium at a phone's size.
#include "app/WebRemoteWindow.h"
#include "app/Window1.h"
#include "measure/LiveFeed.h"
#include "measurewindow/MeasureWindow.h"
#include "remote/WebRemoteServer.h"
#include "support/RemoteClient.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// The window with its Measure window on its first series (a 21-step grayscale) and its web remote
// started.
struct LiveRig {
    OpenGenerator g;
    MeasureWindow *m = nullptr;
    WebRemoteWindow *remote = nullptr;

    LiveRig() {
        g.w.Measure_Action();
        m = g.w.measureWindow();
        m->findChild<QLineEdit *>(QStringLiteral("Display_LE"))
            ->setText(QStringLiteral("red-gain=1.03"));
        m->findChild<QSpinBox *>(QStringLiteral("Settle_SB"))->setValue(0);
        remote = g.w.webRemote();
        QString error;
        if (!remote->start(QHostAddress::LocalHost, 0, &error))
            qFatal("cannot listen: %s", qPrintable(error));
        remote->windowReady();
    }
    bool startLive(int step) {
        m->findChild<QComboBox *>(QStringLiteral("LivePatch_CB"))->setCurrentIndex(step);
        QString error;
        if (!m->startLive(&error)) {
            qWarning() << error;
            return false;
        }
        return true;
    }
    QString origin() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(remote->server()->port());
    }
    QUrl socketUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/%2/ws")
                        .arg(remote->server()->port())
                        .arg(remote->server()->token()));
    }
    QString pageUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/%2/")
            .arg(remote->server()->port())
            .arg(remote->server()->token());
    }
};

QJsonObject lastLive(const RemoteClient &page) {
    for (auto it = page.messages.crbegin(); it != page.messages.crend(); ++it)
        if (it->value("type").toString() == QLatin1String("live"))
            return *it;
    return {};
}

} // namespace

class TstLivePhone : public QObject {
    Q_OBJECT
private slots:
    void phoneFollowsAndStepsLiveMode();
    void pageShowsEachReading();
};

void TstLivePhone::phoneFollowsAndStepsLiveMode() {
    LiveRig r;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // Nothing from the page starts live mode or a meter.
    QJsonObject answer = page.run({{"do", "next step"}});
    QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
    QVERIFY(!r.m->liveRunning());
    QVERIFY(r.m->meter() == nullptr || !r.m->meter()->isReady());

    auto *patches = r.m->findChild<QComboBox *>(QStringLiteral("LivePatch_CB"));
    const int last = patches->count() - 1;
    QVERIFY(last > 2);
    QVERIFY(r.startLive(last));
    QTRY_VERIFY_WITH_TIMEOUT(lastLive(page).value("reading").isObject(), 10000);
    QCOMPARE(lastLive(page).value("steps").toInt(), last + 1);
    QCOMPARE(lastLive(page).value("step").toInt(), last);
    QCOMPARE(lastLive(page).value("patch").toString(), patches->itemText(last));
    const QJsonObject white = lastLive(page).value("reading").toObject();
    QCOMPARE(white.value("Y").toDouble(), r.m->lastLiveReading().Y);
    // The display's red gain shows in the balance the desktop shows.
    QVERIFY(white.value("balance").toObject().value("r").toDouble() > 100.5);

    answer = page.run({{"do", "previous step"}});
    QCOMPARE(answer.value("type").toString(), QStringLiteral("done"));
    QTRY_COMPARE_WITH_TIMEOUT(r.m->lastLiveReading().step, last - 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastLive(page).value("reading").toObject().value("step").toInt(),
                              last - 1, 10000);
    QCOMPARE(lastLive(page).value("patch").toString(), r.m->lastLiveReading().patch);
    QCOMPARE(patches->currentIndex(), last - 1);
    // Every reading said to be of the new step measured it, none the patch it replaced.
    const auto YsOf = [&page](int step) {
        QList<double> Ys;
        for (const QJsonObject &m : page.messages) {
            const QJsonObject v = m.value("reading").toObject();
            if (m.value("type").toString() == "live" && !v.isEmpty() &&
                v.value("step").toInt() == step)
                Ys << v.value("Y").toDouble();
        }
        return Ys;
    };
    QTRY_VERIFY_WITH_TIMEOUT(YsOf(last - 1).size() >= 3, 10000);
    for (const double Y : YsOf(last - 1))
        QCOMPARE(Y, YsOf(last - 1).first());
    QCOMPARE(YsOf(last - 1).first(), r.m->lastLiveReading().Y);
    QVERIFY(lastLive(page).value("reading").toObject().value("Y").toDouble() <
            white.value("Y").toDouble());

    // At the end of the series the page is told why nothing moves.
    answer = page.run({{"do", "next step"}});
    QCOMPARE(answer.value("type").toString(), QStringLiteral("done"));
    answer = page.run({{"do", "next step"}});
    QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
    QVERIFY(answer.value("reason").toString().contains("last step"));
    QTRY_COMPARE_WITH_TIMEOUT(r.m->lastLiveReading().step, last, 10000);

    QSignalSpy ended(r.m, &MeasureWindow::liveChanged);
    r.m->stopLive();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!lastLive(page).value("running").toBool(), 5000);
    answer = page.run({{"do", "previous step"}});
    QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
    QVERIFY(answer.value("reason").toString().contains("not running"));
    QVERIFY(!r.m->liveRunning());
}

// The page in headless Chromium at a phone's size shows the live reading, updates it after each
// reading and moves live mode with its Next step button (tests/browser/live_browser.py).
void TstLivePhone::pageShowsEachReading() {
#ifndef HXT_SYSTEM_PYTHON
    QSKIP("no python3 for the browser script");
#else
    LiveRig r;
    QVERIFY(r.startLive(5));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral(HXT_BROWSER_SCRIPT), r.pageUrl()};
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        args << dir + QStringLiteral("/measure-phone.png");
    browser.start(QStringLiteral(HXT_SYSTEM_PYTHON), args);
    QVERIFY(QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 200000));
    const QString said = QString::fromUtf8(browser.readAll());
    if (browser.exitCode() == 77)
        QSKIP(qPrintable(said.trimmed()));
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
             qPrintable(said));
    // The page's Next step moved the desktop's live mode.
    QVERIFY2(r.m->lastLiveReading().step == 6, qPrintable(said));
    r.m->stopLive();
#endif
}

QTEST_MAIN(TstLivePhone)
#include "tst_livephone.moc"
