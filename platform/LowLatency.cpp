#include "platform/LowLatency.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

LowLatencyMode::LowLatencyMode(Ioctl ioctl) : ioctl_(std::move(ioctl)) {
#ifdef Q_OS_LINUX
    if (!ioctl_)
        ioctl_ = [](int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); };
#endif
}

bool LowLatencyMode::enable(int fd) {
    changedFd_ = -1;
#ifdef Q_OS_LINUX
    if (fd < 0)
        return false;
    serial_struct serial{};
    if (ioctl_(fd, TIOCGSERIAL, &serial) != 0)
        return false; // no serial settings on this driver
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl_(fd, TIOCSSERIAL, &serial) != 0)
        return false;
    changedFd_ = fd;
    return true;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

void LowLatencyMode::restore(int fd) {
#ifdef Q_OS_LINUX
    if (changedFd_ < 0 || fd != changedFd_)
        return;
    changedFd_ = -1;
    // Read again so that only our flag goes back; whatever else changed meanwhile stays.
    serial_struct serial{};
    if (ioctl_(fd, TIOCGSERIAL, &serial) != 0)
        return;
    serial.flags &= ~ASYNC_LOW_LATENCY;
    ioctl_(fd, TIOCSSERIAL, &serial);
#else
    Q_UNUSED(fd);
#endif
}

int UsbLatencyTimerMs(const QString &port, const QString &sysRoot) {
    const QString tty = QFileInfo(port).fileName();
    if (tty.isEmpty() || tty.startsWith(QLatin1Char('.')))
        return -1;
    QFile file(sysRoot + QStringLiteral("/bus/usb-serial/devices/") + tty +
               QStringLiteral("/latency_timer"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int ms = file.read(16).trimmed().toInt(&ok);
    return ok && ms >= 0 ? ms : -1;
}
