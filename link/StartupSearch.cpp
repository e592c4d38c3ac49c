// The window's side of the search: the port popup's rows, what the start-up search shows, and the
// firmware check's labels and message. The search and its rule are the session's.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"
#include "session/Discovery.h"
#include "session/GeneratorSession.h"
#include "session/PortIdentityRules.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>

int Window1::SerialPortCount() const {
    return int(session_->listedPorts().size());
}

int Window1::SelectedIndex() const {
    return model_->selectedPort();
}

void Window1::ListSerialPorts() {
    listedPorts_ = session_->listPorts();
    // Filling the popup is not a user's choice of port: no change handling runs for it.
    const QSignalBlocker blocker(PortPopup);
    PortPopup->clear();
    if (listedPorts_.isEmpty()) {
        PortPopup->addItem(QStringLiteral("none"));
    } else {
        for (int i = 0; i < listedPorts_.size(); ++i) {
            PortPopup->addItem(PortRowText(i, listedPorts_.at(i)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    PortPopup->setCurrentIndex(-1);
}

bool Window1::SearchForGenerator() {
    OriginScope origin(channel(), ExchangeOrigin::StartupSearch);
    // The refusal worth telling: the first port this user may not open, else the first one
    // another program holds.
    OpenFailure refused;
    SearchHooks hooks;
    hooks.openFailed = [&refused](int, const OpenFailure &failure) {
        const bool permission = failure.kind == OpenFailure::Kind::Permission;
        const bool busy =
            failure.kind == OpenFailure::Kind::Busy || failure.kind == OpenFailure::Kind::StaleLock;
        if ((permission && refused.kind != OpenFailure::Kind::Permission) ||
            (busy && refused.kind == OpenFailure::Kind::None))
            refused = failure;
    };
    hooks.probed = [this](int, const ExchangeRecord &) {
        // A port lost during the wait keeps its fault text in the reply area.
        if (!session_->portLost())
            model_->setNotice(model_->reply());
        if (!closeRequested_ && !PassesModelTest(model_->reply()))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const DiscoveryResult found = session_->search(hooks);
    if (closeRequested_)
        return false;
    if (found.found()) {
        model_->setConnectedText(QStringLiteral("True"));
        PortPopup->setCurrentIndex(found.index); // runs PortPopup_Change: reopen and CheckVersion
        return true;
    }
    // Choosing the last row leaves its own refused open to the message below.
    PortPopup->setCurrentIndex(SerialPortCount() - 1);
    model_->setConnectedText(QStringLiteral("False"));
    Authorized = false;
    if (closeRequested_)
        return false;
    dialogs().messageBox(this, QStringLiteral("No HXT-2416 Connected - Check Connections and "
                                              "Power, then Restart this Program"));
    // A generator the user may not open, or one another program holds, looks like no
    // generator; tell what keeps it away.
    if (refused.kind != OpenFailure::Kind::None)
        dialogs().messageBox(this, openFailureText(refused));
    return false;
}

void Window1::CheckVersion() {
    // The session's check; a generator with other firmware is told here, where a user can read it.
    const DiscoveryResult result = model_->checkVersion();
    if (result.found() && !result.firmwareOk)
        dialogs().messageBox(this, FirmwareMessage(model_->reply()));
}
