// The traffic log of every exchange, its JSON-lines file, and the preview of the generator's
// picture.
#include "app/TrafficLogWindow.h"
#include "app/Window1.h"
#include "protocol/WordCheck.h"
#include "session/TrafficLog.h"
#include "widgets/PreviewProvider.h"

#include <QAction>
#include <cstdio>

void Window1::attachTrafficLog(WordLink *link) {
    trafficLog_->attach(link);
}

bool Window1::startJsonLog(const QString &path, QString *error) {
    delete jsonLog_;
    jsonLog_ = new JsonLinesWriter(this);
    jsonLogProblem_.clear();
    QString reason;
    if (!jsonLog_->open(path, &reason)) {
        delete jsonLog_;
        jsonLog_ = nullptr;
        if (error)
            *error = reason;
        return false;
    }
    connect(trafficLog_, &TrafficLogModel::recordAppended, jsonLog_, &JsonLinesWriter::write);
    // A long run must not stop for a full disk: say it once, where it is seen, and go on.
    connect(jsonLog_, &JsonLinesWriter::failed, this, [this, path](const QString &why) {
        jsonLogProblem_ = QStringLiteral("Writing the log file %1 failed (%2); logging to it "
                                         "has stopped.")
                              .arg(ShownText(path), ShownText(why));
        std::fprintf(stderr, "%s\n", qPrintable(jsonLogProblem_));
        if (trafficLogWindow_)
            trafficLogWindow_->setFileProblem(jsonLogProblem_);
    });
    return true;
}

void Window1::TrafficLog_Action() {
    if (!trafficLogWindow_) {
        trafficLogWindow_ = new TrafficLogWindow(trafficLog_, &dialogs(), this);
        trafficLogWindow_->setFileProblem(jsonLogProblem_);
        adoptWindow(trafficLogWindow_);
    }
    trafficLogWindow_->show();
    trafficLogWindow_->raise();
    trafficLogWindow_->activateWindow();
}

void Window1::setPreviewProvider(std::unique_ptr<PreviewProvider> provider) {
    previewProvider_ = std::move(provider);
    EnableMenuItems();
}

void Window1::Preview_Action() {
    // The shortcut can fire while the item's enabled flag is stale (the port changed since the
    // menus were last shown), so ask again.
    if (!previewProvider_ || !previewProvider_->available())
        return;
    if (QWidget *w = previewProvider_->window()) {
        adoptWindow(w);
        w->show();
        w->raise();
        w->activateWindow();
    }
}
