#pragma once

#include <QAbstractItemView>
#include <QAccessible>

// A plain top-level window of the program shows to assistive technology as a window, not as a
// generic panel. Installed once per process; later calls do nothing.
void InstallAccessibilityRules();

// An item view that reports its current item as focused only while it holds the keyboard
// focus: a row the program makes current (a new history row after a pattern button) must not
// be announced as the focus while the keyboard stays where it was.
template <typename View> class FocusHonestView : public View {
public:
    using View::View;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override {
        if (this->hasFocus() || !QAccessible::isActive()) {
            View::currentChanged(current, previous);
            return;
        }
        // What the view does besides announcing the focus: scroll to and repaint the rows.
        QAbstractItemView::currentChanged(current, previous);
        this->viewport()->update();
    }
};
