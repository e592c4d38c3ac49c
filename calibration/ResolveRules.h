#pragma once

#include "protocol/CommandWords.h"
#include "protocol/Levels.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The rules of the calibration link, without sockets or timing: how a calibration program's byte
// stream splits into frames, what a frame asks for, and which command words show it.

// Cuts a byte stream into frames: a 4-byte big-endian length, then that many bytes. A length of 0
// or over kMaxFrameBytes is fatal: the stream cannot be trusted past it.
class FrameReader {
public:
    static constexpr quint32 kMaxFrameBytes = 64 * 1024;

    // Appends the bytes and returns every frame they complete, in order. After a fatal error
    // nothing more is returned and error() says why.
    QList<QByteArray> feed(const QByteArray &bytes);
    // The same, but only the newest frame the bytes complete is returned: the ones before it are
    // superseded, counted in `superseded`, and never copied or parsed. A flood of frames thus
    // costs one parse per read.
    std::optional<QByteArray> feedNewest(const QByteArray &bytes, int *superseded);
    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }
    // Bytes held for a frame not yet complete.
    int buffered() const { return int(buffer_.size()); }
    void reset();

private:
    // Calls onFrame(start, length) for every complete frame in the buffer and returns the bytes
    // they take; -1 after a fatal length prefix, with the buffer emptied and error() set.
    qsizetype scanFrames(const std::function<void(qsizetype, quint32)> &onFrame);
    QByteArray buffer_;
    QString error_;
};

struct RgbLevels {
    double red = 0, green = 0, blue = 0;
    int bits = 8;
};

// One patch as a calibration program describes it. Geometry is in fractions of the screen.
struct ResolvePatch {
    RgbLevels color;
    bool hasBackground = false;
    RgbLevels background;
    double x = 0, y = 0, cx = 1, cy = 1;
};

struct ResolveParse {
    bool ok = false;
    ResolvePatch patch;
    QString error; // why the frame was refused, when !ok
};

// Reads either form of a patch message:
//   <calibration><color .../><background .../><geometry .../></calibration>
//   <calibration><shapes><rectangle><color .../><geometry
//   .../></rectangle>...</shapes></calibration>
// A missing `bits` means 8-bit levels. In the shapes form the last rectangle is the patch and,
// when there are several, the first one is the background.
// Elements nest at most this deep: a patch message needs four levels, and a deeper frame is
// refused as soon as it goes past, so no frame can cost more than a pass over its bytes.
constexpr int kMaxResolveDepth = 16;
ResolveParse ParseResolveFrame(const QByteArray &xml);

// A level of `bits` bits as a 10-bit code: 10 as is, 8 as `eightBit` says (EightBitCode), others
// scaled by 1023/(2^bits-1); rounded and clamped to 0..1023.
int LevelTo10Bit(double level, int bits, EightBitLevels eightBit = EightBitLevels::Video);
// The highest level of `bits` bits (255 for 8); above it a level is clamped.
double TopLevel(int bits);

// A patch covering (nearly) the whole screen is shown as a colour field, anything else as a window.
bool IsFieldPatch(const ResolvePatch &patch);

// The generator's window-size words, in the order of WindowSizePercents().
const QStringList &WindowSizeWords();
// Index of the window size nearest to the patch area (cx times cy, in percent). An area exactly
// between two sizes takes the larger one.
int NearestWindowSize(double cx, double cy);

struct PatchCodes {
    int red = 0, green = 0, blue = 0;
};
PatchCodes PatchCodesOf(const RgbLevels &levels, EightBitLevels eightBit = EightBitLevels::Video);

// The words that show the patch. `windowSizeIndex` is the size to select first, or -1 when the
// generator already has the right one (ignored for a field).
QStringList PatchWords(const PatchCodes &codes, bool field, int windowSizeIndex);

// "R,G,B/bits" for logs: the levels as the calibration program sent them.
QString LevelsText(const RgbLevels &levels);

struct ResolveAddress {
    bool ok = false;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 20002;
    QString error;
};
// "[HOST][:PORT]" as typed on a command line: either part may be left out (127.0.0.1,
// `defaultPort`); an IPv6 host is written in brackets, "[::1]:20002".
ResolveAddress ParseResolveAddress(const QString &text, quint16 defaultPort = 20002);
