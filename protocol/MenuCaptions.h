#pragma once

#include "protocol/CommandWords.h"
#include "protocol/Levels.h"

#include <QStringList>

// The captions of the signal menus' item arrays, in item order, as the menu table has them: an
// item's index is its place in the list. The window's menus and the command-line tool both read
// them there, so a name typed on the command line is what the menu shows.

const QStringList &FormatCaptions(FormatMenu menu);
const QStringList &OutputCaptions();
// The Channels menu shows the YCbCr captions; see RgbChannelCaptions() for RGB outputs.
const QStringList &OptionCaptions(OptionMenu menu);
// The Channels captions while an RGB output is chosen; the items send the same words.
const QStringList &RgbChannelCaptions();

// The value scales of the User tab, in `UserValuesRB` order. The buttons themselves have no
// caption: the note beside each names its scale and the limits of the HDMI range in force, so
// the 8-bit and 10-bit notes change with the range.
QStringList ScaleCaptions(HdmiRange range);
// Short names of the scales ("Percent", "8-bit", "10-bit"), where a whole note does not fit.
const QStringList &ScaleNames();
