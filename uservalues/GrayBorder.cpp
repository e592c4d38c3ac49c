// The gray border of the gray-scale windows.
#include "app/MenuMarks.h"
#include "app/Window1.h"
#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
#include "session/CommandChannel.h"
#include "uservalues/ScaleControls.h"

#include <QAction>
#include <QLabel>

void Window1::WindowsBorder_PB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::UserPattern);
    const UserPatternPlan plan = PlanUserPattern(UserPatternKind::GrayBorder, CurrentScale(*this),
                                                 {ReadUserValue(Gray_TF).text});
    for (const QString &word : plan.beforeRow)
        SendCommand(word);
    BorderValueText = plan.patternText;
    Border_LBL->setText(QStringLiteral("Gray Border ") + BorderValueText);
    // Shows the border on the user window; no history row, the pattern labels stay as they were.
    for (const QString &word : plan.afterRow)
        SendCommand(word);
    ClearPatternCheckmarks();
    SetMark(menuItem(Catalogue::group(plan.markGroup).arrayName, plan.markIndex), true);
}

void Window1::DefaultBorders_PB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::UserPattern);
    BorderValueText.clear();
    UpdateWindowsBorderStatus();
    SendCommand(QStringLiteral("UWBorderF"));
}
