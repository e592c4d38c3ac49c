// A whole history or preferences file: the streamed reader and the in-memory splitter agree on
// every input, stay within their limits, and what they read is written back and read the same.
#include "protocol/HistoryFileIO.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {
QString scratchPath() {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("hxt-fuzz-%1.txt").arg(::getpid()));
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<HistoryRow> parsed;
    const QString parseFailure = ParseHistoryText(bytes, &parsed);
    if (!parseFailure.isEmpty() && !parsed.isEmpty())
        std::abort(); // a failure leaves the rows untouched
    if (parsed.size() > kMaxHistoryRows)
        std::abort();

    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    QList<HistoryRow> streamed;
    const QString readFailure = ReadHistoryFile(scratchPath(), &streamed);
    if (readFailure.isEmpty() != parseFailure.isEmpty() || streamed != parsed)
        std::abort();

    if (parseFailure.isEmpty()) {
        QByteArray written;
        for (const HistoryRow &row : parsed) {
            written += HistoryLine(row).toLatin1();
            written += '\n';
        }
        // A leading byte-order mark is no data: a first cell that begins with those three bytes
        // (a row that names no pattern) comes back without them, and nothing else changes.
        QList<HistoryRow> expected = parsed;
        if (written.startsWith("\xEF\xBB\xBF"))
            expected[0].cells[0] = expected[0].cells[0].mid(3);
        QList<HistoryRow> again;
        if (!ParseHistoryText(written, &again).isEmpty() || again != expected)
            std::abort();
    }
    return 0;
}
