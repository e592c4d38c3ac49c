// One history line as a file or a paste may hold it: parsing never fails, and a parsed row
// written back and parsed again is the same row.
#include "protocol/HistoryLine.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString line = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const HistoryRow row = ParseHistoryLine(line);
    if (ParseHistoryLine(HistoryLine(row)) != row)
        std::abort();
    // The first five fields survive as they were; missing ones read as empty.
    QStringList fields = line.split(QLatin1Char(',')).mid(0, HistoryRow::CellCount);
    while (fields.size() < HistoryRow::CellCount)
        fields << QString();
    if (HistoryLine(row) != fields.join(QLatin1Char(',')))
        std::abort();
    return 0;
}
