// The command-word tables of every menu and of the user-pattern buttons.
#include "protocol/CommandWords.h"

#include "protocol/Catalogue.h"

#include <cmath>

namespace {

const MenuEntry &entryNamed(const char *array) {
    return *FindMenuEntry(QLatin1String(array));
}

const char *optionArray(OptionMenu menu) {
    switch (menu) {
    case OptionMenu::DeepColor:
        return "DeepColor";
    case OptionMenu::Channels:
        return "Channels";
    case OptionMenu::Gray2Color:
        return "Gray2Color";
    case OptionMenu::WSize:
        return "WSize";
    case OptionMenu::CBSize:
        return "CBSize";
    case OptionMenu::GSPluge:
        break;
    }
    return "GS_PLUGE";
}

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
    const char *markWord; // the catalogue item that gets the checkmark; null: `patternWord`
};

const UserPatternEntry kUserPatterns[] = {
    // ColorWindow, ColorField: the level words are per colour, see colourWords().
    // The colour patterns mark the gray/user-colour item of their group.
    {nullptr, nullptr, nullptr, "ColorWindow", "User Color Window ", "UColorWin",
     Catalogue::Color75, "WhiteW75"},
    {nullptr, nullptr, nullptr, "ColorField", "User Color Field ", "UColorField",
     Catalogue::Color100, "WhiteF100"},
    {"NormalGS", "UvalWindow", "UWindow10", "GrayWindow", "User Gray Window ", "GSUser",
     Catalogue::Grayscale100, nullptr},
    {nullptr, "UvalField", "UField10", "GrayField", "User Grayfield ", "GFUser",
     Catalogue::Grayfield, nullptr},
    {nullptr, "UvalChkrBd", "UChkrBd10", "Checkerboard", "User Checkerboard ", "UCheckerBd",
     Catalogue::Special, nullptr},
    {nullptr, "UvalChkrBd", "UChkrBd10", "InvCheckerboard", "User Inv Checkerboard ", "UInvChkerBd",
     Catalogue::Special, nullptr},
    // The border shows on the user window: no row, and the pattern labels stay as they were.
    {nullptr, "UvalWBorder", "UWBorder10", nullptr, "", "GSUser", Catalogue::Grayscale100, nullptr},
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
    return EntriesOf(Choice::Format).at(int(menu))->words(index);
}

QString FormatLabelSuffix(FormatMenu menu) {
    return EntriesOf(Choice::Format).at(int(menu))->labelSuffix;
}

QStringList OutputWords(int index) {
    return entryNamed("Output").words(index);
}

bool OutputTakesDeepColor(int index) {
    return MenuEntryEnabled(entryNamed("DeepColor"), index);
}

const QList<double> &WindowSizePercents() {
    static const QList<double> percents = [] {
        QList<double> out;
        for (const MenuRow &row : entryNamed("WSize").rows)
            out << row.amount;
        return out;
    }();
    return percents;
}

QString OptionWord(OptionMenu menu, int index) {
    return entryNamed(optionArray(menu)).words(index).value(0);
}

QString OptionArray(OptionMenu menu) {
    return QLatin1String(optionArray(menu));
}

QStringList PatternWords(int group, int index) {
    if (group < 0 || group >= Catalogue::GroupCount)
        return {};
    return EntriesOf(Choice::Pattern).at(group)->words(index);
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
    plan.markIndex =
        int(Catalogue::group(e.markGroup)
                .commandWords.indexOf(QLatin1String(e.markWord ? e.markWord : e.patternWord)));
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
