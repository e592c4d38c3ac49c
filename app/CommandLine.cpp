#include "app/CommandLine.h"
#include "app/WebRemoteWindow.h"
#include "app/Window1.h"
#include "protocol/WordCheck.h"
#include "remote/RemoteRules.h"
#include "remote/WebRemoteServer.h"

#include <QDir>
#include <QTimer>

#include <cstring>

bool AsksForHelpOrVersion(int argc, const char *const *argv) {
    static const char *const kAsks[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        for (const char *ask : kAsks)
            if (std::strcmp(argv[i], ask) == 0)
                return true;
    }
    return false;
}

void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options) {
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.port);
    parser.addOption(options.log);
    parser.addOption(options.remote);
}

bool StartRequestedLog(Window1 &window, const QCommandLineParser &parser,
                       const CommonOptions &options, QString *message) {
    if (!parser.isSet(options.log))
        return true;
    const QString path = parser.value(options.log);
    QString reason;
    if (path.isEmpty())
        reason = QStringLiteral("no file name given");
    else if (window.startJsonLog(path, &reason))
        return true;
    if (message)
        *message = QStringLiteral("The log file \"%1\" cannot be opened: %2")
                       .arg(ShownText(QDir::toNativeSeparators(path)), reason);
    return false;
}

bool StartRequestedRemote(Window1 &window, const QCommandLineParser &parser,
                          const CommonOptions &options, QString *address, QString *message) {
    if (!parser.isSet(options.remote))
        return true;
    const QString given = parser.value(options.remote);
    const ListenAddress listen = ParseListenAddress(given);
    QString reason = listen.error;
    if (listen.ok && window.webRemote()->start(listen.address, listen.port, &reason)) {
        if (address)
            *address = window.webRemote()->server()->pageUrl();
        return true;
    }
    if (message)
        *message = QStringLiteral("The web remote cannot listen on \"%1\": %2")
                       .arg(ShownText(given), reason);
    return false;
}

void FinishRequestedRemote(Window1 &window) {
    WebRemoteWindow *remote = window.remoteWindow();
    if (!remote || window.hasClosed())
        return;
    remote->show();
    // Queued: it runs once the program's own event loop has started.
    QTimer::singleShot(0, remote, &WebRemoteWindow::windowReady);
}
