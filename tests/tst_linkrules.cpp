// The calibration link's rules beside the framing: how 8-bit levels become codes, the ArgyllCMS
// web display's replies and polls, and the notes on what is not shown as asked.
#include "calibration/ArgyllRules.h"
#include "calibration/PatchNotes.h"
#include "calibration/ResolveRules.h"

#include <QtTest>

Q_DECLARE_METATYPE(EightBitLevels)
Q_DECLARE_METATYPE(RgbLevels)
Q_DECLARE_METATYPE(ResolvePatch)

namespace {

ResolvePatch windowPatch(double x, double y, double cx, double cy) {
    ResolvePatch p;
    p.color = {128, 64, 32, 8};
    p.x = x;
    p.y = y;
    p.cx = cx;
    p.cy = cy;
    return p;
}

} // namespace

class TstLinkRules : public QObject {
    Q_OBJECT
private slots:
    void eightBitCodes_data();
    void eightBitCodes();
    void levelsName();
    void tenBitToEightBit_data();
    void tenBitToEightBit();
    void eightBitLevelsComeBack();
    void argyllLevels_data();
    void argyllLevels();
    void argyllReply_data();
    void argyllReply();
    void pollUrl();
    void argyllPatch_data();
    void argyllPatch();
    void geometryNote_data();
    void geometryNote();
    void clampAndRangeNotes_data();
    void clampAndRangeNotes();
    void backgroundNote_data();
    void backgroundNote();
    void notesOncePerChange();
};

void TstLinkRules::eightBitCodes_data() {
    QTest::addColumn<EightBitLevels>("levels");
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("bits"); // 8: through LevelTo10Bit as a frame's level too
    const auto full = EightBitLevels::Full, video = EightBitLevels::Video;
    QTest::newRow("full: white is peak white") << full << 255.0 << 1023 << 8;
    QTest::newRow("full: black") << full << 0.0 << 0 << 8;
    QTest::newRow("full: 128 rounds up (513.6)") << full << 128.0 << 514 << 8;
    QTest::newRow("full: 51 rounds up (204.6)") << full << 51.0 << 205 << 8;
    QTest::newRow("full: 16 rounds down (64.19)") << full << 16.0 << 64 << 8;
    QTest::newRow("full: 235 (942.8)") << full << 235.0 << 943 << 8;
    QTest::newRow("full: above 255 clamps") << full << 300.0 << 1023 << 8;
    QTest::newRow("full: huge level clamps") << full << 1e300 << 1023 << 8;
    QTest::newRow("video: 16 is 64") << video << 16.0 << 64 << 8;
    QTest::newRow("video: 235 is 940") << video << 235.0 << 940 << 8;
    QTest::newRow("video: 255 stays 1020") << video << 255.0 << 1020 << 8;
    QTest::newRow("video: above 255 clamps") << video << 256.0 << 1023 << 8;
    QTest::newRow("video: fraction rounds") << video << 100.4 << 402 << 8;
    QTest::newRow("10-bit frames ignore the setting") << full << 940.0 << 940 << 10;
    QTest::newRow("12-bit frames ignore the setting") << video << 4095.0 << 1023 << 12;
}

void TstLinkRules::eightBitCodes() {
    QFETCH(EightBitLevels, levels);
    QFETCH(double, level);
    QFETCH(int, code);
    QFETCH(int, bits);
    if (bits == 8)
        QCOMPARE(EightBitCode(level, levels), code);
    QCOMPARE(LevelTo10Bit(level, bits, levels), code);
    const PatchCodes codes = PatchCodesOf(RgbLevels{level, 0, level, bits}, levels);
    QCOMPARE(codes.red, code);
    QCOMPARE(codes.green, 0);
    QCOMPARE(codes.blue, code);
}

void TstLinkRules::levelsName() {
    EightBitLevels levels = EightBitLevels::Video;
    QVERIFY(ParseEightBitLevels(QStringLiteral(" Full "), &levels));
    QCOMPARE(levels, EightBitLevels::Full);
    QCOMPARE(EightBitLevelsName(levels), QStringLiteral("full"));
    QVERIFY(ParseEightBitLevels(QStringLiteral("VIDEO"), &levels));
    QCOMPARE(levels, EightBitLevels::Video);
    QCOMPARE(EightBitLevelsName(levels), QStringLiteral("video"));
    for (const char *bad : {"", "tv", "fullrange", "pc"}) {
        levels = EightBitLevels::Full;
        QVERIFY2(!ParseEightBitLevels(QString::fromLatin1(bad), &levels), bad);
        QCOMPARE(levels, EightBitLevels::Full); // left alone
    }
}

void TstLinkRules::tenBitToEightBit_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("level");
    QTest::newRow("black") << 0 << 0;
    QTest::newRow("3 is still 0") << 3 << 0;
    QTest::newRow("Standard floor 4 is 1") << 4 << 1;
    QTest::newRow("video black 64 is 16") << 64 << 16;
    QTest::newRow("8-bit 128 times four") << 512 << 128;
    QTest::newRow("full 128 (514) is 128, not 129") << 514 << 128;
    QTest::newRow("515 is 128") << 515 << 128;
    QTest::newRow("516 is 129") << 516 << 129;
    QTest::newRow("full 200 (802) is 200, not 201") << 802 << 200;
    QTest::newRow("video white 940 is 235") << 940 << 235;
    QTest::newRow("Standard top 1019 is 254, inside the 8-bit bounds") << 1019 << 254;
    QTest::newRow("1020 is 255") << 1020 << 255;
    QTest::newRow("peak white 1023 is 255") << 1023 << 255;
    QTest::newRow("below 0 clamps") << -5 << 0;
    QTest::newRow("above 1023 clamps") << 4000 << 255;
}

// One rule for every 8-bit figure shown for a code: the preview's and the link window's.
void TstLinkRules::tenBitToEightBit() {
    QFETCH(int, code);
    QFETCH(int, level);
    QCOMPARE(TenBitToEightBit(code), level);
}

// Whichever way an 8-bit level became a code, the level shown for the code is the one asked for.
void TstLinkRules::eightBitLevelsComeBack() {
    for (const EightBitLevels levels : {EightBitLevels::Full, EightBitLevels::Video})
        for (int level = 0; level <= 255; ++level)
            QVERIFY2(TenBitToEightBit(EightBitCode(level, levels)) == level,
                     qPrintable(QStringLiteral("%1 levels, %2 (code %3)")
                                    .arg(EightBitLevelsName(levels))
                                    .arg(level)
                                    .arg(EightBitCode(level, levels))));
}

void TstLinkRules::argyllLevels_data() {
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("range"); // HdmiRange
    QTest::addColumn<EightBitLevels>("levels");
    QTest::addColumn<QString>("advice"); // for those levels, not chosen
    const int standard = int(HdmiRange::Standard), full = int(HdmiRange::Full);
    QTest::newRow("Standard: video, -E")
        << true << standard << EightBitLevels::Video
        << "video levels (16-235 as 64-940) to match the generator's Standard HDMI range: run "
           "ArgyllCMS with -E (video levels), e.g. dispcal -dweb -E";
    QTest::newRow("Full: full, no -E")
        << true << full << EightBitLevels::Full
        << "full levels (0-255 as 0-1023) to match the generator's Full HDMI range: run "
           "ArgyllCMS without -E";
    QTest::newRow("range not known: ArgyllCMS's default")
        << false << standard << EightBitLevels::Full
        << "full levels (0-255 as 0-1023), ArgyllCMS's default, as the generator's HDMI range is "
           "not known: run ArgyllCMS without -E";
}

void TstLinkRules::argyllLevels() {
    QFETCH(bool, known);
    QFETCH(int, range);
    QFETCH(EightBitLevels, levels);
    QFETCH(QString, advice);
    QCOMPARE(ArgyllLevelsFor(known, HdmiRange(range)), levels);
    QCOMPARE(ArgyllLevelsAdvice(levels, false, known, HdmiRange(range)), advice);
}

void TstLinkRules::argyllReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("colour"); // empty: refused
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << QByteArray("#FF8000") << "rgb(255, 128, 0)"
                           << "";
    QTest::newRow("after CR LF") << QByteArray("\r\n#102030") << "rgb(16, 32, 48)"
                                 << "";
    QTest::newRow("lower case") << QByteArray("#ffeedd") << "rgb(255, 238, 221)"
                                << "";
    QTest::newRow("black") << QByteArray("#000000") << "rgb(0, 0, 0)"
                           << "";
    QTest::newRow("empty") << QByteArray() << ""
                           << "an empty reply";
    QTest::newRow("CR LF only") << QByteArray("\r\n") << ""
                                << "\"\\r\\n\" is not #RRGGBB";
    QTest::newRow("short") << QByteArray("#FF800") << ""
                           << "\"#FF800\" is not #RRGGBB";
    QTest::newRow("long") << QByteArray("#FF80001") << ""
                          << "not #RRGGBB";
    QTest::newRow("no hash") << QByteArray("FF8000") << ""
                             << "not #RRGGBB";
    QTest::newRow("not hex") << QByteArray("#GG0000") << ""
                             << "\"#GG0000\" is not";
    QTest::newRow("trailing CR LF") << QByteArray("#FF8000\r\n") << ""
                                    << "not #RRGGBB";
    QTest::newRow("LF only before") << QByteArray("\n#FF8000") << ""
                                    << "\"\\n#FF8000\"";
    QTest::newRow("two CR LF") << QByteArray("\r\n\r\n#FF8000") << ""
                               << "not #RRGGBB";
    QTest::newRow("a colour name") << QByteArray("red") << ""
                                   << "\"red\" is not #RRGGBB";
    QTest::newRow("control bytes are escaped") << QByteArray("#\x1b[2J\x00", 6) << ""
                                               << "\"#\\x1b[2J\\x00\"";
    QTest::newRow("a long page is cut short")
        << QByteArray(5000, 'x') << "" << QString(40, QLatin1Char('x')) + "...\" is not";
}

void TstLinkRules::argyllReply() {
    QFETCH(QByteArray, body);
    QFETCH(QString, colour);
    QFETCH(QString, error);
    const ArgyllColour parsed = ParseArgyllReply(body);
    QCOMPARE(parsed.ok, !colour.isEmpty());
    if (parsed.ok) {
        QCOMPARE(BrowserColourText(parsed), colour);
        QVERIFY(parsed.error.isEmpty());
        // Written back the way the program writes it.
        QCOMPARE(ArgyllColourText(parsed),
                 QString::fromLatin1(body.mid(body.indexOf('#'))).toUpper());
    } else {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        QVERIFY(parsed.error.size() < 120);
    }
}

void TstLinkRules::pollUrl() {
    // As a browser sends it: the colour's spaces and the one before the number as %20.
    ArgyllColour c;
    c.red = 255;
    c.green = 8;
    QCOMPARE(
        ArgyllPollUrl(QStringLiteral("127.0.0.1"), 8080, BrowserColourText(c), 0.25).toEncoded(),
        QByteArray("http://127.0.0.1:8080/ajax/messages?rgb(255,%208,%200)%200.25"));
    // Before the first patch there is no colour to report.
    QCOMPARE(ArgyllPollUrl(QStringLiteral("::1"), 9000, QString(), 0.5).toEncoded(),
             QByteArray("http://[::1]:9000/ajax/messages?%200.5"));
}

void TstLinkRules::argyllPatch_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<QStringList>("words");
    const QStringList levels = {"UColorR10", "1023", "UColorG10", "514", "UColorB10", "0"};
    QTest::newRow("field") << 0.0 << levels + QStringList{"UColorField"};
    const QList<double> &sizes = WindowSizePercents();
    for (int i = 0; i < sizes.size(); ++i)
        QTest::addRow("window %g%%", sizes[i])
            << sizes[i]
            << QStringList{OptionWord(OptionMenu::WSize, i)} + levels + QStringList{"UColorWin"};
}

// Each of the generator's sizes comes out as itself, centred, so no note is ever due for it.
void TstLinkRules::argyllPatch() {
    QFETCH(double, percent);
    QFETCH(QStringList, words);
    ArgyllColour c;
    c.red = 255;
    c.green = 128;
    const ResolvePatch patch = ArgyllPatch(c, percent);
    QCOMPARE(patch.color.bits, 8);
    const bool field = IsFieldPatch(patch);
    QCOMPARE(field, percent == 0);
    QCOMPARE(PatchWords(PatchCodesOf(patch.color, EightBitLevels::Full), field,
                        field ? -1 : NearestWindowSize(patch.cx, patch.cy)),
             words);
    QCOMPARE(GeometryNote(patch), QString());
}

void TstLinkRules::geometryNote_data() {
    QTest::addColumn<ResolvePatch>("patch");
    QTest::addColumn<QString>("note"); // empty: none
    QTest::newRow("centred 10%") << windowPatch(0.342, 0.342, 0.316, 0.316) << "";
    QTest::newRow("centred 5% exactly") << windowPatch(0.25, 0.45, 0.5, 0.1) << "";
    QTest::newRow("a field needs no note") << windowPatch(0, 0, 1, 1) << "";
    QTest::newRow("off centre")
        << windowPatch(0.1, 0.1, 0.3, 0.3)
        << "a patch at x 0.1, y 0.1 is shown centred: the generator's windows are centred";
    QTest::newRow("too small")
        << windowPatch(0.45, 0.45, 0.1, 0.1)
        << "a patch of 1% of the screen is shown at 5%, the nearest of the generator's window "
           "sizes (5-20%)";
    QTest::newRow("too large")
        << windowPatch(0.25, 0.25, 0.5, 0.5)
        << "a patch of 25% of the screen is shown at 20%, the nearest of the generator's "
           "window sizes (5-20%)";
    QTest::newRow("off centre and too small")
        << windowPatch(0.1, 0.1, 0.1, 0.1)
        << "a patch of 1% of the screen at x 0.1, y 0.1 is shown centred at 5%: the generator's "
           "windows are centred and 5-20% of the screen";
    QTest::newRow("DisplayCAL's corner patch")
        << windowPatch(0, 0, 0.1, 0.1) << "a patch of 1% of the screen at x 0, y 0";
}

void TstLinkRules::geometryNote() {
    QFETCH(ResolvePatch, patch);
    QFETCH(QString, note);
    if (note.isEmpty())
        QCOMPARE(GeometryNote(patch), QString());
    else
        QVERIFY2(GeometryNote(patch).startsWith(note), qPrintable(GeometryNote(patch)));
}

void TstLinkRules::clampAndRangeNotes_data() {
    QTest::addColumn<RgbLevels>("levels");
    QTest::addColumn<EightBitLevels>("eightBit");
    QTest::addColumn<int>("range"); // HdmiRange
    QTest::addColumn<QString>("clamp");
    QTest::addColumn<QString>("rangeNote"); // a part of it; empty: none
    const auto full = EightBitLevels::Full, video = EightBitLevels::Video;
    const int standard = int(HdmiRange::Standard), fullRange = int(HdmiRange::Full);
    QTest::newRow("video levels inside 64..940")
        << RgbLevels{16, 235, 128, 8} << video << standard << ""
        << "";
    QTest::newRow("full black in Standard")
        << RgbLevels{0, 0, 0, 8} << full << standard << ""
        << "calibrate with video levels (ArgyllCMS -E, DisplayCAL's video levels) and choose "
           "video levels here";
    QTest::newRow("full white in Standard") << RgbLevels{255, 255, 255, 8} << full << standard << ""
                                            << "set the HDMI range to Full";
    QTest::newRow("full black in Full range") << RgbLevels{0, 0, 0, 8} << full << fullRange << ""
                                              << "";
    QTest::newRow("video setting, full-range program")
        << RgbLevels{255, 0, 0, 8} << video << standard << ""
        << "set the HDMI range to Full (and choose full levels here)";
    QTest::newRow("10-bit 1000 in Standard")
        << RgbLevels{1000, 500, 500, 10} << full << standard << ""
        << "disagree";
    QTest::newRow("8-bit above the top")
        << RgbLevels{300, 0, 0, 8} << video << fullRange
        << "levels above 255, the top of 8-bit levels, are shown as peak white (1023)"
        << "";
    QTest::newRow("10-bit above the top") << RgbLevels{500, 1024, 500, 10} << video << fullRange
                                          << "levels above 1023, the top of 10-bit levels"
                                          << "";
    QTest::newRow("the top itself is no clamp")
        << RgbLevels{1023, 1023, 1023, 10} << video << fullRange << ""
        << "";
}

void TstLinkRules::clampAndRangeNotes() {
    QFETCH(RgbLevels, levels);
    QFETCH(EightBitLevels, eightBit);
    QFETCH(int, range);
    QFETCH(QString, clamp);
    QFETCH(QString, rangeNote);
    const QString clampText = ClampNote(levels);
    if (clamp.isEmpty())
        QCOMPARE(clampText, QString());
    else
        QVERIFY2(clampText.startsWith(clamp), qPrintable(clampText));
    const QString rangeText =
        RangeNote(levels, PatchCodesOf(levels, eightBit), eightBit, HdmiRange(range));
    if (rangeNote.isEmpty()) {
        QCOMPARE(rangeText, QString());
    } else {
        QVERIFY2(rangeText.startsWith(QLatin1String("levels outside 64-940 while the generator's "
                                                    "HDMI range is Standard")),
                 qPrintable(rangeText));
        QVERIFY2(rangeText.contains(rangeNote), qPrintable(rangeText));
    }
}

void TstLinkRules::backgroundNote_data() {
    QTest::addColumn<RgbLevels>("colour");
    QTest::addColumn<bool>("hasBackground");
    QTest::addColumn<RgbLevels>("background");
    QTest::addColumn<bool>("noted");
    QTest::newRow("none") << RgbLevels{128, 0, 0, 8} << false << RgbLevels{50, 50, 50, 8} << false;
    QTest::newRow("black") << RgbLevels{128, 0, 0, 8} << true << RgbLevels{0, 0, 0, 8} << false;
    QTest::newRow("the patch itself")
        << RgbLevels{128, 64, 0, 8} << true << RgbLevels{128, 64, 0, 8} << false;
    QTest::newRow("the patch itself at another depth")
        << RgbLevels{255, 0, 0, 8} << true << RgbLevels{1023, 0, 0, 10} << false;
    QTest::newRow("gray behind a colour")
        << RgbLevels{128, 64, 0, 8} << true << RgbLevels{50, 50, 50, 8} << true;
    QTest::newRow("one channel differs")
        << RgbLevels{128, 64, 0, 8} << true << RgbLevels{128, 64, 1, 8} << true;
}

void TstLinkRules::backgroundNote() {
    QFETCH(RgbLevels, colour);
    QFETCH(bool, hasBackground);
    QFETCH(RgbLevels, background);
    QFETCH(bool, noted);
    ResolvePatch p = windowPatch(0.4, 0.4, 0.2, 0.2);
    p.color = colour;
    p.hasBackground = hasBackground;
    p.background = background;
    const QString note = BackgroundNote(p);
    QCOMPARE(!note.isEmpty(), noted);
    if (noted)
        QVERIFY2(
            note.startsWith(QStringLiteral("background %1 asked for").arg(LevelsText(background))),
            qPrintable(note));
}

// A calibration program sends hundreds of patches the same way: each note comes once, and again
// only when what it says changes.
void TstLinkRules::notesOncePerChange() {
    PatchNotes notes;
    const auto take = [&notes](const ResolvePatch &p, bool rangeKnown = true) {
        return notes.take(p, PatchCodesOf(p.color, EightBitLevels::Full), EightBitLevels::Full,
                          rangeKnown, HdmiRange::Standard);
    };
    ResolvePatch corner = windowPatch(0, 0, 0.1, 0.1);
    corner.color = {0, 0, 0, 8};
    QStringList first = take(corner);
    QCOMPARE(first.size(), 2); // geometry and range
    QVERIFY(first.at(0).startsWith(QLatin1String("a patch of 1%")));
    QVERIFY(first.at(1).startsWith(QLatin1String("levels outside 64-940")));
    corner.color = {255, 10, 0, 8};
    QCOMPARE(take(corner), QStringList());
    QCOMPARE(take(corner), QStringList());

    // Another place is another note; the range note stays said.
    ResolvePatch moved = windowPatch(0.5, 0.5, 0.1, 0.1);
    moved.color = {0, 0, 0, 8};
    const QStringList second = take(moved);
    QCOMPARE(second.size(), 1);
    QVERIFY(second.at(0).contains(QLatin1String("x 0.5, y 0.5")));

    // A clamp is said once, then not again for the same depth.
    ResolvePatch over = moved;
    over.color = {400, 100, 100, 8};
    QCOMPARE(take(over).size(), 1);
    over.color = {100, 999, 100, 8};
    QCOMPARE(take(over), QStringList());

    // An unknown range says nothing about it; after reset everything is new again.
    notes.reset();
    QCOMPARE(take(moved, false).size(), 1);
    QCOMPARE(take(moved, true).size(), 1);
}

QTEST_MAIN(TstLinkRules)
#include "tst_linkrules.moc"
