#pragma once

#include <QPointF>
#include <QVector>

// CIE 1931 2° chromaticity xy of the spectral colours from 380 nm to 700 nm in 5 nm steps.
const QVector<QPointF> &SpectralLocusXy();
// Rec.709 (and sRGB) primaries red, green, blue, and the D65 white, as xy.
const QVector<QPointF> &Rec709PrimariesXy();
QPointF D65Xy();
