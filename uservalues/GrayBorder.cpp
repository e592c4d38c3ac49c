// The gray border of the gray-scale windows.
#include "app/Window1.h"
#include "model/ControlModel.h"

void Window1::WindowsBorder_PB_Action() {
    model_->sendGrayBorder();
}

void Window1::DefaultBorders_PB_Action() {
    model_->defaultBorders();
}
