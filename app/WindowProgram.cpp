#include "app/WindowProgram.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/DesktopDialogs.h"
#include "app/SessionEnd.h"
#include "app/Window1.h"
#include "platform/SerialPort.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

void describe(QCommandLineParser &parser, const CommonOptions &common,
              const WindowProgram &program) {
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(QStringLiteral(HXT_VERSION));
    parser.setApplicationDescription(program.description);
    AddCommonOptions(parser, common);
    parser.addOptions(program.options);
}

// For start-up benchmarks (HXT_EXIT_WHEN_SHOWN): once the window's first frame is on the screen,
// prints "shown" and the CPU time used so far, and ends the process at once, saving nothing.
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

} // namespace

int RunWindowProgram(int argc, char *argv[], const WindowProgram &program) {
    QCommandLineParser parser;
    CommonOptions common;
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        describe(parser, common, program);
        parser.process(core); // prints and ends the program
        return 0;
    }
    QApplication qapp(argc, argv);
    describe(parser, common, program);
    parser.process(qapp);

    // The preferences file is found under the product's name, not the program's.
    QApplication::setApplicationName(QStringLiteral("HXT-2416 Desktop"));
    // Until the start-up is done the window must not end the program by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    Platform platform = makeDesktopPlatform();
    platform.serial = program.makePorts(parser, parser.values(common.port));

    App app;
    Window1 window(std::move(platform), app.menuBar());
    const QByteArray name = program.name.toLocal8Bit();
    QString problem;
    if (!StartRequestedLog(window, parser, common, &problem)) {
        std::fprintf(stderr, "%s: %s\n", name.constData(), qPrintable(problem));
        return 2;
    }
    QString remoteAddress;
    if (!StartRequestedRemote(window, parser, common, &remoteAddress, &problem)) {
        std::fprintf(stderr, "%s: %s\n", name.constData(), qPrintable(problem));
        return 2;
    }
    if (!remoteAddress.isEmpty())
        std::fprintf(stderr, "%s: web remote at %s\n", name.constData(), qPrintable(remoteAddress));
    if (program.prepare)
        program.prepare(window);
    EndWithTheSession(window);
    ExitWhenShown exitWhenShown(window);
    if (qEnvironmentVariableIsSet("HXT_EXIT_WHEN_SHOWN"))
        qapp.installEventFilter(&exitWhenShown);
    window.show();
    window.Event_Open();
    app.Event_Open();
    if (window.hasClosed())
        return 0;
    FinishRequestedRemote(window);
    return qapp.exec();
}
