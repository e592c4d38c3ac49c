// The six user-pattern buttons.
#include "app/Window1.h"
#include "calibration/CalibrationClient.h"
#include "model/ControlModel.h"
#include "protocol/CommandWords.h"

void Window1::showLinkPatch(const QString &label, const ResolvePatchReport &report) {
    // The labels and the mark of the user colour pattern with the patch's codes; no history row.
    const PatchCodes &c = report.codes;
    const UserPatternPlan plan = PlanUserPattern(
        IsFieldPatch(report.patch) ? UserPatternKind::ColorField : UserPatternKind::ColorWindow,
        ValueScale::TenBit,
        {QString::number(c.red), QString::number(c.green), QString::number(c.blue)});
    model_->showPattern(plan.groupText, label, plan.markGroup, plan.markIndex);
}

void Window1::ColorWindow_BB_Action() {
    model_->sendUserPattern(UserPatternKind::ColorWindow);
}

void Window1::ColorField_BB_Action() {
    model_->sendUserPattern(UserPatternKind::ColorField);
}

void Window1::Window_BB_Action() {
    // The user window belongs to the 0%-100% gray-scale group, whatever group was shown before.
    model_->sendUserPattern(UserPatternKind::GrayWindow);
}

void Window1::Field_BB_Action() {
    model_->sendUserPattern(UserPatternKind::GrayField);
}

void Window1::Checkerbd_BB_Action() {
    model_->sendUserPattern(UserPatternKind::Checkerboard);
}

void Window1::InvCheckerbd_BB_Action() {
    model_->sendUserPattern(UserPatternKind::InvCheckerboard);
}
