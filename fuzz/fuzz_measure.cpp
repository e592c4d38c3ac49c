// The measurement side's texts from users' hands: a display model, a free list of levels and a
// saved run. The first byte picks which. What is accepted comes back the same through its writer;
// what is refused leaves nothing behind and names its file.
#include "measure/DisplayModel.h"
#include "measure/MeasureFile.h"
#include "measure/Series.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
void displayModel(const QByteArray &bytes) {
    const DisplayModelParse parsed = ParseDisplayModel(QString::fromUtf8(bytes));
    if (!parsed.ok) {
        if (parsed.error.isEmpty())
            std::abort();
        return;
    }
    const QString text = DisplayModelText(parsed.model);
    const DisplayModelParse again = ParseDisplayModel(text);
    if (!again.ok || DisplayModelText(again.model) != text)
        std::abort();
    // Every accepted display shows finite, non-negative light for every code.
    for (int code : {0, 1, 63, 64, 65, 502, 939, 940, 941, 1019, 1023}) {
        const Xyz xyz = DisplayXyz(parsed.model, code, code, code);
        if (!std::isfinite(xyz.X) || !std::isfinite(xyz.Y) || !std::isfinite(xyz.Z) || xyz.Y < 0)
            std::abort();
    }
}

void freeList(const QByteArray &bytes) {
    const QString name = QStringLiteral("levels.csv");
    const SeriesLookup found = ParseSeriesCsv(bytes, name);
    if (!found.ok) {
        if (!found.series.patches.isEmpty() || !found.error.startsWith(name))
            std::abort();
        return;
    }
    if (found.series.patches.isEmpty())
        std::abort();
    for (const Patch &p : found.series.patches)
        for (HdmiRange range : {HdmiRange::Standard, HdmiRange::Full}) {
            const Codes c = PatchCodesIn(p, range);
            const LevelBounds b = LevelLimits(ValueScale::TenBit, range);
            for (int v : {c.red, c.green, c.blue})
                if (v < b.low || v > b.high)
                    std::abort();
        }
}

void run(const QByteArray &bytes) {
    const QString name = QStringLiteral("run.csv");
    const MeasureRead read = ParseMeasureCsv(bytes, name);
    if (!read.ok) {
        if (!read.run.readings.isEmpty() || !read.error.startsWith(name))
            std::abort();
        return;
    }
    MeasureTi3(read.run, Ti3Values::Measured);
    MeasureTi3(read.run, Ti3Values::Target);
    // Once written, a run reads back to the same file.
    const QByteArray written = MeasureCsv(read.run);
    const MeasureRead again = ParseMeasureCsv(written, name);
    if (!again.ok || again.run.readings.size() != read.run.readings.size())
        std::abort();
    if (MeasureCsv(again.run) != written)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        displayModel(bytes);
        break;
    case 1:
        freeList(bytes);
        break;
    default:
        run(bytes);
        break;
    }
    return 0;
}
