// hxt2416 serve: the web remote without a window, for a small computer beside the generator.
// The page drives the same control model and history list as the window's remote does; the list
// is the window's own (its preferences file), saved soon after each change and at the end.
#include "history/HistoryStore.h"
#include "model/ControlModel.h"
#include "platform/Platform.h"
#include "prefs/PrefsFile.h"
#include "protocol/WordCheck.h"
#include "remote/QrCode.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/WebRemoteServer.h"
#include "session/GeneratorSession.h"
#include "tool/ToolRun.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// A QR code only where someone can point a phone at it: a terminal that draws colours.
bool stderrShowsQrCodes() {
    if (!::isatty(STDERR_FILENO))
        return false;
    const QByteArray term = qgetenv("TERM");
    return !term.isEmpty() && term != "dumb";
}

// The answers of ReportingSaveQuestions (every message on standard error, no file chosen), and
// whether the save at the end left the list unsaved: the exit code says so to whoever started
// the program (a service manager, a script).
// The messages are the window's dialog texts; on standard error they are one line each, marked
// with the program's name as every other line this program writes there.
class ServeSaveQuestions : public ReportingSaveQuestions {
public:
    void tell(const QString &text) override {
        failedAtEnd = failedAtEnd || atEnd;
        ReportingSaveQuestions::tell(toolLine(text));
    }
    Answer askAfterFailedSave(const QString &message, const QString &explanation) override {
        failedAtEnd = failedAtEnd || atEnd;
        return ReportingSaveQuestions::askAfterFailedSave(toolLine(message), explanation);
    }
    bool askSaveBeforeEnd(const QString &message, const QString &explanation) override {
        failedAtEnd = failedAtEnd || atEnd;
        return ReportingSaveQuestions::askSaveBeforeEnd(toolLine(message), explanation);
    }

    static QString toolLine(QString text) {
        text.replace(QStringLiteral(":\n"), QStringLiteral(": "));
        text.replace(QLatin1Char('\n'), QStringLiteral(": "));
        if (!text.isEmpty())
            text[0] = text.at(0).toLower();
        return QStringLiteral("hxt2416: ") + text;
    }

    bool atEnd = false;
    bool failedAtEnd = false;
};

} // namespace

int ToolRun::runServe() {
    const int connected = connect();
    if (connected != ExitOk)
        return connected;

    ControlModel model(session_.get());
    // The generator answered as one this program drives (connect() refuses any other).
    model.setConnectedText(QStringLiteral("True"));
    // Nothing else starts up first here, as the window's open handling does.
    model.buildPatternTables();
    HistoryStore history(*session_);
    JoinHistoryToModel(model, history);

    DesktopStorage storage;
    ServeSaveQuestions questions;
    PrefsFile prefs(history, *session_, storage, questions);
    prefs.load();

    WebRemoteServer server;
    QString why;
    if (!server.start(request_.remoteAddress, request_.remotePort, &why)) {
        prefs.stopAutosave();
        err_
            << "hxt2416: the web remote cannot listen on "
            << QStringLiteral("%1:%2").arg(UrlHost(request_.remoteAddress)).arg(request_.remotePort)
            << ": " << ShownText(why) << Qt::endl;
        return ExitUsage;
    }
    RemoteModelAdapter adapter(&model, &history, &server);
    followReplugs(&adapter, QStringLiteral(" (the page says so meanwhile)"));

    // The address is what this sub-command is for: said even with --quiet.
    const QString url = server.pageUrl();
    err_ << "hxt2416: web remote at " << url << Qt::endl;
    for (const QString &other : server.pageUrls())
        if (other != url)
            err_ << "hxt2416: also at " << other << Qt::endl;
    if (IsLoopbackOnly(server.address()))
        message(QStringLiteral("only this computer can open the page; --remote 0.0.0.0:%1 "
                               "serves it to the local network")
                    .arg(server.port()));
    if (!request_.quiet && stderrShowsQrCodes())
        err_ << QrCodeTerminalText(QrCodeModules(url)) << Qt::flush;
    if (!prefs.path().isEmpty())
        message(QStringLiteral("history list: %1").arg(QDir::toNativeSeparators(prefs.path())));

    QEventLoop loop;
    onInterrupt_ = [this, &loop] {
        // A send waiting for its reply ends at once instead of running to its time limit.
        session_->shutDown();
        loop.quit();
    };
    // Commands run from this loop, never from a wait nested in it: ready once the loop runs.
    QTimer::singleShot(0, &adapter, &RemoteModelAdapter::setReady);
    if (!interrupted_)
        loop.exec();
    onInterrupt_ = nullptr;

    server.stop();
    questions.atEnd = true;
    prefs.saveAtEnd();
    session_->shutDown();
    session_->closePort();
    if (questions.failedAtEnd)
        return ExitNotSaved;
    message(prefs.path().isEmpty() ? QStringLiteral("web remote ended")
                                   : QStringLiteral("web remote ended; the history list is saved"));
    return ExitOk;
}
