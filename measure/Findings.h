#pragma once

#include "measure/Results.h"

#include <QString>
#include <QVector>

// What a run says a calibrator should adjust, in words, largest error first. Each kind of error
// is named only past its threshold, and errors are ordered by how many times their threshold
// they reach, so a balance 4.6 % off (4.6 times 1 %) comes before a gamma 0.10 off (2 times 0.05):
//
// - grey balance: a channel's share of the greys from 10 % to 100 % (RgbBalance) more than 1 %
//   from 100 %, named "in the greys"; when the shadows (10 % to 40 %) and the highlights (50 % to
//   100 %) stand more than 1 % apart, each band is named on its own (the gain and the bias
//   controls act on them). Below 10 % the meter's noise outweighs the balance.
// - gamma: the average gamma of the grey steps 0.05 or more from the target's over the same
//   steps, with the band where a grey's luminance strays most from the target (shadows below
//   40 %, mid-tones to 70 %, highlights above).
// - white point: the last 100 % grey's chromaticity 0.003 or more (distance in xy) from the
//   target's white.
// - near black: greys above 0 % up to 10 % that add less than a tenth of the light the target
//   puts above black are "crushed" (threshold: one such step); otherwise the steps' luminance
//   25 % or more above or below the target's on average is "lifted" or "too dark".
struct Finding {
    enum class Kind { Balance, Gamma, WhitePoint, NearBlack };
    Kind kind = Kind::Balance;
    double size = 0;      // in the error's own unit: percent, gamma, xy distance, fraction
    double threshold = 0; // the same unit: what is not named
    QString text;         // "red high by 4.6 % in the greys"
};

// The findings of `results` (ComputeResults of `readings` against `target`), largest first; empty
// when nothing passes its threshold.
QVector<Finding> FindErrors(const QVector<Reading> &readings, const Results &results,
                            const Target &target);

// "no error above: grey balance 1 %, gamma 0.05, white point 0.003 xy, near black 25 %": what an
// empty list of findings means.
QString NoErrorText();
