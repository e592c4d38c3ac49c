#pragma once

// What the benchmarks that open a window share: a platform without a user and without the
// user's preferences, and the percentile of a set of samples.
#include "platform/Platform.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace bench {

// Returns once the window is on the screen (or after 10 s), so that figures include its painting.
inline void waitExposed(QWidget &w) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (w.windowHandle() && w.windowHandle()->isExposed())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Message boxes are dismissed at once: the figures are about the program, not its user.
class DismissingDialogs : public Dialogs {
public:
    void messageBox(QWidget *, const QString &) override {}
    Answer messageDialog(QWidget *, const MessageDialog &) override { return Answer::Cancel; }
    QString openFile(QWidget *, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &) override { return {}; }
};

// Preferences go to a scratch folder, never to the user's own.
class FolderStorage : public Storage {
public:
    explicit FolderStorage(QString folder) : folder_(std::move(folder)) {}
    QString preferencesFolder() override { return folder_; }

private:
    QString folder_;
};

// The sample at fraction `p` (0 to 1) of the sorted samples, nearest rank; `v` must not be empty.
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace bench
