#include "protocol/ReplayPlan.h"

#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
#include "protocol/Levels.h"
#include "protocol/WordCheck.h"

namespace {

bool sameKey(const QString &key, const QString &name) {
    return key.compare(name, Qt::CaseInsensitive) == 0;
}

// The user pattern a key was recorded under, matched without regard to case.
bool findUserPattern(const QString &key, UserPatternKind &kind, ValueScale &scale) {
    const UserPatternKind kinds[] = {
        UserPatternKind::ColorWindow,  UserPatternKind::ColorField,
        UserPatternKind::GrayWindow,   UserPatternKind::GrayField,
        UserPatternKind::Checkerboard, UserPatternKind::InvCheckerboard,
    };
    const ValueScale scales[] = {ValueScale::Percent, ValueScale::EightBit, ValueScale::TenBit};
    for (UserPatternKind k : kinds)
        for (ValueScale s : scales)
            if (sameKey(key, UserPatternKey(k, s))) {
                kind = k;
                scale = s;
                return true;
            }
    return false;
}

const char *const kLevelCellNames[] = {"", "gray", "red", "green", "blue"};

} // namespace

QString LevelCellFault(const QString &cell, ValueScale scale) {
    const LevelBounds widest = LevelLimits(scale, HdmiRange::Full);
    bool digitsOnly = !cell.isEmpty();
    for (const QChar c : cell)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool inRange = false;
    if (digitsOnly && cell.size() <= 4) { // longer is out of range, and too long for toInt
        const int value = cell.toInt();
        inRange = value >= widest.low && value <= widest.high;
    }
    if (digitsOnly && inRange && (cell.size() == 1 || cell.at(0) != QLatin1Char('0')))
        return {};
    return QStringLiteral("\"%1\" is not a whole number from %2 to %3 as the window records it")
        .arg(ShownText(cell))
        .arg(widest.low)
        .arg(widest.high);
}

ReplayPlan PlanReplay(const HistoryRow &row) {
    ReplayPlan plan;
    const QString &key = row.cells[0];
    plan.patternText = key;

    UserPatternKind kind;
    ValueScale scale;
    if (findUserPattern(key, kind, scale)) {
        const bool colour =
            kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
        // The level cells go on the wire as words of their own: anything but a level the window
        // could have recorded (a word, a sign, a fraction, 99999999999) would send a command
        // nobody chose, so the row is refused as a whole.
        const int firstCell = colour ? 2 : 1, lastCell = colour ? 4 : 1;
        for (int c = firstCell; c <= lastCell; ++c) {
            const QString fault = LevelCellFault(row.cells[c], scale);
            if (!fault.isEmpty()) {
                ReplayPlan refused;
                refused.refused = true;
                refused.reason =
                    QStringLiteral("its %1 level %2").arg(QLatin1String(kLevelCellNames[c]), fault);
                refused.patternText = key;
                return refused;
            }
        }
        const QStringList levels = colour ? QStringList{row.cells[2], row.cells[3], row.cells[4]}
                                          : QStringList{row.cells[1]};
        const UserPatternPlan up = PlanUserPattern(kind, scale, levels);
        plan.words = up.words();
        plan.markGroup = up.markGroup;
        plan.markIndex = up.markIndex;
        plan.groupText = up.groupText;
        plan.patternText = up.patternText;
    } else if (const Catalogue::PatternRef ref = Catalogue::FindHistoryName(key); ref.found()) {
        plan.words = PatternWords(ref.group, ref.index);
        plan.markGroup = ref.group;
        plan.markIndex = ref.index;
        plan.groupText = Catalogue::group(ref.group).caption;
        plan.patternText = Catalogue::group(ref.group).captions.value(ref.index);
    }

    // Level cells are sent as the row holds them, so a cell carrying a line end or the like
    // would put words on the wire that nobody chose: the whole row is refused instead.
    for (const QString &word : plan.words) {
        const QString fault = WordFault(word);
        if (!fault.isEmpty()) {
            ReplayPlan refused;
            refused.refused = true;
            refused.reason = QStringLiteral("a word built from it cannot be sent: ") + fault;
            refused.patternText = key;
            return refused;
        }
    }
    return plan;
}

QString ReplayRefusedMessage(int rowNumber, const HistoryRow &row, const QString &reason) {
    return QStringLiteral("History row %1 (%2) was not sent; %3.")
        .arg(rowNumber)
        .arg(ShownText(row.key()), reason);
}
