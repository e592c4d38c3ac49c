// The six format handlers: checkmark and label, then the item's words.
#include "app/Window1.h"
#include "protocol/CommandWords.h"
#include "protocol/MenuCaptions.h"
#include "session/GeneratorSession.h"

#include <QLabel>

void Window1::ClearFormatCheckmarks() {
    session_->clearFormat();
}

void Window1::chooseFormat(::FormatMenu menu, int index) {
    ClearFormatCheckmarks();
    session_->chooseFormat(menu, index);
    Format_LBL->setText(FormatCaptions(menu).value(index) + FormatLabelSuffix(menu));
    repaintNow(Format_LBL);
    for (const QString &word : FormatWords(menu, index))
        SendCommand(word);
}

void Window1::F5994_Action(int index) {
    chooseFormat(::FormatMenu::F5994, index);
}

void Window1::F60_Action(int index) {
    chooseFormat(::FormatMenu::F60, index);
}

void Window1::F50_Action(int index) {
    chooseFormat(::FormatMenu::F50, index);
}

void Window1::F3DFP_Action(int index) {
    chooseFormat(::FormatMenu::F3DFP, index);
}

void Window1::F3DSSH_Action(int index) {
    chooseFormat(::FormatMenu::F3DSSH, index);
}

void Window1::F3DTB_Action(int index) {
    chooseFormat(::FormatMenu::F3DTB, index);
}
