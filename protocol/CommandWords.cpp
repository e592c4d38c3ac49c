// The command-word tables of every menu and of the user-pattern buttons.
#include "protocol/CommandWords.h"

#include "protocol/Catalogue.h"

#include <cmath>

namespace {
const QString kRate5994 = QStringLiteral("HDFR59.94");
const QString kRate60 = QStringLiteral("HDFR60.00");

// The 59.94 Hz formats go out as their nominal-rate words after "HDFR59.94"; the 60 Hz submenu
// uses the first seven entries.
const QStringList kWords2D = {
    QStringLiteral("1080i60"), QStringLiteral("1080p60"), QStringLiteral("1080p48"),
    QStringLiteral("1080p30"), QStringLiteral("1080p24"), QStringLiteral("1080p24sf"),
    QStringLiteral("720p60"),  QStringLiteral("480p"),    QStringLiteral("480i"),
};
const QStringList kWords50 = {
    QStringLiteral("1080i50"), QStringLiteral("1080p50"), QStringLiteral("1080p25"),
    QStringLiteral("720p50"),  QStringLiteral("576p"),    QStringLiteral("576i"),
};
// Items 6 and 7 send the plain 50 Hz words, without an "FP" ending.
const QStringList kWords3DFP = {
    QStringLiteral("1080p30FP"), QStringLiteral("1080p24FP"), QStringLiteral("720p60FP"),
    QStringLiteral("1080p30FP"), QStringLiteral("1080p24FP"), QStringLiteral("720p60FP"),
    QStringLiteral("1080p25"),   QStringLiteral("720p50"),
};
const QStringList kWords3DSSH = {
    QStringLiteral("1080i60SSH"), QStringLiteral("1080p60SSH"), QStringLiteral("1080p30SSH"),
    QStringLiteral("1080p24SSH"), QStringLiteral("720p60SSH"),  QStringLiteral("1080i60SSH"),
    QStringLiteral("1080p60SSH"), QStringLiteral("1080p30SSH"), QStringLiteral("1080p24SSH"),
    QStringLiteral("720p60SSH"),  QStringLiteral("1080i50SSH"), QStringLiteral("1080p50SSH"),
    QStringLiteral("1080p25SSH"), QStringLiteral("720p50SSH"),
};
const QStringList kWords3DTB = {
    QStringLiteral("1080p60TB"), QStringLiteral("1080p30TB"), QStringLiteral("1080p24TB"),
    QStringLiteral("720p60TB"),  QStringLiteral("1080p60TB"), QStringLiteral("1080p30TB"),
    QStringLiteral("1080p24TB"), QStringLiteral("720p60TB"),  QStringLiteral("1080p50TB"),
    QStringLiteral("1080p25TB"), QStringLiteral("720p50TB"),
};

// The 3D submenus list their 59.94 Hz items first, then 60 Hz, then 50 Hz.
QString rateWord3D(int index, int first60, int first50) {
    if (index < first60)
        return kRate5994;
    if (index < first50)
        return kRate60;
    return {};
}

const QStringList kOutputWords = {
    QStringLiteral("YCbCr422"), QStringLiteral("YCbCr422"), QStringLiteral("YCbCr444"),
    QStringLiteral("RGBVideo"), QStringLiteral("RGBPC"),
};
const QStringList kDeepColorWords = {QStringLiteral("DeepColor8"), QStringLiteral("DeepColor10"),
                                     QStringLiteral("DeepColor12")};
const QStringList kChannelWords = {
    QStringLiteral("ChGBR"), QStringLiteral("ChG"),  QStringLiteral("ChB"),  QStringLiteral("ChR"),
    QStringLiteral("ChGB"),  QStringLiteral("ChGR"), QStringLiteral("ChBR"),
};
const QStringList kGray2ColorWords = {
    QStringLiteral("Gray2Off"),     QStringLiteral("Gray2Green"), QStringLiteral("Gray2Blue"),
    QStringLiteral("Gray2Red"),     QStringLiteral("Gray2Cyan"),  QStringLiteral("Gray2Yellow"),
    QStringLiteral("Gray2Magenta"),
};
const QStringList kWSizeWords = {
    QStringLiteral("WSize5"),    QStringLiteral("WSize7.5"),  QStringLiteral("WSize10"),
    QStringLiteral("WSize10.8"), QStringLiteral("WSize12.5"), QStringLiteral("WSize15"),
    QStringLiteral("WSize17.5"), QStringLiteral("WSize20"),
};
const QList<double> kWSizePercents = {5, 7.5, 10, 10.8, 12.5, 15, 17.5, 20};
const QStringList kCBSizeWords = {
    QStringLiteral("CBSize2"), QStringLiteral("CBSize3"), QStringLiteral("CBSize4"),
    QStringLiteral("CBSize5"), QStringLiteral("CBSize6"), QStringLiteral("CBSize7"),
    QStringLiteral("CBSize8"), QStringLiteral("CBSize9"),
};
const QStringList kGSPlugeWords = {QStringLiteral("GSPLUGEOn"), QStringLiteral("GSPLUGEOff")};

// The number the cell's text begins with (0 when it begins with none) times four, as plain
// digits. An 8-bit level was stored as typed; the generator wants the 10-bit code.
QString TimesFour(const QString &cell) {
    int end = 0;
    if (end < cell.size() && (cell[end] == QLatin1Char('+') || cell[end] == QLatin1Char('-')))
        ++end;
    const int digitsFrom = end;
    while (end < cell.size() && cell[end].isDigit() && cell[end].unicode() < 128)
        ++end;
    int digits = end - digitsFrom;
    if (end < cell.size() && cell[end] == QLatin1Char('.')) {
        int frac = end + 1;
        while (frac < cell.size() && cell[frac].isDigit() && cell[frac].unicode() < 128)
            ++frac;
        digits += frac - end - 1;
        end = frac;
    }
    if (digits == 0)
        return QStringLiteral("0");
    const double value = cell.left(end).toDouble() * 4.0;
    // No sign and no fraction: the level format has neither.
    const double whole = std::round(std::fabs(value));
    return whole < 0.5 ? QStringLiteral("0") : QString::number(whole, 'f', 0);
}

// One row per user pattern: the words in the percent scale and in the 8-bit and 10-bit scales,
// the history key, the labels and the menu item that gets the checkmark.
struct UserPatternEntry {
    const char *firstWord; // gray window only: the range of the 0%-100% group
    const char *percentWord;
    const char *tenBitWord;
    const char *keyBase; // null: no history row (the border)
    const char *labelPrefix;
    const char *patternWord;
    int markGroup;
    int markIndex;
};

const UserPatternEntry kUserPatterns[] = {
    // ColorWindow, ColorField: the level words are per colour, see colourWords().
    {nullptr, nullptr, nullptr, "ColorWindow", "User Color Window ", "UColorWin",
     Catalogue::Color75, 8},
    {nullptr, nullptr, nullptr, "ColorField", "User Color Field ", "UColorField",
     Catalogue::Color100, 15},
    {"NormalGS", "UvalWindow", "UWindow10", "GrayWindow", "User Gray Window ", "GSUser",
     Catalogue::Grayscale100, 13},
    {nullptr, "UvalField", "UField10", "GrayField", "User Grayfield ", "GFUser",
     Catalogue::Grayfield, 14},
    {nullptr, "UvalChkrBd", "UChkrBd10", "Checkerboard", "User Checkerboard ", "UCheckerBd",
     Catalogue::Special, 11},
    {nullptr, "UvalChkrBd", "UChkrBd10", "InvCheckerboard", "User Inv Checkerboard ", "UInvChkerBd",
     Catalogue::Special, 12},
    // The border shows on the user window: no row, and the pattern labels stay as they were.
    {nullptr, "UvalWBorder", "UWBorder10", nullptr, "", "GSUser", Catalogue::Grayscale100, 13},
};

const UserPatternEntry &entryOf(UserPatternKind kind) {
    return kUserPatterns[int(kind)];
}

bool isColour(UserPatternKind kind) {
    return kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
}

QString grayLevelSuffix(ValueScale scale) {
    switch (scale) {
    case ValueScale::Percent:
        return QStringLiteral("%");
    case ValueScale::EightBit:
        return QStringLiteral(" 8-bit");
    case ValueScale::TenBit:
        break;
    }
    return QStringLiteral(" 10-bit");
}

} // namespace

QStringList FormatWords(FormatMenu menu, int index) {
    QString rate;
    QString word;
    switch (menu) {
    case FormatMenu::F5994:
        rate = kRate5994;
        word = kWords2D.value(index);
        break;
    case FormatMenu::F60:
        rate = kRate60;
        word = kWords2D.value(index);
        break;
    case FormatMenu::F50:
        word = kWords50.value(index);
        break;
    case FormatMenu::F3DFP:
        rate = rateWord3D(index, 3, 6);
        word = kWords3DFP.value(index);
        break;
    case FormatMenu::F3DSSH:
        rate = rateWord3D(index, 5, 10);
        word = kWords3DSSH.value(index);
        break;
    case FormatMenu::F3DTB:
        rate = rateWord3D(index, 4, 8);
        word = kWords3DTB.value(index);
        break;
    }
    QStringList words;
    if (!rate.isEmpty())
        words << rate;
    words << word;
    return words;
}

QString FormatLabelSuffix(FormatMenu menu) {
    switch (menu) {
    case FormatMenu::F3DFP:
        return QStringLiteral(" 3D FP");
    case FormatMenu::F3DSSH:
        return QStringLiteral(" 3D S-S(H)");
    case FormatMenu::F3DTB:
        return QStringLiteral(" 3D T-B");
    default:
        return {};
    }
}

QStringList OutputWords(int index) {
    QStringList words;
    if (index == 0)
        words << QStringLiteral("YCC422B8");
    else if (index == 1)
        words << QStringLiteral("YCC422B10");
    words << kOutputWords.value(index);
    return words;
}

bool OutputTakesDeepColor(int index) {
    return index != 0 && index != 1;
}

const QList<double> &WindowSizePercents() {
    return kWSizePercents;
}

QString OptionWord(OptionMenu menu, int index) {
    switch (menu) {
    case OptionMenu::DeepColor:
        return kDeepColorWords.value(index);
    case OptionMenu::Channels:
        return kChannelWords.value(index);
    case OptionMenu::Gray2Color:
        return kGray2ColorWords.value(index);
    case OptionMenu::WSize:
        return kWSizeWords.value(index);
    case OptionMenu::CBSize:
        return kCBSizeWords.value(index);
    case OptionMenu::GSPluge:
        return kGSPlugeWords.value(index);
    }
    return {};
}

QStringList PatternWords(int group, int index) {
    QStringList words;
    if (group < 0 || group >= Catalogue::GroupCount)
        return words;
    const Catalogue::PatternGroup &g = Catalogue::group(group);
    if (!g.rangeWord.isEmpty())
        words << g.rangeWord;
    words << g.commandWords.value(index);
    return words;
}

QString WireLevel(ValueScale scale, const QString &cell) {
    return scale == ValueScale::EightBit ? TimesFour(cell) : cell;
}

QString UserPatternKey(UserPatternKind kind, ValueScale scale) {
    const UserPatternEntry &e = entryOf(kind);
    return e.keyBase ? QLatin1String(e.keyBase) + ScaleKeySuffix(scale) : QString();
}

UserPatternPlan PlanUserPattern(UserPatternKind kind, ValueScale scale, const QStringList &levels) {
    const UserPatternEntry &e = entryOf(kind);
    UserPatternPlan plan;
    plan.markGroup = e.markGroup;
    plan.markIndex = e.markIndex;
    const QString key = UserPatternKey(kind, scale);
    const QString prefix = QLatin1String(e.labelPrefix);

    if (isColour(kind)) {
        const QString r = levels.value(0), g = levels.value(1), b = levels.value(2);
        const bool percent = scale == ValueScale::Percent;
        const QStringList levelWords = {
            percent ? QStringLiteral("UvalColorR") : QStringLiteral("UColorR10"),
            WireLevel(scale, r),
            percent ? QStringLiteral("UvalColorG") : QStringLiteral("UColorG10"),
            WireLevel(scale, g),
            percent ? QStringLiteral("UvalColorB") : QStringLiteral("UColorB10"),
            WireLevel(scale, b),
        };
        // Percent levels go out before the row is recorded; code levels after it.
        (percent ? plan.beforeRow : plan.afterRow) = levelWords;
        plan.afterGroup << QLatin1String(e.patternWord);
        plan.row = HistoryRow(key, {}, r, g, b);
        plan.patternText = percent ? prefix + r + QStringLiteral("%,") + g + QStringLiteral("%,") +
                                         b + QStringLiteral("%")
                                   : prefix + r + QLatin1Char(',') + g + QLatin1Char(',') + b +
                                         (scale == ValueScale::EightBit ? QStringLiteral("  8b")
                                                                        : QStringLiteral("  10b"));
        plan.groupText = Catalogue::group(e.markGroup).caption;
        return plan;
    }

    const QString v = levels.value(0);
    if (e.firstWord)
        plan.beforeRow << QLatin1String(e.firstWord);
    plan.beforeRow << QLatin1String(scale == ValueScale::Percent ? e.percentWord : e.tenBitWord);
    plan.afterRow << WireLevel(scale, v) << QLatin1String(e.patternWord);
    plan.patternText = prefix + v + grayLevelSuffix(scale);
    if (e.keyBase) {
        plan.row = HistoryRow(key, v);
        plan.groupText = Catalogue::group(e.markGroup).caption;
    }
    return plan;
}
