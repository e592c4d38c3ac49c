#include "app/App.h"
#include "app/CommandLine.h"
#include "app/DesktopDialogs.h"
#include "app/SessionEnd.h"
#include "app/Window1.h"
#include "platform/CompositeSerialPort.h"

#include <QApplication>
#include <cstdio>

namespace {

void describe(QCommandLineParser &parser, const CommonOptions &options) {
    QCoreApplication::setApplicationName(QStringLiteral("hxt2416-desktop"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HXT_VERSION));
    parser.setApplicationDescription(QStringLiteral("Remote control for the HXT-2416 HDMI "
                                                    "test-pattern generator"));
    AddCommonOptions(parser, options);
}

} // namespace

int main(int argc, char *argv[]) {
    QCommandLineParser parser;
    CommonOptions options;
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        describe(parser, options);
        parser.process(core); // prints and ends the program
        return 0;
    }
    QApplication qapp(argc, argv);
    describe(parser, options);
    parser.process(qapp);

    // The preferences file is found under the product's name, not the program's.
    QApplication::setApplicationName(QStringLiteral("HXT-2416 Desktop"));
    // Until the start-up is done the window must not end the program by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    Platform platform = makeDesktopPlatform();
    platform.serial = MakeSystemPorts(parser.values(options.port));

    App app;
    Window1 window(std::move(platform), app.menuBar());
    QString logProblem;
    if (!StartRequestedLog(window, parser, options, &logProblem)) {
        std::fprintf(stderr, "hxt2416-desktop: %s\n", qPrintable(logProblem));
        return 2;
    }
    QString remoteAddress;
    if (!StartRequestedRemote(window, parser, options, &remoteAddress, &logProblem)) {
        std::fprintf(stderr, "hxt2416-desktop: %s\n", qPrintable(logProblem));
        return 2;
    }
    if (!remoteAddress.isEmpty())
        std::fprintf(stderr, "hxt2416-desktop: web remote at %s\n", qPrintable(remoteAddress));
    EndWithTheSession(window);
    window.show();
    window.Event_Open();
    app.Event_Open();
    if (window.hasClosed())
        return 0;
    FinishRequestedRemote(window);
    return qapp.exec();
}
