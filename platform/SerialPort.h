#pragma once

#include "protocol/SerialFault.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

// A program that holds a serial device through a lock file ("LCK..ttyUSB0" in /var/lock).
struct PortHolder {
    qint64 pid = 0;    // 0: none found
    QString name;      // the program's name where the system or the lock file tells it
    QString staleLock; // with pid 0: a lock file naming a process that has ended
};

// Why the last open() failed, so that the user can be told what to do about it.
struct OpenFailure {
    enum class Kind {
        None,       // the last open succeeded, or none was tried
        Permission, // the device exists but this user may not open it
        NotFound,   // no device behind the selected port
        Busy,       // another program holds the device
        StaleLock,  // a lock file left by a program that has ended keeps the device shut
        Other,
    };
    Kind kind = Kind::None;
    QString device;    // the device path or port name that was tried
    QString group;     // the group that owns the device, where the system has one
    PortHolder holder; // the program named by the device's lock file, or the stale lock
};

// The advice shown when an open fails; empty where a failed open needs no message of its own.
QString openFailureText(const OpenFailure &failure);
// Why a port did not open, as the end of a sentence ("it is in use by another program (minicom,
// process 812)"); empty for kinds without a reason of their own.
QString openFailureReason(const OpenFailure &failure);
// Who holds the port, for the texts of Busy: "another program", "another program (process 812)",
// "another program (minicom, process 812)".
QString portHolderText(const PortHolder &holder);

// What the serial library and the system tell of a refused open, gathered by a backend.
struct OpenRefusal {
    OpenFailure::Kind reported = OpenFailure::Kind::Other; // as the library's error reads
    QString device;
    QString group;          // the group that owns the device node
    bool accessible = true; // this user may read and write the device node
    PortHolder holder;      // what the device's lock file tells (FindPortHolder)
};
// The cause the user is told. The library reports a lock held by another program, and a device
// opened for exclusive use, as a permission error; only a device node this user may not read and
// write is a permission fault, which group membership fixes.
OpenFailure DiagnoseOpenFailure(const OpenRefusal &refusal);

// The process id and program name a serial lock file names: the UUCP form (the id in ASCII,
// often padded to ten columns, sometimes followed by the program's name), QLockFile's form (id,
// program name and host on lines of their own), or the old binary form (the id as a 4-byte
// integer). pid 0 when the contents name no process.
PortHolder ParseLockFile(const QByteArray &contents);
// The folders where serial lock files are kept, in the order the serial library looks.
QStringList SerialLockFolders();
// The live process that holds `device` (a path such as /dev/ttyUSB0) by a lock file in one of
// `folders`. pid 0 when there is none; a lock file whose process has ended is never a holder,
// only named as `staleLock`.
PortHolder FindPortHolder(const QString &device, const QStringList &folders = SerialLockFolders());

// What the system tells of one listed port, so that the same box can be found again under
// another name and two boxes told apart. Fields the system does not report stay empty / 0.
struct PortIdentity {
    QString name;         // the display name, as in portNames()
    QString location;     // the device path, e.g. /dev/ttyUSB0; empty for in-process ports
    QString description;  // e.g. "FT232R USB UART"
    QString serialNumber; // the USB serial number
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool hasUsbIds() const { return vendorId != 0 || productId != 0; }
};

// The serial port as the window sees it: the system's port list, one selected port, raw bytes.
// Backends: the real ports (QSerialPort), the in-process virtual generator, and a mix of both.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // The system's ports, in the system's order, by their display names.
    virtual QStringList portNames() = 0;
    virtual void selectPort(int index) = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Drops whatever input and output is still buffered.
    virtual void discardBuffers() = 0;
    // Drops received input only, in the driver and in our buffer.
    virtual void discardInput() = 0;
    virtual bool write(const QByteArray &data) = 0;
    // Output not yet handed to the line; 0 means drained.
    virtual qint64 bytesToWrite() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual void setBaudRate(qint32 rate) = 0;
    virtual qint32 baudRate() const = 0;
    // Re-applies the line settings so that a new bit rate takes effect on an open port.
    virtual void reset() = 0;
    // The listed ports with what the system knows of each, in portNames() order. Backends
    // that know nothing more report the names alone.
    virtual QList<PortIdentity> portIdentities() {
        QList<PortIdentity> ids;
        for (const QString &name : portNames())
            ids.append(PortIdentity{name, {}, {}, {}, 0, 0});
        return ids;
    }
    // A cheap token that changes whenever portIdentities() may have changed, so that a watcher
    // can skip the (costly) listing while it stays the same. Empty: unknown, list every time.
    virtual QByteArray portListStamp() { return {}; }
    // Why the last open() returned false; Kind::None after a successful one.
    virtual OpenFailure lastOpenFailure() const { return {}; }

signals:
    void dataAvailable();
    void outputDrained();
    void errorOccurred(SerialFault fault, const QString &detail);
};
