#pragma once

#include "protocol/ChosenState.h"

#include <QList>
#include <QMenuBar>
#include <QMetaType>
#include <QString>

#include <utility>

class QAction;
class QActionGroup;
class QMenu;

// Which item of which item array a menu action is; its data() holds it.
struct MenuItemId {
    QString array; // e.g. "Color75"
    int index = -1;
};
Q_DECLARE_METATYPE(MenuItemId)

// The menu tree. Each choice group (output, deep colour, channels, gray-to-colour, format across
// its six submenus, each Misc option, pattern across its eight submenus) is a QActionGroup with
// at most one checked item. Items carry their name as objectName and, for item arrays, an "index"
// property; look-ups search the whole bar afresh each time.
class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar1(QWidget *parent = nullptr);

    // The item `name`(index); index -1 for an item that is not part of an array.
    QAction *item(const QString &name, int index = -1) const;
    // A menu or submenu by its title name.
    QMenu *menu(const QString &name) const;

    // Enables the editing commands for the focused text field, as the Edit menu opens.
    void enableEditItems();

    // The checkmarks of every choice group as `chosen` has them: the item it names is checked,
    // every other item of its group not; a group whose choice names no item shows none.
    void showChoices(const ChosenState &chosen);
    QActionGroup *choiceGroup(Choice choice) const;

private:
    void build();
    QList<std::pair<Choice, QActionGroup *>> choiceGroups_;
};
