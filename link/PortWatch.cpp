// Plug and play as the window shows it: the port popup follows the system's port list while the
// program runs, and the session's reconnect to a replugged adapter shows in the panel. The watch
// and the reconnect themselves belong to the generator session.
#include "app/Window1.h"
#include "model/ControlModel.h"
#include "prefs/PrefsFile.h"
#include "protocol/ReplyRules.h"
#include "protocol/WordCheck.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"
#include "session/PortIdentityRules.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

void Window1::setUpPortWatch() {
    // Not during the start-up search, after the close, with a modal box up or with the port list
    // open under the user's pointer: the port and the popup belong to whatever runs then.
    session_->setWatchHold([this] { return portWatchHeld(); });
    session_->setVersionCheck([this] {
        OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
        CheckVersion();
        return PassesModelTest(model_->reply());
    });
    connect(session_, &GeneratorSession::portsChanged, this,
            [this](const QList<PortIdentity> &ports) { rebuildPortPopup(ports); });
    connect(session_, &GeneratorSession::reconnectAmbiguous, this,
            [this](int count, const QString &label) {
                model_->setNotice(
                    QStringLiteral("Not reconnected: %1 ports report the same adapter (%2), so "
                                   "the generator cannot be told apart. Choose its port above.")
                        .arg(count)
                        .arg(ShownText(label)));
            });
    connect(session_, &GeneratorSession::reconnecting, this, [this](int index) {
        const QSignalBlocker blocker(PortPopup);
        PortPopup->setCurrentIndex(index);
        model_->setSelectedPort(index);
    });
    connect(session_, &GeneratorSession::reconnected, this,
            [this](const QString &adapter, const QString &port, bool answered) {
                const QString label = ShownText(adapter);
                const QString where = ShownText(port);
                if (answered)
                    model_->setNotice(QStringLiteral("Reconnected to %1 on %2").arg(label, where));
                else
                    model_->setNotice(
                        QStringLiteral("Found %1 again on %2, but it did not answer. Press "
                                       "\"Reconnect After HXT-2416 Power Cycled\" once it is "
                                       "ready.")
                            .arg(label, where));
            });
    // The ID shown belongs to the box that gave it.
    connect(session_, &GeneratorSession::connectedAdapterChanged, this, [this] {
        generatorId_.clear();
        Connected_Text->setToolTip(QString());
    });
    PortPopup->installEventFilter(this);

    autoReconnectItem_ =
        new QAction(QStringLiteral("Reconnect Automatically After a Replug"), this);
    autoReconnectItem_->setObjectName(QStringLiteral("AutoReconnect"));
    autoReconnectItem_->setCheckable(true);
    autoReconnectItem_->setChecked(session_->autoReconnect());
    connect(autoReconnectItem_, &QAction::toggled, this,
            [this](bool on) { AutoReconnect_Action(on); });
    // The connection panel's context menu; the window's fixed layout gains no control.
    QWidget *panel = PortPopup->parentWidget();
    panel->setContextMenuPolicy(Qt::ActionsContextMenu);
    panel->addAction(autoReconnectItem_);
}

bool Window1::portWatchHeld() const {
    return !prefs_->loaded() || closed_ || closeRequested_ || QApplication::activeModalWidget() ||
           PortPopup->view()->isVisible();
}

void Window1::setPortWatchInterval(int ms) {
    session_->setWatchInterval(ms);
}

bool Window1::portWatchRunning() const {
    return session_->watching();
}

void Window1::AutoReconnect_Action(bool on) {
    if (autoReconnectItem_ && autoReconnectItem_->isChecked() != on) {
        autoReconnectItem_->setChecked(on); // runs this handler again through the toggle
        return;
    }
    session_->setAutoReconnect(on);
}

bool Window1::autoReconnect() const {
    return session_->autoReconnect();
}

void Window1::changeEvent(QEvent *event) {
    // Ports are watched only while the user works in this window: no cost in the background.
    if (event->type() == QEvent::ActivationChange && autoReconnectItem_) {
        session_->setWatching(isActiveWindow());
        if (isActiveWindow())
            CheckPorts(); // a port plugged in while the user was elsewhere shows at once
    }
    QMainWindow::changeEvent(event);
}

bool Window1::portPopupAboutToOpen(QEvent *event) const {
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool alt = key->modifiers() & Qt::AltModifier;
    return key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space ||
           (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up));
}

void Window1::CheckPorts() {
    session_->checkPorts();
}

void Window1::rebuildPortPopup(const QList<PortIdentity> &ports) {
    // The selected port keeps its selection wherever it now stands; a row never silently
    // points at another port.
    const int row = PortPopup->currentIndex();
    const QString selectedName =
        (row >= 0 && row < listedPorts_.size()) ? listedPorts_.at(row).name : QString();
    listedPorts_ = ports;

    const QSignalBlocker blocker(PortPopup); // a rebuilt list is not a choice of port
    PortPopup->clear();
    if (ports.isEmpty()) {
        PortPopup->addItem(QStringLiteral("none"));
    } else {
        for (int i = 0; i < ports.size(); ++i)
            PortPopup->addItem(PortRowText(i, ports.at(i)));
    }
    const int keep = selectedName.isEmpty() ? -1 : FindPortByName(ports, selectedName);
    PortPopup->setCurrentIndex(keep);
    // Long rows show whole in the open list even though the closed popup is narrow.
    PortPopup->view()->setMinimumWidth(PortPopup->view()->sizeHintForColumn(0) + 8);
}

void Window1::showGeneratorId(const QString &reply) {
    // "Which box is which": the ID reply stays with the connection's state, not in the layout.
    QString id = reply;
    if (id.endsWith(QLatin1String("OK\r\n"), Qt::CaseInsensitive))
        id.chop(4);
    id = id.trimmed();
    generatorId_ = id;
    Connected_Text->setToolTip(
        id.isEmpty() ? QString()
                     : QStringLiteral("Generator ID: %1\nPort: %2").arg(id, session_->portName()));
}
