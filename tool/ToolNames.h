#pragma once

#include "protocol/CommandWords.h"
#include "protocol/MenuCaptions.h"
#include "protocol/MenuTable.h"

#include <QList>

#include <QString>
#include <QStringList>

// The names a command line uses for the window's menu items: the captions the menus show, so
// that whoever knows the window can type what they see. Comparisons ignore letter case.

// What a name came to: the words to send, or why it means nothing.
struct NamedChoice {
    QStringList words;
    QString caption; // the menu caption the name matched
    QString error;   // empty when the name was found

    bool ok() const { return error.isEmpty(); }
};

// A format by its caption: the 2D submenus (59.94 Hz, 60 Hz, 50 Hz) when `packing` is empty,
// otherwise the 3D submenu of that packing ("fp", "ssh" or "tb").
NamedChoice FindFormat(const QString &caption, const QString &packing);

// The signal settings besides the format, by the sub-command that names them.
// "output", "deepcolor", "channels", "gray2color", "wsize", "cbsize", "gspluge", "range".
QStringList SettingNames();
// The captions a setting accepts, in menu order (for messages and help).
QStringList SettingCaptions(const QString &setting);
NamedChoice FindSetting(const QString &setting, const QString &caption);

// Each setting's sub-command for --help: its name, its argument and what it chooses, with the
// menu's captions where the argument is one.
struct SettingHelp {
    QString name;
    QString usage;
    QString summary;
};
QList<SettingHelp> SettingHelpLines();
// `lead`, then `parts` joined by ", ", in lines of at most `width` characters, for help texts.
QString WrappedList(const QString &lead, const QStringList &parts, int width);

// A catalogue pattern by history name ("ColorBars75") or menu caption ("75% Colorbars"). A name
// that matches nothing gets the three nearest names in its message; a caption shown in more
// than one group is refused with the history names that tell them apart.
NamedChoice FindPattern(const QString &name);

// The names nearest to `name` by edit distance (ignoring case), at most `count`, nearest first.
QStringList NearestNames(const QString &name, const QStringList &candidates, int count = 3);

// The user-pattern kinds by their sub-command names: window, field, checker, invchecker,
// colorwindow, colorfield, border. False when the name is none of them.
bool FindUserPatternKind(const QString &name, UserPatternKind *kind);
QStringList UserPatternKindNames();

// `hxt2416 list WHAT`: one line per name the tool (and, for patterns, a history file) accepts,
// the name first and its caption after it. WHAT is "patterns", "formats" or a setting's name
// ("outputs" too). False, with `error`, for anything else.
bool ListNames(const QString &what, QStringList *lines, QString *error);
// The words `hxt2416 list` takes, for messages and help.
QStringList ListableNames();
