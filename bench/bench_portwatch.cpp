// Figures for watching the serial ports: the CPU one look at the system's port list costs, and
// what an idle, active window spends on its 2-second looks. Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "app/App.h"
#include "app/Window1.h"
#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"
#include "sim/VirtualSerialPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

using bench::DismissingDialogs;
using bench::FolderStorage;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    constexpr double kIntervalS = 2.0;

    // One full listing of the system's ports, as a look makes it when the list may have changed;
    // and the stamp that tells whether it may have.
    {
        QtSerialPortBackend system;
        const int ports = int(system.portIdentities().size());
        constexpr int kLooks = 200;
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < kLooks; ++i)
            system.portIdentities();
        const double cpuMs = (cpuSeconds() - cpu0) * 1000.0 / kLooks;
        const double wallMs = double(wall.nsecsElapsed()) / 1e6 / kLooks;
        std::printf("full listing (%d system ports) %7.3f ms CPU, %7.3f ms wall per look  = "
                    "%.4f%% of one core at one look per %.0f s\n",
                    ports, cpuMs, wallMs, cpuMs / (kIntervalS * 1000.0) * 100.0, kIntervalS);
        const double stamp0 = cpuSeconds();
        for (int i = 0; i < kLooks; ++i)
            system.portListStamp();
        std::printf("list stamp (%s)            %7.4f ms CPU per look\n",
                    system.portListStamp().isEmpty() ? "none here" : "/dev",
                    (cpuSeconds() - stamp0) * 1000.0 / kLooks);
    }

    // The window's whole look: the virtual generator first (the start-up search stops there and
    // never writes to a real port), then the system's ports, listed on every look.
    QTemporaryDir prefs;
    auto ports = std::make_unique<CompositeSerialPort>();
    auto virtualPorts = std::make_unique<VirtualSerialPort>();
    virtualPorts->addDevice(QStringLiteral("ttyV0"));
    ports->addBackend(std::move(virtualPorts));
    ports->addBackend(std::make_unique<QtSerialPortBackend>());
    Platform p;
    p.serial = std::move(ports);
    p.dialogs = std::make_unique<DismissingDialogs>();
    p.storage = std::make_unique<FolderStorage>(prefs.path());
    p.ticks = std::make_unique<ElapsedTickCounter>();
    App app;
    Window1 w(std::move(p), app.menuBar());
    w.show();
    w.Event_Open();
    app.Event_Open();
    if (!w.Authorized) {
        std::printf("the virtual generator did not answer\n");
        return 1;
    }
    {
        constexpr int kLooks = 200;
        const double cpu0 = cpuSeconds();
        for (int i = 0; i < kLooks; ++i)
            w.CheckPorts();
        const double cpuMs = (cpuSeconds() - cpu0) * 1000.0 / kLooks;
        std::printf("window look (list unchanged)  %7.3f ms CPU per look  = %.4f%% of one core "
                    "at one look per %.0f s\n",
                    cpuMs, cpuMs / (kIntervalS * 1000.0) * 100.0, kIntervalS);
    }
    {
        // The real thing: an active window left alone, with its looks and without them; the
        // difference is the watching (the rest is e.g. the text cursor blinking).
        w.activateWindow();
        runFor(200);
        if (!w.portWatchRunning()) {
            std::printf("the window did not become active: no idle figure\n");
            return 1;
        }
        constexpr int kIdleMs = 10000;
        const auto idleCpu = [&](int intervalMs) {
            w.setPortWatchInterval(intervalMs);
            const double cpu0 = cpuSeconds();
            runFor(kIdleMs);
            return cpuSeconds() - cpu0;
        };
        const double without = idleCpu(3600 * 1000);
        const double with = idleCpu(int(kIntervalS * 1000));
        std::printf("idle active window, %d s      %7.3f ms CPU without looks, %7.3f ms with  = "
                    "%.4f%% of one core for the watching (goal: under 0.1%%)\n",
                    kIdleMs / 1000, without * 1000.0, with * 1000.0,
                    (with - without) / (kIdleMs / 1000.0) * 100.0);
    }
    w.close();
    return 0;
}
