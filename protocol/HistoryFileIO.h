#pragma once

#include "protocol/HistoryTable.h"

#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <functional>

// The text files that hold a history list, one history line per row. Cells are bytes: they are
// mapped one to one onto characters (Latin-1), so whatever a file holds is written back as it
// was read.

// Bounds on what a reader accepts, so that a hostile or mistaken file (a video, /dev/zero) can
// neither exhaust memory nor freeze the window. A real history line is a few dozen bytes.
constexpr qint64 kMaxHistoryFileBytes = 16 * 1024 * 1024;
constexpr int kMaxHistoryRows = 200000;
constexpr int kMaxHistoryLineBytes = 1024;

// Replaces the file at `path` with the rows, each line ended by "\n". The old file stays intact
// unless the new one was written completely. Returns the reason of a failure, empty on success.
QString WriteHistoryFile(const QString &path, const QList<HistoryRow> &rows);
QString WriteHistoryTable(const QString &path, const HistoryTable &rows);

// Hands out the bytes of a file piece by piece; an empty piece ends the file.
using FilePieces = std::function<QByteArray()>;

// Replaces the file at `path` with the pieces, through a save file that is renamed over the old
// one only when every byte has reached the file system. On failure (a full disk, a quota, no
// permission) the old file stays as it was, byte for byte, and the reason is returned; empty on
// success.
QString SaveFileWhole(const QString &path, const FilePieces &pieces);

// Whether `candidate` is a name that an interrupted save of the file `name` leaves beside it:
// QSaveFile writes "NAME.XXXXXX" (six random letters) and renames it over NAME only when done,
// so a kill or a power cut in between leaves the temporary file. A word a person would give a
// copy ("NAME.backup", "NAME.Backup") has one letter case after its first letter and is never
// taken for one; nor is a random name that happens to look like that (one in sixteen).
bool IsInterruptedSaveName(const QString &name, const QString &candidate);
// Removes the files an interrupted save of `path` left (see above) that were last modified
// before `staleBefore`, so that a save going on in another program is never disturbed. Returns
// the names removed.
QStringList RemoveInterruptedSaves(const QString &path, const QDateTime &staleBefore);

// Told how far the reading got (bytes read, file size); returns false to stop reading.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// Appends a row for every line of the file at `path`. Line ends may be "\n", "\r\n" or "\r", in
// any mix; the last line may have none; a UTF-8 byte-order mark at the start is skipped. Only a
// regular file within the limits above is read. On failure or cancel `rows` is left untouched and
// the reason is returned ("Cancelled." when `progress` stopped it); empty on success.
QString ReadHistoryFile(const QString &path, HistoryTable *rows, const ReadProgress &progress = {});
QString ReadHistoryFile(const QString &path, QList<HistoryRow> *rows,
                        const ReadProgress &progress = {});

// Splits bytes into history rows the way ReadHistoryFile does, for text already in memory.
// Fails (returns the reason) on a line longer than kMaxHistoryLineBytes or more than
// kMaxHistoryRows rows.
QString ParseHistoryText(const QByteArray &text, HistoryTable *rows);
QString ParseHistoryText(const QByteArray &text, QList<HistoryRow> *rows);

// A sentence for why a file operation failed. Qt's own text is used when it says something;
// when it is empty or "Unknown error", the C library's errno (captured right after the failure)
// is put into words, e.g. ENOSPC gives "No space left on the device".
QString FileFailureText(const QString &qtText, int errnoValue);
