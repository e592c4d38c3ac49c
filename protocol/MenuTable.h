#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The signal and pattern menus as one table: an entry per item array, a row per item. The
// words on the wire, the captions, the checkmark slots, the command-line names and help, the
// web remote's arrays and the window's menus are all read from it, so an item is spelled once.

// The exclusive menus, in menu-bar order. Format spans the six format families and Pattern the
// eight catalogue groups; each other choice is one item array.
enum class Choice {
    Output,
    DeepColor,
    Format,
    Channels,
    Gray2Color,
    PlugeOption,
    WindowSize,
    CheckerboardSize,
    Pattern,
};
constexpr int kChoiceCount = int(Choice::Pattern) + 1;

// One menu item.
struct MenuRow {
    QString caption;
    QStringList words;    // in the order they go on the wire
    QStringList aliases;  // what the command line takes besides the caption
    double amount = 0;    // window size: percent of the screen area; checkerboard: squares
    QString otherCaption; // Channels: the caption while an RGB output is chosen
    QString historyName;  // catalogue patterns: the name the history list records
};

// One item array: where the window shows it and what its items are.
struct MenuEntry {
    QString array; // e.g. "WSize"; names the items in the window, the remote and the choices
    Choice choice;
    QString menu;           // the menu-bar menu, e.g. "MiscMenu"
    QString menuCaption;    // e.g. "&Misc"
    QString submenu;        // e.g. "Misc_WSize"; empty: the items sit in the menu itself
    QString submenuCaption; // e.g. "Window Size"
    QString tool;           // the command line's sub-command; empty: none of its own
    QString toolUsage;      // its argument in --help; empty: "CAPTION"
    QString toolHelp;       // what it chooses, for --help; the captions follow it
    QString labelSuffix;    // shown after the caption on the window's label (3D formats)
    int startItem = -1;     // the item every start begins with; -1: another entry's
    // The items may be chosen only while the item chosen in the array `enabledBy` passes
    // `allows` (given -1 while nothing of it is chosen); no `allows`: always.
    QString enabledBy;
    bool (*allows)(int chosenItem) = nullptr;
    QList<MenuRow> rows;

    int count() const { return int(rows.size()); }
    QStringList captions() const;
    // The item's words; an index outside the menu gives the one empty word (a bare carriage
    // return on the wire, as a missing item always sent).
    QStringList words(int index) const;
};

// Every entry, in menu-bar order (item arrays of a menu with submenus in submenu order).
const QList<MenuEntry> &MenuEntries();
// The entry of an item array by its exact name; null for none.
const MenuEntry *FindMenuEntry(const QString &array);
// The entries a choice spans, in menu order.
QList<const MenuEntry *> EntriesOf(Choice choice);
// Whether the items of `entry` may be chosen while item `enablerItem` of its `enabledBy` array
// is chosen (-1: none).
bool MenuEntryEnabled(const MenuEntry &entry, int enablerItem);
// The entry of a menu that has the given command-line name (case ignored); null for none.
const MenuEntry *FindToolEntry(const QString &tool);
