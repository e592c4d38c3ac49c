#pragma once

#include <QByteArray>
#include <QString>

class PtyGenerator;

// A pseudo-terminal generator whose answer to "ver?" is `reply`, in pieces of `pieceSize` bytes
// (0: at once); other words get the virtual generator's own answers.
void scriptVersion(PtyGenerator &pty, const QByteArray &reply, int pieceSize);

// A calibration program's frame: the body behind its length as four big-endian bytes.
QByteArray framed(const QByteArray &body);

// Another program's lock file for the serial device at `devicePath`, where the serial library
// looks for it; removed when this goes. Not valid when the lock folder cannot be written here
// or a lock for the device is already there (the test then skips: it must not take over or
// delete a lock it did not write).
class SerialLockFile {
public:
    explicit SerialLockFile(const QString &devicePath);
    ~SerialLockFile();
    SerialLockFile(const SerialLockFile &) = delete;
    SerialLockFile &operator=(const SerialLockFile &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    // Writes the lock; false when it cannot.
    bool write(const QByteArray &contents);
    // The other program lets go of the port.
    void remove();

    // QLockFile's form naming this test program as the holder: what the library writes for it.
    static QByteArray ownContents();

private:
    QString path_;
    bool written_ = false;
};
