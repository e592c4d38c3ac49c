// The six format handlers: checkmark and label, then the item's words.
#include "app/Window1.h"
#include "protocol/MenuTable.h"
#include "session/GeneratorSession.h"

void Window1::ClearFormatCheckmarks() {
    session_->clearFormat();
}

namespace {
// The array of a format family: the families are the Format entries in FormatMenu order.
QString familyArray(::FormatMenu menu) {
    return EntriesOf(Choice::Format).value(int(menu))->array;
}
} // namespace

void Window1::F5994_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F5994), index);
}

void Window1::F60_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F60), index);
}

void Window1::F50_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F50), index);
}

void Window1::F3DFP_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F3DFP), index);
}

void Window1::F3DSSH_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F3DSSH), index);
}

void Window1::F3DTB_Action(int index) {
    chooseArrayItem(familyArray(::FormatMenu::F3DTB), index);
}
