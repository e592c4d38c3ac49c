#pragma once

#include "platform/LowLatency.h"
#include "platform/SerialPort.h"

#include <QElapsedTimer>
#include <QSerialPort>

// The real serial ports through QSerialPort. With explicit paths the port list is exactly those
// devices (used to drive a pseudo-terminal in tests); otherwise it is the system's list.
class QtSerialPortBackend : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPortBackend(QStringList explicitPaths = {}, QObject *parent = nullptr);
    ~QtSerialPortBackend() override;

    QStringList portNames() override;
    QList<PortIdentity> portIdentities() override;
    QByteArray portListStamp() override;
    void selectPort(int index) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    void discardBuffers() override;
    void discardInput() override;
    bool write(const QByteArray &data) override;
    qint64 bytesToWrite() const override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maxSize) override;
    void setBaudRate(qint32 rate) override;
    qint32 baudRate() const override;
    void reset() override;
    OpenFailure lastOpenFailure() const override { return openFailure_; }

    // The low-latency request on open and its undoing on close go through this (tests).
    void setLowLatencyMode(LowLatencyMode mode) { lowLatency_ = std::move(mode); }
    // Whether the open port runs in low-latency mode (see LowLatencyMode).
    bool isLowLatency() const { return lowLatencyOn_; }

    // How a QSerialPort open error reads to the user on this system.
    static OpenFailure::Kind classifyOpenError(QSerialPort::SerialPortError error);

private:
    void onError(QSerialPort::SerialPortError error);
    bool lineGone() const;
    void closePort();
    QStringList currentLocations();
    // One listing of the system's ports; also what selectPort() maps indices to.
    QList<PortIdentity> listPorts();

    QSerialPort port_;
    QStringList explicitPaths_;
    QStringList locations_; // what portNames() last listed, for selectPort()
    // The last enumeration, reused for a short while unless /dev changes.
    static constexpr qint64 kListingReuseMs = 2000;
    QList<PortIdentity> listing_;
    QByteArray listingStamp_;
    QElapsedTimer listingAge_;
    QString selected_;
    qint32 rate_ = 19200;
    OpenFailure openFailure_;
    LowLatencyMode lowLatency_;
    bool lowLatencyOn_ = false;
};
