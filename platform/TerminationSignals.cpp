#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// Shared with the handler, which may only touch plain data and call async-signal-safe functions.
int g_writeEnd = -1;
int g_readEnd = -1;
volatile sig_atomic_t g_handedOver = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};

extern "C" void onTerminationSignal(int signalNumber) {
    if (g_handedOver) {
        // Asked again: end now, as the signal would have without this handler.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // The socket does not block; when it is full, a signal is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace
#endif

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (g_writeEnd >= 0)
        return; // another object is active
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    g_writeEnd = ends[0];
    g_readEnd = ends[1];
    g_handedOver = 0;
    notifier_ = new QSocketNotifier(qintptr(g_readEnd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        // nohup and a shell's background jobs ignore these two on purpose; so does the program.
        if (kSignals[i] != SIGTERM && current.sa_handler == SIG_IGN)
            continue;
        g_installed[i] = ::sigaction(kSignals[i], &action, &g_previous[i]) == 0;
    }
    active_ = true;
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    if (!active_)
        return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    delete notifier_;
    ::close(g_writeEnd);
    ::close(g_readEnd);
    g_writeEnd = g_readEnd = -1;
    g_handedOver = 0;
#endif
}

void TerminationSignals::readSignals() {
#ifdef Q_OS_UNIX
    char bytes[16];
    for (;;) {
        const ssize_t got = ::read(g_readEnd, bytes, sizeof bytes);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            g_handedOver = 1;
            emit received(int(bytes[i]));
        }
    }
#endif
}
