// Output, deep colour, channels and gray-to-colour: four menus that depend on one another. The
// word order and the labels are the control model's; the menus follow its enabling.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "protocol/ChosenState.h"
#include "session/GeneratorSession.h"

int Window1::DeepColorState() const {
    return session_->chosen().index(Choice::DeepColor);
}

void Window1::Output_Action(int index) {
    chooseArrayItem(SettingArray(Setting::Output), index);
}

void Window1::DeepColor_Action(int index) {
    chooseArrayItem(SettingArray(Setting::DeepColor), index);
}

void Window1::Channels_Action(int index) {
    chooseArrayItem(SettingArray(Setting::Channels), index);
}

void Window1::Gray2Color_Action(int index) {
    chooseArrayItem(SettingArray(Setting::Gray2Color), index);
}

void Window1::UpdateChannelStatus() {
    model_->updateChannelStatus();
}
