#include "calibration/PatchNotes.h"

#include <algorithm>
#include <cmath>

namespace {

QString number(double value) {
    return QString::number(value, 'g', 3);
}

QString sizeText(int index) {
    return number(WindowSizePercents().value(index)) + QLatin1Char('%');
}

} // namespace

QString GeometryNote(const ResolvePatch &patch) {
    if (IsFieldPatch(patch))
        return {};
    const double cx = std::min(patch.cx, 1.0), cy = std::min(patch.cy, 1.0);
    // A patch placed by rounding to whole pixels is off by far less than this.
    constexpr double kCentreSlack = 0.01;
    const bool offCentre = std::abs(patch.x + cx / 2 - 0.5) > kCentreSlack ||
                           std::abs(patch.y + cy / 2 - 0.5) > kCentreSlack;
    const double area = cx * cy * 100.0;
    const QList<double> &sizes = WindowSizePercents();
    const bool outside = area < sizes.constFirst() - 0.05 || area > sizes.constLast() + 0.05;
    if (!offCentre && !outside)
        return {};
    const QString size = sizeText(NearestWindowSize(patch.cx, patch.cy));
    const QString where = QStringLiteral("x %1, y %2").arg(number(patch.x), number(patch.y));
    if (offCentre && outside)
        return QStringLiteral("a patch of %1% of the screen at %2 is shown centred at %3: the "
                              "generator's windows are centred and 5-20% of the screen")
            .arg(number(area), where, size);
    if (offCentre)
        return QStringLiteral("a patch at %1 is shown centred: the generator's windows are "
                              "centred")
            .arg(where);
    return QStringLiteral("a patch of %1% of the screen is shown at %2, the nearest of the "
                          "generator's window sizes (5-20%)")
        .arg(number(area), size);
}

QString ClampNote(const RgbLevels &levels) {
    const double top = TopLevel(levels.bits);
    if (levels.red <= top && levels.green <= top && levels.blue <= top)
        return {};
    return QStringLiteral("levels above %1, the top of %2-bit levels, are shown as peak white "
                          "(1023)")
        .arg(QString::number(top, 'f', 0))
        .arg(levels.bits);
}

QString RangeNote(const RgbLevels &levels, const PatchCodes &codes, EightBitLevels eightBit,
                  HdmiRange range) {
    if (range != HdmiRange::Standard)
        return {};
    const auto outside = [](int code) { return code < 64 || code > 940; };
    if (!outside(codes.red) && !outside(codes.green) && !outside(codes.blue))
        return {};
    const QString start = QStringLiteral("levels outside 64-940 while the generator's HDMI range "
                                         "is Standard: the calibration program's levels and the "
                                         "generator's range disagree. ");
    if (levels.bits == 8 && eightBit == EightBitLevels::Full)
        return start + QStringLiteral("Either set the HDMI range to Full, or calibrate with video "
                                      "levels (ArgyllCMS -E, DisplayCAL's video levels) and "
                                      "choose video levels here");
    return start + QStringLiteral("Either set the HDMI range to Full (and choose full levels "
                                  "here), or calibrate with video levels (ArgyllCMS -E, "
                                  "DisplayCAL's video levels)");
}

QString BackgroundNote(const ResolvePatch &patch) {
    if (!patch.hasBackground)
        return {};
    const RgbLevels &bg = patch.background;
    const RgbLevels &fg = patch.color;
    if (bg.red <= 0 && bg.green <= 0 && bg.blue <= 0)
        return {};
    // Compared as codes, so that the same colour at another bit depth counts as the same.
    const PatchCodes b = PatchCodesOf(bg, EightBitLevels::Full);
    const PatchCodes f = PatchCodesOf(fg, EightBitLevels::Full);
    if (b.red == f.red && b.green == f.green && b.blue == f.blue)
        return {};
    return QStringLiteral("background %1 asked for; the generator's window background stays as "
                          "it is")
        .arg(LevelsText(bg));
}

QStringList PatchNotes::take(const ResolvePatch &patch, const PatchCodes &codes,
                             EightBitLevels eightBit, bool rangeKnown, HdmiRange range) {
    const QString notes[KindCount] = {
        GeometryNote(patch),
        ClampNote(patch.color),
        rangeKnown ? RangeNote(patch.color, codes, eightBit, range) : QString(),
        BackgroundNote(patch),
    };
    QStringList out;
    for (int kind = 0; kind < KindCount; ++kind) {
        if (notes[kind].isEmpty() || notes[kind] == last_[kind])
            continue;
        last_[kind] = notes[kind];
        out << notes[kind];
    }
    return out;
}

void PatchNotes::reset() {
    for (QString &text : last_)
        text.clear();
}
