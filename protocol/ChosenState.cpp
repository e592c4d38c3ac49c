#include "protocol/ChosenState.h"

ChoiceItem MenuChoices::item(Choice choice) const {
    const QList<const MenuEntry *> entries = EntriesOf(choice);
    const Slot &s = slots_[size_t(choice)];
    if (entries.size() == 1)
        return {entries.constFirst()->array, s.index};
    if (s.array < 0 || s.array >= entries.size() || s.index < 0)
        return {};
    return {entries.at(s.array)->array, s.index};
}

void MenuChoices::set(Choice choice, int array, int index) {
    slots_[size_t(choice)] = {array, index};
}

bool MenuChoices::setItem(const ChoiceItem &item) {
    const MenuEntry *entry = FindMenuEntry(item.array);
    if (!entry)
        return false;
    set(entry->choice, int(EntriesOf(entry->choice).indexOf(entry)), item.index);
    return true;
}

bool MenuChoices::operator==(const MenuChoices &o) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].array != o.slots_[i].array || slots_[i].index != o.slots_[i].index)
            return false;
    return true;
}

ChosenState::ChosenState() {
    for (Choice choice : AllChoices()) {
        const QList<const MenuEntry *> entries = EntriesOf(choice);
        for (int a = 0; a < entries.size(); ++a)
            if (entries.at(a)->startItem >= 0)
                set(choice, a, entries.at(a)->startItem);
    }
}

const QList<Choice> &AllChoices() {
    static const QList<Choice> all = [] {
        QList<Choice> choices;
        for (const MenuEntry &e : MenuEntries())
            if (!choices.contains(e.choice))
                choices << e.choice;
        return choices;
    }();
    return all;
}

QStringList ChoiceArrays(Choice choice) {
    QStringList arrays;
    for (const MenuEntry *e : EntriesOf(choice))
        arrays << e->array;
    return arrays;
}

QString SettingArray(Setting setting) {
    return ChoiceArrays(setting).value(0);
}
