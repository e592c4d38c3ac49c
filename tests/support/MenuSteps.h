#pragma once

// Menu choices written as steps, for table-driven tests of the menu handlers:
//   "Grayscale10(5)"       runs item 5 of the array as the window's click path does, without
//                          the menu (disabled items too),
//   "menu Grayscale10(5)"  triggers the menu item, as a click would.

#include "app/Window1.h"
#include "protocol/ChosenState.h"

#include <QAction>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

namespace steps {

const QStringList patternArrays = ChoiceArrays(Choice::Pattern);
const QStringList formatArrays = ChoiceArrays(Choice::Format);

// Runs one step; returns false (with a test failure) when the step cannot be run.
inline bool run(Window1 &w, const QString &step) {
    static const QRegularExpression re(QStringLiteral(R"(^(menu )?(\w+)\((\d+)\)$)"));
    const auto m = re.match(step);
    if (!m.hasMatch() || !FindMenuEntry(m.captured(2))) {
        QTest::qFail(qPrintable(QStringLiteral("bad step: ") + step), __FILE__, __LINE__);
        return false;
    }
    const int index = m.captured(3).toInt();
    if (m.capturedLength(1) > 0) {
        QAction *item = w.menuItem(m.captured(2), index);
        if (!item || !item->isEnabled()) {
            QTest::qFail(qPrintable(QStringLiteral("no enabled item for ") + step), __FILE__,
                         __LINE__);
            return false;
        }
        item->trigger();
    } else {
        w.chooseArrayItem(m.captured(2), index);
    }
    return true;
}

inline bool runAll(Window1 &w, const QStringList &list) {
    for (const QString &step : list)
        if (!run(w, step))
            return false;
    return true;
}

// Every checked item of the given arrays, as "Name(index)".
inline QStringList checkedItems(const Window1 &w, const QStringList &arrays) {
    QStringList out;
    for (const QString &name : arrays)
        for (int i = 0; QAction *item = w.menuItem(name, i); ++i)
            if (item->isChecked())
                out << QStringLiteral("%1(%2)").arg(name).arg(i);
    return out;
}

// The step without its "menu " prefix, i.e. the item it names.
inline QString itemOf(const QString &step) {
    return step.startsWith(QLatin1String("menu ")) ? step.mid(5) : step;
}

} // namespace steps
