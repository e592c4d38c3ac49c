#include "protocol/MenuTable.h"

#include "protocol/Catalogue.h"

#include <initializer_list>

namespace {

// One item as the table spells it.
struct Item {
    const char *caption;
    std::initializer_list<const char *> words;
    std::initializer_list<const char *> aliases = {};
    double amount = 0;
    const char *otherCaption = "";
};

QStringList strings(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

MenuEntry &add(QList<MenuEntry> &table, const char *array, Choice choice, const char *menu,
               const char *menuCaption, const char *submenu, const char *submenuCaption,
               std::initializer_list<Item> items) {
    MenuEntry e;
    e.array = QString::fromUtf8(array);
    e.choice = choice;
    e.menu = QString::fromUtf8(menu);
    e.menuCaption = QString::fromUtf8(menuCaption);
    e.submenu = QString::fromUtf8(submenu);
    e.submenuCaption = QString::fromUtf8(submenuCaption);
    for (const Item &i : items)
        e.rows.append({QString::fromUtf8(i.caption), strings(i.words), strings(i.aliases), i.amount,
                       QString::fromUtf8(i.otherCaption), QString()});
    table.append(e);
    return table.last();
}

// The 4:2:2 outputs send their own depth word, so the deep-colour menu has nothing to choose for
// them; with no output chosen yet it stays open.
bool takesDeepColor(int output) {
    const MenuEntry *outputs = FindMenuEntry(QStringLiteral("Output"));
    return output < 0 || output >= outputs->count() || outputs->rows.at(output).words.size() == 1;
}

// The channels cannot be picked while gray is shown in a colour: only with "Off" chosen.
bool grayToColorOff(int item) {
    return item == 0;
}

QList<MenuEntry> buildTable() {
    QList<MenuEntry> t;
    {
        MenuEntry &e = add(t, "Output", Choice::Output, "OutputMenu", "&Output", "", "",
                           {
                               {"YCbCr 4:2:2 8-bit", {"YCC422B8", "YCbCr422"}},
                               {"YCbCr 4:2:2 10-bit", {"YCC422B10", "YCbCr422"}},
                               {"YCbCr 4:4:4", {"YCbCr444"}},
                               {"RGB-Video", {"RGBVideo"}},
                               {"RGB-PC", {"RGBPC"}},
                           });
        e.tool = QStringLiteral("output");
        e.toolHelp = QStringLiteral("output");
        e.startItem = 2;
    }
    {
        MenuEntry &e =
            add(t, "DeepColor", Choice::DeepColor, "DeepColorMenu", "&Deep-Color", "", "",
                {
                    {"Off (8-bit/24-bit)", {"DeepColor8"}, {"off", "8"}},
                    {"10-bit/30-bit", {"DeepColor10"}, {"10"}},
                    {"12-bit/36-bit", {"DeepColor12"}, {"12"}},
                });
        e.tool = QStringLiteral("deepcolor");
        e.toolUsage = QStringLiteral("8|10|12");
        e.toolHelp = QStringLiteral("deep-colour depth");
        e.startItem = 0;
        e.enabledBy = QStringLiteral("Output");
        e.allows = takesDeepColor;
    }
    {
        MenuEntry &e =
            add(t, "F5994", Choice::Format, "FormatMenu", "Fo&rmat", "Format5994", "59.94 Hz",
                {
                    {"1080i59.94", {"HDFR59.94", "1080i60"}},
                    {"1080p59.94", {"HDFR59.94", "1080p60"}},
                    {"1080p47.95", {"HDFR59.94", "1080p48"}},
                    {"1080p29.97", {"HDFR59.94", "1080p30"}},
                    {"1080p23.98", {"HDFR59.94", "1080p24"}},
                    {"1080p23.98sF", {"HDFR59.94", "1080p24sf"}},
                    {"720p59.94", {"HDFR59.94", "720p60"}},
                    {"480p", {"HDFR59.94", "480p"}},
                    {"480i", {"HDFR59.94", "480i"}},
                });
        e.startItem = 0;
    }
    {
        add(t, "F60", Choice::Format, "FormatMenu", "Fo&rmat", "Format60", "60 Hz",
            {
                {"1080i60", {"HDFR60.00", "1080i60"}},
                {"1080p60", {"HDFR60.00", "1080p60"}},
                {"1080p48", {"HDFR60.00", "1080p48"}},
                {"1080p30", {"HDFR60.00", "1080p30"}},
                {"1080p24", {"HDFR60.00", "1080p24"}},
                {"1080p24sF", {"HDFR60.00", "1080p24sf"}},
                {"720p60", {"HDFR60.00", "720p60"}},
            });
    }
    {
        add(t, "F50", Choice::Format, "FormatMenu", "Fo&rmat", "Format50", "50 Hz",
            {
                {"1080i50", {"1080i50"}},
                {"1080p50", {"1080p50"}},
                {"1080p25", {"1080p25"}},
                {"720p50", {"720p50"}},
                {"576p", {"576p"}},
                {"576i", {"576i"}},
            });
    }
    {
        MenuEntry &e = add(t, "F3DFP", Choice::Format, "FormatMenu", "Fo&rmat", "Format3DFP",
                           "3D Frame Packing",
                           {
                               {"1080p29.97", {"HDFR59.94", "1080p30FP"}},
                               {"1080p23.98", {"HDFR59.94", "1080p24FP"}},
                               {"720p59.94", {"HDFR59.94", "720p60FP"}},
                               {"1080p30", {"HDFR60.00", "1080p30FP"}},
                               {"1080p24", {"HDFR60.00", "1080p24FP"}},
                               {"720p60", {"HDFR60.00", "720p60FP"}},
                               {"1080p25", {"1080p25"}},
                               {"720p50", {"720p50"}},
                           });
        e.labelSuffix = QStringLiteral(" 3D FP");
    }
    {
        MenuEntry &e = add(t, "F3DSSH", Choice::Format, "FormatMenu", "Fo&rmat", "Format3DSSH",
                           "3D Side-by-Side (Half)",
                           {
                               {"1080i59.94", {"HDFR59.94", "1080i60SSH"}},
                               {"1080p59.94", {"HDFR59.94", "1080p60SSH"}},
                               {"1080p29.97", {"HDFR59.94", "1080p30SSH"}},
                               {"1080p23.98", {"HDFR59.94", "1080p24SSH"}},
                               {"720p59.94", {"HDFR59.94", "720p60SSH"}},
                               {"1080i60", {"HDFR60.00", "1080i60SSH"}},
                               {"1080p60", {"HDFR60.00", "1080p60SSH"}},
                               {"1080p30", {"HDFR60.00", "1080p30SSH"}},
                               {"1080p24", {"HDFR60.00", "1080p24SSH"}},
                               {"720p60", {"HDFR60.00", "720p60SSH"}},
                               {"1080i50", {"1080i50SSH"}},
                               {"1080p50", {"1080p50SSH"}},
                               {"1080p25", {"1080p25SSH"}},
                               {"720p50", {"720p50SSH"}},
                           });
        e.labelSuffix = QStringLiteral(" 3D S-S(H)");
    }
    {
        MenuEntry &e = add(t, "F3DTB", Choice::Format, "FormatMenu", "Fo&rmat", "Format3DTB",
                           "3D Top-and-Bottom",
                           {
                               {"1080p59.94", {"HDFR59.94", "1080p60TB"}},
                               {"1080p29.97", {"HDFR59.94", "1080p30TB"}},
                               {"1080p23.98", {"HDFR59.94", "1080p24TB"}},
                               {"720p59.94", {"HDFR59.94", "720p60TB"}},
                               {"1080p60", {"HDFR60.00", "1080p60TB"}},
                               {"1080p30", {"HDFR60.00", "1080p30TB"}},
                               {"1080p24", {"HDFR60.00", "1080p24TB"}},
                               {"720p60", {"HDFR60.00", "720p60TB"}},
                               {"1080p50", {"1080p50TB"}},
                               {"1080p25", {"1080p25TB"}},
                               {"720p50", {"720p50TB"}},
                           });
        e.labelSuffix = QStringLiteral(" 3D T-B");
    }
    {
        MenuEntry &e = add(t, "Channels", Choice::Channels, "ChannelsMenu", "&Channels", "", "",
                           {
                               {"YCbCr", {"ChGBR"}, {}, 0, "GBR"},
                               {"Y only", {"ChG"}, {}, 0, "G only"},
                               {"Cb only", {"ChB"}, {}, 0, "B only"},
                               {"Cr only", {"ChR"}, {}, 0, "R only"},
                               {"YCb only", {"ChGB"}, {}, 0, "GB only"},
                               {"YCr only", {"ChGR"}, {}, 0, "GR only"},
                               {"CbCr only", {"ChBR"}, {}, 0, "BR only"},
                           });
        e.tool = QStringLiteral("channels");
        e.toolHelp = QStringLiteral("channels");
        e.startItem = 0;
        e.enabledBy = QStringLiteral("Gray2Color");
        e.allows = grayToColorOff;
    }
    {
        MenuEntry &e =
            add(t, "Gray2Color", Choice::Gray2Color, "Gray2ColorMenu", "&Gray2Color", "", "",
                {
                    {"Off", {"Gray2Off"}},
                    {"Green", {"Gray2Green"}},
                    {"Blue", {"Gray2Blue"}},
                    {"Red", {"Gray2Red"}},
                    {"Cyan", {"Gray2Cyan"}},
                    {"Yellow", {"Gray2Yellow"}},
                    {"Magenta", {"Gray2Magenta"}},
                });
        e.tool = QStringLiteral("gray2color");
        e.toolHelp = QStringLiteral("gray shown in a colour");
        e.startItem = 0;
    }
    {
        MenuEntry &e = add(t, "GS_PLUGE", Choice::PlugeOption, "MiscMenu", "&Misc",
                           "MiscGrayScalePLUGE", "Gray Scale PLUGE",
                           {
                               {"On", {"GSPLUGEOn"}},
                               {"Off", {"GSPLUGEOff"}},
                           });
        e.tool = QStringLiteral("gspluge");
        e.toolUsage = QStringLiteral("on|off");
        e.toolHelp = QStringLiteral("gray-scale PLUGE");
        e.startItem = 0;
    }
    {
        // The amount is the window's share of the screen area, in percent.
        MenuEntry &e =
            add(t, "WSize", Choice::WindowSize, "MiscMenu", "&Misc", "Misc_WSize", "Window Size",
                {
                    {"5%", {"WSize5"}, {"5"}, 5},
                    {"7.5%", {"WSize7.5"}, {"7.5"}, 7.5},
                    {"10%", {"WSize10"}, {"10"}, 10},
                    {"10.8%", {"WSize10.8"}, {"10.8"}, 10.8},
                    {"12.5%", {"WSize12.5"}, {"12.5"}, 12.5},
                    {"15%", {"WSize15"}, {"15"}, 15},
                    {"17.5%", {"WSize17.5"}, {"17.5"}, 17.5},
                    {"20%", {"WSize20"}, {"20"}, 20},
                });
        e.tool = QStringLiteral("wsize");
        e.toolHelp = QStringLiteral("window size");
        e.startItem = 3;
    }
    {
        // The amount is the number of squares across.
        MenuEntry &e = add(t, "CBSize", Choice::CheckerboardSize, "MiscMenu", "&Misc",
                           "Misc_CBSize", "Checkerboard Size",
                           {
                               {"2x2", {"CBSize2"}, {}, 2},
                               {"3x3", {"CBSize3"}, {}, 3},
                               {"4x4", {"CBSize4"}, {}, 4},
                               {"5x5", {"CBSize5"}, {}, 5},
                               {"6x6", {"CBSize6"}, {}, 6},
                               {"7x7", {"CBSize7"}, {}, 7},
                               {"8x8", {"CBSize8"}, {}, 8},
                               {"9x9", {"CBSize9"}, {}, 9},
                           });
        e.tool = QStringLiteral("cbsize");
        e.toolHelp = QStringLiteral("checkerboard size");
        e.startItem = 2;
    }
    // The catalogue keeps the patterns by row; a group that needs a range word sends it first.
    for (const Catalogue::PatternGroup &g : Catalogue::groups()) {
        MenuEntry e;
        e.array = g.arrayName;
        e.choice = Choice::Pattern;
        e.menu = QStringLiteral("PatternMenu");
        e.menuCaption = QStringLiteral("&Pattern");
        e.submenu = g.submenuName;
        e.submenuCaption = g.caption;
        for (const Catalogue::Pattern &p : g.rows) {
            MenuRow row;
            row.caption = p.caption;
            if (!g.rangeWord.isEmpty())
                row.words << g.rangeWord;
            row.words << p.word;
            row.historyName = p.historyName;
            e.rows.append(row);
        }
        // Every start shows the first pattern of the first group.
        if (&g == &Catalogue::groups().constFirst())
            e.startItem = 0;
        t.append(e);
    }
    return t;
}

} // namespace

QStringList MenuEntry::captions() const {
    QStringList out;
    for (const MenuRow &r : rows)
        out << r.caption;
    return out;
}

QStringList MenuEntry::words(int index) const {
    if (index < 0 || index >= count())
        return {QString()};
    return rows.at(index).words;
}

const QList<MenuEntry> &MenuEntries() {
    static const QList<MenuEntry> table = buildTable();
    return table;
}

const MenuEntry *FindMenuEntry(const QString &array) {
    for (const MenuEntry &e : MenuEntries())
        if (e.array == array)
            return &e;
    return nullptr;
}

QList<const MenuEntry *> EntriesOf(Choice choice) {
    QList<const MenuEntry *> out;
    for (const MenuEntry &e : MenuEntries())
        if (e.choice == choice)
            out << &e;
    return out;
}

bool MenuEntryEnabled(const MenuEntry &entry, int enablerItem) {
    return !entry.allows || entry.allows(enablerItem);
}

const MenuEntry *FindToolEntry(const QString &tool) {
    for (const MenuEntry &e : MenuEntries())
        if (!e.tool.isEmpty() && e.tool.compare(tool, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
