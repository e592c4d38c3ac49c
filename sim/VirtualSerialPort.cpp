/*
 * Serial port backend whose devices are simulated generators held in a vector, each with presence,
 * permission and busy flags that open() checks in a fixed order. write() hands bytes to the open
 * device's receiveAt() at the port's baud rate, and deliver() schedules the reply in pieces on
 * single-shot timers using that device's delay knobs. A session counter, bumped whenever an open
 * port closes or is unplugged, lets those timers discard bytes that belong to an earlier session.
 * Port indices given to selectPort() count only present devices, while the other index arguments
 * and all stored indices are positions in the device vector.
 */
#include "sim/VirtualSerialPort.h"

#include <QTimer>

VirtualSerialPort::VirtualSerialPort(QObject *parent) : SerialPort(parent) {}
VirtualSerialPort::~VirtualSerialPort() = default;

// writes_ is grown alongside devices_ so both stay indexed by device position; the returned
// reference stays valid after later additions because the generator lives behind a shared_ptr.
VirtualHxt &VirtualSerialPort::addDevice(const QString &name, VirtualHxt::Persona persona) {
    Device d;
    d.name = name;
    d.hxt = std::make_shared<VirtualHxt>();
    d.hxt->persona = persona;
    devices_.push_back(d);
    writes_.push_back(0);
    return *devices_.back().hxt;
}

// Maps list positions to device positions: with devices A, B (unplugged) and C, the result is {0,
// 2}.
std::vector<int> VirtualSerialPort::presentIndices() const {
    std::vector<int> out;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].present)
            out.push_back(int(i));
    return out;
}

QStringList VirtualSerialPort::portNames() {
    QStringList names;
    for (int i : presentIndices())
        names << devices_[size_t(i)].name;
    return names;
}

QList<PortIdentity> VirtualSerialPort::portIdentities() {
    QList<PortIdentity> ids;
    for (int i : presentIndices()) {
        const Device &d = devices_[size_t(i)];
        ids.append(
            PortIdentity{d.name, {}, d.description, d.serialNumber, d.vendorId, d.productId});
    }
    return ids;
}

// One "|name/description/serial/vendor/product" entry per present port after a leading "v", so
// plugging, unplugging or renaming changes the stamp; a port "X" with serial "S" and no ids gives
// "v|X//S/0/0".
QByteArray VirtualSerialPort::portListStamp() {
    QByteArray stamp("v");
    for (const PortIdentity &id : portIdentities())
        stamp += '|' + id.name.toUtf8() + '/' + id.description.toUtf8() + '/' +
                 id.serialNumber.toUtf8() + '/' + QByteArray::number(id.vendorId) + '/' +
                 QByteArray::number(id.productId);
    return stamp;
}

void VirtualSerialPort::selectPort(int index) {
    const auto present = presentIndices();
    // An index past the present list, or a negative one, leaves no selection, and open() then
    // reports NotFound.
    selected_ = (index >= 0 && index < int(present.size())) ? present[size_t(index)] : -1;
}

bool VirtualSerialPort::open() {
    // Closing first bumps the session if a port was open, so its pending replies are dropped.
    close();
    openFailure_ = OpenFailure{};
    if (selected_ < 0) {
        openFailure_.kind = OpenFailure::Kind::NotFound;
        return false;
    }
    const Device &d = devices_[size_t(selected_)];
    openFailure_.device = d.name;
    if (!d.present) {
        openFailure_.kind = OpenFailure::Kind::NotFound;
        return false;
    }
    // Checks run as presence, then permission, then busy; a device failing several reports only
    // the first.
    if (!d.permitted) {
        openFailure_.kind = OpenFailure::Kind::Permission;
        openFailure_.group = QStringLiteral("dialout");
        return false;
    }
    if (!d.opens) {
        openFailure_.kind = OpenFailure::Kind::Busy;
        return false;
    }
    openFailure_.device.clear();
    open_ = selected_;
    ++opens_;
    return true;
}

// The session only changes when something was open, so repeated close() calls do not advance it.
void VirtualSerialPort::close() {
    if (open_ >= 0)
        ++session_;
    open_ = -1;
    input_.clear();
}

void VirtualSerialPort::discardBuffers() {
    input_.clear();
}
void VirtualSerialPort::discardInput() {
    input_.clear();
}

bool VirtualSerialPort::write(const QByteArray &data) {
    if (open_ < 0)
        return false;
    // Counted before the rate check, so writes at a wrong baud rate are still counted even though
    // the device ignores them.
    ++writes_[size_t(open_)];
    VirtualHxt &hxt = *devices_[size_t(open_)].hxt;
    const QByteArray reply = hxt.receiveAt(data, rate_);
    if (!reply.isEmpty())
        deliver(open_, session_, reply);
    return true;
}

void VirtualSerialPort::deliver(int deviceIndex, quint64 session, const QByteArray &reply) {
    VirtualHxt &hxt = *devices_[size_t(deviceIndex)].hxt;
    // A piece size of zero or less sends the whole reply as one piece.
    const int piece = hxt.pieceSize > 0 ? hxt.pieceSize : int(reply.size());
    int delay = hxt.replyDelayMs;
    // Pieces are timed from the write: a 10-byte reply with piece size 4, delay 5 and gap 3
    // arrives as 4, 4 and 2 bytes at 5, 8 and 11 ms.
    for (int pos = 0; pos < reply.size(); pos += piece) {
        const QByteArray chunk = reply.mid(pos, piece);
        QTimer::singleShot(delay, this, [this, session, chunk] {
            if (session != session_ || open_ < 0)
                return; // the port was closed meanwhile: the bytes are lost
            input_.append(chunk);
            emit dataAvailable();
        });
        delay += hxt.pieceGapMs;
    }
}

// Returns at most maxSize bytes from the front of the input and keeps the rest for the next read.
QByteArray VirtualSerialPort::read(qint64 maxSize) {
    const QByteArray out = input_.left(int(maxSize));
    input_.remove(0, int(out.size()));
    return out;
}

// Same teardown as close() but reports the loss; the selection is kept, so a later open() of this
// device fails with NotFound until it is plugged back in.
void VirtualSerialPort::unplug(int index) {
    Device &d = devices_.at(size_t(index));
    d.present = false;
    if (open_ == index) {
        ++session_;
        open_ = -1;
        input_.clear();
        emit errorOccurred(SerialFault::DeviceLost, QStringLiteral("device removed"));
    }
}

void VirtualSerialPort::injectInput(const QByteArray &bytes) {
    if (open_ < 0)
        return;
    // The bytes are in the port at once; the program hears of them from the event loop.
    input_.append(bytes);
    // The signal is skipped if the port was closed or reopened, or if the bytes were already read,
    // before the event loop ran.
    QTimer::singleShot(0, this, [this, session = session_] {
        if (session == session_ && open_ >= 0 && !input_.isEmpty())
            emit dataAvailable();
    });
}

void VirtualSerialPort::replug(int index) {
    devices_.at(size_t(index)).present = true;
}

// Only the name and presence change; the serial number and other identity fields stay, so the
// device can be recognised under its new name.
void VirtualSerialPort::replugAs(int index, const QString &name) {
    Device &d = devices_.at(size_t(index));
    d.name = name;
    d.present = true;
}

VirtualHxt *VirtualSerialPort::openDevice() const {
    return open_ >= 0 ? devices_[size_t(open_)].hxt.get() : nullptr;
}

QList<int> VirtualSerialPort::writesPerDevice() const {
    return QList<int>(writes_.begin(), writes_.end());
}
