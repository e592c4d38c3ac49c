#include "protocol/HistoryFileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;

// Cuts a byte stream into lines at "\n", "\r\n" or "\r"; a "\r\n" split across two chunks is one
// line end. Lines are parsed where they lie in the chunk; only a line cut by the chunk's end is
// copied, and each row goes straight into the table: a row costs its record and nothing else.
class LineSplitter {
public:
    explicit LineSplitter(HistoryTable *rows) : rows_(rows) {}

    QString feed(const char *data, qint64 size) {
        const char *p = data;
        const char *const end = data + size;
        if (atStart_ && size > 0) {
            atStart_ = false;
            // Editors on some systems put a UTF-8 byte-order mark before the first line; it is
            // no part of the first cell.
            if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
                p += 3;
        }
        while (p < end) {
            if (afterCR_) {
                afterCR_ = false;
                if (*p == '\n') { // second half of a "\r\n"
                    ++p;
                    continue;
                }
            }
            const char *e = p;
            while (e < end && *e != '\n' && *e != '\r')
                ++e;
            const qint64 length = e - p;
            if (qint64(line_.size()) + length > kMaxHistoryLineBytes)
                return tooLong();
            if (e == end) { // the line goes on in the next chunk
                line_.append(p, length);
                break;
            }
            QString failure;
            if (line_.isEmpty()) {
                failure = endLine(p, length);
            } else {
                line_.append(p, length);
                failure = endLine(line_.constData(), line_.size());
                line_.resize(0);
            }
            if (!failure.isEmpty())
                return failure;
            afterCR_ = *e == '\r';
            p = e + 1;
        }
        return {};
    }

    // A last line without a line end is still a row; an empty tail is not.
    QString finish() {
        return line_.isEmpty() ? QString() : endLine(line_.constData(), line_.size());
    }

private:
    QString tooLong() const {
        return QStringLiteral("Line %1 is longer than %2 bytes; a history line is far shorter, so "
                              "this is not a history file.")
            .arg(rows_->size() + 1)
            .arg(kMaxHistoryLineBytes);
    }

    // The cells as ParseHistoryLine reads them: split at commas, fields after the fifth dropped,
    // bytes as Latin-1.
    QString endLine(const char *line, qint64 length) {
        if (rows_->size() >= kMaxHistoryRows)
            return QStringLiteral("It holds more than %1 rows, the most a history list takes.")
                .arg(kMaxHistoryRows);
        const char *cells[HistoryRow::CellCount];
        qsizetype lengths[HistoryRow::CellCount];
        int count = 0;
        const char *field = line;
        const char *const end = line + length;
        while (count < HistoryRow::CellCount) {
            const auto *comma =
                static_cast<const char *>(std::memchr(field, ',', size_t(end - field)));
            const char *fieldEnd = comma ? comma : end;
            cells[count] = field;
            lengths[count] = fieldEnd - field;
            ++count;
            if (!comma)
                break;
            field = comma + 1;
        }
        rows_->appendLatin1(cells, lengths, count);
        return {};
    }

    HistoryTable *rows_;
    QByteArray line_;
    bool afterCR_ = false;
    bool atStart_ = true;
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

bool IsInterruptedSaveName(const QString &name, const QString &candidate) {
    constexpr int kRandomLetters = 6;
    if (candidate.size() != name.size() + 1 + kRandomLetters || !candidate.startsWith(name) ||
        candidate.at(name.size()) != QLatin1Char('.'))
        return false;
    bool upper = false, lower = false;
    for (int i = 0; i < kRandomLetters; ++i) {
        const QChar c = candidate.at(name.size() + 1 + i);
        const bool isUpper = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool isLower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        if (!isUpper && !isLower)
            return false;
        if (i > 0) {
            upper = upper || isUpper;
            lower = lower || isLower;
        }
    }
    return upper && lower;
}

QStringList RemoveInterruptedSaves(const QString &path, const QDateTime &staleBefore) {
    const QFileInfo target(path);
    const QString name = target.fileName();
    QDir folder = target.dir();
    QStringList removed;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (!IsInterruptedSaveName(name, entry.fileName()) || entry.isSymLink())
            continue;
        if (entry.lastModified() >= staleBefore)
            continue;
        if (folder.remove(entry.fileName()))
            removed << entry.fileName();
    }
    return removed;
}

QString WriteHistoryTable(const QString &path, const HistoryTable &rows) {
    QByteArray text;
    for (int i = 0; i < rows.size(); ++i) {
        rows.appendLineLatin1(i, &text);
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

QString WriteHistoryFile(const QString &path, const QList<HistoryRow> &rows) {
    return WriteHistoryTable(path, HistoryTable::fromRows(rows));
}

QString ParseHistoryText(const QByteArray &text, HistoryTable *rows) {
    HistoryTable read;
    LineSplitter splitter(&read);
    QString failure = splitter.feed(text.constData(), text.size());
    if (failure.isEmpty())
        failure = splitter.finish();
    if (failure.isEmpty())
        rows->append(read);
    return failure;
}

QString ParseHistoryText(const QByteArray &text, QList<HistoryRow> *rows) {
    HistoryTable read;
    const QString failure = ParseHistoryText(text, &read);
    if (failure.isEmpty())
        rows->append(read.rows());
    return failure;
}

QString ReadHistoryFile(const QString &path, QList<HistoryRow> *rows,
                        const ReadProgress &progress) {
    HistoryTable read;
    const QString failure = ReadHistoryFile(path, &read, progress);
    if (failure.isEmpty())
        rows->append(read.rows());
    return failure;
}

QString ReadHistoryFile(const QString &path, HistoryTable *rows, const ReadProgress &progress) {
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

    HistoryTable read;
    // A row takes about as many bytes as its line: one reservation instead of many regrowths.
    const qint64 expected = qMin(total, kMaxHistoryFileBytes);
    read.reserve(0, expected + expected / 4 + 64);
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
    read.squeeze();
    if (rows->isEmpty())
        *rows = std::move(read);
    else
        rows->append(read);
    return {};
}
