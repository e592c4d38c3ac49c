// The connection panel: port choice, reconnect, bit rate, version and identity queries.
#include "app/Window1.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QComboBox>
#include <QLabel>
#include <QTextEdit>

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
    serialPortCount_ = int(session_->portNames().size());
    selectedIndex_ = PortPopup->currentIndex();
    if (selectedIndex_ >= serialPortCount_) {
        dialogs().messageBox(this, QStringLiteral("Check USB connection"));
        return;
    }
    if (selectedIndex_ < 0) {
        dialogs().messageBox(this, invalidPortText(selectedIndex_));
        return;
    }
    openAndCheck(selectedIndex_);
}

void Window1::ConnectPB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    session_->closePort();
    Connected_Text->setText(QStringLiteral("False"));
    selectedIndex_ = PortPopup->currentIndex();
    if (selectedIndex_ < 0) {
        dialogs().messageBox(this, invalidPortText(selectedIndex_));
        return;
    }
    openAndCheck(selectedIndex_);
}

void Window1::openAndCheck(int index) {
    const bool opened = session_->openPort(index);
    Connected_Text->setText(opened ? QStringLiteral("True") : QStringLiteral("False"));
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
    RxText->clear();
    repaintNow(RxText);
    SendCmdWOAuth(QStringLiteral("ver?"));
}

void Window1::IDPB_Action() {
    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    RxText->clear();
    repaintNow(RxText);
    SendCmdWOAuth(QStringLiteral("id?"));
    if (replyReceived_ && !reply_.startsWith(QLatin1String("ER"), Qt::CaseInsensitive))
        showGeneratorId(reply_);
}
