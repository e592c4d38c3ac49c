// A calibration program's bytes are whatever the network delivers. The frame reader must cut any
// stream the same way however it arrives, the newest-frame path must agree with it, and a frame
// must be read in one pass: its cost may grow with its size, never with the square of it. The
// input is a message body; repeated until the frame is full it becomes the costliest frame of its
// kind (an unclosed "<a>" becomes 21 000 nested elements), so slow parsing shows as a crash.
#include "calibration/ResolveRules.h"
#include "protocol/WordCheck.h"

#include <QtEndian>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Far above what one pass over 64 KiB costs even with the sanitizers on a loaded machine, far
// below what parsing with a cost in the square of the depth takes.
constexpr auto kMaxParse = std::chrono::milliseconds(2000);

QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}

bool levelsSound(const RgbLevels &l) {
    for (double v : {l.red, l.green, l.blue})
        if (!std::isfinite(v) || v < 0)
            return false;
    return l.bits >= 1 && l.bits <= 16;
}

void checkParse(const QByteArray &body) {
    const auto start = std::chrono::steady_clock::now();
    const ResolveParse parsed = ParseResolveFrame(body);
    if (std::chrono::steady_clock::now() - start > kMaxParse)
        std::abort();
    if (!parsed.ok) {
        // The reason is shown in a window and printed on a terminal: short, no raw control bytes.
        if (parsed.error.isEmpty() || parsed.error.size() > 300 ||
            ShownText(parsed.error) != parsed.error)
            std::abort();
        return;
    }
    const ResolvePatch &p = parsed.patch;
    if (!levelsSound(p.color) || (p.hasBackground && !levelsSound(p.background)))
        std::abort();
    const PatchCodes codes = PatchCodesOf(p.color);
    for (int code : {codes.red, codes.green, codes.blue})
        if (code < 0 || code > 1023)
            std::abort();
    const bool field = IsFieldPatch(p);
    for (const QString &word : PatchWords(codes, field, field ? -1 : NearestWindowSize(p.cx, p.cy)))
        if (!WordFault(word).isEmpty())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // The raw input as a stream, whole and in pieces whose sizes its first byte chooses.
    FrameReader whole;
    const QList<QByteArray> frames = whole.feed(input);
    FrameReader pieces, newest;
    QList<QByteArray> pieced;
    const int step = size ? 1 + data[0] % 61 : 1;
    for (qsizetype at = 0; at < input.size(); at += step) {
        const QByteArray chunk = input.mid(at, step);
        const QList<QByteArray> got = pieces.feed(chunk);
        pieced += got;
        int superseded = -1;
        const std::optional<QByteArray> last = newest.feedNewest(chunk, &superseded);
        if (last.has_value() != !got.isEmpty() || (last && *last != got.last()) ||
            superseded != (got.isEmpty() ? 0 : int(got.size()) - 1))
            std::abort();
    }
    if (pieced != frames || pieces.failed() != whole.failed() ||
        newest.failed() != whole.failed() || pieces.buffered() != whole.buffered())
        std::abort();
    for (const QByteArray &frame : frames)
        if (frame.isEmpty() || frame.size() > qsizetype(FrameReader::kMaxFrameBytes))
            std::abort();

    // The input as the body of one frame, as it arrives over the network.
    if (!input.isEmpty()) {
        FrameReader reader;
        const QList<QByteArray> one = reader.feed(framed(input));
        if (one.size() != 1 || one.first() != input)
            std::abort();
        checkParse(input);
    }

    // The same body repeated until the frame is full: the first element stays the root, the rest
    // repeats, so whatever nests in the input nests thousands of times.
    const qsizetype rootEnd = input.indexOf('>') + 1;
    const QByteArray unit = input.mid(rootEnd);
    if (rootEnd > 0 && !unit.isEmpty()) {
        const qsizetype room = qsizetype(FrameReader::kMaxFrameBytes) - rootEnd;
        checkParse(input.left(rootEnd) + unit.repeated(room / unit.size()));
    }
    return 0;
}
