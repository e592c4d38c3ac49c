#pragma once

#include "protocol/CommandWords.h"

#include <QList>
#include <QString>

// The exclusive menus of the window. Format and Pattern each span several item arrays (the six
// format families, the eight pattern groups); the others are one array each.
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

// The single-array menus, the ones ChosenState::set() takes.
enum class Setting {
    Output,
    DeepColor,
    Channels,
    Gray2Color,
    PlugeOption,
    WindowSize,
    CheckerboardSize
};

// One menu item by the name of its item array and its index; index -1: no item.
struct ChoiceItem {
    QString array;
    int index = -1;
    bool operator==(const ChoiceItem &o) const { return array == o.array && index == o.index; }
};

// What the user has asked the generator to show, one entry per exclusive menu: the index of the
// chosen item (the format family and the pattern group as well for the menus that span several
// arrays), or -1 while nothing of that menu is chosen. A choice counts whether or not its words
// went out or were taken (demo mode, an "ER" reply): GeneratorState follows the generator, this
// follows the user, and the menus' checkmarks show it. A default-made state is the one every
// start begins with.
struct ChosenState {
    int output = 2;     // "YCbCr 4:4:4"
    int deepColor = 0;  // "Off (8-bit/24-bit)"
    int channels = 0;   // "YCbCr"
    int gray2Color = 0; // "Off"
    int formatMenu = int(FormatMenu::F5994);
    int format = 0;           // "1080i59.94"
    int patternGroup = 0;     // Catalogue::Color75
    int pattern = 0;          // "75% Split Colorbars"
    int windowSize = 3;       // "10.8%"
    int checkerboardSize = 2; // "4x4"
    int plugeOption = 0;      // "On"

    void set(Setting setting, int index);
    // The item that shows `choice` on the menus.
    ChoiceItem item(Choice choice) const;

    bool operator==(const ChosenState &o) const;
    bool operator!=(const ChosenState &o) const { return !(*this == o); }
};

// Every exclusive menu, in menu-bar order.
const QList<Choice> &AllChoices();
// The item arrays a menu spans, in menu order: one for most, six for Format, eight for Pattern.
QStringList ChoiceArrays(Choice choice);
// The array name of a single-array menu, e.g. "GS_PLUGE".
QString SettingArray(Setting setting);
// The array name of a format family, e.g. "F3DSSH".
QString FormatArray(FormatMenu menu);
