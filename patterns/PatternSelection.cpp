// The eight pattern handlers: checkmark, pattern labels, range and pattern words, history row.
#include "app/Window1.h"
#include "protocol/Catalogue.h"
#include "session/GeneratorSession.h"

#include <QLabel>

void Window1::ClearPatternCheckmarks() {
    session_->clearPattern();
}

void Window1::choosePattern(int group, int index, const QStringList &words,
                            const QStringList &names) {
    const Catalogue::PatternGroup &g = Catalogue::group(group);
    ClearPatternCheckmarks();
    session_->choosePattern(group, index);
    // The labels show the new pattern while the words below still wait for their replies.
    Group_LBL->setText(g.caption);
    repaintNow(Group_LBL);
    Pattern_LBL->setText(g.captions.value(index));
    repaintNow(Pattern_LBL);
    if (!g.rangeWord.isEmpty())
        SendCommand(g.rangeWord);
    SendCommand(words.value(index));
    AddPattern2List(names.value(index));
}

void Window1::Color75_Action(int index) {
    choosePattern(Catalogue::Color75, index, color75PatsUSB_, color75LBPatNames_);
}

void Window1::Color100_Action(int index) {
    choosePattern(Catalogue::Color100, index, color100PatsUSB_, color100LBPatNames_);
}

void Window1::Special_Action(int index) {
    choosePattern(Catalogue::Special, index, specialPatsUSB_, specialLBPatNames_);
}

void Window1::PLUGE_Action(int index) {
    choosePattern(Catalogue::PLUGE, index, plugePatsUSB_, plugeLBPatNames_);
}

void Window1::Grayscale10_Action(int index) {
    choosePattern(Catalogue::Grayscale10, index, grayscalePatsUSB_, grayscale10LBPatNames_);
}

void Window1::Grayscale100_Action(int index) {
    choosePattern(Catalogue::Grayscale100, index, grayscalePatsUSB_, grayscale100LBPatNames_);
}

void Window1::Grayscale109_Action(int index) {
    choosePattern(Catalogue::Grayscale109, index, grayscalePatsUSB_, grayscale109LBPatNames_);
}

void Window1::Grayfield_Action(int index) {
    choosePattern(Catalogue::Grayfield, index, grayfieldPatsUSB_, grayfieldLBPatNames_);
}
