#include "platform/SerialPort.h"

#include "protocol/WordCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {
// Groups that give far more than a serial port (the whole system, every disk, every terminal):
// telling a user to join one of them would be wrong and unsafe, whatever owns the device.
bool isPrivilegedGroup(const QString &group) {
    static const QStringList groups = {
        QStringLiteral("root"),  QStringLiteral("wheel"), QStringLiteral("sudo"),
        QStringLiteral("admin"), QStringLiteral("adm"),   QStringLiteral("tty"),
        QStringLiteral("disk"),  QStringLiteral("kmem"),  QStringLiteral("shadow")};
    return groups.contains(group);
}

QString permissionText(const OpenFailure &failure) {
    const QString denied =
        QStringLiteral("Permission denied: you are not allowed to open the serial port %1.\n\n")
            .arg(ShownText(failure.device));
    if (isPrivilegedGroup(failure.group))
        return denied +
               QStringLiteral("The device belongs to the group \"%1\", which is not meant for "
                              "user accounts: do not add yours to it. Ask the administrator to "
                              "give the device to the group \"dialout\" (for example with a udev "
                              "rule), then add your account to that group.")
                   .arg(ShownText(failure.group));
    // Serial devices on Linux belong to a group (usually "dialout"); a fresh user is not in it.
    const QString group = failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group;
    return denied + QStringLiteral("Your user account is not in the group \"%1\" that owns the "
                                   "device. To fix this, run\n\n"
                                   "    sudo usermod -aG %1 $USER\n\n"
                                   "then log out and log in again.")
                        .arg(ShownText(group));
}

bool processIsAlive(qint64 pid) {
#ifdef Q_OS_UNIX
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // EPERM: the process exists but belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// The name the system gives a running process; empty where it cannot be read.
QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readLine(256)).trimmed();
}

qint64 decimalPid(const QByteArray &text) {
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
} // namespace

QString portHolderText(const PortHolder &holder) {
    if (holder.pid <= 0)
        return QStringLiteral("another program");
    if (holder.name.isEmpty())
        return QStringLiteral("another program (process %1)").arg(holder.pid);
    return QStringLiteral("another program (%1, process %2)")
        .arg(ShownText(holder.name), QString::number(holder.pid));
}

QString openFailureReason(const OpenFailure &failure) {
    switch (failure.kind) {
    case OpenFailure::Kind::Busy:
        return QStringLiteral("the device is in use by %1").arg(portHolderText(failure.holder));
    case OpenFailure::Kind::StaleLock:
        return QStringLiteral("the device is locked by a program that has ended; remove its "
                              "lock file %1")
            .arg(ShownText(failure.holder.staleLock));
    default:
        return {};
    }
}

QString openFailureText(const OpenFailure &failure) {
    switch (failure.kind) {
    case OpenFailure::Kind::Permission:
        return permissionText(failure);
    case OpenFailure::Kind::Busy:
        return QStringLiteral("The serial port %1 is in use by %2.\n\n"
                              "Close that program, then choose the port again or press "
                              "\"Reconnect After HXT-2416 Power Cycled\".")
            .arg(ShownText(failure.device), portHolderText(failure.holder));
    case OpenFailure::Kind::StaleLock:
        return QStringLiteral("The serial port %1 is locked by a program that has ended. Its lock "
                              "file was left behind:\n\n    %2\n\n"
                              "Remove that file, then choose the port again or press "
                              "\"Reconnect After HXT-2416 Power Cycled\".")
            .arg(ShownText(failure.device), ShownText(failure.holder.staleLock));
    default:
        return {};
    }
}

OpenFailure DiagnoseOpenFailure(const OpenRefusal &refusal) {
    OpenFailure failure;
    failure.kind = refusal.reported;
    failure.device = refusal.device;
    switch (refusal.reported) {
    case OpenFailure::Kind::None:
    case OpenFailure::Kind::NotFound:
        return failure;
    default:
        break;
    }
    if (refusal.holder.pid > 0) {
        failure.kind = OpenFailure::Kind::Busy;
        failure.holder = refusal.holder;
        return failure;
    }
    if (refusal.reported == OpenFailure::Kind::Permission) {
        // The library looks at the lock before it opens the device: its refusal came from there.
        if (!refusal.holder.staleLock.isEmpty()) {
            failure.kind = OpenFailure::Kind::StaleLock;
            failure.holder.staleLock = refusal.holder.staleLock;
            return failure;
        }
        if (refusal.accessible) {
            // The node is open to this user: the device is held for exclusive use, or by a lock
            // file whose owner could not be read.
            failure.kind = OpenFailure::Kind::Busy;
            return failure;
        }
        failure.group = refusal.group;
    }
    return failure;
}

PortHolder ParseLockFile(const QByteArray &contents) {
    PortHolder holder;
    const QList<QByteArray> lines = contents.split('\n');
    const QList<QByteArray> words = lines.value(0).simplified().split(' ');
    holder.pid = decimalPid(words.value(0));
    if (holder.pid > 0) {
        // UUCP: "       812 minicom alice"; QLockFile: "812\nminicom\nhost\n...".
        const QByteArray name = words.size() > 1 ? words.at(1) : lines.value(1).trimmed();
        holder.name = QString::fromLocal8Bit(name);
        return holder;
    }
    if (contents.size() == 4) {
        // Written by a program on this machine, in its own byte order.
        qint32 pid = 0;
        std::memcpy(&pid, contents.constData(), sizeof pid);
        holder.pid = pid > 0 ? pid : 0;
    }
    return holder;
}

QStringList SerialLockFolders() {
    QStringList folders = {QStringLiteral("/var/lock"),
                           QStringLiteral("/etc/locks"),
                           QStringLiteral("/var/spool/locks"),
                           QStringLiteral("/var/spool/uucp"),
                           QStringLiteral("/tmp"),
                           QStringLiteral("/var/tmp"),
                           QStringLiteral("/var/lock/lockdev"),
                           QStringLiteral("/run/lock")};
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (!temp.isEmpty() && !folders.contains(temp))
        folders << temp;
    return folders;
}

PortHolder FindPortHolder(const QString &device, const QStringList &folders) {
    // The lock's name is the device's path below /dev with "/" made "_": LCK..ttyUSB0,
    // LCK..pts_3; some programs use the last part of the path alone.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList names = {QStringLiteral("LCK..") + name};
    const QString base = QFileInfo(device).fileName();
    if (!base.isEmpty() && base != name)
        names << QStringLiteral("LCK..") + base;
    QString staleLock;
    for (const QString &folder : folders) {
        for (const QString &lockName : names) {
            QFile lock(QDir(folder).filePath(lockName));
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            PortHolder holder = ParseLockFile(lock.read(4096));
            if (!processIsAlive(holder.pid)) {
                if (staleLock.isEmpty())
                    staleLock = lock.fileName();
                continue;
            }
            const QString running = processName(holder.pid);
            if (!running.isEmpty())
                holder.name = running;
            return holder;
        }
    }
    PortHolder none;
    none.staleLock = staleLock;
    return none;
}
