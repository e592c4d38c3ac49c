#include "app/Window1.h"

#include "app/AboutWindow.h"
#include "app/MenuBar1.h"
#include "history/HistoryStore.h"
#include "measure/LiveFeed.h"
#include "model/ControlModel.h"
#include "prefs/PrefsFile.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"
#include "session/TrafficLog.h"
#include "widgets/PreviewProvider.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

Window1::Window1(Platform platform, MenuBar1 *menuBar, QWidget *parent)
    : QMainWindow(parent), platform_(std::move(platform)), menuBar_(menuBar) {
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("HXT-2416 Desktop"));
    liveFeed_ = new LiveFeed(this);
    model_ = std::make_unique<ControlModel>(std::make_unique<GeneratorSession>(
        std::move(platform_.serial),
        std::make_unique<TimerClock>([this] { return tickCounter().ticks(); })));
    session_ = model_->session();
    serial1_ = session_->channel()->port();
    session_->setBaudRate(19200); // design-time setting; BaudPopup_Open sets the real rate
    if (menuBar_)
        setMenuBar(menuBar_);

    trafficLog_ = new TrafficLogModel(TrafficLogModel::DefaultCapacity, this);
    attachTrafficLog(channel());
    // The link's patches pass the send gate, as the menus' words do.
    setWordLink(session_);
    // Before the controls: the list view shows the store's rows.
    history_ = new HistoryStore(*session_, this);

    createControls();
    placeControls();
    connectControls();
    setUpHistory();
    setUpPortWatch();

    // Fixed content area: no resize, no maximise.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(sizeHint());

    // The controls' own open handling.
    BaudPopup_Open();
    User_LB_Open();
    AddMenuHandlers();
}

Window1::~Window1() {
    // The port may report its closing while the channel goes; the window no longer listens.
    if (session_) {
        session_->disconnect(this);
        session_->channel()->disconnect(this);
        model_->disconnect(this);
    }
}

AuthorizedField &AuthorizedField::operator=(bool on) {
    session_->setAuthorized(on);
    return *this;
}

AuthorizedField::operator bool() const {
    return session_ && session_->authorized();
}

CommandChannel *Window1::channel() const {
    return session_->channel();
}

void Window1::connectControls() {
    connect(session_, &GeneratorSession::chosenChanged, this, &Window1::ShowChoices);
    bindModel();
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { Tabs_Change(); });
    connect(PortPopup, &QComboBox::currentIndexChanged, this, [this] { PortPopup_Change(); });
    connect(BaudPopup, &QComboBox::currentIndexChanged, this, [this] { BaudPopup_Change(); });
    connect(ConnectPB, &QPushButton::clicked, this, [this] { ConnectPB_Action(); });
    connect(VersionPB, &QPushButton::clicked, this, [this] { VersionPB_Action(); });
    connect(IDPB, &QPushButton::clicked, this, [this] { IDPB_Action(); });
    connect(RecordUser_PB, &QPushButton::clicked, this, [this] { RecordUser_PB_Action(); });
    connect(RecordAll_PB, &QPushButton::clicked, this, [this] { RecordAll_PB_Action(); });
    connect(Delete_PB, &QPushButton::clicked, this, [this] { Delete_PB_Action(); });
    connect(DeleteAll_PB, &QPushButton::clicked, this, [this] { DeleteAll_PB_Action(); });
    connect(Send_PB, &QPushButton::clicked, this, [this] { Send_PB_Action(); });
    connect(SendNext_PB, &QPushButton::clicked, this, [this] { SendNext_PB_Action(); });
    connect(SendPrev_PB, &QPushButton::clicked, this, [this] { SendPrev_PB_Action(); });
    connect(rangeGroup_, &QButtonGroup::idClicked, this, [this] { Range_RB_Action(); });
    connect(DefaultColor_PB, &QPushButton::clicked, this, [this] { DefaultColor_PB_Action(); });
    connect(ColorWindow_BB, &QPushButton::clicked, this, [this] { ColorWindow_BB_Action(); });
    connect(ColorField_BB, &QPushButton::clicked, this, [this] { ColorField_BB_Action(); });
    connect(Window_BB, &QPushButton::clicked, this, [this] { Window_BB_Action(); });
    connect(Field_BB, &QPushButton::clicked, this, [this] { Field_BB_Action(); });
    connect(Checkerbd_BB, &QPushButton::clicked, this, [this] { Checkerbd_BB_Action(); });
    connect(InvCheckerbd_BB, &QPushButton::clicked, this, [this] { InvCheckerbd_BB_Action(); });
    connect(WindowsBorder_PB, &QPushButton::clicked, this, [this] { WindowsBorder_PB_Action(); });
    connect(DefaultBorders_PB, &QPushButton::clicked, this, [this] { DefaultBorders_PB_Action(); });
    TxText->installEventFilter(this);
    // The tab pages get their final geometry from the tab widget; controls follow them.
    for (int i = 0; i < Tabs->count(); ++i)
        Tabs->widget(i)->installEventFilter(this);
    // Escape presses the "Version" button, as a cancel button would be pressed.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, VersionPB, &QPushButton::click);
    // Presenter clickers and foot switches send Page Up and Page Down: they step through the
    // history from anywhere in the window, so the calibrator can stay at the screen.
    const struct {
        Qt::Key key;
        QPushButton *button;
    } steps[] = {{Qt::Key_PageUp, SendPrev_PB}, {Qt::Key_PageDown, SendNext_PB}};
    for (const auto &step : steps) {
        auto *shortcut = new QShortcut(QKeySequence(step.key), this);
        connect(shortcut, &QShortcut::activated, step.button, &QPushButton::click);
    }
}

void Window1::bindModel() {
    using Label = ControlModel::Label;
    using Level = ControlModel::Level;
    ControlModel *m = model_.get();
    // The labels the handlers repaint at once: their text is news while the next word waits.
    const struct {
        Label label;
        QLabel *widget;
        bool repaint;
    } labels[] = {
        {Label::Output, Output_LBL, true},          {Label::DeepColor, DeepColor_LBL, false},
        {Label::Format, Format_LBL, true},          {Label::Channels, Channels_LBL, false},
        {Label::Gray2Color, Gray2Color_LBL, false}, {Label::Group, Group_LBL, true},
        {Label::Pattern, Pattern_LBL, true},        {Label::Border, Border_LBL, false},
        {Label::Connected, Connected_Text, true},   {Label::Record, Record, false},
    };
    for (const auto &l : labels)
        l.widget->setText(m->label(l.label));
    connect(m, &ControlModel::labelChanged, this, [this, labels](Label which, const QString &text) {
        for (const auto &l : labels) {
            if (l.label != which)
                continue;
            l.widget->setText(text);
            if (l.repaint)
                repaintNow(l.widget);
        }
    });
    connect(m, &ControlModel::noticeChanged, this, [this](const QString &text) {
        RxText->setPlainText(text);
        repaintNow(RxText);
    });
    connect(RxText, &QTextEdit::textChanged, this,
            [this] { model_->noteNoticeEdited(RxText->toPlainText()); });

    const struct {
        Level level;
        QLineEdit *field;
    } fields[] = {{Level::Red, Red_TF},
                  {Level::Green, Green_TF},
                  {Level::Blue, Blue_TF},
                  {Level::Gray, Gray_TF}};
    for (const auto &f : fields) {
        m->setLevelText(f.level, f.field->text());
        connect(f.field, &QLineEdit::textChanged, this,
                [m, level = f.level](const QString &text) { m->setLevelText(level, text); });
    }
    connect(m, &ControlModel::levelTextChanged, this, [fields](Level which, const QString &text) {
        for (const auto &f : fields)
            if (f.level == which && f.field->text() != text)
                f.field->setText(text);
    });

    // The radio buttons tell the model whichever way they are set; the model's scale and range
    // show on them when someone else (the web remote) sets them.
    for (int i = 0; i < 3; ++i)
        connect(UserValuesRB[i], &QRadioButton::toggled, this, [m, i](bool on) {
            if (on)
                m->setScale(ValueScale(i));
        });
    for (int i = 0; i < 2; ++i)
        connect(Range_RB[i], &QRadioButton::toggled, this, [m, i](bool on) {
            if (on)
                m->setRange(HdmiRange(i));
        });
    for (int i = 0; i < 3; ++i)
        if (UserValuesRB[i]->isChecked())
            m->setScale(ValueScale(i));
    m->setRange(Range_RB[0]->isChecked() ? HdmiRange::Standard : HdmiRange::Full);
    connect(m, &ControlModel::changed, this, [this](ControlModel::Aspect aspect) {
        if (aspect == ControlModel::Aspect::Menus) {
            EnableMenuItems();
        } else if (aspect == ControlModel::Aspect::User) {
            QRadioButton *scale = UserValuesRB[int(model_->scale())];
            if (!scale->isChecked())
                scale->setChecked(true);
            QRadioButton *range = Range_RB[int(model_->range())];
            if (!range->isChecked())
                range->setChecked(true);
            const QStringList captions = model_->scaleCaptions();
            Label_8b->setText(captions[1]);
            Label_10b->setText(captions[2]);
        }
    });
    connect(m, &ControlModel::rowRecorded, history_, &HistoryStore::record);
    connect(session_, &GeneratorSession::heldChanged, this, [this] { ShowHeld(); });
}

void Window1::ShowHeld() {
    const QString held = session_->held();
    // Every control whose click changes the picture; queries (Connect, ID, Version, the
    // terminal) still go, as the session lets them.
    QAbstractButton *const senders[] = {
        ColorWindow_BB, ColorField_BB,   DefaultColor_PB,  Window_BB,         Field_BB,
        Checkerbd_BB,   InvCheckerbd_BB, WindowsBorder_PB, DefaultBorders_PB, SendPrev_PB,
        Send_PB,        SendNext_PB,     Range_RB[0],      Range_RB[1]};
    const char *const ownTip = "hxtOwnToolTip";
    for (QAbstractButton *b : senders) {
        if (!held.isEmpty() && !b->property(ownTip).isValid())
            b->setProperty(ownTip, b->toolTip());
        b->setEnabled(held.isEmpty());
        b->setToolTip(held.isEmpty() ? b->property(ownTip).toString() : held);
        if (held.isEmpty())
            b->setProperty(ownTip, QVariant());
    }
    setWindowTitle(held.isEmpty() ? QStringLiteral("HXT-2416 Desktop")
                                  : QStringLiteral("HXT-2416 Desktop \u2014 %1").arg(held));
    EnableMenuItems();
}

bool Window1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TxText && event->type() == QEvent::KeyPress) {
        return TxText_KeyDown(static_cast<QKeyEvent *>(event));
    }
    if (watched == PortPopup && portPopupAboutToOpen(event))
        CheckPorts(); // the list the user is about to see is the system's list now
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (Tabs && watched->parent() && watched->parent()->parent() == Tabs)
            placeControls();
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::repaintNow(QWidget *w) {
    if (w->isVisible())
        w->repaint();
}

QAction *Window1::menuItem(const QString &name, int index) const {
    return menuBar_ ? menuBar_->item(name, index) : nullptr;
}

QMenu *Window1::submenu(const QString &name) const {
    return menuBar_ ? menuBar_->menu(name) : nullptr;
}

void Window1::closeEvent(QCloseEvent *event) {
    if (session_->isBusy()) {
        // A send is waiting on this window's state: end the wait, finish the handler, then close.
        closeRequested_ = true;
        model_->setClosing(true);
        session_->shutDown();
        event->ignore();
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (!closed_) {
        closed_ = true;
        closeRequested_ = true;
        model_->setClosing(true);
        prefs_->stopAutosave(); // the close saves

        session_->shutDown();
        Event_Close();
        closeOtherWindows();
    }
    event->accept();
}
