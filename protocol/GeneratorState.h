#pragma once

#include "protocol/CommandWords.h"
#include "protocol/Levels.h"

#include <QString>

// What the generator has been told, as the words that went out say: every setting is the index
// of its menu item in the tables of CommandWords.h and MenuCaptions.h, or -1 while no word for it
// has gone out. The window, the command-line tool and the calibration link all read this one
// state; the generator itself is never asked.
struct GeneratorState {
    int output = -1;           // OutputCaptions()
    int deepColor = -1;        // OptionMenu::DeepColor
    int channels = -1;         // OptionMenu::Channels
    int gray2Color = -1;       // OptionMenu::Gray2Color
    int formatMenu = -1;       // a FormatMenu: the 2D families and the three 3D packings
    int format = -1;           // item of that menu
    int patternGroup = -1;     // a Catalogue group
    int pattern = -1;          // item of that group
    int windowSize = -1;       // OptionMenu::WSize
    int checkerboardSize = -1; // OptionMenu::CBSize
    int plugeOption = -1;      // OptionMenu::GSPluge
    // Levels go out in percent or as 10-bit codes (8-bit levels as codes too).
    ValueScale userScale = ValueScale::Percent;
    // The generator starts in the Standard range, as the window's range buttons do.
    HdmiRange range = HdmiRange::Standard;
    QString border; // the border level as sent; empty: the generator's default border

    bool operator==(const GeneratorState &o) const;
    bool operator!=(const GeneratorState &o) const { return !(*this == o); }
};

// Follows the words of one line, in order, into a GeneratorState. A word that belongs to two
// items (a gray-scale pattern of three groups, the 4:2:2 output word) is read together with the
// word before it, as the menus send them.
class GeneratorStateTracker {
public:
    const GeneratorState &state() const { return state_; }
    // One word the generator took. True when the state changed.
    bool apply(const QString &word);
    void reset() { *this = GeneratorStateTracker(); }

private:
    GeneratorState state_;
    QString previous_;
    QString levelFor_; // the word a following level belongs to
};
