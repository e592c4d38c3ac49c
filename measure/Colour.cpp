#include "measure/Colour.h"

#include <cmath>
#include <lcms2.h>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

cmsCIEXYZ toCms(const Xyz &xyz) {
    return cmsCIEXYZ{xyz.X, xyz.Y, xyz.Z};
}

bool samePrimaries(const Primaries &a, const Primaries &b) {
    const auto same = [](const Xy &p, const Xy &q) {
        return std::abs(p.x - q.x) < 1e-9 && std::abs(p.y - q.y) < 1e-9;
    };
    return same(a.red, b.red) && same(a.green, b.green) && same(a.blue, b.blue) &&
           same(a.white, b.white);
}
} // namespace

Xy D65White() {
    return {0.3127, 0.3290};
}

Primaries Rec709Primaries() {
    return {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, D65White()};
}

Primaries P3D65Primaries() {
    return {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, D65White()};
}

Primaries Rec2020Primaries() {
    return {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, D65White()};
}

bool ParsePrimaries(const QString &text, Primaries *primaries) {
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("rec709"))
        *primaries = Rec709Primaries();
    else if (name == QLatin1String("p3-d65"))
        *primaries = P3D65Primaries();
    else if (name == QLatin1String("rec2020"))
        *primaries = Rec2020Primaries();
    else
        return false;
    return true;
}

QString PrimariesName(const Primaries &primaries) {
    if (samePrimaries(primaries, Rec709Primaries()))
        return QStringLiteral("rec709");
    if (samePrimaries(primaries, P3D65Primaries()))
        return QStringLiteral("p3-d65");
    if (samePrimaries(primaries, Rec2020Primaries()))
        return QStringLiteral("rec2020");
    return {};
}

Rgb Multiply(const Matrix3 &matrix, const Rgb &value) {
    const auto &m = matrix.m;
    return {m[0][0] * value.r + m[0][1] * value.g + m[0][2] * value.b,
            m[1][0] * value.r + m[1][1] * value.g + m[1][2] * value.b,
            m[2][0] * value.r + m[2][1] * value.g + m[2][2] * value.b};
}

Matrix3 Inverse(const Matrix3 &matrix) {
    const auto &m = matrix.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Matrix3 out;
    if (det == 0 || !std::isfinite(det)) {
        for (auto &row : out.m)
            for (double &v : row)
                v = 0;
        return out;
    }
    auto &r = out.m;
    r[0][0] = c00 / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = c01 / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = c02 / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

Matrix3 RgbToXyzMatrix(const Primaries &p) {
    // Columns: each primary's XYZ at Y = 1, then scaled so that the three add up to the white.
    const Xy prim[3] = {p.red, p.green, p.blue};
    Matrix3 unscaled;
    for (int c = 0; c < 3; ++c) {
        const Xyz xyz = ToXyz(prim[c], 1.0);
        unscaled.m[0][c] = xyz.X;
        unscaled.m[1][c] = xyz.Y;
        unscaled.m[2][c] = xyz.Z;
    }
    const Xyz white = ToXyz(p.white, 1.0);
    const Rgb scale = Multiply(Inverse(unscaled), Rgb{white.X, white.Y, white.Z});
    const double s[3] = {scale.r, scale.g, scale.b};
    Matrix3 out = unscaled;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            out.m[row][c] *= s[c];
    return out;
}

Xyz RgbToXyz(const Matrix3 &rgbToXyz, const Rgb &linear) {
    const Rgb v = Multiply(rgbToXyz, linear);
    return {v.r, v.g, v.b};
}

Rgb XyzToRgb(const Matrix3 &xyzToRgb, const Xyz &xyz) {
    return Multiply(xyzToRgb, Rgb{xyz.X, xyz.Y, xyz.Z});
}

XyY ToXyY(const Xyz &xyz) {
    if (!(xyz.X + xyz.Y + xyz.Z > 0))
        return {kNaN, kNaN, xyz.Y};
    const cmsCIEXYZ in = toCms(xyz);
    cmsCIExyY out;
    cmsXYZ2xyY(&out, &in);
    return {out.x, out.y, out.Y};
}

Xy ToXy(const Xyz &xyz) {
    const XyY v = ToXyY(xyz);
    return {v.x, v.y};
}

Xyz ToXyz(const XyY &xyY) {
    if (!(xyY.y > 0))
        return {kNaN, xyY.Y, kNaN};
    const cmsCIExyY in{xyY.x, xyY.y, xyY.Y};
    cmsCIEXYZ out;
    cmsxyY2XYZ(&out, &in);
    return {out.X, out.Y, out.Z};
}

Xyz ToXyz(const Xy &xy, double Y) {
    return ToXyz(XyY{xy.x, xy.y, Y});
}

Uv ToUv(const Xyz &xyz) {
    const double d = xyz.X + 15 * xyz.Y + 3 * xyz.Z;
    if (!(xyz.X + xyz.Y + xyz.Z > 0) || !(d > 0))
        return {kNaN, kNaN};
    return {4 * xyz.X / d, 9 * xyz.Y / d};
}

Uv ToUv(const Xy &xy) {
    const double d = -2 * xy.x + 12 * xy.y + 3;
    if (!(d > 0))
        return {kNaN, kNaN};
    return {4 * xy.x / d, 9 * xy.y / d};
}

Xy ToXy(const Uv &uv) {
    const double d = 6 * uv.u - 16 * uv.v + 12;
    if (d == 0 || !std::isfinite(d))
        return {kNaN, kNaN};
    return {9 * uv.u / d, 4 * uv.v / d};
}

double DeltaUv(const Uv &a, const Uv &b) {
    return std::hypot(a.u - b.u, a.v - b.v);
}

Lab ToLab(const Xyz &xyz, const Xyz &white) {
    const cmsCIEXYZ w = toCms(white);
    const cmsCIEXYZ c = toCms(xyz);
    cmsCIELab lab;
    cmsXYZ2Lab(&w, &lab, &c);
    return {lab.L, lab.a, lab.b};
}

double DeltaE2000(const Lab &a, const Lab &b) {
    const cmsCIELab la{a.L, a.a, a.b};
    const cmsCIELab lb{b.L, b.a, b.b};
    return cmsCIE2000DeltaE(&la, &lb, 1.0, 1.0, 1.0);
}

double CctRobertson(const Xy &xy) {
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y))
        return kNaN;
    const cmsCIExyY white{xy.x, xy.y, 1.0};
    double kelvin = 0;
    if (!cmsTempFromWhitePoint(&kelvin, &white))
        return kNaN;
    return kelvin;
}

double CctMcCamy(const Xy &xy) {
    const double n = (xy.x - 0.3320) / (0.1858 - xy.y);
    const double cct = ((449.0 * n + 3525.0) * n + 6823.3) * n + 5520.33;
    return std::isfinite(cct) ? cct : kNaN;
}

double Duv(const Xy &xy) {
    const double d = -2 * xy.x + 12 * xy.y + 3;
    if (!(d > 0))
        return kNaN;
    // CIE 1960 uv, the space the Planckian distance is defined in.
    const double u = 4 * xy.x / d;
    const double v = 6 * xy.y / d;
    const double du = u - 0.292;
    const double dv = v - 0.24;
    const double lfp = std::hypot(du, dv);
    if (lfp == 0)
        return kNaN;
    const double a = std::acos(du / lfp);
    const double k[7] = {-0.471106,  1.925865,  -2.4243787, 1.5317403,
                         -0.5179722, 0.0893944, -0.00616793};
    double lbb = 0;
    for (int i = 6; i >= 0; --i)
        lbb = lbb * a + k[i];
    return lfp - lbb;
}

Rgb RgbBalance(const Xyz &reading, const Primaries &target) {
    if (!(reading.Y > 0))
        return {kNaN, kNaN, kNaN};
    const Rgb linear = XyzToRgb(Inverse(RgbToXyzMatrix(target)), reading);
    const double k = 100.0 / reading.Y;
    return {linear.r * k, linear.g * k, linear.b * k};
}

double Contrast(double white, double black) {
    if (!(white > 0))
        return kNaN;
    if (!(black > 0))
        return std::numeric_limits<double>::infinity();
    return white / black;
}
