#pragma once

// Stateless rules about listed ports: their popup rows and what tells one box from another.

#include "platform/SerialPort.h"

#include <QList>
#include <QString>

// A port popup row: the index, two spaces, the port's name, then the adapter's description and
// serial number where the system reports them, each after two spaces.
QString PortRowText(int index, const PortIdentity &port);

// What tells one box from another across a replug: the USB vendor, product and serial number
// when the system reports a serial number; otherwise only the port itself (its device path, or
// its name) can stand for it, since two adapters of one model are alike in everything else.
QString PortIdentityKey(const PortIdentity &port);

// Two listings that describe the same ports in the same order.
bool SamePortList(const QList<PortIdentity> &a, const QList<PortIdentity> &b);

// Where a remembered box is now: the index of its only port, or -1 with the number of ports that
// carry its identity (0: not there; 2 or more: adapters that cannot be told apart).
struct PortMatch {
    int index = -1;
    int count = 0;
};
PortMatch FindPortByKey(const QList<PortIdentity> &ports, const QString &key);

// The index of the port called `name` in `ports`, or -1.
int FindPortByName(const QList<PortIdentity> &ports, const QString &name);

// How the reply area names a box: its description and serial number where known, else its name.
QString PortLabel(const PortIdentity &port);
