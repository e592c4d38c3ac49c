// The command words of every menu item and button, and the replay plan, without any window.
#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
#include "protocol/GeneratorState.h"
#include "protocol/MenuCaptions.h"
#include "protocol/ReplayPlan.h"
#include "protocol/WordCheck.h"

#include <QtTest>

namespace {

QStringList split(const QString &words) {
    return words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void addRows(const char *menu, int menuId, const QStringList &perItem) {
    for (int i = 0; i < perItem.size(); ++i)
        QTest::addRow("%s %d", menu, i) << menuId << i << split(perItem.at(i));
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void everyMenuItemIsKnownBackFromItsWords();
    void generatorState_data();
    void generatorState();
    void formatWords_data();
    void formatWords();
    void outputWords_data();
    void outputWords();
    void optionWord_data();
    void optionWord();
    void patternWords_data();
    void patternWords();
    void wireLevel_data();
    void wireLevel();
    void userPatternPlan_data();
    void userPatternPlan();
    void planReplay_data();
    void planReplay();
    void levelCellBounds_data();
    void levelCellBounds();
    void refusedRowMessageNamesTheRow();
    void shownText_data();
    void shownText();
};

void ProtocolTest::formatWords_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("words");
    addRows("59.94", int(FormatMenu::F5994),
            {"HDFR59.94 1080i60", "HDFR59.94 1080p60", "HDFR59.94 1080p48", "HDFR59.94 1080p30",
             "HDFR59.94 1080p24", "HDFR59.94 1080p24sf", "HDFR59.94 720p60", "HDFR59.94 480p",
             "HDFR59.94 480i"});
    addRows("60", int(FormatMenu::F60),
            {"HDFR60.00 1080i60", "HDFR60.00 1080p60", "HDFR60.00 1080p48", "HDFR60.00 1080p30",
             "HDFR60.00 1080p24", "HDFR60.00 1080p24sf", "HDFR60.00 720p60"});
    addRows("50", int(FormatMenu::F50),
            {"1080i50", "1080p50", "1080p25", "720p50", "576p", "576i"});
    addRows("3D FP", int(FormatMenu::F3DFP),
            {"HDFR59.94 1080p30FP", "HDFR59.94 1080p24FP", "HDFR59.94 720p60FP",
             "HDFR60.00 1080p30FP", "HDFR60.00 1080p24FP", "HDFR60.00 720p60FP", "1080p25",
             "720p50"});
    addRows("3D SSH", int(FormatMenu::F3DSSH),
            {"HDFR59.94 1080i60SSH", "HDFR59.94 1080p60SSH", "HDFR59.94 1080p30SSH",
             "HDFR59.94 1080p24SSH", "HDFR59.94 720p60SSH", "HDFR60.00 1080i60SSH",
             "HDFR60.00 1080p60SSH", "HDFR60.00 1080p30SSH", "HDFR60.00 1080p24SSH",
             "HDFR60.00 720p60SSH", "1080i50SSH", "1080p50SSH", "1080p25SSH", "720p50SSH"});
    addRows("3D TB", int(FormatMenu::F3DTB),
            {"HDFR59.94 1080p60TB", "HDFR59.94 1080p30TB", "HDFR59.94 1080p24TB",
             "HDFR59.94 720p60TB", "HDFR60.00 1080p60TB", "HDFR60.00 1080p30TB",
             "HDFR60.00 1080p24TB", "HDFR60.00 720p60TB", "1080p50TB", "1080p25TB", "720p50TB"});
}

void ProtocolTest::formatWords() {
    QFETCH(int, menu);
    QFETCH(int, index);
    QFETCH(QStringList, words);
    QCOMPARE(FormatWords(FormatMenu(menu), index), words);
}

void ProtocolTest::outputWords_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("takesDeepColor");
    QTest::newRow("4:2:2 8-bit") << 0 << split("YCC422B8 YCbCr422") << false;
    QTest::newRow("4:2:2 10-bit") << 1 << split("YCC422B10 YCbCr422") << false;
    QTest::newRow("4:4:4") << 2 << split("YCbCr444") << true;
    QTest::newRow("RGB video") << 3 << split("RGBVideo") << true;
    QTest::newRow("RGB PC") << 4 << split("RGBPC") << true;
}

void ProtocolTest::outputWords() {
    QFETCH(int, index);
    QFETCH(QStringList, words);
    QFETCH(bool, takesDeepColor);
    QCOMPARE(OutputWords(index), words);
    QCOMPARE(OutputTakesDeepColor(index), takesDeepColor);
}

void ProtocolTest::optionWord_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("words");
    addRows("deep colour", int(OptionMenu::DeepColor),
            {"DeepColor8", "DeepColor10", "DeepColor12"});
    addRows("channels", int(OptionMenu::Channels),
            {"ChGBR", "ChG", "ChB", "ChR", "ChGB", "ChGR", "ChBR"});
    addRows("gray to colour", int(OptionMenu::Gray2Color),
            {"Gray2Off", "Gray2Green", "Gray2Blue", "Gray2Red", "Gray2Cyan", "Gray2Yellow",
             "Gray2Magenta"});
    addRows("window size", int(OptionMenu::WSize),
            {"WSize5", "WSize7.5", "WSize10", "WSize10.8", "WSize12.5", "WSize15", "WSize17.5",
             "WSize20"});
    addRows(
        "checkerboard size", int(OptionMenu::CBSize),
        {"CBSize2", "CBSize3", "CBSize4", "CBSize5", "CBSize6", "CBSize7", "CBSize8", "CBSize9"});
    addRows("gray-scale PLUGE", int(OptionMenu::GSPluge), {"GSPLUGEOn", "GSPLUGEOff"});
}

void ProtocolTest::optionWord() {
    QFETCH(int, menu);
    QFETCH(int, index);
    QFETCH(QStringList, words);
    QCOMPARE(QStringList{OptionWord(OptionMenu(menu), index)}, words);
}

void ProtocolTest::patternWords_data() {
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("words");
    // The three gray-scale groups send the same pattern words after their range word.
    addRows("Color75", Catalogue::Color75,
            {"SplitCB75", "CB75", "RedW75", "GreenW75", "BlueW75", "YellowW75", "CyanW75",
             "MagentaW75", "WhiteW75", "RedF75", "GreenF75", "BlueF75", "YellowF75", "CyanF75",
             "MagentaF75", "WhiteF75"});
    addRows("Color100", Catalogue::Color100,
            {"SplitCB100", "CB100", "RedW100", "GreenW100", "BlueW100", "YellowW100", "CyanW100",
             "MagentaW100", "WhiteW100", "RedF100", "GreenF100", "BlueF100", "YellowF100",
             "CyanF100", "MagentaF100", "WhiteF100"});
    addRows("Special", Catalogue::Special,
            {"Overscan", "InvOverscan", "XHatch", "InvXHatch", "NeedlePulse", "CMultiBurst",
             "MultiBurst", "CrossHair", "Sharpness", "CheckerBrd", "InvChkerBrd", "UCheckerBd",
             "UInvChkerBd", "RampsMulti1"});
    addRows("PLUGE", Catalogue::PLUGE,
            {"PLUGE0", "PLUGE50", "PLUGE100", "PLUGE11-21", "PLUGE6-26", "PLUGEW25", "PLUGEW50",
             "PLUGEW75", "PLUGEW100", "PLUGEW10098", "PLUGEW10050", "PLUGEC98102"});
    addRows("Grayscale10", Catalogue::Grayscale10,
            {"LowGS GSVert", "LowGS GSSplitVert", "LowGS GSHoriz", "LowGS GS10", "LowGS GS20",
             "LowGS GS30", "LowGS GS40", "LowGS GS50", "LowGS GS60", "LowGS GS70", "LowGS GS80",
             "LowGS GS90", "LowGS GS100", "LowGS GSUser"});
    addRows("Grayscale100", Catalogue::Grayscale100,
            {"NormalGS GSVert", "NormalGS GSSplitVert", "NormalGS GSHoriz", "NormalGS GS10",
             "NormalGS GS20", "NormalGS GS30", "NormalGS GS40", "NormalGS GS50", "NormalGS GS60",
             "NormalGS GS70", "NormalGS GS80", "NormalGS GS90", "NormalGS GS100",
             "NormalGS GSUser"});
    addRows("Grayscale109", Catalogue::Grayscale109,
            {"HighGS GSVert", "HighGS GSSplitVert", "HighGS GSHoriz", "HighGS GS10", "HighGS GS20",
             "HighGS GS30", "HighGS GS40", "HighGS GS50", "HighGS GS60", "HighGS GS70",
             "HighGS GS80", "HighGS GS90", "HighGS GS100", "HighGS GSUser"});
    addRows("Grayfield", Catalogue::Grayfield,
            {"GF0", "GF25", "GF50a", "GF75", "GF10", "GF20", "GF30", "GF40", "GF50", "GF60", "GF70",
             "GF80", "GF90", "GF100", "GFUser"});
}

void ProtocolTest::patternWords() {
    QFETCH(int, menu);
    QFETCH(int, index);
    QFETCH(QStringList, words);
    QCOMPARE(PatternWords(menu, index), words);
}

void ProtocolTest::wireLevel_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("wire");
    const int pct = int(ValueScale::Percent), b8 = int(ValueScale::EightBit),
              b10 = int(ValueScale::TenBit);
    QTest::newRow("8-bit times four") << b8 << "50"
                                      << "200";
    QTest::newRow("8-bit top code") << b8 << "255"
                                    << "1020";
    QTest::newRow("8-bit fraction rounds") << b8 << "12.6"
                                           << "50";
    // 50.8: rounding gives 51 where truncating would give 50.
    QTest::newRow("8-bit fraction rounds up") << b8 << "12.7"
                                              << "51";
    QTest::newRow("8-bit sign dropped") << b8 << "-3"
                                        << "12";
    QTest::newRow("8-bit leading zeros") << b8 << "007"
                                         << "28";
    QTest::newRow("8-bit trailing text") << b8 << "16\rRangeFull"
                                         << "64";
    QTest::newRow("8-bit no number") << b8 << "abc"
                                     << "0";
    QTest::newRow("8-bit empty") << b8 << ""
                                 << "0";
    // Percent and 10-bit cells go out as the row holds them: no clamping on replay.
    QTest::newRow("percent above 100") << pct << "150"
                                       << "150";
    QTest::newRow("percent text") << pct << "abc"
                                  << "abc";
    QTest::newRow("10-bit above top") << b10 << "2000"
                                      << "2000";
}

void ProtocolTest::wireLevel() {
    QFETCH(int, scale);
    QFETCH(QString, cell);
    QFETCH(QString, wire);
    QCOMPARE(WireLevel(ValueScale(scale), cell), wire);
}

void ProtocolTest::userPatternPlan_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QStringList>("beforeRow");
    QTest::addColumn<QStringList>("afterRow");
    QTest::addColumn<QStringList>("afterGroup");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("markGroup");
    QTest::addColumn<int>("markIndex");
    using K = UserPatternKind;
    const int pct = int(ValueScale::Percent), b8 = int(ValueScale::EightBit),
              b10 = int(ValueScale::TenBit);

    QTest::newRow("colour window %")
        << int(K::ColorWindow) << pct << split("10 20 30")
        << split("UvalColorR 10 UvalColorG 20 UvalColorB 30") << QStringList() << split("UColorWin")
        << "ColorWindow%,,10,20,30"
        << "Color 75"
        << "User Color Window 10%,20%,30%" << int(Catalogue::Color75) << 8;
    QTest::newRow("colour field 8-bit")
        << int(K::ColorField) << b8 << split("255 0 16") << QStringList()
        << split("UColorR10 1020 UColorG10 0 UColorB10 64") << split("UColorField")
        << "ColorField8b,,255,0,16"
        << "Color 100"
        << "User Color Field 255,0,16  8b" << int(Catalogue::Color100) << 15;
    QTest::newRow("colour window 10-bit")
        << int(K::ColorWindow) << b10 << split("1019 4 512") << QStringList()
        << split("UColorR10 1019 UColorG10 4 UColorB10 512") << split("UColorWin")
        << "ColorWindow10b,,1019,4,512"
        << "Color 75"
        << "User Color Window 1019,4,512  10b" << int(Catalogue::Color75) << 8;
    QTest::newRow("gray window 8-bit")
        << int(K::GrayWindow) << b8 << split("50") << split("NormalGS UWindow10")
        << split("200 GSUser") << QStringList() << "GrayWindow8b,50,,,"
        << "Grayscale 0%-100%"
        << "User Gray Window 50 8-bit" << int(Catalogue::Grayscale100) << 13;
    QTest::newRow("gray window %")
        << int(K::GrayWindow) << pct << split("50") << split("NormalGS UvalWindow")
        << split("50 GSUser") << QStringList() << "GrayWindow%,50,,,"
        << "Grayscale 0%-100%"
        << "User Gray Window 50%" << int(Catalogue::Grayscale100) << 13;
    QTest::newRow("grayfield %") << int(K::GrayField) << pct << split("75") << split("UvalField")
                                 << split("75 GFUser") << QStringList() << "GrayField%,75,,,"
                                 << "Grayfield"
                                 << "User Grayfield 75%" << int(Catalogue::Grayfield) << 14;
    QTest::newRow("grayfield 10-bit")
        << int(K::GrayField) << b10 << split("64") << split("UField10") << split("64 GFUser")
        << QStringList() << "GrayField10b,64,,,"
        << "Grayfield"
        << "User Grayfield 64 10-bit" << int(Catalogue::Grayfield) << 14;
    QTest::newRow("checkerboard 10-bit")
        << int(K::Checkerboard) << b10 << split("940") << split("UChkrBd10")
        << split("940 UCheckerBd") << QStringList() << "Checkerboard10b,940,,,"
        << "Special"
        << "User Checkerboard 940 10-bit" << int(Catalogue::Special) << 11;
    QTest::newRow("inverse checkerboard 8-bit")
        << int(K::InvCheckerboard) << b8 << split("5") << split("UChkrBd10")
        << split("20 UInvChkerBd") << QStringList() << "InvCheckerboard8b,5,,,"
        << "Special"
        << "User Inv Checkerboard 5 8-bit" << int(Catalogue::Special) << 12;
    QTest::newRow("inverse checkerboard %")
        << int(K::InvCheckerboard) << pct << split("5") << split("UvalChkrBd")
        << split("5 UInvChkerBd") << QStringList() << "InvCheckerboard%,5,,,"
        << "Special"
        << "User Inv Checkerboard 5%" << int(Catalogue::Special) << 12;
    // The border records no row and leaves the group label alone.
    QTest::newRow("border %") << int(K::GrayBorder) << pct << split("50") << split("UvalWBorder")
                              << split("50 GSUser") << QStringList() << ",,,,"
                              << ""
                              << "50%" << int(Catalogue::Grayscale100) << 13;
    QTest::newRow("border 8-bit") << int(K::GrayBorder) << b8 << split("16") << split("UWBorder10")
                                  << split("64 GSUser") << QStringList() << ",,,,"
                                  << ""
                                  << "16 8-bit" << int(Catalogue::Grayscale100) << 13;
    QTest::newRow("border 10-bit")
        << int(K::GrayBorder) << b10 << split("64") << split("UWBorder10") << split("64 GSUser")
        << QStringList() << ",,,,"
        << ""
        << "64 10-bit" << int(Catalogue::Grayscale100) << 13;
}

void ProtocolTest::userPatternPlan() {
    QFETCH(int, kind);
    QFETCH(int, scale);
    QFETCH(QStringList, levels);
    QFETCH(QStringList, beforeRow);
    QFETCH(QStringList, afterRow);
    QFETCH(QStringList, afterGroup);
    QFETCH(QString, row);
    QFETCH(QString, group);
    QFETCH(QString, pattern);
    QFETCH(int, markGroup);
    QFETCH(int, markIndex);
    const UserPatternPlan plan = PlanUserPattern(UserPatternKind(kind), ValueScale(scale), levels);
    QCOMPARE(plan.beforeRow, beforeRow);
    QCOMPARE(plan.afterRow, afterRow);
    QCOMPARE(plan.afterGroup, afterGroup);
    QCOMPARE(HistoryLine(plan.row), row);
    QCOMPARE(plan.groupText, group);
    QCOMPARE(plan.patternText, pattern);
    QCOMPARE(plan.markGroup, markGroup);
    QCOMPARE(plan.markIndex, markIndex);

    // Replaying the recorded row sends the same words again.
    if (!plan.row.key().isEmpty()) {
        const ReplayPlan replay = PlanReplay(plan.row);
        QVERIFY(!replay.refused);
        QCOMPARE(replay.words, plan.words());
        QCOMPARE(replay.patternText, plan.patternText);
    }
}

void ProtocolTest::planReplay_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: not refused
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("markGroup");
    QTest::addColumn<int>("markIndex");

    QTest::newRow("gray window %")
        << "GrayWindow%,50,,,"
        << "" << split("NormalGS UvalWindow 50 GSUser") << "Grayscale 0%-100%"
        << "User Gray Window 50%" << int(Catalogue::Grayscale100) << 13;
    QTest::newRow("key in other case")
        << "graywindow8B,50,,,"
        << "" << split("NormalGS UWindow10 200 GSUser") << "Grayscale 0%-100%"
        << "User Gray Window 50 8-bit" << int(Catalogue::Grayscale100) << 13;
    // Not clamped again to the range chosen now, but no level the window could not record.
    QTest::newRow("percent top") << "GrayField%,109,,,"
                                 << "" << split("UvalField 109 GFUser") << "Grayfield"
                                 << "User Grayfield 109%" << int(Catalogue::Grayfield) << 14;
    QTest::newRow("10-bit not clamped to the Standard range")
        << "Checkerboard10b,1023,,,"
        << "" << split("UChkrBd10 1023 UCheckerBd") << "Special"
        << "User Checkerboard 1023 10-bit" << int(Catalogue::Special) << 11;
    QTest::newRow("percent above what the window records")
        << "GrayField%,150,,,"
        << "gray level \"150\" is not a whole number from 0 to 109" << QStringList() << ""
        << "GrayField%" << -1 << -1;
    QTest::newRow("10-bit above what the window records")
        << "Checkerboard10b,2000,,,"
        << "gray level \"2000\" is not a whole number from 0 to 1023" << QStringList() << ""
        << "Checkerboard10b" << -1 << -1;
    QTest::newRow("colour 8-bit") << "ColorWindow8b,,1,2,3"
                                  << "" << split("UColorR10 4 UColorG10 8 UColorB10 12 UColorWin")
                                  << "Color 75"
                                  << "User Color Window 1,2,3  8b" << int(Catalogue::Color75) << 8;
    QTest::newRow("8-bit cell with a line end")
        << "GrayField8b,50\rRangeFull,,,"
        << "gray level \"50\\x0dRangeFull\"" << QStringList() << ""
        << "GrayField8b" << -1 << -1;
    QTest::newRow("catalogue pattern") << "ColorBars75,,,,"
                                       << "" << split("CB75") << "Color 75"
                                       << "75% Colorbars" << int(Catalogue::Color75) << 1;
    QTest::newRow("catalogue pattern with range word")
        << "GSLWindow1,,,,"
        << "" << split("LowGS GS10") << "Grayscale 0%-10%"
        << "1% Window" << int(Catalogue::Grayscale10) << 3;
    QTest::newRow("unknown key") << "NoSuchPattern,1,2,3,4"
                                 << "" << QStringList() << ""
                                 << "NoSuchPattern" << -1 << -1;
    QTest::newRow("empty row") << ",,,,"
                               << "" << QStringList() << ""
                               << "" << -1 << -1;

    // Cells that would put words nobody chose on the wire.
    QTest::newRow("line ends in a percent cell")
        << "GrayWindow%,50\rRangeFull\rWhiteF100,,,"
        << "gray level \"50\\x0dRangeFull\\x0dWhiteF100\" is not" << QStringList() << ""
        << "GrayWindow%" << -1 << -1;
    QTest::newRow("line feed in a 10-bit colour cell")
        << "ColorField10b,,1,2\nCB75,3"
        << "green level \"2\\x0aCB75\" is not" << QStringList() << ""
        << "ColorField10b" << -1 << -1;
    QTest::newRow("cell too long") << "ColorField%,,1,2," + QString(65, QLatin1Char('9'))
                                   << "blue level" << QStringList() << ""
                                   << "ColorField%" << -1 << -1;
    QTest::newRow("character beyond Latin-1")
        << QString::fromUtf8("GrayField10b,5\u20ac,,,") << "gray level" << QStringList() << ""
        << "GrayField10b" << -1 << -1;
}

void ProtocolTest::planReplay() {
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    QFETCH(QStringList, words);
    QFETCH(QString, group);
    QFETCH(QString, pattern);
    QFETCH(int, markGroup);
    QFETCH(int, markIndex);
    const ReplayPlan plan = PlanReplay(ParseHistoryLine(line));
    QCOMPARE(plan.refused, !refusal.isEmpty());
    if (plan.refused)
        QVERIFY2(plan.reason.contains(refusal), qPrintable(plan.reason));
    QCOMPARE(plan.words, words);
    QCOMPARE(plan.groupText, group);
    QCOMPARE(plan.patternText, pattern);
    QCOMPARE(plan.markGroup, markGroup);
    QCOMPARE(plan.markIndex, markIndex);
}

void ProtocolTest::levelCellBounds_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("accepted");
    const int pct = int(ValueScale::Percent), b8 = int(ValueScale::EightBit),
              b10 = int(ValueScale::TenBit);
    QTest::newRow("zero") << pct << "0" << true;
    QTest::newRow("zero twice") << pct << "00" << false;
    QTest::newRow("leading zero") << b10 << "01" << false;
    QTest::newRow("percent 109") << pct << "109" << true;
    QTest::newRow("percent 110") << pct << "110" << false;
    QTest::newRow("8-bit 255") << b8 << "255" << true;
    QTest::newRow("8-bit 256") << b8 << "256" << false;
    QTest::newRow("10-bit 1023") << b10 << "1023" << true;
    QTest::newRow("10-bit 1024") << b10 << "1024" << false;
    QTest::newRow("past int") << b10 << "4294967296" << false;
    QTest::newRow("trailing blank") << b8 << "5 " << false;
    QTest::newRow("empty") << b8 << "" << false;
}

void ProtocolTest::levelCellBounds() {
    QFETCH(int, scale);
    QFETCH(QString, cell);
    QFETCH(bool, accepted);
    QCOMPARE(LevelCellFault(cell, ValueScale(scale)).isEmpty(), accepted);
}

void ProtocolTest::refusedRowMessageNamesTheRow() {
    const HistoryRow row(QStringLiteral("GrayWindow%"), QStringLiteral("50\rRangeFull"));
    const ReplayPlan plan = PlanReplay(row);
    QVERIFY(plan.refused);
    const QString message = ReplayRefusedMessage(3, row, plan.reason);
    QVERIFY2(message.contains(QLatin1String("row 3 (GrayWindow%)")), qPrintable(message));
    QVERIFY2(message.contains(plan.reason), qPrintable(message));
}

// The state a session keeps follows from the words alone: every menu item's words, sent on their
// own, must name that item and no other.
void ProtocolTest::everyMenuItemIsKnownBackFromItsWords() {
    struct Menu {
        QString name;
        int count;
        std::function<QStringList(int)> words;
        std::function<QPair<int, int>(const GeneratorState &)> read; // (0 when its menu, item)
    };
    QList<Menu> menus;
    for (Choice choice : AllChoices()) {
        const QList<const MenuEntry *> entries = EntriesOf(choice);
        for (int a = 0; a < entries.size(); ++a) {
            const MenuEntry *entry = entries.at(a);
            menus.append({entry->array, entry->count(), [entry](int i) { return entry->words(i); },
                          [choice, a](const GeneratorState &s) {
                              return qMakePair(s.array(choice) == a ? 0 : -2, s.index(choice));
                          }});
        }
    }
    for (const Menu &menu : menus) {
        for (int i = 0; i < menu.count; ++i) {
            GeneratorStateTracker tracker;
            // What went before must not matter: a gray-scale word after another group's.
            tracker.apply(QStringLiteral("CB75"));
            const QStringList words = menu.words(i);
            for (const QString &word : words)
                tracker.apply(word);
            if (menu.read(tracker.state()) == qMakePair(0, i))
                continue;
            // Only an item that sends the very same words may stand for it (two 3D formats send
            // the 50 Hz words): the generator cannot tell those apart either.
            bool twin = false;
            for (const Menu &other : menus)
                for (int j = 0; j < other.count; ++j)
                    if (other.read(tracker.state()) == qMakePair(0, j) && other.words(j) == words)
                        twin = true;
            QVERIFY2(
                twin,
                qPrintable(
                    QStringLiteral("%1 item %2 (%3)").arg(menu.name).arg(i).arg(words.join(' '))));
        }
    }
}

void ProtocolTest::generatorState_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("userScale");
    QTest::addColumn<QString>("border");
    QTest::addColumn<int>("windowSize");
    const int std = int(HdmiRange::Standard), full = int(HdmiRange::Full);
    const int pct = int(ValueScale::Percent), codes = int(ValueScale::TenBit);

    QTest::newRow("power-on") << QStringList{} << std << pct << "" << -1;
    QTest::newRow("full range") << QStringList{"RangeFull"} << full << pct << "" << -1;
    QTest::newRow("and back") << QStringList{"RangeFull", "RangeStd"} << std << pct << "" << -1;
    QTest::newRow("10-bit window level")
        << QStringList{"NormalGS", "UWindow10", "200", "GSUser"} << std << codes << "" << -1;
    // What follows a level word is its level, whatever it looks like.
    QTest::newRow("a level is not a word")
        << QStringList{"UWindow10", "WSize5"} << std << codes << "" << -1;
    QTest::newRow("window size") << QStringList{"WSize5"} << std << pct << "" << 0;
    QTest::newRow("border in percent")
        << QStringList{"UvalWBorder", "50", "GSUser"} << std << pct << "50 %" << -1;
    QTest::newRow("border in codes")
        << QStringList{"UWBorder10", "200"} << std << codes << "200 10-bit" << -1;
    QTest::newRow("default border")
        << QStringList{"UvalWBorder", "50", "UWBorderF"} << std << pct << "" << -1;
}

void ProtocolTest::generatorState() {
    QFETCH(QStringList, words);
    GeneratorStateTracker tracker;
    for (const QString &word : words)
        tracker.apply(word);
    QTEST(int(tracker.state().range), "range");
    QTEST(int(tracker.state().userScale), "userScale");
    QTEST(tracker.state().border, "border");
    QTEST(tracker.state().index(Choice::WindowSize), "windowSize");
}

void ProtocolTest::shownText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "History.txt"
                           << "History.txt";
    QTest::newRow("escape and bell") << "a\x1b[2Jb\a"
                                     << "a\\x1b[2Jb\\x07";
    QTest::newRow("line ends and tab") << "a\r\nb\tc"
                                       << "a\\x0d\\x0ab\\x09c";
    QTest::newRow("delete") << "a\x7f"
                            << "a\\x7f";
    QTest::newRow("C1 controls") << QString::fromUtf8("a\u009b2J\u0085") << "a\\x9b2J\\x85";
    // Letters beyond ASCII and a Windows path stay as they are.
    QTest::newRow("letters and backslashes")
        << QString::fromUtf8("C:\\Users\\J\u00fcrgen\\\u00e9\u20ac.txt")
        << QString::fromUtf8("C:\\Users\\J\u00fcrgen\\\u00e9\u20ac.txt");
}

void ProtocolTest::shownText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ShownText(text), shown);
}

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
