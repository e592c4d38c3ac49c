#include "app/Window1.h"
#include "protocol/Catalogue.h"

void Window1::BuildPatternTables() {
    // Fresh copies: whatever the fields held before is replaced. The group numbers are qualified
    // because Window1 has menu accessors of the same names.
    auto words = [](int g) { return QStringList(Catalogue::group(g).commandWords); };
    auto names = [](int g) { return QStringList(Catalogue::group(g).historyNames); };
    color75PatsUSB_ = words(Catalogue::Color75);
    color75LBPatNames_ = names(Catalogue::Color75);
    color100PatsUSB_ = words(Catalogue::Color100);
    color100LBPatNames_ = names(Catalogue::Color100);
    specialPatsUSB_ = words(Catalogue::Special);
    specialLBPatNames_ = names(Catalogue::Special);
    plugePatsUSB_ = words(Catalogue::PLUGE);
    plugeLBPatNames_ = names(Catalogue::PLUGE);
    grayscalePatsUSB_ = words(Catalogue::Grayscale100);
    grayscale10LBPatNames_ = names(Catalogue::Grayscale10);
    grayscale100LBPatNames_ = names(Catalogue::Grayscale100);
    grayscale109LBPatNames_ = names(Catalogue::Grayscale109);
    grayfieldPatsUSB_ = words(Catalogue::Grayfield);
    grayfieldLBPatNames_ = names(Catalogue::Grayfield);
}
