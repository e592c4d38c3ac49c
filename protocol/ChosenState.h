#pragma once

#include "protocol/MenuTable.h"

#include <QString>
#include <QStringList>

#include <array>

// The single-array choices once had an enum of their own; the names are the same.
using Setting = Choice;

// One menu item by the name of its item array and its index; index -1: no item.
struct ChoiceItem {
    QString array;
    int index = -1;
    bool operator==(const ChoiceItem &o) const { return array == o.array && index == o.index; }
};

// One slot per exclusive menu of the menu table: which of its item arrays (the position among
// the choice's entries, 0 for a single-array menu) and which item, or -1 while nothing of it is
// known. A menu added to the table gets its slot here without a change.
class MenuChoices {
public:
    // The item that shows `choice` on the menus. A single-array menu always names its array.
    ChoiceItem item(Choice choice) const;
    int index(Choice choice) const { return slots_[size_t(choice)].index; }
    // The position of the chosen array among EntriesOf(choice).
    int array(Choice choice) const { return slots_[size_t(choice)].array; }
    // An item of a single-array menu.
    void set(Choice choice, int index) { set(choice, 0, index); }
    void set(Choice choice, int array, int index);
    // By array name; false (nothing changed) when no exclusive menu has that array.
    bool setItem(const ChoiceItem &item);

    bool operator==(const MenuChoices &o) const;
    bool operator!=(const MenuChoices &o) const { return !(*this == o); }

private:
    struct Slot {
        int array = -1;
        int index = -1;
    };
    std::array<Slot, kChoiceCount> slots_;
};

// What the user has asked the generator to show. A choice counts whether or not its words went
// out or were taken (demo mode, an "ER" reply): GeneratorState follows the generator, this
// follows the user, and the menus' checkmarks show it. A default-made state is the one every
// start begins with: each menu's start item in the table.
struct ChosenState : MenuChoices {
    ChosenState();
};

// Every exclusive menu, in menu-bar order.
const QList<Choice> &AllChoices();
// The item arrays a menu spans, in menu order: one for most, six for Format, eight for Pattern.
QStringList ChoiceArrays(Choice choice);
// The array name of a single-array menu, e.g. "GS_PLUGE".
QString SettingArray(Setting setting);
