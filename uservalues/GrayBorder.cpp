// The gray border of the gray-scale windows.
#include "app/Window1.h"
#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"
#include "uservalues/ScaleControls.h"

#include <QLabel>

void Window1::WindowsBorder_PB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::UserPattern);
    const UserPatternPlan plan = PlanUserPattern(UserPatternKind::GrayBorder, CurrentScale(*this),
                                                 {ReadUserValue(Gray_TF).text});
    for (const QString &word : plan.beforeRow)
        SendCommand(word);
    borderValueText_ = plan.patternText;
    Border_LBL->setText(QStringLiteral("Gray Border ") + borderValueText_);
    // Shows the border on the user window; no history row, the pattern labels stay as they were.
    for (const QString &word : plan.afterRow)
        SendCommand(word);
    ClearPatternCheckmarks();
    session_->choosePattern(plan.markGroup, plan.markIndex);
}

void Window1::DefaultBorders_PB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::UserPattern);
    borderValueText_.clear();
    UpdateWindowsBorderStatus();
    SendCommand(QStringLiteral("UWBorderF"));
}
