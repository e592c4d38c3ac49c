#include "app/CommandLine.h"
#include "app/Window1.h"
#include "protocol/WordCheck.h"

#include <QDir>

void AddCommonOptions(QCommandLineParser &parser, const CommonOptions &options) {
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.port);
    parser.addOption(options.log);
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
