#include "platform/Platform.h"

#include <QStandardPaths>

namespace {
class SilentProgress : public Dialogs::Progress {
public:
    void setValue(qint64, qint64) override {}
    bool wasCancelled() const override { return false; }
};

} // namespace

std::unique_ptr<Dialogs::Progress> Dialogs::progress(QWidget *, const QString &) {
    return std::make_unique<SilentProgress>();
}

QString DesktopStorage::preferencesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
