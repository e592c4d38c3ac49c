#pragma once

#include "app/AccessibilityRules.h"

#include <QDropEvent>
#include <QTreeView>

// The history list's view. Its model moves a dropped row itself, so that the selection stays on
// the row; the drag then must not end as a move, or the view would ask the model to remove the
// "source" row, which by now is another one.
class HistoryListView : public FocusHonestView<QTreeView> {
public:
    using FocusHonestView<QTreeView>::FocusHonestView;

protected:
    void dropEvent(QDropEvent *event) override {
        FocusHonestView<QTreeView>::dropEvent(event);
        if (event->isAccepted() && event->source() == this && event->dropAction() == Qt::MoveAction)
            event->setDropAction(Qt::CopyAction);
    }
};
