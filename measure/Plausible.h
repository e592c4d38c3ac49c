#pragma once

#include "measure/Colour.h"

#include <QString>

// A reading no display can give is a misread (or a meter's garbled line), never a result: it
// would otherwise become a white of 1e308 cd/m² or a negative white in the summary.

// Brighter than any display made, HDR mastering monitors included.
constexpr double MaxPlausibleLuminance = 10000.0; // cd/m²
// X and Z of real light stay within this many times the luminance limit, even for the deepest
// blue or red a display can show.
constexpr double MaxPlausibleTristimulus = 20 * MaxPlausibleLuminance;
// A meter's dark noise reads slightly below zero; a value further below is not noise.
constexpr double NegativeReadingTolerance = 0.5; // cd/m²

// Why `xyz` cannot be a reading of a display; empty when it can.
QString ImplausibleReading(const Xyz &xyz);
