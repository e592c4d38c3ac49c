#include "protocol/GeneratorState.h"

#include "protocol/Levels.h"

#include <QHash>
#include <QList>

#include <optional>

namespace {

// One menu item as its words identify it: the last word, and the word sent just before it when
// the item sends two. The range buttons are no menu: `choice` is empty for them.
struct Item {
    std::optional<Choice> choice;
    int array = -1; // position among the choice's entries
    int index = -1;
    QString before;
};

struct Tables {
    QHash<QString, QList<Item>> byWord;
    QHash<QString, ValueScale> levelWords; // words a level follows, with the scale they take
    QString borderPercent, borderCode;

    void add(std::optional<Choice> choice, int array, int index, const QStringList &words) {
        if (words.isEmpty() || words.constLast().isEmpty())
            return;
        byWord[words.constLast()].append(
            {choice, array, index, words.size() > 1 ? words.at(words.size() - 2) : QString()});
    }
};

const Tables &tables() {
    static const Tables t = [] {
        Tables t;
        for (Choice choice : AllChoices()) {
            const QList<const MenuEntry *> entries = EntriesOf(choice);
            for (int a = 0; a < entries.size(); ++a)
                for (int i = 0; i < entries.at(a)->count(); ++i)
                    t.add(choice, a, i, entries.at(a)->words(i));
        }
        t.add(std::nullopt, -1, int(HdmiRange::Standard), {RangeWord(HdmiRange::Standard)});
        t.add(std::nullopt, -1, int(HdmiRange::Full), {RangeWord(HdmiRange::Full)});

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

} // namespace

bool GeneratorState::operator==(const GeneratorState &o) const {
    return MenuChoices::operator==(o) && userScale == o.userScale && range == o.range &&
           border == o.border;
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
        if (!chosen->choice)
            state_.range = HdmiRange(chosen->index);
        else
            state_.set(*chosen->choice, chosen->array, chosen->index);
    }
    return state_ != before;
}
