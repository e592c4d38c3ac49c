#include "session/PortIdentityRules.h"

#include <QStringList>

QString PortRowText(int index, const PortIdentity &port) {
    QString row = QString::number(index) + QStringLiteral("  ") + port.name;
    if (!port.description.isEmpty())
        row += QStringLiteral("  ") + port.description;
    if (!port.serialNumber.isEmpty())
        row += QStringLiteral("  ") + port.serialNumber;
    return row;
}

QString PortIdentityKey(const PortIdentity &port) {
    if (!port.serialNumber.isEmpty())
        return QStringLiteral("usb:%1:%2:%3")
            .arg(port.vendorId, 4, 16, QLatin1Char('0'))
            .arg(port.productId, 4, 16, QLatin1Char('0'))
            .arg(port.serialNumber);
    return QStringLiteral("port:") + (port.location.isEmpty() ? port.name : port.location);
}

bool SamePortList(const QList<PortIdentity> &a, const QList<PortIdentity> &b) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const PortIdentity &x = a.at(i), &y = b.at(i);
        if (x.name != y.name || x.location != y.location || x.description != y.description ||
            x.serialNumber != y.serialNumber || x.vendorId != y.vendorId ||
            x.productId != y.productId)
            return false;
    }
    return true;
}

PortMatch FindPortByKey(const QList<PortIdentity> &ports, const QString &key) {
    PortMatch match;
    if (key.isEmpty())
        return match;
    for (int i = 0; i < ports.size(); ++i) {
        if (PortIdentityKey(ports.at(i)) == key) {
            ++match.count;
            match.index = i;
        }
    }
    if (match.count != 1)
        match.index = -1;
    return match;
}

int FindPortByName(const QList<PortIdentity> &ports, const QString &name) {
    for (int i = 0; i < ports.size(); ++i)
        if (ports.at(i).name == name)
            return i;
    return -1;
}

QString PortLabel(const PortIdentity &port) {
    QStringList parts;
    if (!port.description.isEmpty())
        parts << port.description;
    if (!port.serialNumber.isEmpty())
        parts << port.serialNumber;
    return parts.isEmpty() ? port.name : parts.join(QLatin1Char(' '));
}
