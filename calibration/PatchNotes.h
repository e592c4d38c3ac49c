#pragma once

#include "calibration/ResolveRules.h"
#include "protocol/Levels.h"

#include <QString>
#include <QStringList>

// What the generator shows differently from what the calibration program asked for. Each
// function gives the note for one patch, or an empty text when the patch is shown as asked.

// The generator's windows are centred and 5..20 % of the screen: an off-centre patch, or one
// whose area is outside that range, is shown centred at the nearest size. Fields need no note.
QString GeometryNote(const ResolvePatch &patch);

// Levels above the top of the frame's bit depth are clamped to peak white.
QString ClampNote(const RgbLevels &levels);

// Codes outside 64..940 while the generator's HDMI range is Standard: the calibration program's
// levels and the generator's range most likely disagree. Says what to change.
QString RangeNote(const RgbLevels &levels, const PatchCodes &codes, EightBitLevels eightBit,
                  HdmiRange range);

// A background that is neither black nor the patch itself (for a field the background is the
// patch colour, and a black one is what the generator shows anyway).
QString BackgroundNote(const ResolvePatch &patch);

// Says each note once per change: a note is given when its text differs from the last one of its
// kind, so a calibration program that sends every patch the same way is told about it once.
class PatchNotes {
public:
    // `rangeKnown` false: the generator's HDMI range is not known, so nothing is said about it.
    QStringList take(const ResolvePatch &patch, const PatchCodes &codes, EightBitLevels eightBit,
                     bool rangeKnown, HdmiRange range);
    void reset();

private:
    enum Kind { Geometry, Clamp, Range, Background, KindCount };
    QString last_[KindCount];
};
