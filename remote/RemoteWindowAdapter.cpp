#include "remote/RemoteWindowAdapter.h"

#include "app/HistoryListView.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "protocol/MenuCaptions.h"
#include "protocol/ReplayPlan.h"
#include "protocol/ReplyRules.h"
#include "remote/WebRemoteServer.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"
#include "session/WordLink.h"
#include "uservalues/ScaleControls.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTextEdit>
#include <QThread>
#include <QTreeView>

namespace {

const char *const kPatternArrays[] = {"Color75",     "Color100",     "Special",      "PLUGE",
                                      "Grayscale10", "Grayscale100", "Grayscale109", "Grayfield"};
const char *const kSignalArrays[] = {"Output", "DeepColor", "Channels", "Gray2Color"};
const char *const kFormatArrays[] = {"F5994", "F60", "F50", "F3DFP", "F3DSSH", "F3DTB"};
const char *const kMiscArrays[] = {"WSize", "CBSize", "GS_PLUGE"};

// A menu item can be chosen when it and every menu above it are enabled.
bool reachable(const QAction *item) {
    if (!item || !item->isEnabled())
        return false;
    for (QObject *p = item->parent(); p; p = p->parent()) {
        auto *menu = qobject_cast<QMenu *>(p);
        if (!menu)
            break;
        if (!menu->isEnabled() || !menu->menuAction()->isEnabled())
            return false;
    }
    return true;
}

QString menuTitle(const QAction *item) {
    const auto *menu = item ? qobject_cast<const QMenu *>(item->parent()) : nullptr;
    return menu ? menu->title() : QString();
}

QString commandText(const RemoteCommand &c) {
    switch (c.kind) {
    case RemoteCommand::Kind::Menu:
        return QStringLiteral("%1(%2)").arg(c.array).arg(c.index);
    case RemoteCommand::Kind::Scale:
        return QStringLiteral("scale %1").arg(c.index);
    case RemoteCommand::Kind::Range:
        return QStringLiteral("range %1").arg(c.index == 0 ? "Standard" : "Full");
    case RemoteCommand::Kind::UserPattern:
        return QStringLiteral("%1 %2").arg(RemoteUserButtons().value(c.index),
                                           c.levels.join(QLatin1Char(' ')));
    case RemoteCommand::Kind::SelectRow:
        return QStringLiteral("select row %1").arg(c.row + 1);
    case RemoteCommand::Kind::Send:
        return QStringLiteral("Send row %1").arg(c.row + 1);
    case RemoteCommand::Kind::SendPrev:
        return QStringLiteral("Send Prev");
    case RemoteCommand::Kind::SendNext:
        return QStringLiteral("Send Next");
    }
    return {};
}

QJsonObject exchangeJson(const ExchangeRecord &r) {
    return {{QStringLiteral("word"), r.word},
            {QStringLiteral("reply"), ReplyCellText(r)},
            {QStringLiteral("outcome"), OutcomeName(r.outcome)}};
}

} // namespace

RemoteWindowAdapter::RemoteWindowAdapter(Window1 *window, WebRemoteServer *server, QObject *parent)
    : QObject(parent), window_(window), server_(server) {
    pushTimer_.setSingleShot(true);
    pushTimer_.setInterval(30);
    connect(&pushTimer_, &QTimer::timeout, this, [this] { pushState(); });
    // Labels have no change signal; a slow look catches what the signals below miss.
    safetyTimer_.setInterval(500);
    connect(&safetyTimer_, &QTimer::timeout, this, [this] { pushState(); });

    connect(server_, &WebRemoteServer::commandReceived, this, &RemoteWindowAdapter::submit);
    connect(server_, &WebRemoteServer::clientConnected, this, [this](quint64 client) {
        const QByteArray bytes = QJsonDocument(state()).toJson(QJsonDocument::Compact);
        server_->sendTo(client, bytes);
    });
    connect(server_, &WebRemoteServer::clientsChanged, this, [this](int count) {
        if (count > 0)
            safetyTimer_.start();
        else
            safetyTimer_.stop();
    });
    connect(server_, &WebRemoteServer::runningChanged, this, [this](bool running) {
        if (!running && pending_) {
            pending_.reset();
        }
        lastPushed_.clear();
    });
    observeWindow();
}

void RemoteWindowAdapter::windowReady() {
    ready_ = true;
    readyLoopLevel_ = QThread::currentThread()->loopLevel();
    scheduleRun();
}

// ---- Commands ------------------------------------------------------------------------------

void RemoteWindowAdapter::submit(quint64 client, const RemoteCommand &command) {
    if (pending_) {
        ++commandsSuperseded_;
        answer(pending_->client, {{QStringLiteral("type"), QStringLiteral("superseded")},
                                  {QStringLiteral("id"), pending_->command.id}});
    }
    pending_ = Pending{client, command, {}};
    pending_->waiting.start();
    scheduleRun();
}

void RemoteWindowAdapter::scheduleRun(int delayMs) {
    if (runScheduled_ || !pending_)
        return;
    runScheduled_ = true;
    QTimer::singleShot(delayMs, this, &RemoteWindowAdapter::runPending);
}

bool RemoteWindowAdapter::windowIdle() const {
    // A handler waiting for a reply, a modal box or any other nested loop means the window is
    // in the middle of something: a command started now would run inside it.
    return ready_ && window_ && !running_ && !window_->isWaiting() &&
           !QApplication::activeModalWidget() &&
           QThread::currentThread()->loopLevel() <= readyLoopLevel_;
}

void RemoteWindowAdapter::runPending() {
    runScheduled_ = false;
    if (!pending_)
        return;
    if (!window_ || window_->hasClosed()) {
        answer(pending_->client,
               {{QStringLiteral("type"), QStringLiteral("refused")},
                {QStringLiteral("id"), pending_->command.id},
                {QStringLiteral("reason"), QStringLiteral("the program is closing")}});
        pending_.reset();
        return;
    }
    if (!windowIdle()) {
        scheduleRun(50);
        return;
    }
    const Pending job = *pending_;
    pending_.reset();
    if (job.waiting.elapsed() > expireAfterMs_) {
        answer(job.client, {{QStringLiteral("type"), QStringLiteral("expired")},
                            {QStringLiteral("id"), job.command.id},
                            {QStringLiteral("reason"),
                             QStringLiteral("not sent: the window was busy for more than %1 s")
                                 .arg(expireAfterMs_ / 1000.0)}});
        emit commandFinished(commandText(job.command) + QStringLiteral(": expired"));
        scheduleRun();
        return;
    }
    running_ = true;
    exchanges_.clear();
    QPointer<RemoteWindowAdapter> self(this);
    QPointer<WordLink> link = window_->channel();
    const ExchangeOrigin before = link->origin();
    link->setOrigin(ExchangeOrigin::Remote);
    const QString refused = execute(job.command);
    if (link)
        link->setOrigin(before);
    if (!self)
        return;
    running_ = false;
    ++commandsRun_;
    lastCommandText_ = commandText(job.command);
    pushState();
    QJsonArray words;
    for (const ExchangeRecord &r : std::as_const(exchanges_))
        words.append(exchangeJson(r));
    if (refused.isEmpty()) {
        answer(job.client, {{QStringLiteral("type"), QStringLiteral("done")},
                            {QStringLiteral("id"), job.command.id},
                            {QStringLiteral("exchanges"), words}});
    } else {
        answer(job.client, {{QStringLiteral("type"), QStringLiteral("refused")},
                            {QStringLiteral("id"), job.command.id},
                            {QStringLiteral("reason"), refused}});
    }
    emit commandFinished(refused.isEmpty() ? lastCommandText_
                                           : lastCommandText_ + QStringLiteral(": ") + refused);
    scheduleRun();
}

void RemoteWindowAdapter::answer(quint64 client, const QJsonObject &message) {
    server_->sendTo(client, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QString RemoteWindowAdapter::execute(const RemoteCommand &command) {
    switch (command.kind) {
    case RemoteCommand::Kind::Menu:
        return runMenuItem(command.array, command.index);
    case RemoteCommand::Kind::Scale:
    case RemoteCommand::Kind::Range: {
        QRadioButton *radio = command.kind == RemoteCommand::Kind::Scale
                                  ? window_->UserValuesRB[command.index]
                                  : window_->Range_RB[command.index];
        if (!radio->isEnabled())
            return QStringLiteral("not available now");
        radio->click();
        return {};
    }
    case RemoteCommand::Kind::UserPattern:
        return runUserPattern(command);
    case RemoteCommand::Kind::SelectRow:
    case RemoteCommand::Kind::Send:
    case RemoteCommand::Kind::SendPrev:
    case RemoteCommand::Kind::SendNext:
        return runHistory(command);
    }
    return QStringLiteral("unknown command");
}

QString RemoteWindowAdapter::runMenuItem(const QString &array, int index) {
    // As when a menu opens: the enabled flags follow the current checkmarks.
    window_->EnableMenuItems();
    QAction *item = window_->menuItem(array, index);
    if (!item)
        return QStringLiteral("no such menu item");
    if (!reachable(item))
        return QStringLiteral("\"%1\" cannot be chosen now").arg(item->text());
    item->trigger();
    return {};
}

QString RemoteWindowAdapter::runUserPattern(const RemoteCommand &command) {
    QPushButton *const buttons[] = {window_->ColorWindow_BB, window_->ColorField_BB,
                                    window_->Window_BB,      window_->Field_BB,
                                    window_->Checkerbd_BB,   window_->InvCheckerbd_BB};
    QPushButton *button = buttons[command.index];
    QRadioButton *scale = window_->UserValuesRB[command.scale];
    QRadioButton *range = window_->Range_RB[command.range];
    if (!button->isEnabled() || !scale->isEnabled() || !range->isEnabled())
        return QStringLiteral("not available now");
    // What a user at the window does: pick the scale and the range the levels were typed in,
    // type them, press the button. A range already chosen is not clicked again.
    if (!scale->isChecked())
        scale->click();
    if (!range->isChecked()) {
        QPointer<QPushButton> guard(button);
        range->click();
        if (!guard || !window_ || window_->hasClosed())
            return QStringLiteral("the program is closing");
    }
    if (UserButtonTakesColour(command.index)) {
        window_->Red_TF->setText(command.levels.value(0));
        window_->Green_TF->setText(command.levels.value(1));
        window_->Blue_TF->setText(command.levels.value(2));
    } else {
        window_->Gray_TF->setText(command.levels.value(0));
    }
    button->click();
    return {};
}

QString RemoteWindowAdapter::runHistory(const RemoteCommand &command) {
    int target = -1;
    if (command.kind == RemoteCommand::Kind::SelectRow ||
        command.kind == RemoteCommand::Kind::Send) {
        // The page names the row it showed; the list may have changed since.
        if (command.row >= historyRowCount() ||
            HistoryLine(historyRow(command.row)) != command.rowLine)
            return QStringLiteral("the history has changed: row %1 is not \"%2\" any more")
                .arg(command.row + 1)
                .arg(command.rowLine);
        if (command.kind == RemoteCommand::Kind::SelectRow) {
            selectHistoryRow(command.row);
            return {};
        }
        target = command.row;
    } else {
        const int selected = selectedHistoryRow();
        const bool next = command.kind == RemoteCommand::Kind::SendNext;
        if (selected < 0 || (next ? selected >= historyRowCount() - 1 : selected <= 0))
            return next ? QStringLiteral("no next row") : QStringLiteral("no previous row");
        target = next ? selected + 1 : selected - 1;
    }
    // A row the window would refuse with a message box: the box would wait at the window for
    // someone to close it, so the page is told instead. The selection moves as it would.
    const HistoryRow row = historyRow(target);
    const ReplayPlan plan = PlanReplay(row);
    if (plan.refused) {
        selectHistoryRow(target);
        return ReplayRefusedMessage(target + 1, row, plan.reason);
    }
    switch (command.kind) {
    case RemoteCommand::Kind::Send:
        selectHistoryRow(target);
        window_->Send_PB->click();
        break;
    case RemoteCommand::Kind::SendPrev:
        window_->SendPrev_PB->click();
        break;
    default:
        window_->SendNext_PB->click();
        break;
    }
    return {};
}

// ---- The history list ----------------------------------------------------------------------

QAbstractItemView *RemoteWindowAdapter::historyView() const {
    return window_ ? window_->User_LB : nullptr;
}

int RemoteWindowAdapter::historyRowCount() const {
    return window_ ? HistoryRowCount(window_->User_LB) : 0;
}

HistoryRow RemoteWindowAdapter::historyRow(int index) const {
    return window_ ? HistoryRowAt(window_->User_LB, index) : HistoryRow();
}

int RemoteWindowAdapter::selectedHistoryRow() const {
    return window_ ? SelectedHistoryIndex(window_->User_LB) : -1;
}

void RemoteWindowAdapter::selectHistoryRow(int index) {
    if (window_)
        SelectHistoryRow(window_->User_LB, index);
}

// ---- State ---------------------------------------------------------------------------------

void RemoteWindowAdapter::observeWindow() {
    Window1 *w = window_;
    const auto changed = [this] { stateMayHaveChanged(); };
    if (MenuBar1 *bar = w->MenuBar()) {
        QStringList arrays;
        for (const char *a : kPatternArrays)
            arrays << QLatin1String(a);
        for (const char *a : kSignalArrays)
            arrays << QLatin1String(a);
        for (const char *a : kFormatArrays)
            arrays << QLatin1String(a);
        for (const char *a : kMiscArrays)
            arrays << QLatin1String(a);
        QSet<QMenu *> menus;
        for (const QString &array : arrays) {
            for (QAction *item : bar->findChildren<QAction *>(array)) {
                connect(item, &QAction::changed, this, changed);
                for (QObject *p = item->parent(); qobject_cast<QMenu *>(p); p = p->parent())
                    menus.insert(static_cast<QMenu *>(p));
            }
        }
        // A menu's title item carries its enabled flag (the Deep-Color menu is switched off).
        for (QMenu *menu : std::as_const(menus))
            connect(menu->menuAction(), &QAction::changed, this, changed);
    }
    connect(w->channel(), &WordLink::exchanged, this, [this](const ExchangeRecord &record) {
        lastExchange_ = record;
        hasLastExchange_ = true;
        if (running_)
            exchanges_ << record;
        stateMayHaveChanged();
    });
    connect(w->channel(), &WordLink::idle, this, [this] {
        stateMayHaveChanged();
        scheduleRun();
    });
    if (QAbstractItemView *view = historyView()) {
        QAbstractItemModel *model = view->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        if (QItemSelectionModel *selection = view->selectionModel()) {
            connect(selection, &QItemSelectionModel::selectionChanged, this, changed);
            connect(selection, &QItemSelectionModel::currentChanged, this, changed);
        }
    }
    connect(w->RxText, &QTextEdit::textChanged, this, changed);
    for (QLineEdit *field : {w->Red_TF, w->Green_TF, w->Blue_TF, w->Gray_TF})
        connect(field, &QLineEdit::textChanged, this, changed);
    for (QRadioButton *radio : {w->UserValuesRB[0], w->UserValuesRB[1], w->UserValuesRB[2],
                                w->Range_RB[0], w->Range_RB[1]})
        connect(radio, &QRadioButton::toggled, this, changed);
}

void RemoteWindowAdapter::stateMayHaveChanged() {
    if (server_->clientCount() > 0 && !pushTimer_.isActive())
        pushTimer_.start();
}

void RemoteWindowAdapter::pushState(bool force) {
    if (!window_ || server_->clientCount() == 0)
        return;
    const QByteArray bytes = QJsonDocument(state()).toJson(QJsonDocument::Compact);
    if (!force && bytes == lastPushed_)
        return;
    lastPushed_ = bytes;
    server_->broadcast(bytes);
}

QJsonObject RemoteWindowAdapter::state() const {
    QJsonObject s{{QStringLiteral("type"), QStringLiteral("state")}};
    const Window1 *w = window_;
    if (!w)
        return s;

    const auto arrayJson = [w](const char *name) {
        QJsonArray items;
        QString title;
        for (int i = 0;; ++i) {
            QAction *item = w->menuItem(QLatin1String(name), i);
            if (!item)
                break;
            if (title.isEmpty())
                title = menuTitle(item);
            items.append(QJsonObject{{QStringLiteral("text"), item->text()},
                                     {QStringLiteral("checked"), item->isChecked()},
                                     {QStringLiteral("enabled"), reachable(item)}});
        }
        return QJsonObject{{QStringLiteral("array"), QLatin1String(name)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("items"), items}};
    };
    QJsonArray patterns, signal, formats, misc;
    for (const char *a : kPatternArrays)
        patterns.append(arrayJson(a));
    for (const char *a : kSignalArrays)
        signal.append(arrayJson(a));
    for (const char *a : kFormatArrays)
        formats.append(arrayJson(a));
    for (const char *a : kMiscArrays)
        misc.append(arrayJson(a));
    s.insert(QStringLiteral("patterns"), patterns);
    s.insert(QStringLiteral("signal"), signal);
    s.insert(QStringLiteral("formats"), formats);
    s.insert(QStringLiteral("misc"), misc);

    s.insert(QStringLiteral("labels"),
             QJsonObject{{QStringLiteral("output"), w->Output_LBL->text()},
                         {QStringLiteral("deepColor"), w->DeepColor_LBL->text()},
                         {QStringLiteral("format"), w->Format_LBL->text()},
                         {QStringLiteral("channels"), w->Channels_LBL->text()},
                         {QStringLiteral("gray2color"), w->Gray2Color_LBL->text()},
                         {QStringLiteral("group"), w->Group_LBL->text()},
                         {QStringLiteral("pattern"), w->Pattern_LBL->text()},
                         {QStringLiteral("border"), w->Border_LBL->text()}});

    const int scale = int(CurrentScale(*w));
    const int range = int(CurrentRange(*w));
    QJsonArray ranges;
    for (int i = 0; i < 2; ++i)
        ranges.append(w->Range_RB[i]->text());
    QJsonArray buttons;
    const QPushButton *const userButtons[] = {w->ColorWindow_BB, w->ColorField_BB,
                                              w->Window_BB,      w->Field_BB,
                                              w->Checkerbd_BB,   w->InvCheckerbd_BB};
    for (int i = 0; i < 6; ++i)
        buttons.append(QJsonObject{{QStringLiteral("name"), RemoteUserButtons().at(i)},
                                   {QStringLiteral("text"), userButtons[i]->text()},
                                   {QStringLiteral("colour"), UserButtonTakesColour(i)}});
    s.insert(
        QStringLiteral("user"),
        QJsonObject{
            {QStringLiteral("scale"), scale},
            // The window's scale buttons have no text: the notes beside them are their captions.
            {QStringLiteral("scales"), QJsonArray::fromStringList(ScaleCaptions(CurrentRange(*w)))},
            {QStringLiteral("scaleNames"), QJsonArray::fromStringList(ScaleNames())},
            {QStringLiteral("range"), range},
            {QStringLiteral("ranges"), ranges},
            {QStringLiteral("levels"), QJsonObject{{QStringLiteral("red"), w->Red_TF->text()},
                                                   {QStringLiteral("green"), w->Green_TF->text()},
                                                   {QStringLiteral("blue"), w->Blue_TF->text()},
                                                   {QStringLiteral("gray"), w->Gray_TF->text()}}},
            {QStringLiteral("buttons"), buttons}});

    // Only the rows around the selection: a history can hold 200 000 rows.
    const int total = historyRowCount();
    const int selected = selectedHistoryRow();
    int first = qMax(0, (selected < 0 ? total : selected) - kHistoryWindow / 2);
    first = qMax(0, qMin(first, total - kHistoryWindow));
    QJsonArray rows;
    for (int i = first; i < qMin(total, first + kHistoryWindow); ++i) {
        QJsonArray cells;
        for (const QString &cell : historyRow(i).cells)
            cells.append(cell);
        rows.append(cells);
    }
    s.insert(QStringLiteral("history"), QJsonObject{{QStringLiteral("total"), total},
                                                    {QStringLiteral("first"), first},
                                                    {QStringLiteral("selected"), selected},
                                                    {QStringLiteral("record"), w->Record->text()},
                                                    {QStringLiteral("rows"), rows}});

    const GeneratorSession *session = w->session();
    RemoteLinkFacts link;
    link.port = w->channel()->portName();
    link.commands = bool(w->Authorized);
    link.lost = w->portLost();
    const DiscoveryResult &check = session->lastVersionCheck();
    if (!link.commands && session->isOpen() && check.found() && !check.firmwareOk &&
        check.portName == session->portName())
        link.otherFirmwareReply = check.reply;
    const RemoteLinkStatus status = DescribeRemoteLink(link);
    s.insert(QStringLiteral("connection"),
             QJsonObject{{QStringLiteral("connected"), w->Connected_Text->text()},
                         {QStringLiteral("port"), link.port},
                         {QStringLiteral("commands"), link.commands},
                         {QStringLiteral("lost"), link.lost},
                         {QStringLiteral("firmware"), FirmwareVersion(link.otherFirmwareReply)},
                         {QStringLiteral("text"), status.text},
                         {QStringLiteral("sending"), status.sending},
                         {QStringLiteral("busy"), w->isWaiting() || running_}});
    s.insert(QStringLiteral("reply"),
             hasLastExchange_ ? QJsonValue(exchangeJson(lastExchange_)) : QJsonValue());
    s.insert(QStringLiteral("notice"), w->RxText->toPlainText().left(300));
    return s;
}
