#pragma once

// For start-up benchmarks: once the window's first frame is on the screen, prints "shown" and
// the CPU time used so far, and ends the process at once, saving nothing. The program under
// HXT_EXIT_WHEN_SHOWN and the benchmark's minimal window end the same way, so their figures
// compare. Install it as an application event filter.
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

class ExitWhenShown : public QObject {
public:
    explicit ExitWhenShown(QWidget &window) : window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
            window_.windowHandle()->isExposed()) {
            // Runs after the expose has been handled, when the frame has been drawn.
            QTimer::singleShot(0, [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                const double cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
                std::printf("shown %.2f\n", cpuMs);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QWidget &window_;
};
