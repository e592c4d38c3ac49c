// hxt2416: the generator from a shell or a script. Headless: Qt Core only, no window system.
#include "platform/TerminationSignals.h"
#include "protocol/WordCheck.h"
#include "sim/VirtualSerialPort.h"
#include "tool/ToolRequest.h"
#include "tool/ToolRun.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hxt2416"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HXT_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);

    const ToolParse parsed = ParseToolArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.ok()) {
        err << "hxt2416: " << ShownText(parsed.error) << Qt::endl;
        err << "Try 'hxt2416 --help'." << Qt::endl;
        return ExitUsage;
    }
    const ToolRequest &request = parsed.request;
    if (!request.quiet) {
        for (const QString &warning : request.warnings)
            err << "hxt2416: warning: " << ShownText(warning) << Qt::endl;
    }
    if (request.command == ToolCommand::Help) {
        out << ToolHelpText() << Qt::flush;
        return ExitOk;
    }
    if (request.command == ToolCommand::Version) {
        out << "hxt2416 " << HXT_VERSION << Qt::endl;
        return ExitOk;
    }

    ToolRun run(request, out, err, [] {
        auto port = std::make_unique<VirtualSerialPort>();
        port->addDevice(QStringLiteral("HXT-2416 (virtual)"));
        return std::unique_ptr<SerialPort>(std::move(port));
    });

    // SIGINT, SIGTERM and SIGHUP end a run that lasts until interrupted as its own end would:
    // the link closed, the history saved.
    std::unique_ptr<TerminationSignals> stop;
    if (request.subCommand && request.subCommand->untilInterrupted) {
        stop = std::make_unique<TerminationSignals>();
        QObject::connect(stop.get(), &TerminationSignals::received, stop.get(),
                         [&run](int) { run.interrupt(); });
    }
    const int code = run.run();
    out.flush();
    err.flush();
    return code;
}
