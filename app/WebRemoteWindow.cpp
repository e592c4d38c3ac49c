#include "app/WebRemoteWindow.h"

#include "app/Window1.h"
#include "remote/QrCode.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/RemoteRules.h"
#include "remote/WebRemoteServer.h"
#include "widgets/WindowKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Black on white with the quiet zone, each module `moduleSize` pixels square.
QImage qrCodeImage(const QrModules &code, int moduleSize) {
    if (code.isNull())
        return {};
    const int side = (code.size + 2 * kQrQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (code.isDark(x / moduleSize - kQrQuietZone, y / moduleSize - kQrQuietZone))
                image.setPixel(x, y, 1);
    return image;
}

} // namespace

WebRemoteWindow::WebRemoteWindow(Window1 *window) : QWidget(window, Qt::Window), window_(window) {
    setObjectName(QStringLiteral("WebRemoteWindow"));
    setWindowTitle(QStringLiteral("Web Remote"));
    server_ = new WebRemoteServer(this);
    adapter_ = new RemoteModelAdapter(window->model(), window->history(), server_, this);
    adapter_->setLiveFeed(window->liveFeed());
    // Beyond the model's own waits: a modal box at the desktop, or a handler of the window that
    // waits with its own loop.
    adapter_->setMayStart(
        [window] { return !window->isWaiting() && !QApplication::activeModalWidget(); });
    adapter_->setRefusal([window] {
        return window->hasClosed() ? QStringLiteral("the program is closing") : QString();
    });

    Address_Popup = new QComboBox(this);
    Address_Popup->setObjectName(QStringLiteral("Address_Popup"));
    fillAddresses();
    Port_TF = new QSpinBox(this);
    Port_TF->setObjectName(QStringLiteral("Port_TF"));
    Port_TF->setRange(0, 65535);
    Port_TF->setSpecialValueText(QStringLiteral("any free"));
    Port_TF->setValue(kDefaultPort);
    Start_PB = new QPushButton(QStringLiteral("Start"), this);
    Start_PB->setObjectName(QStringLiteral("Start_PB"));
    State_LBL = new QLabel(this);
    State_LBL->setObjectName(QStringLiteral("State_LBL"));
    State_LBL->setWordWrap(true);
    Url_LBL = new QLabel(this);
    Url_LBL->setObjectName(QStringLiteral("Url_LBL"));
    Url_LBL->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // On one line: a wrapped address lost its second line (the token) to the form's row height,
    // and a user copies it by eye. The window widens for a long one instead.
    Copy_PB = new QPushButton(QStringLiteral("Copy Address"), this);
    Copy_PB->setObjectName(QStringLiteral("Copy_PB"));
    QrCode_LBL = new QLabel(this);
    QrCode_LBL->setObjectName(QStringLiteral("QrCode_LBL"));
    QrCode_LBL->setAlignment(Qt::AlignCenter);
    QrCode_LBL->setMinimumSize(240, 240);
    Clients_LBL = new QLabel(this);
    Clients_LBL->setObjectName(QStringLiteral("Clients_LBL"));
    Last_LBL = new QLabel(QStringLiteral("none yet"), this);
    Last_LBL->setObjectName(QStringLiteral("Last_LBL"));
    Last_LBL->setWordWrap(true);

    auto *listen = new QHBoxLayout;
    listen->addWidget(Address_Popup, 1);
    auto *portLabel = new QLabel(QStringLiteral("Port"), this);
    portLabel->setBuddy(Port_TF);
    listen->addWidget(portLabel);
    listen->addWidget(Port_TF);
    listen->addWidget(Start_PB);
    // The address has the field's whole width; its button goes below it.
    auto *copy = new QHBoxLayout;
    copy->addWidget(Copy_PB);
    copy->addStretch(1);
    auto *form = new QFormLayout;
    auto *listenLabel = new QLabel(QStringLiteral("Listen on"), this);
    listenLabel->setBuddy(Address_Popup);
    form->addRow(listenLabel, listen);
    form->addRow(QStringLiteral("State"), State_LBL);
    auto *addressLabel = new QLabel(QStringLiteral("Address"), this);
    addressLabel->setBuddy(Url_LBL);
    form->addRow(addressLabel, Url_LBL);
    form->addRow(QString(), copy);
    form->addRow(QStringLiteral("Pages open"), Clients_LBL);
    form->addRow(QStringLiteral("Last command"), Last_LBL);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(QrCode_LBL, 1);
    setMinimumWidth(520);
    // The list the popup opens is a control of its own to a screen reader.
    Address_Popup->view()->setAccessibleName(QStringLiteral("Addresses"));
    AddCloseKeys(this);

    connect(Start_PB, &QPushButton::clicked, this, &WebRemoteWindow::Start_PB_Action);
    connect(Copy_PB, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(server_->pageUrl()); });
    connect(server_, &WebRemoteServer::runningChanged, this, &WebRemoteWindow::showState);
    connect(server_, &WebRemoteServer::clientsChanged, this, &WebRemoteWindow::showState);
    connect(adapter_, &RemoteModelAdapter::commandFinished, Last_LBL, &QLabel::setText);
    // Quitting closes every connection before the window and its handlers go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WebRemoteWindow::stop);
    showState();
}

WebRemoteWindow::~WebRemoteWindow() {
    stop();
}

void WebRemoteWindow::fillAddresses() {
    Address_Popup->clear();
    Address_Popup->addItem(QStringLiteral("This computer only (127.0.0.1)"),
                           QStringLiteral("127.0.0.1"));
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            const QHostAddress a = entry.ip();
            // Link-local IPv6 addresses need a zone a phone's browser cannot be given.
            if (a.isLoopback() || a.isLinkLocal())
                continue;
            Address_Popup->addItem(
                QStringLiteral("Local network: %1 (%2)").arg(a.toString(), nic.humanReadableName()),
                a.toString());
        }
    }
    Address_Popup->addItem(QStringLiteral("All addresses of this computer"),
                           QStringLiteral("0.0.0.0"));
}

QHostAddress WebRemoteWindow::chosenAddress() const {
    return QHostAddress(Address_Popup->currentData().toString());
}

bool WebRemoteWindow::start(const QHostAddress &address, quint16 port, QString *error) {
    // The choice shows what the remote listens on, also when it was started from the command
    // line with an address the list does not hold.
    int row = -1;
    for (int i = 0; i < Address_Popup->count(); ++i)
        if (QHostAddress(Address_Popup->itemData(i).toString()) == address)
            row = i;
    if (row < 0) {
        Address_Popup->addItem(address.toString(), address.toString());
        row = Address_Popup->count() - 1;
    }
    Address_Popup->setCurrentIndex(row);
    Port_TF->setValue(port);
    QString reason;
    problem_.clear();
    if (server_->start(address, port, &reason))
        return true;
    problem_ =
        QStringLiteral("Cannot listen on %1:%2: %3").arg(UrlHost(address)).arg(port).arg(reason);
    showState();
    if (error)
        *error = reason;
    return false;
}

void WebRemoteWindow::stop() {
    if (server_)
        server_->stop();
}

void WebRemoteWindow::windowReady() {
    adapter_->setReady();
}

void WebRemoteWindow::Start_PB_Action() {
    if (server_->isRunning()) {
        stop();
        return;
    }
    // The window is open and idle: the press comes from its own event loop.
    if (!adapter_->isReady())
        adapter_->setReady();
    start(chosenAddress(), quint16(Port_TF->value()));
}

void WebRemoteWindow::showState() {
    const bool running = server_->isRunning();
    Start_PB->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    Address_Popup->setEnabled(!running);
    Port_TF->setEnabled(!running);
    Copy_PB->setEnabled(running);
    if (!running) {
        State_LBL->setText(problem_.isEmpty()
                               ? QStringLiteral("Stopped: no page can reach the generator.")
                               : problem_);
        Url_LBL->clear();
        // An empty address is no place for the keyboard (nor a nameless stop for a screen reader).
        Url_LBL->setFocusPolicy(Qt::NoFocus);
        QrCode_LBL->clear();
        QrCode_LBL->setText(QStringLiteral("The QR code of the address appears here."));
        Clients_LBL->setText(QStringLiteral("0"));
        return;
    }
    const QString where =
        QStringLiteral("%1:%2").arg(UrlHost(server_->address())).arg(server_->port());
    State_LBL->setText(
        IsLoopbackOnly(server_->address())
            ? QStringLiteral("Listening on %1: only this computer can open the page.").arg(where)
            : QStringLiteral("Listening on %1: any device of the local network that has the "
                             "address can use the generator.")
                  .arg(where));
    const QString url = server_->pageUrl();
    Url_LBL->setText(url);
    // The form gives a selectable label less than its text; the window widens instead.
    Url_LBL->setMinimumWidth(qCeil(QFontMetricsF(Url_LBL->font()).horizontalAdvance(url)) +
                             2 * Url_LBL->margin() + 2);
    Url_LBL->setFocusPolicy(Qt::StrongFocus);
    const QImage code = qrCodeImage(QrCodeModules(url), 6);
    QrCode_LBL->setPixmap(QPixmap::fromImage(code));
    Clients_LBL->setText(QString::number(server_->clientCount()));
}
