#pragma once

#include <QString>
#include <QtGlobal>

// The rules every typed level goes through, free of the window so that they can be checked alone.

enum class ValueScale { Percent, EightBit, TenBit };
enum class HdmiRange { Standard, Full };
// The word that sets the generator's HDMI range: "RangeStd" or "RangeFull".
QString RangeWord(HdmiRange range);

struct LevelBounds {
    int low;
    int high;
};

// Percent ignores the range; code values keep 0 and the top code free in the Standard range.
LevelBounds LevelLimits(ValueScale scale, HdmiRange range);
int LimitLevel(qint64 value, ValueScale scale, HdmiRange range);

// The leading number of a typed text: optional leading blanks, sign, digits, fraction and
// exponent. Text that does not begin with a number gives 0; overflow gives +/- infinity.
double ParseLeadingNumber(const QString &text);

// Nearest whole number, halves away from zero; saturates instead of overflowing.
qint64 WholeLevel(double value);

// Parse, round and clamp in one go, as a level field is read.
int LevelFromText(const QString &text, ValueScale scale, HdmiRange range);

// "###;###;0": plain digits, no sign, no leading zeros, "0" for zero.
QString FormatLevel(qint64 level);

// History-key suffix of a scale: "%", "8b", "10b".
QString ScaleKeySuffix(ValueScale scale);

// How an 8-bit level from a calibration program becomes a 10-bit code. Full: 0..255 spans
// 0..1023, so 255 is peak white. Video: times four, as the 8-bit user levels go out, which is
// exact for 16..235 -> 64..940 (and puts 255 at 1020).
enum class EightBitLevels { Full, Video };
// Rounded and clamped to 0..1023; a fraction or an out-of-range level never wraps.
int EightBitCode(double level, EightBitLevels levels);
// A 10-bit code as the 8-bit level every display of a level names (the preview, the calibration
// link's swatch): the code's top eight bits, code / 4 rounded down, clamped to 0..255. Rounded
// down, because every way an 8-bit level becomes a code (times four, and full levels 0..255 as
// 0..1023) then gives that level back, and the Standard range's codes 4..1019 show as its 8-bit
// levels 1..254. To nearest, the full level 128 (code 514) would show as 129 and code 1019 as 255.
int TenBitToEightBit(int code);
// "full" or "video", as the command line and the notes write them.
QString EightBitLevelsName(EightBitLevels levels);
// The inverse of EightBitLevelsName, any letter case; false for anything else.
bool ParseEightBitLevels(const QString &text, EightBitLevels *levels);
