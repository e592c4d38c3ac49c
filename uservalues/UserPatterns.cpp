// The six user-pattern buttons.
#include "app/Window1.h"
#include "history/HistoryStore.h"
#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
#include "session/CalibrationClient.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"
#include "uservalues/ScaleControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

void Window1::sendUserPattern(UserPatternKind kind) {
    OriginScope origin(channel(), ExchangeOrigin::UserPattern);
    const bool colour = kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
    const QStringList levels =
        colour ? QStringList{ReadUserValue(Red_TF).text, ReadUserValue(Green_TF).text,
                             ReadUserValue(Blue_TF).text}
               : QStringList{ReadUserValue(Gray_TF).text};
    const UserPatternPlan plan = PlanUserPattern(kind, CurrentScale(*this), levels);

    for (const QString &word : plan.beforeRow)
        SendCommand(word);
    history_->append(plan.row);
    Pattern_LBL->setText(plan.patternText);
    for (const QString &word : plan.afterRow)
        SendCommand(word);
    history_->setSelectedRow(history_->rowCount() - 1);
    Group_LBL->setText(plan.groupText);
    repaintNow(Group_LBL);
    repaintNow(Pattern_LBL);
    for (const QString &word : plan.afterGroup)
        SendCommand(word);
    ClearPatternCheckmarks();
    session_->choosePattern(plan.markGroup, plan.markIndex);
    UpdateWindowsBorderStatus();
}

void Window1::showLinkPatch(const QString &label, const ResolvePatchReport &report) {
    const PatchCodes &c = report.codes;
    const UserPatternPlan plan = PlanUserPattern(
        IsFieldPatch(report.patch) ? UserPatternKind::ColorField : UserPatternKind::ColorWindow,
        ValueScale::TenBit,
        {QString::number(c.red), QString::number(c.green), QString::number(c.blue)});
    Group_LBL->setText(plan.groupText);
    Pattern_LBL->setText(label);
    ClearPatternCheckmarks();
    session_->choosePattern(plan.markGroup, plan.markIndex);
    UpdateWindowsBorderStatus();
}

void Window1::ColorWindow_BB_Action() {
    sendUserPattern(UserPatternKind::ColorWindow);
}

void Window1::ColorField_BB_Action() {
    sendUserPattern(UserPatternKind::ColorField);
}

void Window1::Window_BB_Action() {
    // The user window belongs to the 0%-100% gray-scale group, whatever group was shown before.
    sendUserPattern(UserPatternKind::GrayWindow);
}

void Window1::Field_BB_Action() {
    sendUserPattern(UserPatternKind::GrayField);
}

void Window1::Checkerbd_BB_Action() {
    sendUserPattern(UserPatternKind::Checkerboard);
}

void Window1::InvCheckerbd_BB_Action() {
    sendUserPattern(UserPatternKind::InvCheckerboard);
}
