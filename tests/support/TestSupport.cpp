#include "support/TestSupport.h"

#include "session/CommandChannel.h"
#include <QTest>

#include "app/MenuBar1.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest>

void FakeDialogs::messageBox(QWidget *, const QString &text) {
    messages << text;
    if (onMessage)
        onMessage(text);
}

Dialogs::Answer FakeDialogs::messageDialog(QWidget *, const MessageDialog &dialog) {
    shownDialogs << dialog;
    if (onDialog)
        onDialog(dialog);
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

QString FakeDialogs::openFile(QWidget *, const QString &) {
    return openPaths.isEmpty() ? QString() : openPaths.takeFirst();
}

QString FakeDialogs::saveFile(QWidget *, const QString &defaultName, const QString &) {
    saveDefaults << defaultName;
    return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
}

namespace {
class FakeProgress : public Dialogs::Progress {
public:
    explicit FakeProgress(FakeDialogs *owner) : owner_(owner) {}
    void setValue(qint64 done, qint64) override {
        owner_->progressValues << done;
        if (owner_->cancelProgressAfter > 0 &&
            owner_->progressValues.size() >= owner_->cancelProgressAfter)
            cancelled_ = true;
    }
    bool wasCancelled() const override { return cancelled_; }

private:
    FakeDialogs *owner_;
    bool cancelled_ = false;
};
} // namespace

std::unique_ptr<Dialogs::Progress> FakeDialogs::progress(QWidget *, const QString &text) {
    progressTexts << text;
    return std::make_unique<FakeProgress>(this);
}

Rig::Rig(const std::function<void(VirtualSerialPort &)> &setup, std::unique_ptr<SerialPort> serial,
         const QString &prefsFolder) {
    Platform p;
    if (serial) {
        p.serial = std::move(serial);
    } else {
        auto virtualPorts = std::make_unique<VirtualSerialPort>();
        ports = virtualPorts.get();
        if (setup)
            setup(*virtualPorts);
        p.serial = std::move(virtualPorts);
    }
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    p.dialogs = std::move(fake);
    p.storage =
        std::make_unique<FixedStorage>(prefsFolder.isNull() ? prefsDir.path() : prefsFolder);
    auto counter = std::make_unique<CountingTickCounter>();
    ticks = counter.get();
    p.ticks = std::move(counter);
    app = std::make_unique<App>();
    window = std::make_unique<Window1>(std::move(p), app->menuBar());
    QObject::connect(window->channel(), &WordLink::exchanged, window.get(),
                     [this](const ExchangeRecord &record) {
                         if (record.outcome == ExchangeOutcome::Error &&
                             !VirtualHxt::isKnownWord(record.word))
                             unknownWords << record.word;
                     });
}

Rig::~Rig() {
    window.reset();
    if (!allowUnknownWords && !unknownWords.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("the generator did not know the words: \"") +
                                unknownWords.join(QStringLiteral("\", \"")) + QLatin1Char('"')),
                     __FILE__, __LINE__);
}

void Rig::open(bool show) {
    if (show)
        window->show();
    window->Event_Open();
    app->Event_Open();
}

QStringList Rig::words(int device) const {
    if (!ports || ports->deviceCount() == 0)
        return {};
    const int i = device < 0 ? ports->deviceCount() - 1 : device;
    return ports->device(i).hxt->transcript;
}

QStringList popupRows(const QComboBox *popup) {
    QStringList rows;
    for (int i = 0; i < popup->count(); ++i)
        rows << popup->itemText(i);
    return rows;
}
