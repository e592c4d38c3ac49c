// The program with a virtual HXT-2416 as one more row of the port list. Every word the virtual
// generator receives goes to standard output, one per line; diagnostics go to standard error.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/DesktopDialogs.h"
#include "app/SessionEnd.h"
#include "app/Window1.h"
#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"
#include "sim/VirtualSerialPort.h"
#include "sim/preview/PreviewWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

namespace {

// Value-taking options without a default (plug-after, replug-after) count as set only when given;
// firmware and reply-delay always have a value.
struct VirtualOptions {
    CommonOptions common;
    QCommandLineOption firmware{QStringLiteral("firmware"),
                                QStringLiteral("Firmware version the virtual generator reports."),
                                QStringLiteral("version"), QStringLiteral("v4.72")};
    QCommandLineOption noSystem{QStringLiteral("no-system-ports"),
                                QStringLiteral("List only the virtual generator.")};
    QCommandLineOption delay{QStringLiteral("reply-delay"),
                             QStringLiteral("Milliseconds before each reply."),
                             QStringLiteral("ms"), QStringLiteral("2")};
    QCommandLineOption plugAfter{
        QStringLiteral("plug-after"),
        QStringLiteral("The virtual generator's adapter is plugged in this many milliseconds "
                       "after start, not before."),
        QStringLiteral("ms")};
    QCommandLineOption replugAfter{
        QStringLiteral("replug-after"),
        QStringLiteral("The virtual generator's adapter is pulled this many milliseconds after "
                       "start and plugged back a second later under another name."),
        QStringLiteral("ms")};
};

// Called on both start paths so the help text and the parsed options match.
void describe(QCommandLineParser &parser, const VirtualOptions &options) {
    QCoreApplication::setApplicationName(QStringLiteral("hxt2416-virtual"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HXT_VERSION));
    parser.setApplicationDescription(QStringLiteral("HXT-2416 Desktop with a virtual generator"));
    AddCommonOptions(parser, options.common);
    parser.addOptions({options.firmware, options.noSystem, options.delay, options.plugAfter,
                       options.replugAfter});
}

} // namespace

int main(int argc, char *argv[]) {
    QCommandLineParser parser;
    VirtualOptions vo;
    // Help and version are answered with a console-only application, so no GUI application is
    // created just to print text and exit.
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        describe(parser, vo);
        parser.process(core); // prints and ends the program
        return 0;
    }
    QApplication qapp(argc, argv);
    describe(parser, vo);
    parser.process(qapp);

    // Renamed after parsing: the command-line name is used only for help and version output.
    QApplication::setApplicationName(QStringLiteral("HXT-2416 Desktop"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Ports named with --port come first, also with --no-system-ports.
    auto composite = std::make_unique<CompositeSerialPort>();
    const QStringList explicitPaths = parser.values(vo.common.port);
    if (!explicitPaths.isEmpty())
        composite->addBackend(std::make_unique<QtSerialPortBackend>(explicitPaths));
    if (!parser.isSet(vo.noSystem))
        composite->addBackend(std::make_unique<QtSerialPortBackend>());
    auto virtualPorts = std::make_unique<VirtualSerialPort>();
    VirtualHxt &hxt = virtualPorts->addDevice(QStringLiteral("HXT-2416 (virtual)"));
    hxt.firmware = parser.value(vo.firmware);
    // A non-numeric value gives 0, that is, no delay before replies.
    hxt.replyDelayMs = parser.value(vo.delay).toInt();
    // Flushed after every word so a program reading standard output through a pipe sees each word
    // as it arrives; words sent at a wrong baud rate never reach this callback.
    hxt.onWord = [](const QString &word) {
        std::fputs(word.toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // A serial number, so that the adapter is known again under another name.
    virtualPorts->device(0).serialNumber = QStringLiteral("V2416-0001");
    // Raw pointer kept before ownership moves into the composite; the timers use it as their
    // context object, so they do not fire once it is destroyed.
    VirtualSerialPort *virtualList = virtualPorts.get();
    // The flag is cleared directly rather than through unplug() because no port is open yet and
    // nothing should be reported.
    if (parser.isSet(vo.plugAfter)) {
        virtualList->device(0).present = false;
        QTimer::singleShot(parser.value(vo.plugAfter).toInt(), virtualList,
                           [virtualList] { virtualList->replug(0); });
    }
    // unplug() reports the loss if the virtual port is open at that moment; one second later it
    // comes back under a new name with the same serial number.
    if (parser.isSet(vo.replugAfter)) {
        QTimer::singleShot(parser.value(vo.replugAfter).toInt(), virtualList, [virtualList] {
            virtualList->unplug(0);
            QTimer::singleShot(1000, virtualList, [virtualList] {
                virtualList->replugAs(0, QStringLiteral("HXT-2416 (virtual, replugged)"));
            });
        });
    }
    // Added last, after any backends for real ports.
    composite->addBackend(std::move(virtualPorts));

    Platform platform = makeDesktopPlatform();
    platform.serial = std::move(composite);

    App app;
    Window1 window(std::move(platform), app.menuBar());
    QString logProblem;
    // A failed log or remote start ends the program with status 2 before any window is shown.
    if (!StartRequestedLog(window, parser, vo.common, &logProblem)) {
        std::fprintf(stderr, "hxt2416-virtual: %s\n", qPrintable(logProblem));
        return 2;
    }
    QString remoteAddress;
    if (!StartRequestedRemote(window, parser, vo.common, &remoteAddress, &logProblem)) {
        std::fprintf(stderr, "hxt2416-virtual: %s\n", qPrintable(logProblem));
        return 2;
    }
    if (!remoteAddress.isEmpty())
        std::fprintf(stderr, "hxt2416-virtual: web remote at %s\n", qPrintable(remoteAddress));
    // The preview watches device 0 of the virtual list, the only device added here.
    window.setPreviewProvider(std::make_unique<VirtualPreview>(virtualList, 0));
    EndWithTheSession(window);
    window.show();
    window.Event_Open();
    app.Event_Open();
    // Opening may already have closed the window; the program then ends without entering the event
    // loop.
    if (window.hasClosed())
        return 0;
    FinishRequestedRemote(window);
    return qapp.exec();
}
