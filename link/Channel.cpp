// The window's side of the command channel: the send gate, the reply fields and the reply area.
// The rules are the control model's; the window shows its reply area.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

bool Window1::isWaiting() const {
    return model_->busy();
}

bool Window1::portLost() const {
    return session_->portLost();
}

QString Window1::Reply() const {
    return model_->reply();
}

bool Window1::ReplyReceived() const {
    return model_->replyReceived();
}

void Window1::SendCommand(const QString &command) {
    model_->send(command);
}

void Window1::SendCmdWOAuth(const QString &command) {
    model_->query(command);
}

void Window1::Serial1_DataAvailable() {
    channel()->readInput();
}

void Window1::Serial1_Error(SerialFault fault, const QString &detail) {
    Q_UNUSED(detail);
    model_->notePortFault(channel()->applyFault(fault).showText);
}
