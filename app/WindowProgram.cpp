#include "app/WindowProgram.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/DesktopDialogs.h"
#include "app/SessionEnd.h"
#include "app/Window1.h"
#include "platform/SerialPort.h"
#include "widgets/ExitWhenShown.h"

#include <QApplication>
#include <QTimer>

namespace {

void describe(QCommandLineParser &parser, const CommonOptions &common,
              const WindowProgram &program) {
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(QStringLiteral(HXT_VERSION));
    parser.setApplicationDescription(program.description);
    AddCommonOptions(parser, common);
    parser.addOptions(program.options);
}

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
