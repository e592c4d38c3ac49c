#include "app/CalibrationLinkWindow.h"

#include "app/WindowKeys.h"
#include "session/WordLink.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>

namespace {
// A 10-bit code as the 8-bit channel the screen shows.
int screenLevel(int code) {
    return qBound(0, (code * 255 + 511) / 1023, 255);
}
} // namespace

CalibrationLinkWindow::CalibrationLinkWindow(WordLink *link, QWidget *parent)
    : QWidget(parent, Qt::Window), hasLink_(link != nullptr) {
    setObjectName(QStringLiteral("CalibrationLinkWindow"));
    setWindowTitle(QStringLiteral("Calibration Link"));
    client_ = new ResolveClient(link, this);

    Host_TF = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    Host_TF->setObjectName(QStringLiteral("Host_TF"));
    Port_TF = new QSpinBox(this);
    Port_TF->setObjectName(QStringLiteral("Port_TF"));
    Port_TF->setRange(1, 65535);
    Port_TF->setValue(ResolveClient::kDefaultPort);
    Connect_PB = new QPushButton(QStringLiteral("Connect"), this);
    Connect_PB->setObjectName(QStringLiteral("Connect_PB"));
    State_LBL = new QLabel(this);
    State_LBL->setObjectName(QStringLiteral("State_LBL"));
    State_LBL->setWordWrap(true);
    Patch_LBL = new QLabel(QStringLiteral("none yet"), this);
    Patch_LBL->setObjectName(QStringLiteral("Patch_LBL"));
    Patch_LBL->setWordWrap(true);
    Swatch = new QLabel(this);
    Swatch->setObjectName(QStringLiteral("Swatch"));
    Swatch->setFixedSize(48, 48);
    Swatch->setFrameShape(QFrame::Box);
    Swatch->setAutoFillBackground(true);
    Count_LBL = new QLabel(QStringLiteral("0"), this);
    Count_LBL->setObjectName(QStringLiteral("Count_LBL"));
    Message_LBL = new QLabel(this);
    Message_LBL->setObjectName(QStringLiteral("Message_LBL"));
    Message_LBL->setWordWrap(true);

    auto *address = new QHBoxLayout;
    address->addWidget(Host_TF, 1);
    auto *portLabel = new QLabel(QStringLiteral("Port"), this);
    portLabel->setBuddy(Port_TF);
    address->addWidget(portLabel);
    address->addWidget(Port_TF);
    address->addWidget(Connect_PB);
    auto *patch = new QHBoxLayout;
    patch->addWidget(Swatch);
    patch->addWidget(Patch_LBL, 1);
    auto *form = new QFormLayout(this);
    auto *hostLabel = new QLabel(QStringLiteral("Host"), this);
    hostLabel->setBuddy(Host_TF);
    form->addRow(hostLabel, address);
    form->addRow(QStringLiteral("State"), State_LBL);
    form->addRow(QStringLiteral("Last patch"), patch);
    form->addRow(QStringLiteral("Patches"), Count_LBL);
    form->addRow(QStringLiteral("Last note"), Message_LBL);
    setMinimumWidth(460);
    AddCloseKeys(this);

    connect(Connect_PB, &QPushButton::clicked, this, &CalibrationLinkWindow::Connect_PB_Action);
    connect(client_, &ResolveClient::stateChanged, this, &CalibrationLinkWindow::showState);
    connect(client_, &ResolveClient::patchSent, this, &CalibrationLinkWindow::showPatch);
    connect(client_, &ResolveClient::frameRefused, this,
            [this](const QString &reason) { showMessage(QStringLiteral("refused: ") + reason); });
    connect(client_, &ResolveClient::message, this, &CalibrationLinkWindow::showMessage);
    showState();
}

void CalibrationLinkWindow::Connect_PB_Action() {
    const ResolveClient::State state = client_->state();
    if (state == ResolveClient::State::Disconnected || state == ResolveClient::State::Failed)
        client_->connectTo(Host_TF->text().trimmed(), quint16(Port_TF->value()));
    else
        client_->disconnectFrom();
}

void CalibrationLinkWindow::showState() {
    const ResolveClient::State state = client_->state();
    const bool idle =
        state == ResolveClient::State::Disconnected || state == ResolveClient::State::Failed;
    Connect_PB->setText(idle ? QStringLiteral("Connect") : QStringLiteral("Disconnect"));
    Connect_PB->setEnabled(hasLink_);
    Host_TF->setEnabled(idle);
    Port_TF->setEnabled(idle);
    State_LBL->setText(hasLink_ ? client_->stateText()
                                : QStringLiteral("no generator link in this window"));
}

void CalibrationLinkWindow::showPatch(const ResolvePatchReport &report) {
    const PatchCodes &c = report.codes;
    QString text =
        QStringLiteral("%1 → %2,%3,%4 %5")
            .arg(LevelsText(report.patch.color))
            .arg(c.red)
            .arg(c.green)
            .arg(c.blue)
            .arg(IsFieldPatch(report.patch) ? QStringLiteral("field") : QStringLiteral("window"));
    text += report.complete ? QStringLiteral(", %1 ms").arg(report.elapsedMs)
                            : QStringLiteral(" (not completed)");
    Patch_LBL->setText(text);
    QPalette palette = Swatch->palette();
    palette.setColor(QPalette::Window,
                     QColor(screenLevel(c.red), screenLevel(c.green), screenLevel(c.blue)));
    Swatch->setPalette(palette);
    Count_LBL->setText(QString::number(client_->patchCount()));
}

void CalibrationLinkWindow::showMessage(const QString &text) {
    Message_LBL->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
}
