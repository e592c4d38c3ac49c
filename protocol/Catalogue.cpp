#include "protocol/Catalogue.h"

namespace Catalogue {

namespace {

// One pattern: what its menu item shows, the word it sends, the name its history row records.
struct Row {
    const char *caption;
    const char *word;
    const char *historyName;
};

PatternGroup group(const char *array, const char *submenu, const char *caption,
                   const char *rangeWord, const char *commandTable, const char *historyTable,
                   std::initializer_list<Row> rows) {
    PatternGroup g;
    g.arrayName = QLatin1String(array);
    g.submenuName = QLatin1String(submenu);
    g.caption = QLatin1String(caption);
    g.rangeWord = QLatin1String(rangeWord);
    g.commandTableName = QLatin1String(commandTable);
    g.historyTableName = QLatin1String(historyTable);
    for (const Row &r : rows) {
        g.rows.append(
            {QLatin1String(r.caption), QLatin1String(r.word), QLatin1String(r.historyName)});
        g.captions << g.rows.constLast().caption;
        g.commandWords << g.rows.constLast().word;
        g.historyNames << g.rows.constLast().historyName;
    }
    return g;
}

} // namespace

const QList<PatternGroup> &groups() {
    // The three gray-scale groups send the same words; the range word sent first picks the range.
    static const QList<PatternGroup> all = {
        group("Color75", "PatternColor75", "Color 75", "", "Color75PatsUSB", "Color75LBPatNames",
              {
                  {"75% Split Colorbars", "SplitCB75", "SplitColorBars75"},
                  {"75% Colorbars", "CB75", "ColorBars75"},
                  {"75% Red Window", "RedW75", "RedWindow75"},
                  {"75% Green Window", "GreenW75", "GreenWindow75"},
                  {"75% Blue Window", "BlueW75", "BlueWindow75"},
                  {"75% Yellow Window", "YellowW75", "YellowWindow75"},
                  {"75% Cyan Window", "CyanW75", "CyanWindow75"},
                  {"75% Magenta Window", "MagentaW75", "MagentaWindow75"},
                  {"75% Gray/User Color Window", "WhiteW75", "GrayWindow75/U"},
                  {"75% Red Field", "RedF75", "RedField75"},
                  {"75% Green Field", "GreenF75", "GreenField75"},
                  {"75% Blue Field", "BlueF75", "BlueField75"},
                  {"75% Yellow Field", "YellowF75", "YellowField75"},
                  {"75% Cyan Field", "CyanF75", "CyanField75"},
                  {"75% Magenta Field", "MagentaF75", "MagentaField75"},
                  {"75% Gray/User Color Field", "WhiteF75", "GrayField75/U"},
              }),
        group("Color100", "PatternColor100", "Color 100", "", "Color100PatsUSB",
              "Color100LBPatNames",
              {
                  {"100% Split Colorbars", "SplitCB100", "SplitColorBars100"},
                  {"100% Colorbars", "CB100", "ColorBars100"},
                  {"100% Red Window", "RedW100", "RedWindow100"},
                  {"100% Green Window", "GreenW100", "GreenWindow100"},
                  {"100% Blue Window", "BlueW100", "BlueWindow100"},
                  {"100% Yellow Window", "YellowW100", "YellowWindow100"},
                  {"100% Cyan Window", "CyanW100", "CyanWindow100"},
                  {"100% Magenta Window", "MagentaW100", "MagentaWindow100"},
                  {"100% Gray/User Color Window", "WhiteW100", "GrayWindow100/U"},
                  {"100% Red Field", "RedF100", "RedField100"},
                  {"100% Green Field", "GreenF100", "GreenField100"},
                  {"100% Blue Field", "BlueF100", "BlueField100"},
                  {"100% Yellow Field", "YellowF100", "YellowField100"},
                  {"100% Cyan Field", "CyanF100", "CyanField100"},
                  {"100% Magenta Field", "MagentaF100", "MagentaField100"},
                  {"100% Gray/User Color Field", "WhiteF100", "GrayField100/U"},
              }),
        group("Special", "PatternSpecial", "Special", "", "SpecialPatsUSB", "SpecialLBPatNames",
              {
                  {"Overscan", "Overscan", "Overscan"},
                  {"Inverse Overscan", "InvOverscan", "InvOverscan"},
                  {"16x9 Crosshatch", "XHatch", "CrossHatch"},
                  {"16x9 Inverse Crosshatch", "InvXHatch", "InvCrossHatch"},
                  {"Needle Pulses", "NeedlePulse", "NeedlePulses"},
                  {"Color Pixel Multiburst", "CMultiBurst", "ColorMultiBurst"},
                  {"Pixel Multiburst", "MultiBurst", "PixelMultiBurst"},
                  {"Cross-Hair", "CrossHair", "CrossHair"},
                  {"Sharpness", "Sharpness", "Sharpness"},
                  {"Checkerboard", "CheckerBrd", "CheckerBoard"},
                  {"Inverse Checkerboard", "InvChkerBrd", "InvCheckerBoard"},
                  {"User Checkerboard", "UCheckerBd", "UCheckerBoard"},
                  {"User Inv Checkerboard", "UInvChkerBd", "UInvCheckerBoard"},
                  {"Ramps", "RampsMulti1", "Ramps"},
              }),
        group("PLUGE", "PatternPLUGE", "PLUGE", "", "PlugePatsUSB", "PlugeLBPatNames",
              {
                  {"0% Field 0% APL", "PLUGE0", "PLUGE0%APL"},
                  {"50%/0% Field 25% APL", "PLUGE50", "PLUGE25%APL"},
                  {"100%/0% Field 50% APL", "PLUGE100", "PLUGE50%APL"},
                  {"Split-Bars 11d-21d", "PLUGE11-21", "PLUGE11d-21d"},
                  {"Split-Bars 6d-26d", "PLUGE6-26", "PLUGE6d-26d"},
                  {"25% Window", "PLUGEW25", "PLUGEW25"},
                  {"50% Window", "PLUGEW50", "PLUGEW50"},
                  {"75% Window", "PLUGEW75", "PLUGEW75"},
                  {"100% Window", "PLUGEW100", "PLUGEW100"},
                  {"100% Window 98%/102% Stripe", "PLUGEW10098", "PLUGEW10098"},
                  {"50%/100% Window 98%/102% Stripe ", "PLUGEW10050", "PLUGEW10050"},
                  {"98%/100%/102% WRGB", "PLUGEC98102", "PLUGEC98102"},
              }),
        group("Grayscale10", "PatternGrayscale10", "Grayscale 0%-10%", "LowGS", "GrayscalePatsUSB",
              "Grayscale10LBPatNames",
              {
                  {"0%-10% Vertical Bars", "GSVert", "GSLVertBars"},
                  {"0%-10% Vertical Split-Bars", "GSSplitVert", "GSLSplitVBars"},
                  {"0%-10% Horizontal Bars", "GSHoriz", "GSLHorizBars"},
                  {"1% Window", "GS10", "GSLWindow1"},
                  {"2% Window", "GS20", "GSLWindow2"},
                  {"3% Window", "GS30", "GSLWindow3"},
                  {"4% Window", "GS40", "GSLWindow4"},
                  {"5% Window", "GS50", "GSLWindow5"},
                  {"6% Window", "GS60", "GSLWindow6"},
                  {"7% Window", "GS70", "GSLWindow7"},
                  {"8% Window", "GS80", "GSLWindow8"},
                  {"9% Window", "GS90", "GSLWindow9"},
                  {"10% Window", "GS100", "GSLWindow10"},
                  {"User-Value Window", "GSUser", "GSLWindowUser"},
              }),
        group("Grayscale100", "PatternGrayscale100", "Grayscale 0%-100%", "NormalGS",
              "GrayscalePatsUSB", "Grayscale100LBPatNames",
              {
                  {"0%-100% Vertical Bars", "GSVert", "GSVertBars"},
                  {"0%-100% Vertical Split-Bars", "GSSplitVert", "GSSplitVBars"},
                  {"0%-100% Horizontal Bars", "GSHoriz", "GSHorizBars"},
                  {"10% Window", "GS10", "GSWindow10"},
                  {"20% Window", "GS20", "GSWindow20"},
                  {"30% Window", "GS30", "GSWindow30"},
                  {"40% Window", "GS40", "GSWindow40"},
                  {"50% Window", "GS50", "GSWindow50"},
                  {"60% Window", "GS60", "GSWindow60"},
                  {"70% Window", "GS70", "GSWindow70"},
                  {"80% Window", "GS80", "GSWindow80"},
                  {"90% Window", "GS90", "GSWindow90"},
                  {"100% Window", "GS100", "GSWindow100"},
                  {"User-Value Window", "GSUser", "GSWindowUser"},
              }),
        group("Grayscale109", "PatternGrayscale109", "Grayscale 100%-109%", "HighGS",
              "GrayscalePatsUSB", "Grayscale109LBPatNames",
              {
                  {"100%-109% Vertical Bars", "GSVert", "GSHVertBars"},
                  {"100%-109% Vertical Split-Bars", "GSSplitVert", "GSHSplitVBars"},
                  {"100%-109% Horizontal Bars", "GSHoriz", "GSHHorizBars"},
                  {"100.9% Window", "GS10", "GSHWindow100.9"},
                  {"101.8% Window", "GS20", "GSHWindow101.8"},
                  {"102.7% Window", "GS30", "GSHWindow102.7"},
                  {"103.6% Window", "GS40", "GSHWindow103.6"},
                  {"104.5% Window", "GS50", "GSHWindow104.5"},
                  {"105.4% Window", "GS60", "GSHWindow105.4"},
                  {"106.3% Window", "GS70", "GSHWindow106.3"},
                  {"107.2% Window", "GS80", "GSHWindow107.2"},
                  {"108.1% Window", "GS90", "GSHWindow108.1"},
                  {"109.0% Window", "GS100", "GSHWindow109"},
                  {"User-Value Window", "GSUser", "GSHWindowUser"},
              }),
        group("Grayfield", "PatternGrayfield", "Grayfield", "", "GrayfieldPatsUSB",
              "GrayfieldLBPatNames",
              {
                  {"0% Field", "GF0", "GrayField0"},
                  {"25% Field", "GF25", "GrayField25"},
                  {"50% Field", "GF50a", "GrayField50a"},
                  {"75% Field", "GF75", "GrayField75"},
                  {"10% Field", "GF10", "GrayField10"},
                  {"20% Field", "GF20", "GrayField20"},
                  {"30% Field", "GF30", "GrayField30"},
                  {"40% Field", "GF40", "GrayField40"},
                  {"50% Field", "GF50", "GrayField50"},
                  {"60% Field", "GF60", "GrayField60"},
                  {"70% Field", "GF70", "GrayField70"},
                  {"80% Field", "GF80", "GrayField80"},
                  {"90% Field", "GF90", "GrayField90"},
                  {"100% Field", "GF100", "GrayField100"},
                  {"User-Value Field", "GFUser", "GrayFieldUser"},
              }),
    };
    return all;
}

const PatternGroup &group(int id) {
    return groups().at(id);
}

int groupOfArray(const QString &arrayName) {
    const auto &all = groups();
    for (int g = 0; g < all.size(); ++g) {
        if (all[g].arrayName.compare(arrayName, Qt::CaseInsensitive) == 0)
            return g;
    }
    return -1;
}

PatternRef FindHistoryName(const QString &name) {
    const auto &all = groups();
    for (int g = 0; g < all.size(); ++g) {
        const QStringList &names = all[g].historyNames;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return {g, i};
        }
    }
    return {};
}

} // namespace Catalogue
