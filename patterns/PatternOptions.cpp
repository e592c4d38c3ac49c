// The Misc options: window size, checkerboard size, gray-scale PLUGE. One word each, no labels.
#include "app/MenuMarks.h"
#include "app/Window1.h"
#include "protocol/CommandWords.h"

#include <QAction>

void Window1::WSize_Action(int index) {
    for (int i = 0; i < 8; ++i)
        SetMark(WSize(i), false);
    SetMark(WSize(index), true);
    SendCommand(OptionWord(OptionMenu::WSize, index));
}

void Window1::CBSize_Action(int index) {
    for (int i = 0; i < 8; ++i)
        SetMark(CBSize(i), false);
    SetMark(CBSize(index), true);
    SendCommand(OptionWord(OptionMenu::CBSize, index));
}

void Window1::GS_PLUGE_Action(int index) {
    for (int i = 0; i < 2; ++i)
        SetMark(GS_PLUGE(i), false);
    SetMark(GS_PLUGE(index), true);
    SendCommand(OptionWord(OptionMenu::GSPluge, index));
}
