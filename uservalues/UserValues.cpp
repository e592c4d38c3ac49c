// Level entry: value scale, HDMI range and the clamping every user pattern goes through. The
// model holds the levels, the scale and the range; the fields and radio buttons show them.
#include "app/Window1.h"
#include "model/ControlModel.h"

#include <QLineEdit>
#include <QRadioButton>

int Window1::LimitValue(int value) const {
    return model_->limitValue(value);
}

Window1::UserValue Window1::ReadUserValue(const QLineEdit *field) const {
    const ControlModel::UserLevel level = model_->readLevel(field ? field->text() : QString());
    return {level.level, level.text};
}

void Window1::Range_RB_Action() {
    model_->chooseRange(Range_RB[0]->isChecked() ? HdmiRange::Standard : HdmiRange::Full);
}

void Window1::DefaultColor_PB_Action() {
    model_->defaultColor();
}
