// Replay of history rows: the words, checkmark and labels of the pattern a row was recorded from.
#include "app/Window1.h"
#include "history/HistoryRow.h"
#include "model/ControlModel.h"
#include "protocol/Catalogue.h"
#include "protocol/ReplayPlan.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QLabel>
#include <QTreeView>

void Window1::SendListCommand() {
    const int selected = SelectedHistoryIndex(User_LB);
    if (selected < 0)
        return; // nothing to replay, as with the stepping buttons
    const HistoryRow row = HistoryRowAt(User_LB, selected);
    const ReplayPlan plan = PlanReplay(row);
    if (plan.refused) {
        // Nothing of the row goes out and the window keeps showing what the generator shows.
        dialogs().messageBox(this, ReplayRefusedMessage(selected + 1, row, plan.reason));
        return;
    }

    OriginScope origin(channel(), ExchangeOrigin::Replay);
    ClearPatternCheckmarks();
    // A catalogue pattern is marked before its words go out, as from the menu; a user pattern
    // after them, as from its button.
    const bool catalogue = Catalogue::FindHistoryName(row.key()).found();
    if (catalogue)
        session_->choosePattern(plan.markGroup, plan.markIndex);
    for (const QString &word : plan.words)
        SendCommand(word);
    if (!catalogue)
        session_->choosePattern(plan.markGroup, plan.markIndex);

    // A catalogue pattern shows its menu caption, as when it was chosen from the menu.
    const QString caption = plan.markGroup >= 0
                                ? Catalogue::group(plan.markGroup).captions.value(plan.markIndex)
                                : QString();
    model_->setPatternLabels(plan.groupText, catalogue ? (caption.isEmpty() ? row.key() : caption)
                                                       : plan.patternText);
    UpdateWindowsBorderStatus();
}

void Window1::Send_PB_Action() {
    SendListCommand();
}

void Window1::SendNext_PB_Action() {
    const int i = SelectedHistoryIndex(User_LB);
    if (i < 0 || i >= HistoryRowCount(User_LB) - 1)
        return;
    SelectHistoryRow(User_LB, i + 1);
    SendListCommand();
}

void Window1::SendPrev_PB_Action() {
    const int i = SelectedHistoryIndex(User_LB);
    if (i <= 0)
        return;
    SelectHistoryRow(User_LB, i - 1);
    SendListCommand();
}
