#pragma once

#include <QString>

// Colour quantities and the stateless rules between them. Luminances are in cd/m² wherever a
// value comes from a meter or a display model; a quantity that is not defined for a colour (the
// chromaticity of black, the colour temperature of a saturated red) is NaN, never a made-up 0.

struct Xyz {
    double X = 0, Y = 0, Z = 0;
};
struct Xy {
    double x = 0, y = 0;
};
struct XyY {
    double x = 0, y = 0, Y = 0;
};
// CIE 1976 u′v′.
struct Uv {
    double u = 0, v = 0;
};
struct Lab {
    double L = 0, a = 0, b = 0;
};
// Three channel values: linear light, signal levels or percentages, as the use says.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Chromaticities of a colour space's primaries and its white.
struct Primaries {
    Xy red, green, blue, white;
};
Primaries Rec709Primaries(); // also sRGB; D65 white
Primaries P3D65Primaries();
Primaries Rec2020Primaries();
// "rec709", "p3-d65", "rec2020" (any letter case) and their inverse; false for anything else.
bool ParsePrimaries(const QString &text, Primaries *primaries);
QString PrimariesName(const Primaries &primaries); // empty for a set without a name

Xy D65White();

struct Matrix3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
Rgb Multiply(const Matrix3 &matrix, const Rgb &value);
Matrix3 Inverse(const Matrix3 &matrix); // all zero for a singular matrix
// Linear RGB (1, 1, 1) -> the white at Y = 1.
Matrix3 RgbToXyzMatrix(const Primaries &primaries);
Xyz RgbToXyz(const Matrix3 &rgbToXyz, const Rgb &linear);
Rgb XyzToRgb(const Matrix3 &xyzToRgb, const Xyz &xyz);

XyY ToXyY(const Xyz &xyz); // x, y NaN for X + Y + Z <= 0
Xy ToXy(const Xyz &xyz);
Xyz ToXyz(const XyY &xyY);
// The colour of chromaticity xy at luminance Y.
Xyz ToXyz(const Xy &xy, double Y);
Uv ToUv(const Xyz &xyz);
Uv ToUv(const Xy &xy);
Xy ToXy(const Uv &uv);
// Distance in the u′v′ diagram, the usual measure of a white-point or primary error.
double DeltaUv(const Uv &a, const Uv &b);

// CIELAB of `xyz` against the reference white `white` (same units for both).
Lab ToLab(const Xyz &xyz, const Xyz &white);
// CIEDE2000 with kL = kC = kH = 1.
double DeltaE2000(const Lab &a, const Lab &b);

// Correlated colour temperature in kelvin. Robertson (1968) through LittleCMS is the accurate one
// (isotherms from 1667 K up; NaN outside them); McCamy (1992) is the cubic approximation
// calibration programs often show, good to a few kelvin between 2856 K and 6504 K.
double CctRobertson(const Xy &xy);
double CctMcCamy(const Xy &xy);
// Distance from the Planckian locus in CIE 1960 uv, positive above it (greenish): Ohno's (2014)
// polynomial approximation, good to about 1e-4 from 2000 K to 20000 K.
double Duv(const Xy &xy);

// The R, G, B balance calibration programs show, in percent: the reading converted to the
// linear RGB of the target space and divided by its own luminance, so a grey on the target's
// white reads 100 / 100 / 100 at every level and a channel 5 % too strong stands 5 % above the
// others. NaN for a reading without light (Y <= 0).
Rgb RgbBalance(const Xyz &reading, const Primaries &target);

// White luminance over black luminance; infinity for a black of 0 or less, NaN without white.
double Contrast(double white, double black);
