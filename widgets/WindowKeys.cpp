#include "widgets/WindowKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void AddCloseKeys(QWidget *window) {
    QList<QKeySequence> keys = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Two shortcuts on one key would cancel each other out as ambiguous.
    for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(k))
            keys << k;
    }
    for (const QKeySequence &k : keys) {
        auto *shortcut = new QShortcut(k, window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}
