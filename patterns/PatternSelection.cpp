// The eight pattern handlers: checkmark, pattern labels, range and pattern words, history row.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "protocol/Catalogue.h"
#include "session/GeneratorSession.h"

void Window1::ClearPatternCheckmarks() {
    session_->clearPattern();
}

void Window1::chooseArrayItem(const QString &array, int index) {
    model_->activate(array, index);
}

void Window1::Color75_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Color75).arrayName, index);
}

void Window1::Color100_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Color100).arrayName, index);
}

void Window1::Special_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Special).arrayName, index);
}

void Window1::PLUGE_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::PLUGE).arrayName, index);
}

void Window1::Grayscale10_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Grayscale10).arrayName, index);
}

void Window1::Grayscale100_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Grayscale100).arrayName, index);
}

void Window1::Grayscale109_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Grayscale109).arrayName, index);
}

void Window1::Grayfield_Action(int index) {
    chooseArrayItem(Catalogue::group(Catalogue::Grayfield).arrayName, index);
}
