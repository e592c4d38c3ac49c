// The Misc options: window size, checkerboard size, gray-scale PLUGE. One word each, no labels.
#include "app/Window1.h"
#include "protocol/ChosenState.h"

void Window1::WSize_Action(int index) {
    chooseArrayItem(SettingArray(Setting::WindowSize), index);
}

void Window1::CBSize_Action(int index) {
    chooseArrayItem(SettingArray(Setting::CheckerboardSize), index);
}

void Window1::GS_PLUGE_Action(int index) {
    chooseArrayItem(SettingArray(Setting::PlugeOption), index);
}
