// The connection panel: port choice, reconnect, bit rate, version and identity queries.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QComboBox>

namespace {
const int kBaudRates[] = {9600, 19200, 38400, 115200, 230400};

QString invalidPortText(int index) {
    return QStringLiteral("Error opening serial port. Invalid serial Port:") +
           QString::number(index);
}
} // namespace

void Window1::PortPopup_Change() {
    // The start-up search picks the generator's row itself; its check belongs to the search.
    OriginScope origin(channel(), channel()->origin() == ExchangeOrigin::StartupSearch
                                      ? ExchangeOrigin::StartupSearch
                                      : ExchangeOrigin::ConnectionPanel);
    session_->closePort();
    const int selected = PortPopup->currentIndex();
    model_->setSelectedPort(selected);
    if (selected >= int(session_->portNames().size())) {
        dialogs().messageBox(this, QStringLiteral("Check USB connection"));
        return;
    }
    if (selected < 0) {
        dialogs().messageBox(this, invalidPortText(selected));
        return;
    }
    openAndCheck(selected);
}

void Window1::ConnectPB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    session_->closePort();
    model_->setConnectedText(QStringLiteral("False"));
    const int selected = PortPopup->currentIndex();
    model_->setSelectedPort(selected);
    if (selected < 0) {
        dialogs().messageBox(this, invalidPortText(selected));
        return;
    }
    openAndCheck(selected);
    // A reconnect the user pressed for gets an answer, also when nothing changed: a line in the
    // reply area, no box (a box for the faults the user can fix came from the open already).
    if (model_->label(ControlModel::Label::Connected) != QLatin1String("True")) {
        const QString port = session_->portNames().value(selected);
        model_->setNotice(
            port.isEmpty() ? QStringLiteral("Reconnect failed: no serial port to open. Plug in the "
                                            "generator's USB cable and choose its port.")
            : session_->isOpen()
                ? QStringLiteral("Reconnect failed: no HXT-2416 answered on %1. Check that it is "
                                 "switched on and its USB cable is plugged in, then press "
                                 "Reconnect again.")
                      .arg(port)
                : QStringLiteral("Reconnect failed: %1 could not be opened.").arg(port));
    }
}

void Window1::openAndCheck(int index) {
    const bool opened = session_->openPort(index);
    model_->setConnectedText(opened ? QStringLiteral("True") : QStringLiteral("False"));
    if (opened)
        CheckVersion();
    else if (channel()->origin() != ExchangeOrigin::StartupSearch)
        explainOpenFailure(); // the search tells the refusal that matters most itself
}

void Window1::explainOpenFailure() {
    // Most failed opens stay quiet; one the user can fix by themselves is explained.
    const QString advice = openFailureText(session_->lastOpenFailure());
    if (!advice.isEmpty())
        dialogs().messageBox(this, advice);
}

void Window1::BaudPopup_Open() {
    const int row = BaudPopup->currentIndex();
    if (row >= 0 && row < int(std::size(kBaudRates)))
        session_->setBaudRate(kBaudRates[row]);
}

void Window1::BaudPopup_Change() {
    BaudPopup_Open();
    session_->resetLine();
}

void Window1::VersionPB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    model_->setNotice(QString());
    SendCmdWOAuth(QStringLiteral("ver?"));
}

void Window1::IDPB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    model_->setNotice(QString());
    SendCmdWOAuth(QStringLiteral("id?"));
    if (model_->replyReceived() &&
        !model_->reply().startsWith(QLatin1String("ER"), Qt::CaseInsensitive))
        showGeneratorId(model_->reply());
}
