#pragma once

#include "protocol/HistoryLine.h"
#include "protocol/Levels.h"
#include "protocol/MenuTable.h"

#include <QList>
#include <QString>
#include <QStringList>

// The command words of every menu (read from the menu table) and of the user-pattern buttons.
// Each function gives the words in the order they go on the wire; a window, a command-line tool
// or a test can ask for them without any widget. An index outside a menu gives the empty word,
// as a missing table entry always did (the generator then receives a bare carriage return).

// The format families by their place in the Format menu (EntriesOf(Choice::Format)).
enum class FormatMenu { F5994, F60, F50, F3DFP, F3DSSH, F3DTB };
// The frame-rate word (when the item has one), then the format word.
QStringList FormatWords(FormatMenu menu, int index);
// What the format label shows after the item's caption: "", " 3D FP", " 3D S-S(H)", " 3D T-B".
QString FormatLabelSuffix(FormatMenu menu);

// The 4:2:2 outputs carry their own depth word before the output word.
QStringList OutputWords(int index);
// True for the outputs whose depth the deep-colour menu chooses (4:4:4 and RGB).
bool OutputTakesDeepColor(int index);

// The menus whose items send one word each, by a short name.
enum class OptionMenu { DeepColor, Channels, Gray2Color, WSize, CBSize, GSPluge };
// The one word of an item of a menu that sends a single word.
QString OptionWord(OptionMenu menu, int index);
// The menu's item array, e.g. "GS_PLUGE".
QString OptionArray(OptionMenu menu);
// The window sizes of the WSize menu as percentages of the screen area, in menu order (ascending).
const QList<double> &WindowSizePercents();

// The range word of the pattern's group (when it has one), then the pattern word.
QStringList PatternWords(int group, int index);

// A level cell as the generator takes it: 8-bit levels go out as 10-bit codes (four times the
// number the cell begins with, plain digits); percent and 10-bit cells go out as they are.
QString WireLevel(ValueScale scale, const QString &cell);

// The six user-pattern buttons and the gray-border button.
enum class UserPatternKind {
    ColorWindow,
    ColorField,
    GrayWindow,
    GrayField,
    Checkerboard,
    InvCheckerboard,
    GrayBorder,
};

// What one press sends and shows. The window interleaves its row and labels with the words in
// three steps: `beforeRow` words, then the history row and the pattern label, then `afterRow`
// words, then the group label, then `afterGroup` words.
struct UserPatternPlan {
    QStringList beforeRow;
    QStringList afterRow;
    QStringList afterGroup;
    HistoryRow row; // empty key: no row (the border)
    QString groupText;
    QString patternText; // for the border: the level and its scale, e.g. "50 8-bit"
    int markGroup = -1;  // Catalogue group whose item gets the checkmark
    int markIndex = -1;

    QStringList words() const { return beforeRow + afterRow + afterGroup; }
};

// `levels` are the clamped level texts: one for the gray kinds and the border, red, green and
// blue for the colour kinds.
UserPatternPlan PlanUserPattern(UserPatternKind kind, ValueScale scale, const QStringList &levels);

// The key a user pattern is recorded under, e.g. "GrayWindow8b"; empty for the border.
QString UserPatternKey(UserPatternKind kind, ValueScale scale);
