#include "protocol/ReplayPlan.h"

#include "protocol/Catalogue.h"
#include "protocol/CommandWords.h"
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

} // namespace

ReplayPlan PlanReplay(const HistoryRow &row) {
    ReplayPlan plan;
    const QString &key = row.cells[0];
    plan.patternText = key;

    UserPatternKind kind;
    ValueScale scale;
    if (findUserPattern(key, kind, scale)) {
        const bool colour =
            kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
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
        .arg(row.key(), reason);
}
