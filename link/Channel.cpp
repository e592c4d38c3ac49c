// The window's side of the command channel: the send gate, the reply fields and the reply area.
#include "app/Window1.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QLabel>
#include <QTextEdit>

namespace {
// Shown instead of the reply when a word could not go out because the port is gone.
const QString kNotSentText =
    QStringLiteral("Not sent: the serial port is gone. Choose the port again or reconnect.");
} // namespace

bool Window1::isWaiting() const {
    return session_->isBusy();
}

bool Window1::portLost() const {
    return session_->portLost();
}

void Window1::copyReply() {
    reply_ = channel()->reply();
    replyReceived_ = channel()->replyReceived();
}

void Window1::SendCommand(const QString &command) {
    showSent(session_->send(command));
}

void Window1::showSent(const ExchangeRecord &record) {
    if (record.outcome == ExchangeOutcome::NotSentDemo)
        return; // nothing written, the reply left as it was
    copyReply();
    if (record.outcome == ExchangeOutcome::NotSentPortLost && session_->portLost() &&
        !closeRequested_) {
        RxText->setPlainText(kNotSentText);
        repaintNow(RxText);
    }
}

void Window1::SendCmdWOAuth(const QString &command) {
    const bool lostBefore = session_->portLost();
    session_->query(command);
    showQueryReply(lostBefore);
}

void Window1::showQueryReply(bool lostBefore) {
    copyReply();
    if (lostBefore) {
        if (!closeRequested_)
            RxText->setPlainText(kNotSentText);
    } else if (!session_->portLost()) {
        RxText->setPlainText(reply_);
    }
    // A port lost during the wait keeps its fault text in the reply area.
    repaintNow(RxText);
}

void Window1::Serial1_DataAvailable() {
    channel()->readInput();
    copyReply();
}

void Window1::Serial1_Error(SerialFault fault, const QString &detail) {
    Q_UNUSED(detail);
    showPortFault(channel()->applyFault(fault).showText);
}

void Window1::showPortFault(bool showText) {
    if (showText)
        RxText->setPlainText(kPortErrorText);
    // The port is closed: nothing is connected until a port opens again.
    if (session_->portLost())
        Connected_Text->setText(QStringLiteral("False"));
}
