#pragma once

#include <QString>

#include <functional>

// USB serial adapters (FTDI above all) hold received bytes in the chip until their latency timer
// runs out, 16 ms by default, so a two-byte "OK" waits far longer than the line takes to carry
// it. On Linux the port's ASYNC_LOW_LATENCY flag makes the driver use 1 ms instead; a normal user
// may set it on a port they have open. Drivers without serial settings (pseudo-terminals, CP210x)
// refuse the request, which is quietly left at that.
class LowLatencyMode {
public:
    // ioctl(2) as the class calls it; tests pass their own.
    using Ioctl = std::function<int(int fd, unsigned long request, void *arg)>;

    explicit LowLatencyMode(Ioctl ioctl = {});

    // Sets the flag on the open port `fd`. True when the port now has it (set here or before);
    // a flag that was already set is left to whoever set it.
    bool enable(int fd);
    // Clears the flag again on `fd` when enable() set it there; call while the port is open.
    void restore(int fd);
    // Whether enable() set the flag and restore() has not cleared it yet.
    bool changed() const { return changedFd_ >= 0; }

private:
    Ioctl ioctl_;
    int changedFd_ = -1;
};

// The adapter's latency timer in milliseconds as the system reports it
// (`/sys/bus/usb-serial/devices/<tty>/latency_timer`), or -1 where there is none (not a USB
// serial adapter, not Linux). `port` is the port's name or device path.
int UsbLatencyTimerMs(const QString &port, const QString &sysRoot = QStringLiteral("/sys"));
