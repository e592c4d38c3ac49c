#include "platform/QtSerialPortBackend.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QtSerialPortBackend::QtSerialPortBackend(QStringList explicitPaths, QObject *parent)
    : SerialPort(parent), explicitPaths_(std::move(explicitPaths)) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::dataAvailable);
    connect(&port_, &QSerialPort::bytesWritten, this, [this] {
        if (port_.bytesToWrite() == 0)
            emit outputDrained();
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPortBackend::onError);
}

QtSerialPortBackend::~QtSerialPortBackend() {
    closePort();
}

// The port's own settings go back as they were before the device is let go.
void QtSerialPortBackend::closePort() {
    if (!port_.isOpen())
        return;
#ifdef Q_OS_UNIX
    lowLatency_.restore(int(port_.handle()));
#endif
    lowLatencyOn_ = false;
    port_.close();
}

QStringList QtSerialPortBackend::currentLocations() {
    if (!explicitPaths_.isEmpty())
        return explicitPaths_;
    QStringList locations;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        locations << info.systemLocation();
    return locations;
}

namespace {
PortIdentity identityOf(const QString &name, const QSerialPortInfo &info) {
    PortIdentity id;
    id.name = name;
    id.location = info.systemLocation();
    id.description = info.description();
    id.serialNumber = info.serialNumber();
    if (info.hasVendorIdentifier())
        id.vendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        id.productId = info.productIdentifier();
    return id;
}
} // namespace

QList<PortIdentity> QtSerialPortBackend::listPorts() {
    QList<PortIdentity> ids;
    if (!explicitPaths_.isEmpty()) {
        for (const QString &path : explicitPaths_) {
            // A path the system does not list (a pseudo-terminal) reports nothing more.
            PortIdentity id = identityOf(path, QSerialPortInfo(path));
            id.location = path;
            ids.append(id);
        }
    } else {
        // One enumeration for names and locations alike, so that both describe the same list.
        // Listings close together share it while no node comes or goes in /dev: the start-up
        // lists the ports twice in a row, and each enumeration is a udev scan of every tty on
        // the system. Past a short while a listing looks afresh, so that an adapter's details
        // that udev fills in after its node appeared are not missed for long.
        const QByteArray stamp = portListStamp();
        if (stamp.isEmpty() || stamp != listingStamp_ || !listingAge_.isValid() ||
            listingAge_.hasExpired(kListingReuseMs)) {
            listing_.clear();
            const auto ports = QSerialPortInfo::availablePorts();
            for (const QSerialPortInfo &info : ports)
                listing_.append(identityOf(info.portName(), info));
            listingStamp_ = stamp;
            listingAge_.start();
        }
        ids = listing_;
    }
    locations_.clear();
    for (const PortIdentity &id : ids)
        locations_ << id.location;
    return ids;
}

QList<PortIdentity> QtSerialPortBackend::portIdentities() {
    return listPorts();
}

QByteArray QtSerialPortBackend::portListStamp() {
#ifdef Q_OS_LINUX
    // Serial devices come and go as nodes in /dev, and every node added or removed there moves
    // the directory's modification time: one stat instead of a udev enumeration per look.
    struct stat dev {};
    if (::stat("/dev", &dev) != 0)
        return {};
    return QByteArray::number(qint64(dev.st_ino)) + ':' +
           QByteArray::number(qint64(dev.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(dev.st_mtim.tv_nsec));
#else
    return {};
#endif
}

QStringList QtSerialPortBackend::portNames() {
    QStringList names;
    for (const PortIdentity &id : listPorts())
        names << id.name;
    return names;
}

void QtSerialPortBackend::selectPort(int index) {
    if (locations_.isEmpty())
        locations_ = currentLocations();
    selected_ = (index >= 0 && index < locations_.size()) ? locations_.at(index) : QString();
}

bool QtSerialPortBackend::open() {
    closePort();
    openFailure_ = OpenFailure{};
    if (selected_.isEmpty()) {
        openFailure_.kind = OpenFailure::Kind::NotFound;
        return false;
    }
    port_.setPortName(selected_);
    if (!port_.open(QIODevice::ReadWrite)) {
        OpenRefusal refusal;
        refusal.reported = classifyOpenError(port_.error());
        refusal.device = selected_;
        port_.clearError();
        if (refusal.reported != OpenFailure::Kind::NotFound) {
            refusal.group = QFileInfo(selected_).group();
#ifdef Q_OS_UNIX
            refusal.accessible =
                ::access(QFile::encodeName(selected_).constData(), R_OK | W_OK) == 0;
            refusal.holder = FindPortHolder(selected_);
#endif
        }
        openFailure_ = DiagnoseOpenFailure(refusal);
        return false;
    }
    port_.setBaudRate(rate_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Some devices (pseudo-terminals among them) have no modem lines; that is not a failure.
    port_.setDataTerminalReady(false);
#ifdef Q_OS_UNIX
    lowLatencyOn_ = lowLatency_.enable(int(port_.handle()));
#endif
    port_.clearError();
    return true;
}

void QtSerialPortBackend::close() {
    closePort();
}

bool QtSerialPortBackend::isOpen() const {
    return port_.isOpen();
}

void QtSerialPortBackend::discardBuffers() {
    if (port_.isOpen()) {
        port_.clear(QSerialPort::AllDirections);
        port_.readAll();
    }
}

bool QtSerialPortBackend::write(const QByteArray &data) {
    if (!port_.isOpen())
        return false;
    return port_.write(data) == data.size();
}

qint64 QtSerialPortBackend::bytesToWrite() const {
    return port_.isOpen() ? port_.bytesToWrite() : 0;
}

qint64 QtSerialPortBackend::bytesAvailable() const {
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

QByteArray QtSerialPortBackend::read(qint64 maxSize) {
    return port_.isOpen() ? port_.read(maxSize) : QByteArray();
}

void QtSerialPortBackend::setBaudRate(qint32 rate) {
    rate_ = rate;
    if (port_.isOpen())
        port_.setBaudRate(rate_);
}

qint32 QtSerialPortBackend::baudRate() const {
    return rate_;
}

void QtSerialPortBackend::reset() {
    if (port_.isOpen())
        port_.setBaudRate(rate_);
}

void QtSerialPortBackend::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::OpenError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::NotOpenError:
    case QSerialPort::UnsupportedOperationError: // e.g. DTR on a device without modem lines
    case QSerialPort::TimeoutError:
        // Failed opens are reported by open(); the rest are not line faults.
        return;
    case QSerialPort::ResourceError:
        emit errorOccurred(SerialFault::DeviceLost, port_.errorString());
        return;
    default:
        // A hung-up line reads as end of file, which QSerialPort may report as a read error
        // (it takes whatever errno was left). Such a port stays readable for ever: call it lost
        // so that it is closed instead of reporting the same error again and again.
        emit errorOccurred(lineGone() ? SerialFault::DeviceLost : SerialFault::Other,
                           port_.errorString());
        return;
    }
}

OpenFailure::Kind QtSerialPortBackend::classifyOpenError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
        return OpenFailure::Kind::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Kind::NotFound;
    case QSerialPort::PermissionError:
#if defined(Q_OS_WIN)
        // Windows denies access to a port that another program has open.
        return OpenFailure::Kind::Busy;
#elif defined(Q_OS_LINUX)
        return OpenFailure::Kind::Permission;
#else
        // Elsewhere group membership is not the usual cause; no advice fits for sure.
        return OpenFailure::Kind::Other;
#endif
    case QSerialPort::OpenError: // already open, here or (with a lock file) elsewhere
        return OpenFailure::Kind::Busy;
    default:
        return OpenFailure::Kind::Other;
    }
}

bool QtSerialPortBackend::lineGone() const {
    if (!port_.isOpen())
        return false;
    if (!selected_.isEmpty() && !QFile::exists(selected_))
        return true;
#ifdef Q_OS_WIN
    // A removed USB adapter leaves a handle whose status queries fail.
    DWORD errors = 0;
    COMSTAT status{};
    return !::ClearCommError(HANDLE(port_.handle()), &errors, &status);
#else
    pollfd p{};
    p.fd = int(port_.handle());
    p.events = POLLIN | POLLOUT;
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

void QtSerialPortBackend::discardInput() {
    if (port_.isOpen()) {
        port_.clear(QSerialPort::Input);
        port_.readAll();
    }
}
