// Port listing, the start-up search for the generator, and the firmware check.
#include "app/Window1.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"
#include "session/PortIdentityRules.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>

bool Window1::openSerialPort(int index) {
    openedIndex_ = index;
    return channel_->openPort(index);
}

void Window1::ListSerialPorts() {
    listedPorts_ = Serial1->portIdentities();
    SerialPortCount = int(listedPorts_.size());
    // Filling the popup is not a user's choice of port: no change handling runs for it.
    const QSignalBlocker blocker(PortPopup);
    PortPopup->clear();
    if (SerialPortCount < 1) {
        PortPopup->addItem(QStringLiteral("none"));
    } else {
        for (int i = 0; i < SerialPortCount; ++i) {
            PortPopup->addItem(PortRowText(i, listedPorts_.at(i)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    PortPopup->setCurrentIndex(-1);
}

bool Window1::SearchForGenerator() {
    OriginScope origin(channel(), ExchangeOrigin::StartupSearch);
    OpenFailure refused; // the first port this user may not open
    for (int i = 0; i < SerialPortCount; ++i) {
        Serial1->close();
        Serial1->discardBuffers();
        if (!openSerialPort(i)) {
            const OpenFailure failure = Serial1->lastOpenFailure();
            if (failure.kind == OpenFailure::Kind::Permission &&
                refused.kind != OpenFailure::Kind::Permission)
                refused = failure;
            continue;
        }
        SendCmdWOAuth(QStringLiteral("ver?"));
        if (closeRequested_)
            return false;
        if (PassesModelTest(Reply)) {
            Connected_Text->setText(QStringLiteral("True"));
            PortPopup->setCurrentIndex(i); // runs PortPopup_Change: reopen and CheckVersion
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    PortPopup->setCurrentIndex(SerialPortCount - 1);
    // Choosing the last row has explained its own refused open already: say it only once.
    const bool explained = Serial1->lastOpenFailure().kind == OpenFailure::Kind::Permission;
    Connected_Text->setText(QStringLiteral("False"));
    Authorized = false;
    if (closeRequested_)
        return false;
    dialogs().messageBox(this, QStringLiteral("No HXT-2416 Connected - Check Connections and "
                                              "Power, then Restart this Program"));
    // A generator the user may not open looks like no generator; tell how to get access.
    if (refused.kind == OpenFailure::Kind::Permission && !explained)
        dialogs().messageBox(this, openFailureText(refused));
    return false;
}

void Window1::CheckVersion() {
    Authorized = true;
    SendCommand(QStringLiteral("ver?"));
    rememberConnectedPort(PassesModelTest(Reply));
    if (!PassesModelTest(Reply)) {
        Connected_Text->setText(QStringLiteral("False"));
        repaintNow(Connected_Text);
        Authorized = false;
        return;
    }
    if (PassesFirmwareTest(Reply))
        return;
    Authorized = false;
    Connected_Text->setText(QStringLiteral("True"));
    repaintNow(Connected_Text);
    dialogs().messageBox(this, FirmwareMessage(Reply));
}
