#include "app/AccessibilityRules.h"

#include <QAccessibleWidget>
#include <QDialog>
#include <QMainWindow>

namespace {

// Dialogs and main windows have interfaces of their own; a QWidget made a window has none and
// would be reported with the generic "filler" role.
QAccessibleInterface *windowFactory(const QString &className, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Window)
        return nullptr;
    // Only for the object's own class, so that a base class with an interface keeps it.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (qobject_cast<QDialog *>(widget) || qobject_cast<QMainWindow *>(widget))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void InstallAccessibilityRules() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(windowFactory);
}
