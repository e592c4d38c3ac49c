#include "app/MenuBar1.h"

#include "protocol/MenuTable.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTextEdit>

namespace {

QMenu *newMenu(QWidget *parent, const QString &name, const QString &caption) {
    QMenu *m = nullptr;
    if (auto *bar = qobject_cast<QMenuBar *>(parent))
        m = bar->addMenu(caption);
    else
        m = static_cast<QMenu *>(parent)->addMenu(caption);
    m->setObjectName(name);
    return m;
}

QMenu *newMenu(QWidget *parent, const char *name, const QString &caption) {
    return newMenu(parent, QString::fromLatin1(name), caption);
}

QAction *newItem(QMenu *menu, const char *name, const QString &caption,
                 const QKeySequence &shortcut = {}) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("autoEnable", true);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

void newSeparator(QMenu *menu, const char *name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// One choice group: at most one checked item, none while nothing of it has been chosen (a
// cleared pattern mark, say).
QActionGroup *newGroup(QObject *parent, const QString &name) {
    auto *group = new QActionGroup(parent);
    group->setObjectName(name);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

// Every array item carries a checkmark and belongs to its choice group; its data() says which
// item of which array it is.
void newArray(QMenu *menu, const QString &name, const QStringList &captions, QActionGroup *group,
              bool autoEnable = true) {
    for (int i = 0; i < captions.size(); ++i) {
        QAction *a = menu->addAction(captions[i]);
        a->setObjectName(name);
        a->setProperty("index", i);
        a->setData(QVariant::fromValue(MenuItemId{name, i}));
        a->setProperty("autoEnable", autoEnable);
        a->setCheckable(true);
        group->addAction(a);
    }
}

// The editing commands act on whichever text field has the keyboard focus.
QLineEdit *focusedLineEdit() {
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}
QTextEdit *focusedTextEdit() {
    return qobject_cast<QTextEdit *>(QApplication::focusWidget());
}

void editUndo() {
    if (auto *le = focusedLineEdit())
        le->undo();
    else if (auto *te = focusedTextEdit())
        te->undo();
}
void editCut() {
    if (auto *le = focusedLineEdit())
        le->cut();
    else if (auto *te = focusedTextEdit())
        te->cut();
}
void editCopy() {
    if (auto *le = focusedLineEdit())
        le->copy();
    else if (auto *te = focusedTextEdit())
        te->copy();
}
void editPaste() {
    if (auto *le = focusedLineEdit())
        le->paste();
    else if (auto *te = focusedTextEdit())
        te->paste();
}
void editClear() {
    if (auto *le = focusedLineEdit()) {
        if (!le->isReadOnly())
            le->del();
    } else if (auto *te = focusedTextEdit()) {
        if (!te->isReadOnly())
            te->textCursor().removeSelectedText();
    }
}
void editSelectAll() {
    if (auto *le = focusedLineEdit())
        le->selectAll();
    else if (auto *te = focusedTextEdit())
        te->selectAll();
}

} // namespace

MenuBar1::MenuBar1(QWidget *parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("MenuBar1"));
    build();
    // F10 opens the first menu, as on other desktops' programs; the style decides about Alt.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("MenuBarKey"));
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        if (!actions().isEmpty())
            setActiveAction(actions().constFirst());
    });
}

QAction *MenuBar1::item(const QString &name, int index) const {
    const auto actions = findChildren<QAction *>(name);
    for (QAction *a : actions) {
        const QVariant v = a->property("index");
        int itemIndex = v.isValid() ? v.toInt() : -1;
        if (a->data().metaType() == QMetaType::fromType<MenuItemId>())
            itemIndex = a->data().value<MenuItemId>().index;
        if (itemIndex == index)
            return a;
    }
    return nullptr;
}

QMenu *MenuBar1::menu(const QString &name) const {
    return findChild<QMenu *>(name);
}

void MenuBar1::build() {
    QMenu *file = newMenu(this, "FileMenu", QStringLiteral("&File"));
    newItem(file, "Load_History", QStringLiteral("Open (History)"), QKeySequence("Ctrl+O"));
    newItem(file, "Save_History", QStringLiteral("Save (History)"), QKeySequence("Ctrl+S"));
    newItem(file, "TrafficLog", QStringLiteral("Traffic Log"), QKeySequence("Ctrl+L"));
    // Ctrl+Shift+P: no standard key binding uses it on any desktop platform.
    newItem(file, "Preview", QStringLiteral("Preview"), QKeySequence("Ctrl+Shift+P"));
    newItem(file, "CalibrationLink", QStringLiteral("Calibration Link\u2026"));
    newItem(file, "WebRemote", QStringLiteral("Web Remote\u2026"));
    newItem(file, "Measure", QStringLiteral("Measure\u2026"));
    newItem(file, "FileQuit", QStringLiteral("&Quit"), QKeySequence("Ctrl+Q"))
        ->setMenuRole(QAction::QuitRole);

    QMenu *edit = newMenu(this, "EditMenu", QStringLiteral("&Edit"));
    QAction *undo = newItem(edit, "EditUndo", QStringLiteral("&Undo"), QKeySequence("Ctrl+Z"));
    newSeparator(edit, "UntitledMenu1");
    QAction *cut = newItem(edit, "EditCut", QStringLiteral("Cu&t"), QKeySequence("Ctrl+X"));
    QAction *copy = newItem(edit, "EditCopy", QStringLiteral("&Copy"), QKeySequence("Ctrl+C"));
    QAction *paste = newItem(edit, "EditPaste", QStringLiteral("&Paste"), QKeySequence("Ctrl+V"));
    QAction *clear = newItem(edit, "EditClear", QStringLiteral("&Delete"));
    newSeparator(edit, "UntitledMenu0");
    QAction *selectAll =
        newItem(edit, "EditSelectAll", QStringLiteral("Select &All"), QKeySequence("Ctrl+A"));
    // "A" belongs to Select All.
    newItem(edit, "AppleAbout", QStringLiteral("A&bout HXT-2416 Desktop"))
        ->setMenuRole(QAction::AboutRole);
    connect(undo, &QAction::triggered, this, editUndo);
    connect(cut, &QAction::triggered, this, editCut);
    connect(copy, &QAction::triggered, this, editCopy);
    connect(paste, &QAction::triggered, this, editPaste);
    connect(clear, &QAction::triggered, this, editClear);
    connect(selectAll, &QAction::triggered, this, editSelectAll);
    connect(edit, &QMenu::aboutToShow, this, &MenuBar1::enableEditItems);
    // Outside the open menu the shortcuts must reach the field; the commands check it themselves.
    connect(edit, &QMenu::aboutToHide, this, [edit] {
        for (QAction *a : edit->actions())
            a->setEnabled(true);
    });

    // The signal and pattern menus as the menu table lists them. Each exclusive menu is one
    // choice group across its submenus: a format of one family clears the others.
    QMenu *top = nullptr;
    for (const MenuEntry &e : MenuEntries()) {
        if (!top || top->objectName() != e.menu)
            top = newMenu(this, e.menu, e.menuCaption);
        QActionGroup *group = choiceGroup(e.choice);
        if (!group) {
            // "FormatGroup" for the menu of six families, "WSizeGroup" for a single array.
            const bool spansArrays = EntriesOf(e.choice).size() > 1;
            group = newGroup(this,
                             (spansArrays ? e.menu.chopped(4) : e.array) + QStringLiteral("Group"));
            choiceGroups_.append({e.choice, group});
        }
        QMenu *holder = e.submenu.isEmpty() ? top : newMenu(top, e.submenu, e.submenuCaption);
        // The items of an array with an enabling rule start disabled; the rule enables them.
        newArray(holder, e.array, e.captions(), group, !e.allows);
    }
    // The "Window Size" title is itself item 0 of a one-item array.
    QAction *wsizeTitle = menu(QStringLiteral("Misc_WSize"))->menuAction();
    wsizeTitle->setObjectName(QStringLiteral("Misc_WSize"));
    wsizeTitle->setProperty("index", 0);
    wsizeTitle->setProperty("autoEnable", true);
}

QActionGroup *MenuBar1::choiceGroup(Choice choice) const {
    for (const auto &[c, group] : choiceGroups_)
        if (c == choice)
            return group;
    return nullptr;
}

void MenuBar1::showChoices(const ChosenState &chosen) {
    for (const auto &[choice, group] : choiceGroups_) {
        const ChoiceItem wanted = chosen.item(choice);
        // Unchecks first so that the group never holds two marks, and touches only what
        // changes: each toggle tells the enabling rules.
        QAction *mark = nullptr;
        for (QAction *a : group->actions()) {
            const MenuItemId id = a->data().value<MenuItemId>();
            if (wanted.index >= 0 && id.index == wanted.index && id.array == wanted.array)
                mark = a;
            else if (a->isChecked())
                a->setChecked(false);
        }
        if (mark && !mark->isChecked())
            mark->setChecked(true);
    }
}

void MenuBar1::enableEditItems() {
    QLineEdit *le = focusedLineEdit();
    QTextEdit *te = le ? nullptr : focusedTextEdit();
    const bool editable = (le && !le->isReadOnly()) || (te && !te->isReadOnly());
    const bool selection = (le && le->hasSelectedText()) || (te && te->textCursor().hasSelection());
    const bool hasText = (le && !le->text().isEmpty()) || (te && !te->document()->isEmpty());
    const bool canUndo = (le && le->isUndoAvailable()) || (te && te->document()->isUndoAvailable());
    const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
    item(QStringLiteral("EditUndo"))->setEnabled(editable && canUndo);
    item(QStringLiteral("EditCut"))->setEnabled(editable && selection);
    item(QStringLiteral("EditCopy"))->setEnabled(selection);
    item(QStringLiteral("EditPaste"))->setEnabled(editable && clipboardText);
    item(QStringLiteral("EditClear"))->setEnabled(editable && selection);
    item(QStringLiteral("EditSelectAll"))->setEnabled(hasText);
}
