// The six format handlers: checkmark and label, then the item's words.
#include "app/MenuMarks.h"
#include "app/Window1.h"
#include "protocol/CommandWords.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void Window1::ClearFormatCheckmarks() {
    for (int i = 0; i < MenuItemCount(Format5994()); ++i)
        SetMark(F5994(i), false);
    for (int i = 0; i < MenuItemCount(Format60()); ++i)
        SetMark(F60(i), false);
    for (int i = 0; i < MenuItemCount(Format50()); ++i)
        SetMark(F50(i), false);
    for (int i = 0; i < MenuItemCount(Format3DFP()); ++i)
        SetMark(F3DFP(i), false);
    for (int i = 0; i < MenuItemCount(Format3DSSH()); ++i)
        SetMark(F3DSSH(i), false);
    for (int i = 0; i < MenuItemCount(Format3DTB()); ++i)
        SetMark(F3DTB(i), false);
}

void Window1::chooseFormat(QAction *item, const QString &labelSuffix, const QStringList &words) {
    ClearFormatCheckmarks();
    SetMark(item, true);
    Format_LBL->setText((item ? item->text() : QString()) + labelSuffix);
    repaintNow(Format_LBL);
    for (const QString &word : words)
        SendCommand(word);
}

void Window1::F5994_Action(int index) {
    chooseFormat(F5994(index), FormatLabelSuffix(FormatMenu::F5994),
                 FormatWords(FormatMenu::F5994, index));
}

void Window1::F60_Action(int index) {
    chooseFormat(F60(index), FormatLabelSuffix(FormatMenu::F60),
                 FormatWords(FormatMenu::F60, index));
}

void Window1::F50_Action(int index) {
    chooseFormat(F50(index), FormatLabelSuffix(FormatMenu::F50),
                 FormatWords(FormatMenu::F50, index));
}

void Window1::F3DFP_Action(int index) {
    chooseFormat(F3DFP(index), FormatLabelSuffix(FormatMenu::F3DFP),
                 FormatWords(FormatMenu::F3DFP, index));
}

void Window1::F3DSSH_Action(int index) {
    chooseFormat(F3DSSH(index), FormatLabelSuffix(FormatMenu::F3DSSH),
                 FormatWords(FormatMenu::F3DSSH, index));
}

void Window1::F3DTB_Action(int index) {
    chooseFormat(F3DTB(index), FormatLabelSuffix(FormatMenu::F3DTB),
                 FormatWords(FormatMenu::F3DTB, index));
}
