// Plug and play: the port popup follows the system's port list while the program runs, and a
// generator whose adapter was pulled comes back by itself when the same adapter reappears,
// under whatever name the system now gives it.
#include "app/Window1.h"
#include "protocol/ReplyRules.h"
#include "protocol/WordCheck.h"
#include "session/CommandChannel.h"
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
#include <QTimer>

void Window1::setUpPortWatch() {
    portWatch_ = new QTimer(this);
    portWatch_->setInterval(portWatchMs_);
    connect(portWatch_, &QTimer::timeout, this, [this] { CheckPorts(); });
    connect(channel_.get(), &CommandChannel::portFault, this,
            [this](SerialFault fault, const QString &, bool) {
                if (fault == SerialFault::DeviceLost)
                    notePortLost();
            });
    PortPopup->installEventFilter(this);

    autoReconnectItem_ =
        new QAction(QStringLiteral("Reconnect Automatically After a Replug"), this);
    autoReconnectItem_->setObjectName(QStringLiteral("AutoReconnect"));
    autoReconnectItem_->setCheckable(true);
    autoReconnectItem_->setChecked(true);
    connect(autoReconnectItem_, &QAction::toggled, this,
            [this](bool on) { AutoReconnect_Action(on); });
    // The connection panel's context menu; the window's fixed layout gains no control.
    QWidget *panel = PortPopup->parentWidget();
    panel->setContextMenuPolicy(Qt::ActionsContextMenu);
    panel->addAction(autoReconnectItem_);
}

void Window1::setPortWatchInterval(int ms) {
    portWatchMs_ = ms;
    if (portWatch_)
        portWatch_->setInterval(ms);
}

bool Window1::portWatchRunning() const {
    return portWatch_ && portWatch_->isActive();
}

void Window1::AutoReconnect_Action(bool on) {
    if (autoReconnectItem_ && autoReconnectItem_->isChecked() != on) {
        autoReconnectItem_->setChecked(on); // runs this handler again through the toggle
        return;
    }
    // Turned on while the generator is lost: it is looked for from now on.
    reconnectPending_ = on && channel_->portLost() && !connectedKey_.isEmpty();
    duplicateTold_ = false;
}

bool Window1::autoReconnect() const {
    return autoReconnectItem_ && autoReconnectItem_->isChecked();
}

void Window1::changeEvent(QEvent *event) {
    // Ports are watched only while the user works in this window: no cost in the background.
    if (event->type() == QEvent::ActivationChange && portWatch_) {
        if (isActiveWindow()) {
            portWatch_->start();
            CheckPorts(); // a port plugged in while the user was elsewhere shows at once
        } else {
            portWatch_->stop();
        }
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

void Window1::notePortLost() {
    // Only a box that answered as the generator is brought back; one loss, one attempt series.
    if (!channel_->portLost() || connectedKey_.isEmpty())
        return;
    reconnectPending_ = autoReconnect();
    duplicateTold_ = false;
}

void Window1::CheckPorts() {
    // Not during the start-up search, after the close, or with a modal box up: the port and the
    // popup belong to whatever runs then.
    if (!historyLoaded_ || closed_ || closeRequested_ || QApplication::activeModalWidget())
        return;
    if (channel_->isBusy()) {
        // Never between a word and its reply: look again once the line is free.
        if (!checkDeferred_) {
            checkDeferred_ = true;
            connect(
                channel_.get(), &WordLink::idle, this,
                [this] {
                    checkDeferred_ = false;
                    // After the handler that sent has returned, not in the middle of it.
                    QTimer::singleShot(0, this, [this] { CheckPorts(); });
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    if (PortPopup->view()->isVisible())
        return; // rows do not change under the user's pointer; the next check catches up

    // While the platform's stamp stays, the list is the one the popup shows.
    const QByteArray stamp = Serial1->portListStamp();
    const bool unchanged = !stamp.isEmpty() && stamp == listStamp_;
    const QList<PortIdentity> ports = unchanged ? listedPorts_ : Serial1->portIdentities();
    listStamp_ = stamp;
    if (!SamePortList(ports, listedPorts_))
        rebuildPortPopup(ports);

    // An adapter that left without its port reporting a fault is lost all the same.
    const QString openName = channel_->portName();
    if (!openName.isEmpty() && !channel_->portLost() && FindPortByName(ports, openName) < 0) {
        Serial1_Error(SerialFault::DeviceLost, QStringLiteral("device removed"));
        notePortLost();
    }
    if (reconnectPending_)
        tryReconnect(ports);
}

void Window1::rebuildPortPopup(const QList<PortIdentity> &ports) {
    // The selected port keeps its selection wherever it now stands; a row never silently
    // points at another port.
    const int row = PortPopup->currentIndex();
    const QString selectedName =
        (row >= 0 && row < listedPorts_.size()) ? listedPorts_.at(row).name : QString();
    listedPorts_ = ports;
    SerialPortCount = int(ports.size());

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

void Window1::tryReconnect(const QList<PortIdentity> &ports) {
    const PortMatch match = FindPortByKey(ports, connectedKey_);
    if (match.count > 1) {
        if (!duplicateTold_) {
            duplicateTold_ = true;
            RxText->setPlainText(
                QStringLiteral("Not reconnected: %1 ports report the same adapter (%2), so the "
                               "generator cannot be told apart. Choose its port above.")
                    .arg(match.count)
                    .arg(ShownText(connectedLabel_)));
        }
        return;
    }
    if (match.index < 0)
        return;
    // A port that comes and goes is tried at most once per watch interval.
    const qint64 now = tickCounter().ticks();
    const qint64 spacing = qint64(portWatchMs_) * 60 / 1000;
    if (lastReconnectTick_ >= 0 && now - lastReconnectTick_ < spacing)
        return;
    lastReconnectTick_ = now;

    OriginScope origin(channel(), ExchangeOrigin::ConnectionPanel);
    Serial1->close();
    Serial1->discardBuffers();
    {
        const QSignalBlocker blocker(PortPopup);
        PortPopup->setCurrentIndex(match.index);
    }
    SelectedIndex = match.index;
    if (!openSerialPort(match.index))
        return; // e.g. permissions not yet set on the new device node: tried again later
    reconnectPending_ = false;
    const QString label = ShownText(connectedLabel_);
    const QString where = ShownText(ports.at(match.index).name);
    Connected_Text->setText(QStringLiteral("True"));
    CheckVersion();
    if (PassesModelTest(Reply))
        RxText->setPlainText(QStringLiteral("Reconnected to %1 on %2").arg(label, where));
    else
        RxText->setPlainText(QStringLiteral("Found %1 again on %2, but it did not answer. Press "
                                            "\"Reconnect After HXT-2416 Power Cycled\" once it "
                                            "is ready.")
                                 .arg(label, where));
    repaintNow(RxText);
}

void Window1::rememberConnectedPort(bool answered) {
    const QString before = connectedKey_;
    // The ID shown belongs to the box that gave it.
    const auto forgetIdIfOtherBox = [&] {
        if (connectedKey_ != before) {
            generatorId_.clear();
            Connected_Text->setToolTip(QString());
        }
    };
    if (!answered) {
        connectedKey_.clear();
        connectedLabel_.clear();
        reconnectPending_ = false;
        forgetIdIfOtherBox();
        return;
    }
    const QList<PortIdentity> ports = Serial1->portIdentities();
    if (openedIndex_ < 0 || openedIndex_ >= ports.size())
        return;
    connectedKey_ = PortIdentityKey(ports.at(openedIndex_));
    connectedLabel_ = PortLabel(ports.at(openedIndex_));
    reconnectPending_ = false;
    forgetIdIfOtherBox();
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
                     : QStringLiteral("Generator ID: %1\nPort: %2").arg(id, channel_->portName()));
}
