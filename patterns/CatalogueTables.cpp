#include "app/Window1.h"
#include "model/ControlModel.h"
#include "protocol/Catalogue.h"

// The tables are the catalogue's; the model says when the start-up has made them available.
// The group numbers are qualified because Window1 has menu accessors of the same names.

void Window1::BuildPatternTables() {
    model_->buildPatternTables();
}

const QStringList &Window1::Color75PatsUSB() const {
    return model_->patternWords(Catalogue::Color75);
}
const QStringList &Window1::Color75LBPatNames() const {
    return model_->patternNames(Catalogue::Color75);
}
const QStringList &Window1::Color100PatsUSB() const {
    return model_->patternWords(Catalogue::Color100);
}
const QStringList &Window1::Color100LBPatNames() const {
    return model_->patternNames(Catalogue::Color100);
}
const QStringList &Window1::SpecialPatsUSB() const {
    return model_->patternWords(Catalogue::Special);
}
const QStringList &Window1::SpecialLBPatNames() const {
    return model_->patternNames(Catalogue::Special);
}
const QStringList &Window1::PlugePatsUSB() const {
    return model_->patternWords(Catalogue::PLUGE);
}
const QStringList &Window1::PlugeLBPatNames() const {
    return model_->patternNames(Catalogue::PLUGE);
}
const QStringList &Window1::GrayscalePatsUSB() const {
    return model_->patternWords(Catalogue::Grayscale100);
}
const QStringList &Window1::Grayscale10LBPatNames() const {
    return model_->patternNames(Catalogue::Grayscale10);
}
const QStringList &Window1::Grayscale100LBPatNames() const {
    return model_->patternNames(Catalogue::Grayscale100);
}
const QStringList &Window1::Grayscale109LBPatNames() const {
    return model_->patternNames(Catalogue::Grayscale109);
}
const QStringList &Window1::GrayfieldPatsUSB() const {
    return model_->patternWords(Catalogue::Grayfield);
}
const QStringList &Window1::GrayfieldLBPatNames() const {
    return model_->patternNames(Catalogue::Grayfield);
}
