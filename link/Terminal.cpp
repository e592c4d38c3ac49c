// The command terminal: Return sends the field as typed and shows the reply. A pasted text of
// several lines is sent line by line, each command waiting for its own reply.
#include "app/Window1.h"
#include "link/TerminalInput.h"
#include "model/ControlModel.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QKeyEvent>
#include <QLineEdit>

bool Window1::TxText_KeyDown(QKeyEvent *key) {
    if (clearTxText_) {
        TxText->clear();
        clearTxText_ = false;
    }
    // Only Return (character code 13) sends; the keypad's Enter is another key.
    if (key->key() == Qt::Key_Return) {
        clearTxText_ = true;
        model_->setNotice(QString());
        OriginScope origin(channel(), ExchangeOrigin::Terminal);
        const QStringList commands = TerminalCommands(TxText->text());
        // Checked before anything goes out: a control character would split a line into
        // commands nobody typed, and a character outside Latin-1 would arrive as something else.
        const QString fault = TerminalCommandsFault(commands);
        if (!fault.isEmpty()) {
            model_->setNotice(fault);
            return false;
        }
        // A typed word could change the patch under a running measurement's meter.
        if (const QString held = session_->held(); !held.isEmpty()) {
            model_->setNotice(held);
            return false;
        }
        if (commands.size() > 1)
            TxText->setText(commands.join(QStringLiteral("; ")));
        QString replies;
        for (const QString &command : commands) {
            SendCmdWOAuth(command);
            replies += model_->reply();
            if (portLost())
                break; // the rest would go nowhere
        }
        if (portLost())
            return false; // the reply area keeps the channel's report of the loss
        model_->setNotice(replies);
    }
    return false;
}
