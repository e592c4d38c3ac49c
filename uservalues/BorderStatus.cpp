// The gray border status: which border the gray-scale window now shown carries.
#include "app/Window1.h"
#include "model/ControlModel.h"

void Window1::UpdateWindowsBorderStatus() {
    model_->updateBorderStatus();
}

QString Window1::BorderValueText() const {
    return model_->borderValueText();
}
