#include "app/CalibrationLinkWindow.h"

#include "protocol/MenuCaptions.h"
#include "session/WordLink.h"
#include "widgets/WindowKeys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTime>

namespace {
QLabel *wrapping(QLabel *label) {
    // The texts quote what a calibration program sent: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Grows downwards with its text instead of being squeezed by the rows around it.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}
} // namespace

CalibrationLinkWindow::CalibrationLinkWindow(WordLink *link, QWidget *parent)
    : QWidget(parent, Qt::Window), hasLink_(link != nullptr) {
    setObjectName(QStringLiteral("CalibrationLinkWindow"));
    setWindowTitle(QStringLiteral("Calibration Link"));
    resolve_ = new ResolveClient(link, this);
    argyll_ = new ArgyllClient(link, this);

    Protocol_CB = new QComboBox(this);
    Protocol_CB->setObjectName(QStringLiteral("Protocol_CB"));
    Protocol_CB->addItem(QStringLiteral("Resolve"));
    Protocol_CB->addItem(QStringLiteral("ArgyllCMS web display"));
    Host_TF = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    Host_TF->setObjectName(QStringLiteral("Host_TF"));
    Port_TF = new QSpinBox(this);
    Port_TF->setObjectName(QStringLiteral("Port_TF"));
    Port_TF->setRange(1, 65535);
    Port_TF->setValue(ResolveClient::kDefaultPort);
    Connect_PB = new QPushButton(QStringLiteral("Connect"), this);
    Connect_PB->setObjectName(QStringLiteral("Connect_PB"));
    Window_CB = new QComboBox(this);
    Window_CB->setObjectName(QStringLiteral("Window_CB"));
    Window_CB->addItem(QStringLiteral("Colour field"));
    Window_CB->addItems(OptionCaptions(OptionMenu::WSize));
    Window_CB->setToolTip(QStringLiteral("ArgyllCMS shows each colour on the whole screen; a "
                                         "window suits displays that dim with the picture"));
    Levels_CB = new QComboBox(this);
    Levels_CB->setObjectName(QStringLiteral("Levels_CB"));
    Levels_CB->addItem(QStringLiteral("Full: 0-255 as 0-1023"));
    Levels_CB->addItem(QStringLiteral("Video: 16-235 as 64-940"));
    Levels_CB->setToolTip(QStringLiteral("How the calibration program's 8-bit levels become the "
                                         "generator's 10-bit codes. For ArgyllCMS they follow "
                                         "the HDMI range until chosen here: video levels for "
                                         "Standard (run ArgyllCMS with -E), full for Full"));
    State_LBL = wrapping(new QLabel(this));
    State_LBL->setObjectName(QStringLiteral("State_LBL"));
    Patch_LBL = wrapping(new QLabel(QStringLiteral("none yet"), this));
    Patch_LBL->setObjectName(QStringLiteral("Patch_LBL"));
    Swatch = new QLabel(this);
    Swatch->setObjectName(QStringLiteral("Swatch"));
    Swatch->setFixedSize(48, 48);
    Swatch->setFrameShape(QFrame::Box);
    Swatch->setAutoFillBackground(true);
    Count_LBL = new QLabel(QStringLiteral("0"), this);
    Count_LBL->setObjectName(QStringLiteral("Count_LBL"));
    Message_LBL = wrapping(new QLabel(this));
    Message_LBL->setObjectName(QStringLiteral("Message_LBL"));

    auto *address = new QHBoxLayout;
    address->addWidget(Host_TF, 1);
    auto *portLabel = new QLabel(QStringLiteral("Port"), this);
    portLabel->setBuddy(Port_TF);
    address->addWidget(portLabel);
    address->addWidget(Port_TF);
    address->addWidget(Connect_PB);
    auto *shown = new QHBoxLayout;
    shown->addWidget(Window_CB);
    shown->addWidget(new QLabel(QStringLiteral("Levels"), this));
    shown->addWidget(Levels_CB, 1);

    // A grid, not a form: the swatch has a cell of its own beside the rows of text, so a patch
    // or note text of any length pushes the rows below it down instead of running under it.
    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    int row = 0;
    const auto caption = [&](const QString &text) {
        auto *label = new QLabel(text, this);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    caption(QStringLiteral("Protocol"))->setBuddy(Protocol_CB);
    grid->addWidget(Protocol_CB, row++, 1, 1, 2, Qt::AlignLeft);
    caption(QStringLiteral("Host"))->setBuddy(Host_TF);
    grid->addLayout(address, row++, 1, 1, 2);
    caption(QStringLiteral("Shown as"))->setBuddy(Window_CB);
    grid->addLayout(shown, row++, 1, 1, 2);
    caption(QStringLiteral("State"));
    grid->addWidget(State_LBL, row++, 1, 1, 2);
    caption(QStringLiteral("Last patch"));
    grid->addWidget(Swatch, row, 1, 2, 1, Qt::AlignTop);
    grid->addWidget(Patch_LBL, row++, 2, Qt::AlignTop);
    caption(QStringLiteral("Patches"));
    grid->addWidget(Count_LBL, row++, 2, Qt::AlignTop);
    caption(QStringLiteral("Last note"));
    // A long note scrolls in a box of its own rather than making the window taller than the
    // screen.
    auto *noteBox = new QScrollArea(this);
    noteBox->setObjectName(QStringLiteral("Message_SA"));
    noteBox->setWidget(Message_LBL);
    noteBox->setWidgetResizable(true);
    noteBox->setFrameShape(QFrame::NoFrame);
    noteBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noteBox->setMinimumHeight(4 * fontMetrics().lineSpacing());
    noteBox->setFocusPolicy(Qt::NoFocus);
    noteBox->setAccessibleName(QStringLiteral("Last note"));
    Message_LBL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(noteBox, row, 1, 1, 2);
    grid->setRowStretch(row++, 1);
    grid->setColumnStretch(2, 1);
    // The layout sets the window's minimum size (a minimum width of our own would stop it from
    // setting the height, and wrapped rows would then be squeezed), so the choices ask for the
    // width of their longest item themselves.
    for (QComboBox *choice : {Protocol_CB, Window_CB, Levels_CB})
        choice->setMinimumWidth(choice->sizeHint().width());
    Protocol_CB->setAccessibleName(QStringLiteral("Protocol"));
    Protocol_CB->view()->setAccessibleName(QStringLiteral("Protocols"));
    Window_CB->setAccessibleName(QStringLiteral("Shown as"));
    Window_CB->view()->setAccessibleName(QStringLiteral("Colour field or window sizes"));
    Levels_CB->setAccessibleName(QStringLiteral("Levels"));
    Levels_CB->view()->setAccessibleName(QStringLiteral("Level mappings"));
    Message_LBL->setAccessibleName(QStringLiteral("Last note"));
    Host_TF->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("calibration.local")));
    AddCloseKeys(this);

    connect(Connect_PB, &QPushButton::clicked, this, &CalibrationLinkWindow::Connect_PB_Action);
    connect(Protocol_CB, &QComboBox::currentIndexChanged, this,
            &CalibrationLinkWindow::Protocol_CB_Change);
    // Only a choice the user makes counts as chosen, not one the window makes for them.
    connect(Levels_CB, &QComboBox::activated, this, [this] { levelsChosen_ = true; });
    connect(argyll_, &CalibrationClient::hdmiRangeChanged, this,
            &CalibrationLinkWindow::showRangeLevels);
    wire(resolve_);
    wire(argyll_);
    Levels_CB->setCurrentIndex(resolve_->levels() == EightBitLevels::Full ? 0 : 1);
    showState();
}

void CalibrationLinkWindow::showRangeLevels() {
    const CalibrationClient::State state = argyll_->state();
    const bool idle = state == CalibrationClient::State::Disconnected ||
                      state == CalibrationClient::State::Failed;
    // A run keeps the levels it started with; the next one follows the range again.
    if (Protocol_CB->currentIndex() != Argyll || levelsChosen_ || !idle)
        return;
    argyll_->followRangeLevels();
    Levels_CB->setCurrentIndex(argyll_->levels() == EightBitLevels::Full ? 0 : 1);
}

void CalibrationLinkWindow::wire(CalibrationClient *client) {
    // Only the chosen link speaks in the window; the other one is never connected meanwhile.
    const auto active = [this, client] { return client == activeClient(); };
    connect(client, &CalibrationClient::stateChanged, this, [this, active] {
        if (active())
            showState();
    });
    connect(client, &CalibrationClient::patchSent, this,
            [this, active](const ResolvePatchReport &report) {
                if (active())
                    showPatch(report);
            });
    connect(client, &CalibrationClient::frameRefused, this, [this, active](const QString &reason) {
        if (active())
            showMessage(QStringLiteral("refused: ") + reason);
    });
    connect(client, &CalibrationClient::message, this, [this, active](const QString &text) {
        if (active())
            showMessage(text);
    });
    connect(client, &CalibrationClient::patchShown, this, &CalibrationLinkWindow::patchShown);
}

CalibrationClient *CalibrationLinkWindow::activeClient() const {
    if (Protocol_CB->currentIndex() == Argyll)
        return argyll_;
    return resolve_;
}

void CalibrationLinkWindow::Protocol_CB_Change() {
    const bool argyll = Protocol_CB->currentIndex() == Argyll;
    // The port and the levels follow the protocol: each program has its own default.
    Port_TF->setValue(argyll ? ArgyllClient::kDefaultPort : ResolveClient::kDefaultPort);
    levelsChosen_ = false;
    if (!argyll)
        Levels_CB->setCurrentIndex(1); // the Resolve link has always read video levels
    Count_LBL->setText(QString::number(activeClient()->patchCount()));
    showState();
}

void CalibrationLinkWindow::Connect_PB_Action() {
    CalibrationClient *client = activeClient();
    const CalibrationClient::State state = client->state();
    if (state == CalibrationClient::State::Disconnected ||
        state == CalibrationClient::State::Failed) {
        if (client == argyll_ && !levelsChosen_)
            argyll_->followRangeLevels();
        else
            client->setLevels(Levels_CB->currentIndex() == 0 ? EightBitLevels::Full
                                                             : EightBitLevels::Video);
        const int size = Window_CB->currentIndex() - 1;
        argyll_->setWindowPercent(size < 0 ? 0 : WindowSizePercents().value(size));
        client->connectTo(Host_TF->text().trimmed(), quint16(Port_TF->value()));
    } else {
        client->disconnectFrom();
    }
}

void CalibrationLinkWindow::endLink() {
    resolve_->disconnectFrom();
    argyll_->disconnectFrom();
}

void CalibrationLinkWindow::setHdmiRange(HdmiRange range) {
    resolve_->setHdmiRange(range);
    argyll_->setHdmiRange(range);
}

void CalibrationLinkWindow::showState() {
    CalibrationClient *client = activeClient();
    const CalibrationClient::State state = client->state();
    const bool idle = state == CalibrationClient::State::Disconnected ||
                      state == CalibrationClient::State::Failed;
    const bool argyll = client == argyll_;
    Connect_PB->setText(idle ? QStringLiteral("Connect") : QStringLiteral("Disconnect"));
    Connect_PB->setEnabled(hasLink_);
    Protocol_CB->setEnabled(idle);
    Host_TF->setEnabled(idle);
    Port_TF->setEnabled(idle);
    Levels_CB->setEnabled(idle);
    // A Resolve patch brings its own geometry.
    Window_CB->setEnabled(idle && argyll);
    State_LBL->setText(hasLink_ ? client->stateText()
                                : QStringLiteral("no generator link in this window"));
    if (idle)
        showRangeLevels();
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
    palette.setColor(QPalette::Window, QColor(TenBitToEightBit(c.red), TenBitToEightBit(c.green),
                                              TenBitToEightBit(c.blue)));
    Swatch->setPalette(palette);
    Count_LBL->setText(QString::number(activeClient()->patchCount()));
}

void CalibrationLinkWindow::showMessage(const QString &text) {
    Message_LBL->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
}
