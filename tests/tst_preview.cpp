// The virtual generator's view of what it shows, the picture drawn from it, and the "Preview"
// item and window.
#include "sim/preview/PreviewRender.h"
#include "sim/preview/PreviewWindow.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

QString level(const std::optional<int> &v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

// The parts of the view a sequence can change, on one line.
QString summary(const GeneratorView &v) {
    return QStringLiteral("%1 rgb=%2,%3,%4 field=%5 window=%6 checker=%7 border=%8 gs=%9")
               .arg(v.pattern, level(v.colorR), level(v.colorG), level(v.colorB), level(v.field),
                    level(v.window), level(v.checker), level(v.border), v.gsRange) +
           QStringLiteral(" ws=%1 cb=%2 %3 %4 %5 %6 %7 %8 %9")
               .arg(v.windowPercent)
               .arg(v.checkerSize)
               .arg(v.format, v.frameRate, v.output, v.depth422, v.channels, v.gray2Color, v.range);
}

const QString defaults = QStringLiteral("ws=10.8 cb=4 1080i60 HDFR59.94 YCbCr444  ChGBR Gray2Off "
                                        "RangeStd");

VirtualHxt fed(const QStringList &words) {
    VirtualHxt hxt;
    for (const QString &w : words)
        hxt.receive(w.toLatin1() + '\r');
    return hxt;
}

struct Probe {
    double x, y; // fractions of the width and height
    QColor colour;
};

} // namespace
Q_DECLARE_METATYPE(QList<Probe>)

class TstPreview : public QObject {
    Q_OBJECT
private slots:
    void viewAfterWords_data();
    void viewAfterWords();
    void pictureColours_data();
    void pictureColours();
    void writingAroundThePicture();
    void menuItemFollowsThePort();
    void previewShowsMenuAndUserPatterns();
    void saveScreenshots();
};

void TstPreview::viewAfterWords_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("view");
    QTest::newRow("nothing yet") << QStringList{}
                                 << "SplitCB75 rgb=-,-,- field=- window=- checker=- border=- gs= " +
                                        defaults;
    QTest::newRow("colour window in percent")
        << QStringList{"UvalColorR", "50", "UvalColorG", "60", "UvalColorB", "70", "UColorWin"}
        << "UColorWin rgb=502,590,677 field=- window=- checker=- border=- gs= " + defaults;
    QTest::newRow("colour field in 10-bit codes")
        << QStringList{"UColorR10", "512", "UColorG10", "256", "UColorB10", "1020", "UColorField"}
        << "UColorField rgb=512,256,1020 field=- window=- checker=- border=- gs= " + defaults;
    QTest::newRow("default colours forget the levels")
        << QStringList{"UColorR10", "512", "UvalColorF", "CB75"}
        << "CB75 rgb=-,-,- field=- window=- checker=- border=- gs= " + defaults;
    QTest::newRow("a word between level word and number cancels it")
        << QStringList{"UvalField", "CB75", "50", "GFUser"}
        << "GFUser rgb=-,-,- field=- window=- checker=- border=- gs= " + defaults;
    QTest::newRow("gray window, border, default border")
        << QStringList{"NormalGS", "UWindow10", "500",        "GSUser", "UvalWBorder",
                       "40",       "GSUser",    "UWBorder10", "800",    "UWBorderF"}
        << "GSUser rgb=-,-,- field=- window=500 checker=- border=- gs=NormalGS " + defaults;
    QTest::newRow("border kept across patterns")
        << QStringList{"UvalWBorder", "40", "GSUser", "CB100", "HighGS", "GS50"}
        << "GS50 rgb=-,-,- field=- window=- checker=- border=414 gs=HighGS " + defaults;
    QTest::newRow("checkerboard level and size")
        << QStringList{"CBSize9", "UvalChkrBd", "100", "UInvChkerBd"}
        << "UInvChkerBd rgb=-,-,- field=- window=- checker=940 border=- gs= ws=10.8 cb=9 1080i60 "
           "HDFR59.94 YCbCr444  ChGBR Gray2Off RangeStd";
    QTest::newRow("checkerboard is no channel word")
        << QStringList{"ChG", "CheckerBrd"}
        << "CheckerBrd rgb=-,-,- field=- window=- checker=- border=- gs= ws=10.8 cb=4 1080i60 "
           "HDFR59.94 YCbCr444  ChG Gray2Off RangeStd";
    QTest::newRow("signal settings")
        << QStringList{"HDFR60.00", "1080p50",   "YCbCr422", "YCC422B10",
                       "Gray2Red",  "RangeFull", "WSize17.5"}
        << "SplitCB75 rgb=-,-,- field=- window=- checker=- border=- gs= ws=17.5 cb=4 1080p50 "
           "HDFR60.00 YCbCr422 YCC422B10 ChGBR Gray2Red RangeFull";
    QTest::newRow("rejected words change nothing")
        << QStringList{"Bogus", "UvalFieldX", "50"}
        << "SplitCB75 rgb=-,-,- field=- window=- checker=- border=- gs= " + defaults;
}

void TstPreview::viewAfterWords() {
    QFETCH(QStringList, words);
    QFETCH(QString, view);
    VirtualHxt hxt = fed(words);
    QCOMPARE(summary(hxt.view), view);
    // The same words split across writes give the same state.
    VirtualHxt split;
    QByteArray all;
    for (const QString &w : words)
        all += w.toLatin1() + '\r';
    for (char c : all)
        split.receive(QByteArray(1, c));
    QVERIFY(split.view == hxt.view);
}

void TstPreview::pictureColours_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QList<Probe>>("probes");
    const QColor black(16, 16, 16), white75(180, 180, 180), white(235, 235, 235);
    const QColor gray = NeutralGray();
    // Codes are named as everywhere else, rounded down: 50% (502) is 125, 109% (1019) is 254.
    QTest::newRow("75% bars") << QStringList{"CB75"} << true
                              << QList<Probe>{{0.5 / 7, 0.5, white75},
                                              {1.5 / 7, 0.5, QColor(180, 180, 16)},
                                              {2.5 / 7, 0.5, QColor(16, 180, 180)},
                                              {3.5 / 7, 0.5, QColor(16, 180, 16)},
                                              {4.5 / 7, 0.5, QColor(180, 16, 180)},
                                              {5.5 / 7, 0.5, QColor(180, 16, 16)},
                                              {6.5 / 7, 0.5, QColor(16, 16, 180)}};
    QTest::newRow("100% bars") << QStringList{"CB100"} << true
                               << QList<Probe>{{0.05, 0.5, white},
                                               {0.95, 0.5, QColor(16, 16, 235)}};
    QTest::newRow("user colour window, percent")
        << QStringList{"UvalColorR", "50", "UvalColorG", "60", "UvalColorB", "70", "UColorWin"}
        << true
        << QList<Probe>{{0.5, 0.5, QColor(125, 147, 169)}, {0.7, 0.5, black}, {0.02, 0.02, black}};
    QTest::newRow("wider window") << QStringList{"WSize20", "UvalColorR", "50", "UvalColorG",
                                                 "60",      "UvalColorB", "70", "UColorWin"}
                                  << true
                                  << QList<Probe>{{0.7, 0.5, QColor(125, 147, 169)},
                                                  {0.8, 0.5, black}};
    QTest::newRow("user colour field, codes")
        << QStringList{"UColorR10", "512", "UColorG10", "256", "UColorB10", "1020", "UColorField"}
        << true
        << QList<Probe>{{0.05, 0.05, QColor(128, 64, 255)}, {0.95, 0.95, QColor(128, 64, 255)}};
    QTest::newRow("red 75% window")
        << QStringList{"RedW75"} << true
        << QList<Probe>{{0.5, 0.5, QColor(180, 16, 16)}, {0.1, 0.5, black}};
    QTest::newRow("cyan 100% field")
        << QStringList{"CyanF100"} << true << QList<Probe>{{0.1, 0.9, QColor(16, 235, 235)}};
    QTest::newRow("gray field 50%")
        << QStringList{"GF50a"} << true << QList<Probe>{{0.3, 0.3, QColor(125, 125, 125)}};
    QTest::newRow("user gray field")
        << QStringList{"UField10", "64", "GFUser"} << true << QList<Probe>{{0.3, 0.3, black}};
    QTest::newRow("50% window on default border")
        << QStringList{"NormalGS", "GS50"} << true
        << QList<Probe>{{0.5, 0.5, QColor(125, 125, 125)}, {0.05, 0.5, black}};
    QTest::newRow("109% window on 100% border")
        << QStringList{"HighGS", "GS100"} << true
        << QList<Probe>{{0.5, 0.5, QColor(254, 254, 254)}, {0.05, 0.5, white}};
    QTest::newRow("1% window") << QStringList{"LowGS", "GS10"} << true
                               << QList<Probe>{{0.5, 0.5, QColor(18, 18, 18)}, {0.05, 0.5, black}};
    QTest::newRow("user window with user border")
        << QStringList{"NormalGS", "UvalWindow", "100", "GSUser", "UvalWBorder", "40", "GSUser"}
        << true << QList<Probe>{{0.5, 0.5, white}, {0.05, 0.5, QColor(103, 103, 103)}};
    QTest::newRow("0%-100% vertical steps") << QStringList{"NormalGS", "GSVert"} << true
                                            << QList<Probe>{{0.5 / 11, 0.5, black},
                                                            {5.5 / 11, 0.5, QColor(125, 125, 125)},
                                                            {10.5 / 11, 0.5, white}};
    QTest::newRow("100%-109% horizontal steps")
        << QStringList{"HighGS", "GSHoriz"} << true
        << QList<Probe>{{0.5, 0.5 / 11, white}, {0.5, 10.5 / 11, QColor(254, 254, 254)}};
    QTest::newRow("checkerboard 4x4")
        << QStringList{"CheckerBrd"} << true
        << QList<Probe>{{0.125, 0.125, white}, {0.375, 0.125, black}, {0.375, 0.375, white}};
    QTest::newRow("inverse checkerboard 2x2")
        << QStringList{"CBSize2", "InvChkerBrd"} << true
        << QList<Probe>{{0.125, 0.125, black}, {0.375, 0.125, black}, {0.75, 0.25, white}};
    QTest::newRow("user checkerboard")
        << QStringList{"UChkrBd10", "400", "UCheckerBd"} << true
        << QList<Probe>{{0.125, 0.125, QColor(100, 100, 100)}, {0.375, 0.125, black}};
    QTest::newRow("PLUGE below and above black")
        << QStringList{"PLUGE0"} << true
        << QList<Probe>{
               {0.1, 0.5, black}, {0.44, 0.5, QColor(11, 11, 11)}, {0.56, 0.5, QColor(20, 20, 20)}};
    QTest::newRow("PLUGE split bars by their codes")
        << QStringList{"PLUGE6-26"} << true
        << QList<Probe>{{0.44, 0.5, QColor(6, 6, 6)}, {0.56, 0.5, QColor(26, 26, 26)}};
    QTest::newRow("look not defined: overscan")
        << QStringList{"Overscan"} << false << QList<Probe>{{0.5, 0.5, gray}, {0.05, 0.05, gray}};
    QTest::newRow("user window before any level")
        << QStringList{"UColorWin"} << false << QList<Probe>{{0.5, 0.5, gray}};
    QTest::newRow("gray-scale window before any range")
        << QStringList{"GS50"} << false << QList<Probe>{{0.5, 0.5, gray}};
    QTest::newRow("split colour bars")
        << QStringList{"SplitCB100"} << false << QList<Probe>{{0.05, 0.5, gray}};
}

void TstPreview::pictureColours() {
    QFETCH(QStringList, words);
    QFETCH(bool, drawn);
    QFETCH(QList<Probe>, probes);
    const VirtualHxt hxt = fed(words);
    QCOMPARE(IsPatternDrawn(hxt.view), drawn);
    for (int width : {320, 1280}) {
        const QImage image = RenderGeneratorPicture(hxt.view, width);
        QCOMPARE(image.size(), QSize(width, width * 9 / 16));
        for (const Probe &p : probes) {
            const QPoint at(int(p.x * image.width()), int(p.y * image.height()));
            QCOMPARE(image.pixelColor(at), p.colour);
        }
    }
}

void TstPreview::writingAroundThePicture() {
    const VirtualHxt hxt = fed({"CB75"});
    const QImage picture = RenderGeneratorPicture(hxt.view, 800);
    const QImage view = RenderGeneratorView(hxt.view, 800);
    QCOMPARE(view.size(), picture.size());
    // The middle of the picture is untouched; the settings band darkens the bottom edge and the
    // pattern's band the top-left corner.
    QCOMPARE(view.pixelColor(400, 225), picture.pixelColor(400, 225));
    const auto darker = [&](int x, int y) {
        return view.pixelColor(x, y).lightness() < picture.pixelColor(x, y).lightness();
    };
    QVERIFY(darker(2, view.height() - 2));
    QVERIFY(darker(view.width() - 3, view.height() - 2));
    QVERIFY(darker(2, 2));
    QVERIFY(!darker(view.width() - 3, 2));
}

void TstPreview::menuItemFollowsThePort() {
    Rig rig([](VirtualSerialPort &p) {
        p.addDevice(QStringLiteral("ttyV0"), VirtualHxt::Persona::Silent);
        p.addDevice(QStringLiteral("ttyV1"));
    });
    rig.open();
    Window1 &w = *rig.window;
    QCOMPARE(rig.ports->openIndex(), 1);
    const auto enabledOnShow = [&] {
        emit w.FileMenu()->aboutToShow();
        return w.Preview()->isEnabled();
    };
    QVERIFY(!enabledOnShow()); // no provider: the program cannot know the picture

    // A provider for the device that is not the open one.
    w.setPreviewProvider(std::make_unique<VirtualPreview>(rig.ports, 0));
    QVERIFY(!enabledOnShow());
    w.Preview_Action();
    QVERIFY(!w.previewProvider()->window()->isVisible());

    w.setPreviewProvider(std::make_unique<VirtualPreview>(rig.ports, 1));
    QVERIFY(enabledOnShow());
    rig.ports->unplug(1);
    QVERIFY(!enabledOnShow());
    w.Preview_Action();
    QVERIFY(!w.previewProvider()->window()->isVisible());
}

void TstPreview::previewShowsMenuAndUserPatterns() {
    OpenGenerator g;
    g.w.setPreviewProvider(std::make_unique<VirtualPreview>(g.rig.ports, 0));
    emit g.w.FileMenu()->aboutToShow();
    QVERIFY(g.w.Preview()->isEnabled());
    g.w.Preview()->trigger();
    auto *win = qobject_cast<PreviewWindow *>(g.w.previewProvider()->window());
    QVERIFY(win && win->isVisible());

    const auto at = [&](double x, double y) {
        const QImage image = win->picture();
        return image.pixelColor(int(x * image.width()), int(y * image.height()));
    };
    g.w.Color75(1)->trigger(); // "75% Colorbars"
    QCOMPARE(g.hxt.view.pattern, QStringLiteral("CB75"));
    QCOMPARE(at(1.5 / 7, 0.5), QColor(180, 180, 16));
    QCOMPARE(at(6.5 / 7, 0.5), QColor(16, 16, 180));

    const int before = win->repaints();
    g.w.Red_TF->setText(QStringLiteral("50"));
    g.w.Green_TF->setText(QStringLiteral("60"));
    g.w.Blue_TF->setText(QStringLiteral("70"));
    g.w.ColorWindow_BB_Action();
    QCOMPARE(win->repaints() - before, 7); // one per word accepted
    QCOMPARE(at(0.5, 0.5), QColor(125, 147, 169));
    QCOMPARE(at(0.7, 0.5), QColor(16, 16, 16));

    // The same window shows whatever reaches the generator, not what the menus think.
    g.hxt.receive("GF50\r");
    QCOMPARE(at(0.7, 0.5), QColor(125, 125, 125));
}

void TstPreview::saveScreenshots() {
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("HXT_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    OpenGenerator g;
    g.w.setPreviewProvider(std::make_unique<VirtualPreview>(g.rig.ports, 0));
    g.w.Preview_Action();
    QWidget *win = g.w.previewProvider()->window();
    win->resize(640, 360);
    g.w.Color75(1)->trigger();
    pumpEvents(100);
    QVERIFY(win->grab().save(dir + QStringLiteral("/preview-colorbars75.png")));
    g.w.Red_TF->setText(QStringLiteral("50"));
    g.w.Green_TF->setText(QStringLiteral("60"));
    g.w.Blue_TF->setText(QStringLiteral("70"));
    g.w.ColorWindow_BB_Action();
    pumpEvents(100);
    QVERIFY(win->grab().save(dir + QStringLiteral("/preview-usercolorwindow.png")));
    g.w.Special(0)->trigger();
    pumpEvents(100);
    QVERIFY(win->grab().save(dir + QStringLiteral("/preview-overscan.png")));
}

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
