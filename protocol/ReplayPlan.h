#pragma once

#include "protocol/HistoryLine.h"
#include "protocol/Levels.h"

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

// A user row's level cells must each hold a level as the window records it; otherwise the row
// is refused with the cell named.
ReplayPlan PlanReplay(const HistoryRow &row);

// Why a level cell of a row in `scale` cannot be replayed; empty when it holds a level as the
// window records it: plain decimal digits, no sign, no leading zeros, within the scale's widest
// range (percent 0 to 109, 8-bit 0 to 255, 10-bit 0 to 1023).
QString LevelCellFault(const QString &cell, ValueScale scale);

// The message shown for a refused row; `rowNumber` counts from 1.
QString ReplayRefusedMessage(int rowNumber, const HistoryRow &row, const QString &reason);
