#pragma once

#include "protocol/ChosenState.h"
#include "protocol/CommandWords.h"
#include "protocol/Levels.h"

#include <QString>

// What the generator has been told, as the words that went out say: every menu of the menu
// table has its slot (MenuChoices), -1 while no word for it has gone out. The window, the
// command-line tool and the calibration link all read this one state; the generator itself is
// never asked.
struct GeneratorState : MenuChoices {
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
