#pragma once

// Helpers of every suite, the ones without a window included: Qt Core and Qt Test only.
#include <QByteArray>
#include <QMetaType>
#include <QString>

// A file's bytes, or "<unreadable>".
QByteArray readAll(const QString &path);
// Writes bytes to a file; fails the running test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);

// While it lives, this process and the programs it starts may not write a regular file past
// `bytes` bytes (RLIMIT_FSIZE): such a write fails with EFBIG, as a full disk refuses it, for
// any user and on any file system. SIGXFSZ is ignored so that the write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    qint64 savedSoft_ = 0;
};

// Runs the event loop for a while (lets late replies and queued events arrive).
void pumpEvents(int ms);

// What a program should make of a port's answer to "ver?".
enum class VersionVerdict {
    Generator, // the model test and the firmware test pass: commands go out
    Demo,      // the model test passes, the firmware is another: nothing is sent
    None,      // no HXT-2416 there
};
Q_DECLARE_METATYPE(VersionVerdict)

// Columns "reply" (QByteArray: the device's whole answer to "ver?"), "pieceSize" (int: the answer
// arrives in pieces of this many bytes; 0: at once) and "verdict" (VersionVerdict), with one row
// per kind of answer. The window, the command-line tool and the calibration link must all judge
// every row alike.
void AddVersionReplyRows();
