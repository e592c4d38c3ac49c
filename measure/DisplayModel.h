#pragma once

#include "measure/Colour.h"
#include "protocol/Levels.h"

#include <QString>
#include <QStringList>

// A display as a function from the generator's 10-bit codes to the light a meter reads: the
// simulated meter's display, and, ideal, the target a measurement is judged against.

enum class Eotf { Gamma, Bt1886, Srgb };
// "gamma", "bt1886", "srgb".
QString EotfName(Eotf eotf);

// A channel's own errors, in linear light: light = gain * EOTF(signal) + offset * peak. A gamma
// of 0 means the display's own.
struct ChannelErrors {
    double gain = 1;
    double offset = 0;
    double gamma = 0;
};

struct DisplayModel {
    Primaries primaries = Rec709Primaries();
    double peak = 100; // cd/m² of full white
    double black = 0;  // cd/m² of the black code
    Eotf eotf = Eotf::Bt1886;
    double gamma = 2.4; // the exponent of Gamma and Bt1886
    ChannelErrors red, green, blue;
    // The range the display decodes, whatever the generator sends: a mismatch crushes or lifts
    // black and dims or clips white, as on a real display.
    HdmiRange range = HdmiRange::Standard;
    // Below-black and above-white codes are shown as black and white (most displays); off lets
    // them through as darker than black (shown as black) and brighter than white.
    bool clip = true;
    // The panel's depth: the decoded signal is quantised to this many bits.
    int bits = 10;

    // The simulated meter's side, applied over time by the meter, not here: the display's
    // response time (the time constant of its exponential approach to a new picture), the meter's
    // noise (standard deviation as a fraction of each reading) and the seed that makes the noise
    // repeat.
    int delayMs = 0;
    double noise = 0;
    quint32 seed = 1;
};

// The normalised signal of a 10-bit code in a range: 0 at black, 1 at white, beyond both for
// the codes outside them.
double CodeToSignal(int code, HdmiRange range);

// The luminance in cd/m² of a normalised signal (below 0 counts as 0): BT.1886 with that black,
// a power law and sRGB scaled from black at 0 to peak at 1. `exponent` is the power of Gamma and
// Bt1886; sRGB has its own.
double EotfLuminance(Eotf eotf, double exponent, double signal, double black, double peak);

// What the display shows for the codes on the wire, in cd/m².
Xyz DisplayXyz(const DisplayModel &model, int red, int green, int blue);

struct DisplayModelParse {
    bool ok = false;
    DisplayModel model;
    QString error; // names the key, when !ok
};

// The text form "gamma=2.2,red-gain=1.05,black=0.05,peak=100,eotf=bt1886": comma-separated
// key=value items over the ideal model; an empty text is the ideal model. An unknown or repeated
// key, a value that is not a number or out of its range is refused with the key named.
DisplayModelParse ParseDisplayModel(const QString &text);
// The keys with their meaning and range, one per line, for help texts.
QStringList DisplayModelKeys();
// The text form of a model: only what differs from the ideal model, in a fixed order; parses
// back to the same model.
QString DisplayModelText(const DisplayModel &model);
