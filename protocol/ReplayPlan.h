#pragma once

#include "protocol/HistoryLine.h"

#include <QString>
#include <QStringList>

// Replaying one history row: the words of the pattern it was recorded from, the checkmark and the
// two labels. A row whose words could not go on the wire as recorded is refused as a whole.
struct ReplayPlan {
    bool refused = false;
    QString reason;     // why it was refused, for the user
    QStringList words;  // in wire order
    int markGroup = -1; // Catalogue group whose item gets the checkmark; -1: none
    int markIndex = -1;
    QString groupText;   // empty when the key names no pattern
    QString patternText; // the key itself when it names no pattern
};

ReplayPlan PlanReplay(const HistoryRow &row);

// The message shown for a refused row; `rowNumber` counts from 1.
QString ReplayRefusedMessage(int rowNumber, const HistoryRow &row, const QString &reason);
