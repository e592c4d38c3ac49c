#pragma once

// What the benchmarks that run on a virtual generator behind a pseudo-terminal share: the session
// on its port at the generator's own bit rate, found and its firmware accepted.
#include "platform/QtSerialPortBackend.h"
#include "session/GeneratorSession.h"
#include "sim/PtyGenerator.h"

#include <cstdio>
#include <memory>

namespace bench {

// The session on `pty`'s port; null (and why on standard error) when no generator answered.
inline std::unique_ptr<GeneratorSession> OpenPtySession(const PtyGenerator &pty) {
    if (!pty.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return nullptr;
    }
    auto session = std::make_unique<GeneratorSession>(
        std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()}),
        std::make_unique<TimerClock>());
    session->setBaudRate(115200);
    const DiscoveryResult found = session->connectTo(pty.slavePath());
    session->settleVersion();
    if (!found.found() || !session->authorized()) {
        std::fprintf(stderr, "the generator on %s did not answer\n", qPrintable(pty.slavePath()));
        return nullptr;
    }
    return session;
}

} // namespace bench
