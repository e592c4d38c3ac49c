#include "protocol/GeneratorState.h"

#include "protocol/Catalogue.h"
#include "protocol/Levels.h"
#include "protocol/MenuCaptions.h"

#include <QHash>
#include <QList>

namespace {

enum class Field {
    Output,
    DeepColor,
    Channels,
    Gray2Color,
    Format,
    Pattern,
    WindowSize,
    CheckerboardSize,
    Pluge,
    Range,
};

// One menu item as its words identify it: the last word, and the word sent just before it when
// the item sends two.
struct Item {
    Field field;
    int menu = -1;
    int index = -1;
    QString before;
};

struct Tables {
    QHash<QString, QList<Item>> byWord;
    QHash<QString, ValueScale> levelWords; // words a level follows, with the scale they take
    QString borderPercent, borderCode;

    void add(Field field, int menu, int index, const QStringList &words) {
        if (words.isEmpty() || words.constLast().isEmpty())
            return;
        byWord[words.constLast()].append(
            {field, menu, index, words.size() > 1 ? words.at(words.size() - 2) : QString()});
    }
};

const Tables &tables() {
    static const Tables t = [] {
        Tables t;
        for (int i = 0; i < OutputCaptions().size(); ++i)
            t.add(Field::Output, -1, i, OutputWords(i));
        const std::pair<OptionMenu, Field> options[] = {
            {OptionMenu::DeepColor, Field::DeepColor},     {OptionMenu::Channels, Field::Channels},
            {OptionMenu::Gray2Color, Field::Gray2Color},   {OptionMenu::WSize, Field::WindowSize},
            {OptionMenu::CBSize, Field::CheckerboardSize}, {OptionMenu::GSPluge, Field::Pluge},
        };
        for (const auto &[menu, field] : options)
            for (int i = 0; i < OptionCaptions(menu).size(); ++i)
                t.add(field, -1, i, {OptionWord(menu, i)});
        for (FormatMenu menu : {FormatMenu::F5994, FormatMenu::F60, FormatMenu::F50,
                                FormatMenu::F3DFP, FormatMenu::F3DSSH, FormatMenu::F3DTB})
            for (int i = 0; i < FormatCaptions(menu).size(); ++i)
                t.add(Field::Format, int(menu), i, FormatWords(menu, i));
        for (int g = 0; g < Catalogue::GroupCount; ++g)
            for (int i = 0; i < Catalogue::group(g).count(); ++i)
                t.add(Field::Pattern, g, i, PatternWords(g, i));
        t.add(Field::Range, -1, int(HdmiRange::Standard), {RangeWord(HdmiRange::Standard)});
        t.add(Field::Range, -1, int(HdmiRange::Full), {RangeWord(HdmiRange::Full)});

        // The word before each level of every user pattern, in both scales the wire knows.
        const QString marker = QStringLiteral("\x01");
        for (UserPatternKind kind :
             {UserPatternKind::ColorWindow, UserPatternKind::ColorField,
              UserPatternKind::GrayWindow, UserPatternKind::GrayField,
              UserPatternKind::Checkerboard, UserPatternKind::InvCheckerboard,
              UserPatternKind::GrayBorder}) {
            for (ValueScale scale : {ValueScale::Percent, ValueScale::TenBit}) {
                const QStringList words =
                    PlanUserPattern(kind, scale, {marker, marker, marker}).words();
                for (int i = 1; i < words.size(); ++i)
                    if (words.at(i) == marker) {
                        t.levelWords.insert(words.at(i - 1), scale);
                        if (kind == UserPatternKind::GrayBorder)
                            (scale == ValueScale::Percent ? t.borderPercent : t.borderCode) =
                                words.at(i - 1);
                    }
            }
        }
        return t;
    }();
    return t;
}

int *slot(GeneratorState &s, Field field) {
    switch (field) {
    case Field::Output:
        return &s.output;
    case Field::DeepColor:
        return &s.deepColor;
    case Field::Channels:
        return &s.channels;
    case Field::Gray2Color:
        return &s.gray2Color;
    case Field::Format:
        return &s.format;
    case Field::Pattern:
        return &s.pattern;
    case Field::WindowSize:
        return &s.windowSize;
    case Field::CheckerboardSize:
        return &s.checkerboardSize;
    case Field::Pluge:
        return &s.plugeOption;
    case Field::Range:
        break;
    }
    return nullptr;
}

} // namespace

bool GeneratorState::operator==(const GeneratorState &o) const {
    return output == o.output && deepColor == o.deepColor && channels == o.channels &&
           gray2Color == o.gray2Color && formatMenu == o.formatMenu && format == o.format &&
           patternGroup == o.patternGroup && pattern == o.pattern && windowSize == o.windowSize &&
           checkerboardSize == o.checkerboardSize && plugeOption == o.plugeOption &&
           userScale == o.userScale && range == o.range && border == o.border;
}

bool GeneratorStateTracker::apply(const QString &word) {
    const GeneratorState before = state_;
    const Tables &t = tables();
    const QString previous = previous_;
    previous_ = word;

    if (!levelFor_.isEmpty()) {
        // The level that follows a level word; a border level is kept with its scale.
        const QString owner = levelFor_;
        levelFor_.clear();
        if (owner == t.borderPercent)
            state_.border = word + QStringLiteral(" %");
        else if (owner == t.borderCode)
            state_.border = word + QStringLiteral(" 10-bit");
        return state_ != before;
    }
    if (const auto level = t.levelWords.constFind(word); level != t.levelWords.cend()) {
        levelFor_ = word;
        state_.userScale = level.value();
        return state_ != before;
    }
    if (word == QLatin1String("UWBorderF"))
        state_.border.clear();

    const QList<Item> items = t.byWord.value(word);
    if (!items.isEmpty()) {
        // The item whose earlier word went out just before; else one that sends this word alone;
        // else the first that ends in it.
        const Item *chosen = nullptr;
        for (const Item &item : items)
            if (!item.before.isEmpty() && item.before == previous) {
                chosen = &item;
                break;
            }
        for (const Item &item : items)
            if (!chosen && item.before.isEmpty())
                chosen = &item;
        if (!chosen)
            chosen = &items.constFirst();
        if (chosen->field == Field::Range) {
            state_.range = HdmiRange(chosen->index);
        } else {
            *slot(state_, chosen->field) = chosen->index;
            if (chosen->field == Field::Format)
                state_.formatMenu = chosen->menu;
            if (chosen->field == Field::Pattern)
                state_.patternGroup = chosen->menu;
        }
    }
    return state_ != before;
}
