// Level entry: value scale, HDMI range and the clamping every user pattern goes through.
#include "app/Window1.h"
#include "protocol/Levels.h"
#include "protocol/MenuCaptions.h"
#include "uservalues/ScaleControls.h"

#include <QLabel>
#include <QLineEdit>

int Window1::LimitValue(int value) const {
    return LimitLevel(value, CurrentScale(*this), CurrentRange(*this));
}

Window1::UserValue Window1::ReadUserValue(const QLineEdit *field) const {
    // Rounded and clamped in 64 bits first, so a huge entry saturates instead of wrapping.
    const qint64 whole = WholeLevel(ParseLeadingNumber(field ? field->text() : QString()));
    UserValue value;
    value.level = LimitLevel(whole, CurrentScale(*this), CurrentRange(*this));
    value.text = FormatLevel(value.level);
    return value;
}

void Window1::Range_RB_Action() {
    const QStringList captions = ScaleCaptions(CurrentRange(*this));
    Label_8b->setText(captions[1]);
    Label_10b->setText(captions[2]);
    SendCommand(Range_RB[0]->isChecked() ? QStringLiteral("RangeStd")
                                         : QStringLiteral("RangeFull"));
}

void Window1::DefaultColor_PB_Action() {
    SendCommand(QStringLiteral("UvalColorF"));
}
