#include "remote/RemoteModelAdapter.h"

#include "history/HistoryStore.h"
#include "measure/LiveFeed.h"
#include "model/ControlModel.h"
#include "protocol/MenuCaptions.h"
#include "protocol/MenuTable.h"
#include "protocol/ReplayPlan.h"
#include "protocol/ReplyRules.h"
#include "remote/WebRemoteServer.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <cmath>

namespace {

QString commandText(const RemoteCommand &c) {
    switch (c.kind) {
    case RemoteCommand::Kind::Menu:
        // The menu's own captions, as the user reads them in the window.
        if (const MenuEntry *entry = FindMenuEntry(c.array);
            entry && c.index >= 0 && c.index < entry->count()) {
            QString where =
                entry->submenuCaption.isEmpty() ? entry->menuCaption : entry->submenuCaption;
            where.remove(QLatin1Char('&'));
            return QStringLiteral("%1 \u203a %2").arg(where, entry->rows.at(c.index).caption);
        }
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
    case RemoteCommand::Kind::PreviousStep:
        return QStringLiteral("Previous Step");
    case RemoteCommand::Kind::NextStep:
        return QStringLiteral("Next Step");
    }
    return {};
}

// JSON has no NaN: a value that could not be judged is null.
QJsonValue number(double v) {
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

QJsonObject exchangeJson(const ExchangeRecord &r) {
    return {{QStringLiteral("word"), r.word},
            {QStringLiteral("reply"), ReplyCellText(r)},
            {QStringLiteral("outcome"), OutcomeName(r.outcome)}};
}

// The page's scale and range numbers are the window's radio buttons, in order.
ValueScale scaleAt(int index) {
    return index == 0   ? ValueScale::Percent
           : index == 1 ? ValueScale::EightBit
                        : ValueScale::TenBit;
}

HdmiRange rangeAt(int index) {
    return index == 0 ? HdmiRange::Standard : HdmiRange::Full;
}

int scaleIndex(ValueScale scale) {
    return scale == ValueScale::Percent ? 0 : scale == ValueScale::EightBit ? 1 : 2;
}

} // namespace

void JoinHistoryToModel(ControlModel &model, HistoryStore &history) {
    QObject::connect(&model, &ControlModel::rowRecorded, &history, &HistoryStore::record);
    QObject::connect(&history, &HistoryStore::rowReplayed, &model, &ControlModel::setPatternLabels);
    // Through the model, so that a word lost with the port is said in the reply area's notice.
    history.setSender([&model](const QString &word) { return model.send(word); });
}

RemoteModelAdapter::RemoteModelAdapter(ControlModel *model, HistoryStore *history,
                                       WebRemoteServer *server, QObject *parent)
    : QObject(parent), model_(model), history_(history), server_(server) {
    // Every change signalled within one turn of the event loop goes out as one message.
    pushTimer_.setSingleShot(true);
    pushTimer_.setInterval(0);
    connect(&pushTimer_, &QTimer::timeout, this, &RemoteModelAdapter::pushState);

    connect(server_, &WebRemoteServer::commandReceived, this, &RemoteModelAdapter::submit);
    connect(server_, &WebRemoteServer::clientConnected, this, [this](quint64 client) {
        server_->sendTo(client, QJsonDocument(state()).toJson(QJsonDocument::Compact));
        // A page opened during live mode shows the newest reading at once.
        if (feed_ && feed_->isRunning())
            server_->sendTo(client, QJsonDocument(liveState()).toJson(QJsonDocument::Compact));
    });
    connect(server_, &WebRemoteServer::runningChanged, this, [this](bool running) {
        if (!running)
            pending_.reset();
        lastPushed_.clear();
    });
    observe();
}

void RemoteModelAdapter::setLiveFeed(LiveFeed *feed) {
    if (feed_)
        disconnect(feed_, nullptr, this, nullptr);
    feed_ = feed;
    if (!feed_)
        return;
    connect(feed_, &LiveFeed::runningChanged, this, &RemoteModelAdapter::pushLive);
    connect(feed_, &LiveFeed::stepChanged, this, &RemoteModelAdapter::pushLive);
    connect(feed_, &LiveFeed::readingPublished, this, &RemoteModelAdapter::pushLive);
}

void RemoteModelAdapter::setReady() {
    ready_ = true;
    readyLoopLevel_ = QThread::currentThread()->loopLevel();
    scheduleRun();
}

// ---- Commands ------------------------------------------------------------------------------

void RemoteModelAdapter::submit(quint64 client, const RemoteCommand &command) {
    // A step only moves live mode's patch: it neither waits for nor displaces a command.
    if (command.kind == RemoteCommand::Kind::NextStep ||
        command.kind == RemoteCommand::Kind::PreviousStep) {
        runLiveStep(client, command);
        return;
    }
    if (pending_) {
        ++commandsSuperseded_;
        answer(pending_->client, {{QStringLiteral("type"), QStringLiteral("superseded")},
                                  {QStringLiteral("id"), pending_->command.id}});
    }
    pending_ = Pending{client, command, {}};
    pending_->waiting.start();
    scheduleRun();
}

void RemoteModelAdapter::scheduleRun(int delayMs) {
    if (runScheduled_ || !pending_)
        return;
    runScheduled_ = true;
    QTimer::singleShot(delayMs, this, &RemoteModelAdapter::runPending);
}

bool RemoteModelAdapter::idle() const {
    // A send waiting for its reply, a modal box or any other nested loop means the program is in
    // the middle of something: a command started now would run inside it.
    return ready_ && model_ && history_ && !running_ && !model_->busy() &&
           QThread::currentThread()->loopLevel() <= readyLoopLevel_ && (!mayStart_ || mayStart_());
}

void RemoteModelAdapter::runPending() {
    runScheduled_ = false;
    if (!pending_)
        return;
    const QString closing = !model_ || !history_ ? QStringLiteral("the program is closing")
                            : refusal_           ? refusal_()
                                                 : QString();
    if (!closing.isEmpty()) {
        answer(pending_->client, {{QStringLiteral("type"), QStringLiteral("refused")},
                                  {QStringLiteral("id"), pending_->command.id},
                                  {QStringLiteral("reason"), closing}});
        pending_.reset();
        return;
    }
    if (!idle()) {
        // Nothing signals the end of every kind of wait (a modal box's loop): look again soon.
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
    QPointer<RemoteModelAdapter> self(this);
    QPointer<CommandChannel> link = model_->session()->channel();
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

void RemoteModelAdapter::runLiveStep(quint64 client, const RemoteCommand &command) {
    QString refused = !model_ || !history_ ? QStringLiteral("the program is closing")
                      : refusal_           ? refusal_()
                                           : QString();
    if (refused.isEmpty() && !feed_)
        refused = QStringLiteral("there is no live mode here: it runs in the desktop program's "
                                 "Measure window");
    if (refused.isEmpty())
        refused = feed_->requestStep(command.kind == RemoteCommand::Kind::NextStep ? 1 : -1);
    ++commandsRun_;
    lastCommandText_ = commandText(command);
    if (refused.isEmpty()) {
        answer(client, {{QStringLiteral("type"), QStringLiteral("done")},
                        {QStringLiteral("id"), command.id},
                        {QStringLiteral("exchanges"), QJsonArray()}});
    } else {
        answer(client, {{QStringLiteral("type"), QStringLiteral("refused")},
                        {QStringLiteral("id"), command.id},
                        {QStringLiteral("reason"), refused}});
    }
    emit commandFinished(refused.isEmpty() ? lastCommandText_
                                           : lastCommandText_ + QStringLiteral(": ") + refused);
}

void RemoteModelAdapter::answer(quint64 client, const QJsonObject &message) {
    server_->sendTo(client, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QString RemoteModelAdapter::execute(const RemoteCommand &command) {
    // While a measurement holds the generator only what sends nothing may run.
    const bool sendsNothing = command.kind == RemoteCommand::Kind::Scale ||
                              command.kind == RemoteCommand::Kind::SelectRow;
    if (const QString held = model_->session()->held(); !held.isEmpty() && !sendsNothing)
        return held;
    switch (command.kind) {
    case RemoteCommand::Kind::Menu:
        return model_->runMenuItem(command.array, command.index);
    case RemoteCommand::Kind::Scale:
        model_->setScale(scaleAt(command.index));
        return {};
    case RemoteCommand::Kind::Range:
        model_->chooseRange(rangeAt(command.index));
        return {};
    case RemoteCommand::Kind::UserPattern:
        model_->sendUserPattern(UserPatternKind(command.index), scaleAt(command.scale),
                                rangeAt(command.range), command.levels);
        return {};
    case RemoteCommand::Kind::SelectRow:
    case RemoteCommand::Kind::Send:
    case RemoteCommand::Kind::SendPrev:
    case RemoteCommand::Kind::SendNext:
        return runHistory(command);
    case RemoteCommand::Kind::PreviousStep:
    case RemoteCommand::Kind::NextStep:
        break; // never queued: see submit()
    }
    return QStringLiteral("unknown command");
}

QString RemoteModelAdapter::runHistory(const RemoteCommand &command) {
    HistoryStore &list = *history_;
    int target = -1;
    if (command.kind == RemoteCommand::Kind::SelectRow ||
        command.kind == RemoteCommand::Kind::Send) {
        // The page names the row it showed; the list may have changed since.
        if (command.row >= list.rowCount() || HistoryLine(list.row(command.row)) != command.rowLine)
            return QStringLiteral("the history has changed: row %1 is not \"%2\" any more")
                .arg(command.row + 1)
                .arg(command.rowLine);
        if (command.kind == RemoteCommand::Kind::SelectRow) {
            list.setSelectedRow(command.row);
            return {};
        }
        target = command.row;
    } else {
        const int selected = list.selectedRow();
        const bool next = command.kind == RemoteCommand::Kind::SendNext;
        if (selected < 0 || (next ? selected >= list.rowCount() - 1 : selected <= 0))
            return next ? QStringLiteral("no next row") : QStringLiteral("no previous row");
        target = next ? selected + 1 : selected - 1;
    }
    // A row the window would refuse with a message box: the box would wait at the window for
    // someone to close it, so the page is told instead. The selection moves as it would.
    const HistoryRow row = list.row(target);
    const ReplayPlan plan = PlanReplay(row);
    if (plan.refused) {
        list.setSelectedRow(target);
        return ReplayRefusedMessage(target + 1, row, plan.reason);
    }
    switch (command.kind) {
    case RemoteCommand::Kind::Send:
        list.setSelectedRow(target);
        list.sendSelected();
        break;
    case RemoteCommand::Kind::SendPrev:
        list.sendPrevious();
        break;
    default:
        list.sendNext();
        break;
    }
    return {};
}

// ---- State ---------------------------------------------------------------------------------

void RemoteModelAdapter::observe() {
    const auto changed = [this] { stateMayHaveChanged(); };
    connect(model_.data(), &ControlModel::changed, this, changed);
    connect(history_.data(), &HistoryStore::rowsChanged, this, changed);
    connect(history_.data(), &HistoryStore::selectedRowChanged, this, changed);
    connect(model_->session(), &GeneratorSession::heldChanged, this, changed);
    CommandChannel *link = model_->session()->channel();
    connect(link, &WordLink::exchanged, this, [this](const ExchangeRecord &record) {
        if (running_)
            exchanges_ << record;
        stateMayHaveChanged();
    });
    connect(link, &WordLink::idle, this, [this] {
        stateMayHaveChanged();
        scheduleRun();
    });
}

void RemoteModelAdapter::stateMayHaveChanged() {
    if (server_->clientCount() > 0 && !pushTimer_.isActive())
        pushTimer_.start();
}

void RemoteModelAdapter::pushState() {
    if (!model_ || !history_ || server_->clientCount() == 0)
        return;
    const QByteArray bytes = QJsonDocument(state()).toJson(QJsonDocument::Compact);
    if (bytes == lastPushed_)
        return;
    lastPushed_ = bytes;
    server_->broadcast(bytes);
}

void RemoteModelAdapter::pushLive() {
    // At once, not behind the state's timer: the person adjusting the display waits for it.
    if (feed_ && server_->clientCount() > 0)
        server_->broadcast(QJsonDocument(liveState()).toJson(QJsonDocument::Compact));
}

QJsonObject RemoteModelAdapter::liveState() const {
    QJsonObject s{{QStringLiteral("type"), QStringLiteral("live")}};
    if (!feed_) {
        s.insert(QStringLiteral("running"), false);
        return s;
    }
    const LiveFeed &f = *feed_;
    s.insert(QStringLiteral("running"), f.isRunning());
    if (!f.isRunning()) {
        s.insert(QStringLiteral("message"), f.endMessage().left(300));
        return s;
    }
    s.insert(QStringLiteral("patch"), f.patch());
    s.insert(QStringLiteral("step"), f.step());
    s.insert(QStringLiteral("steps"), int(f.patches().size()));
    const LiveReading &r = f.reading();
    if (r.count == 0) {
        s.insert(QStringLiteral("reading"), QJsonValue());
        return s;
    }
    s.insert(QStringLiteral("reading"),
             QJsonObject{{QStringLiteral("patch"), r.patch},
                         {QStringLiteral("step"), r.step},
                         {QStringLiteral("count"), r.count},
                         {QStringLiteral("Y"), number(r.Y)},
                         {QStringLiteral("x"), number(r.xy.x)},
                         {QStringLiteral("y"), number(r.xy.y)},
                         {QStringLiteral("cct"), number(r.cct)},
                         {QStringLiteral("deltaE"), number(r.deltaE)},
                         {QStringLiteral("balance"),
                          QJsonObject{{QStringLiteral("r"), number(r.balance.r)},
                                      {QStringLiteral("g"), number(r.balance.g)},
                                      {QStringLiteral("b"), number(r.balance.b)}}}});
    return s;
}

QJsonObject RemoteModelAdapter::state() const {
    QJsonObject s{{QStringLiteral("type"), QStringLiteral("state")}};
    if (!model_ || !history_)
        return s;
    const ControlModel &m = *model_;

    const auto arrays = [&m](const QStringList &names) {
        QJsonArray list;
        for (const QString &name : names) {
            QJsonArray items;
            for (const MenuItemState &item : m.menuItems(name))
                items.append(QJsonObject{{QStringLiteral("text"), item.caption},
                                         {QStringLiteral("checked"), item.checked},
                                         {QStringLiteral("enabled"), item.enabled}});
            list.append(QJsonObject{{QStringLiteral("array"), name},
                                    {QStringLiteral("title"), m.menuTitle(name)},
                                    {QStringLiteral("items"), items}});
        }
        return list;
    };
    s.insert(QStringLiteral("patterns"), arrays(ControlModel::patternArrays()));
    s.insert(QStringLiteral("signal"), arrays(ControlModel::signalArrays()));
    s.insert(QStringLiteral("formats"), arrays(ControlModel::formatArrays()));
    s.insert(QStringLiteral("misc"), arrays(ControlModel::miscArrays()));

    using L = ControlModel::Label;
    s.insert(QStringLiteral("labels"),
             QJsonObject{{QStringLiteral("output"), m.label(L::Output)},
                         {QStringLiteral("deepColor"), m.label(L::DeepColor)},
                         {QStringLiteral("format"), m.label(L::Format)},
                         {QStringLiteral("channels"), m.label(L::Channels)},
                         {QStringLiteral("gray2color"), m.label(L::Gray2Color)},
                         {QStringLiteral("group"), m.label(L::Group)},
                         {QStringLiteral("pattern"), m.label(L::Pattern)},
                         {QStringLiteral("border"), m.label(L::Border)}});

    QJsonArray buttons;
    const QStringList &captions = ControlModel::userButtonCaptions();
    for (int i = 0; i < RemoteUserButtons().size(); ++i)
        buttons.append(QJsonObject{{QStringLiteral("name"), RemoteUserButtons().at(i)},
                                   {QStringLiteral("text"), captions.value(i)},
                                   {QStringLiteral("colour"), UserButtonTakesColour(i)}});
    using V = ControlModel::Level;
    s.insert(
        QStringLiteral("user"),
        QJsonObject{
            {QStringLiteral("scale"), scaleIndex(m.scale())},
            // The window's scale buttons have no text: the notes beside them are their captions.
            {QStringLiteral("scales"), QJsonArray::fromStringList(m.scaleCaptions())},
            {QStringLiteral("scaleNames"), QJsonArray::fromStringList(ScaleNames())},
            {QStringLiteral("range"), m.range() == HdmiRange::Standard ? 0 : 1},
            {QStringLiteral("ranges"), QJsonArray::fromStringList(ControlModel::rangeCaptions())},
            {QStringLiteral("levels"), QJsonObject{{QStringLiteral("red"), m.levelText(V::Red)},
                                                   {QStringLiteral("green"), m.levelText(V::Green)},
                                                   {QStringLiteral("blue"), m.levelText(V::Blue)},
                                                   {QStringLiteral("gray"), m.levelText(V::Gray)}}},
            {QStringLiteral("buttons"), buttons}});

    // Only the rows around the selection: a history can hold 200 000 rows.
    const HistoryStore &list = *history_;
    const int total = list.rowCount();
    const int selected = list.selectedRow();
    int first = qMax(0, (selected < 0 ? total : selected) - kHistoryWindow / 2);
    first = qMax(0, qMin(first, total - kHistoryWindow));
    QJsonArray rows;
    for (int i = first; i < qMin(total, first + kHistoryWindow); ++i) {
        QJsonArray cells;
        for (const QString &cell : list.row(i).cells)
            cells.append(cell);
        rows.append(cells);
    }
    s.insert(QStringLiteral("history"), QJsonObject{{QStringLiteral("total"), total},
                                                    {QStringLiteral("first"), first},
                                                    {QStringLiteral("selected"), selected},
                                                    {QStringLiteral("record"), m.label(L::Record)},
                                                    {QStringLiteral("rows"), rows}});

    const ConnectionFacts facts = m.connection();
    RemoteLinkFacts link;
    link.port = facts.port;
    link.commands = facts.commands;
    link.lost = facts.lost;
    link.otherFirmwareReply = facts.otherFirmwareReply;
    const RemoteLinkStatus status = DescribeRemoteLink(link);
    s.insert(QStringLiteral("connection"),
             QJsonObject{{QStringLiteral("connected"), facts.connectedText},
                         {QStringLiteral("port"), link.port},
                         {QStringLiteral("commands"), link.commands},
                         {QStringLiteral("lost"), link.lost},
                         {QStringLiteral("firmware"), FirmwareVersion(link.otherFirmwareReply)},
                         {QStringLiteral("text"), status.text},
                         {QStringLiteral("sending"), status.sending},
                         {QStringLiteral("busy"), facts.busy || running_},
                         // Why nothing is sent now (a measurement has the generator); else empty.
                         {QStringLiteral("held"), m.session()->held()}});
    s.insert(QStringLiteral("reply"),
             m.hasLastExchange() ? QJsonValue(exchangeJson(m.lastExchange())) : QJsonValue());
    s.insert(QStringLiteral("notice"), m.notice().left(300));
    return s;
}
