#pragma once

#include "sim/GeneratorView.h"

#include <QColor>
#include <QImage>

// The colour of 10-bit codes on screen, each as TenBitToEightBit names it. Codes are not expanded
// to the full range, so below-black and above-white stay visible.
QColor ScreenColor(int r10, int g10, int b10);

// The picture the generator shows for `view`, `width` pixels wide at 16:9. Patterns the words
// define exactly are drawn; those whose look they do not define show their name on neutral gray.
// The pattern word and its levels are written in the top-left corner, the signal settings along
// the bottom edge.
QImage RenderGeneratorView(const GeneratorView &view, int width);

// The same picture without the writing, for callers that only need the colours.
QImage RenderGeneratorPicture(const GeneratorView &view, int width);
// True when RenderGeneratorPicture draws the pattern (false: its name on gray).
bool IsPatternDrawn(const GeneratorView &view);
// The neutral gray behind the names of patterns that are not drawn.
QColor NeutralGray();
