#include "history/HistoryFileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;

// Cuts a byte stream into lines at "\n", "\r\n" or "\r"; a "\r\n" split across two chunks is one
// line end. Keeps at most one unfinished line in memory.
class LineSplitter {
public:
    explicit LineSplitter(QList<HistoryRow> *rows) : rows_(rows) {}

    QString feed(const char *data, qint64 size) {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            if (afterCR_ && c == '\n') {
                afterCR_ = false;
                continue; // second half of a "\r\n"
            }
            afterCR_ = false;
            if (c == '\r' || c == '\n') {
                afterCR_ = c == '\r';
                const QString failure = endLine();
                if (!failure.isEmpty())
                    return failure;
                continue;
            }
            if (line_.size() >= kMaxHistoryLineBytes)
                return QStringLiteral("Line %1 is longer than %2 bytes; a history line is far "
                                      "shorter, so this is not a history file.")
                    .arg(rows_->size() + 1)
                    .arg(kMaxHistoryLineBytes);
            line_.append(c);
        }
        return {};
    }

    // A last line without a line end is still a row; an empty tail is not.
    QString finish() { return line_.isEmpty() ? QString() : endLine(); }

private:
    QString endLine() {
        if (rows_->size() >= kMaxHistoryRows)
            return QStringLiteral("It holds more than %1 rows, the most a history list takes.")
                .arg(kMaxHistoryRows);
        rows_->append(ParseHistoryLine(QString::fromLatin1(line_)));
        line_.clear();
        return {};
    }

    QList<HistoryRow> *rows_;
    QByteArray line_;
    bool afterCR_ = false;
};

QString ErrnoSentence(int errnoValue) {
    switch (errnoValue) {
    case ENOSPC:
        return QStringLiteral("No space left on the device.");
    case EDQUOT:
        return QStringLiteral("The disk quota is used up.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied.");
    case EROFS:
        return QStringLiteral("The device is read-only.");
    case ENOENT:
        return QStringLiteral("No such file or folder.");
    case EISDIR:
        return QStringLiteral("It is a folder, not a file.");
    case EIO:
        return QStringLiteral("The device reported an input/output error.");
    case EFBIG:
        return QStringLiteral("The file is too large for the device.");
    default:
        break;
    }
    const char *text = errnoValue ? std::strerror(errnoValue) : nullptr;
    if (text && *text)
        return QString::fromLocal8Bit(text) + QLatin1Char('.');
    return QStringLiteral("The system gave no reason.");
}
} // namespace

QString FileFailureText(const QString &qtText, int errnoValue) {
    const QString trimmed = qtText.trimmed();
    if (!trimmed.isEmpty() && trimmed.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive))
        return trimmed;
    return ErrnoSentence(errnoValue);
}

QString SaveFileWhole(const QString &path, const FilePieces &pieces) {
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int openErrno = errno;
        return FileFailureText(file.errorString(), openErrno);
    }
    // The system's reason is taken right after the failing call, before anything else runs.
    const auto abandon = [&file](int errnoValue) {
        const QString reason = FileFailureText(file.errorString(), errnoValue);
        file.cancelWriting();
        return reason;
    };
    for (QByteArray piece = pieces(); !piece.isEmpty(); piece = pieces()) {
        errno = 0;
        if (file.write(piece) != piece.size())
            return abandon(errno);
    }
    // QSaveFile buffers up to 16 KiB, and commit() renames the file even when writing that
    // buffer out fails: a full disk would replace the old file with an empty or cut-off one.
    // An explicit flush reports the failure while the old file is still there.
    errno = 0;
    if (!file.flush())
        return abandon(errno);
    errno = 0;
    if (!file.commit()) {
        const int commitErrno = errno;
        return FileFailureText(file.errorString(), commitErrno);
    }
    return {};
}

QString WriteHistoryFile(const QString &path, const QList<HistoryRow> &rows) {
    QByteArray text;
    for (const HistoryRow &row : rows) {
        text += HistoryLine(row).toLatin1();
        text += '\n';
    }
    bool handedOut = false;
    return SaveFileWhole(path, [&]() -> QByteArray {
        if (handedOut)
            return {};
        handedOut = true;
        return text;
    });
}

QString ParseHistoryText(const QByteArray &text, QList<HistoryRow> *rows) {
    QList<HistoryRow> read;
    LineSplitter splitter(&read);
    QString failure = splitter.feed(text.constData(), text.size());
    if (failure.isEmpty())
        failure = splitter.finish();
    if (failure.isEmpty())
        rows->append(read);
    return failure;
}

QString ReadHistoryFile(const QString &path, QList<HistoryRow> *rows,
                        const ReadProgress &progress) {
    // Opening a FIFO blocks until a writer comes, a device may never end, and a folder reads as
    // nothing: only a regular file is a history file. The check comes before any open.
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("It is a folder, not a file.");
    if (info.exists() && !info.isFile())
        return QStringLiteral("It is not a regular file (a device, pipe or socket).");
    if (info.exists() && info.size() > kMaxHistoryFileBytes)
        return QStringLiteral("It is %1 bytes long; a history file may hold at most %2 bytes "
                              "(16 MiB).")
            .arg(info.size())
            .arg(kMaxHistoryFileBytes);
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return FileFailureText(file.errorString(), errno);
    const qint64 total = file.size();

    QList<HistoryRow> read;
    LineSplitter splitter(&read);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        errno = 0;
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return FileFailureText(file.errorString(), errno);
        if (got == 0)
            break;
        done += got;
        // The size was checked before opening; the file may have grown since.
        if (done > kMaxHistoryFileBytes)
            return QStringLiteral("It is longer than %1 bytes (16 MiB), the most a history "
                                  "file may hold.")
                .arg(kMaxHistoryFileBytes);
        const QString failure = splitter.feed(chunk.constData(), got);
        if (!failure.isEmpty())
            return failure;
        if (progress && !progress(done, total))
            return QStringLiteral("Cancelled.");
    }
    const QString failure = splitter.finish();
    if (!failure.isEmpty())
        return failure;
    rows->append(read);
    return {};
}
