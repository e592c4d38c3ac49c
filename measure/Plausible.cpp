/*
 * Judges one raw XYZ reading and returns the first reason it cannot be real, or an empty string
 * when none applies.
 */
#include "measure/Plausible.h"

#include <cmath>

QString ImplausibleReading(const Xyz &xyz) {
    const double values[3] = {xyz.X, xyz.Y, xyz.Z};
    const char *names[3] = {"X", "Y", "Z"};
    // Non-finite values are checked first, so the comparisons below only ever see real numbers.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(values[i]))
            return QStringLiteral("%1 is not a number").arg(QLatin1String(names[i]));
    if (xyz.Y > MaxPlausibleLuminance)
        return QStringLiteral("a luminance of %1 cd/m² is beyond any display (at most %2)")
            .arg(xyz.Y, 0, 'g', 6)
            .arg(MaxPlausibleLuminance);
    for (int i = 0; i < 3; ++i) {
        if (values[i] < -NegativeReadingTolerance)
            return QStringLiteral("%1 = %2 is below zero by more than a meter's noise (%3)")
                .arg(QLatin1String(names[i]))
                .arg(values[i], 0, 'g', 6)
                .arg(-NegativeReadingTolerance);
        if (i != 1 && values[i] > MaxPlausibleTristimulus)
            return QStringLiteral("%1 = %2 is beyond any display's light (at most %3)")
                .arg(QLatin1String(names[i]))
                .arg(values[i], 0, 'g', 6)
                .arg(MaxPlausibleTristimulus);
    }
    // Empty means every check passed.
    return {};
}
