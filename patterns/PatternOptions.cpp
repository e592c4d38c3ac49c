// The Misc options: window size, checkerboard size, gray-scale PLUGE. One word each, no labels.
#include "app/Window1.h"
#include "protocol/CommandWords.h"
#include "session/GeneratorSession.h"

void Window1::WSize_Action(int index) {
    session_->choose(Setting::WindowSize, index);
    SendCommand(OptionWord(OptionMenu::WSize, index));
}

void Window1::CBSize_Action(int index) {
    session_->choose(Setting::CheckerboardSize, index);
    SendCommand(OptionWord(OptionMenu::CBSize, index));
}

void Window1::GS_PLUGE_Action(int index) {
    session_->choose(Setting::PlugeOption, index);
    SendCommand(OptionWord(OptionMenu::GSPluge, index));
}
