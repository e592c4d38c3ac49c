#pragma once

#include "protocol/SerialFault.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

// Why the last open() failed, so that the user can be told what to do about it.
struct OpenFailure {
    enum class Kind {
        None,       // the last open succeeded, or none was tried
        Permission, // the device exists but this user may not open it
        NotFound,   // no device behind the selected port
        Busy,       // another program holds the device
        Other,
    };
    Kind kind = Kind::None;
    QString device; // the device path or port name that was tried
    QString group;  // the group that owns the device, where the system has one
};

// The advice shown when an open fails; empty where a failed open needs no message of its own.
QString openFailureText(const OpenFailure &failure);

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
