#include "calibration/CalibrationClient.h"

#include "session/WordLink.h"

QString PatchLine(const ResolvePatchReport &report) {
    const QString outcome = report.complete ? QStringLiteral("%1 ms").arg(report.elapsedMs)
                                            : QStringLiteral("not completed");
    return QStringLiteral("%1  %2  -> %3  %4")
        .arg(report.time.toString(QStringLiteral("HH:mm:ss.zzz")), LevelsText(report.patch.color),
             report.words.join(QLatin1Char(' ')), outcome);
}

QString PatchLabel(const QString &link, const ResolvePatchReport &report) {
    const PatchCodes &c = report.codes;
    return QStringLiteral("%1 %2,%3,%4  10b").arg(link).arg(c.red).arg(c.green).arg(c.blue);
}

CalibrationClient::CalibrationClient(WordLink *link, QObject *parent)
    : QObject(parent), link_(link) {
    qRegisterMetaType<ResolvePatchReport>();
    retryTick_.setInterval(1000);
    connect(&retryTick_, &QTimer::timeout, this, &CalibrationClient::onRetryTick);
    if (link_) {
        connect(link_, &WordLink::idle, this, &CalibrationClient::scheduleSend);
        connect(link_, &WordLink::exchanged, this, &CalibrationClient::onExchanged);
        connect(link_, &WordLink::heldChanged, this, [this](const QString &reason) {
            if (!reason.isEmpty())
                return;
            if (holdSaid_)
                emit message(QStringLiteral("the measurement has ended: patches are sent again"));
            holdSaid_ = false;
            scheduleSend();
        });
    }
}

CalibrationClient::~CalibrationClient() = default;

void CalibrationClient::connectTo(const QString &host, quint16 port) {
    host_ = host;
    port_ = port;
    wanted_ = true;
    generatorLost_ = false;
    dropPending();
    notes_.reset();
    retryTick_.stop();
    if (!levelsChosen_)
        levels_ = levelsForRange(rangeKnown_, range_);
    if (const QString advice = levelsAdvice(); !advice.isEmpty()) {
        QPointer<CalibrationClient> self(this);
        emit message(advice);
        if (!self)
            return;
    }
    openConnection();
}

void CalibrationClient::disconnectFrom() {
    wanted_ = false;
    retryTick_.stop();
    closeConnection();
    dropPending();
    setState(State::Disconnected);
}

void CalibrationClient::dropPending() {
    hasPending_ = false;
    superseded_ = 0;
}

void CalibrationClient::setLevels(EightBitLevels levels) {
    levelsChosen_ = true;
    if (levels_ == levels)
        return;
    levels_ = levels;
    notes_.reset();
}

void CalibrationClient::followRangeLevels() {
    levelsChosen_ = false;
    const EightBitLevels levels = levelsForRange(rangeKnown_, range_);
    if (levels_ == levels)
        return;
    levels_ = levels;
    notes_.reset();
}

void CalibrationClient::setHdmiRange(HdmiRange range) {
    if (rangeKnown_ && range_ == range)
        return;
    rangeKnown_ = true;
    range_ = range;
    notes_.reset();
    // Between runs the levels show what the next run will use; during one they stay.
    if (!levelsChosen_ && !wanted_)
        levels_ = levelsForRange(rangeKnown_, range_);
    emit hdmiRangeChanged(range);
}

QString CalibrationClient::stateText() const {
    const QString where = QStringLiteral("%1:%2").arg(host_).arg(port_);
    switch (state_) {
    case State::Disconnected:
        return QStringLiteral("not connected");
    case State::Connecting:
        return QStringLiteral("connecting to %1").arg(where);
    case State::Connected:
        return QStringLiteral("connected to %1").arg(where);
    case State::Retrying:
        return detail_.isEmpty() ? QStringLiteral("retrying in %1 s").arg(retryLeft_)
                                 : QStringLiteral("retrying in %1 s (%2)")
                                       .arg(QString::number(retryLeft_), detail_);
    case State::Failed:
        return QStringLiteral("error: %1").arg(detail_);
    }
    return {};
}

void CalibrationClient::startRetry(const QString &reason) {
    closeConnection();
    retryLeft_ = kRetrySeconds;
    setState(State::Retrying, reason);
    retryTick_.start();
}

void CalibrationClient::fail(const QString &reason) {
    wanted_ = false;
    dropPending();
    retryTick_.stop();
    closeConnection();
    setState(State::Failed, reason);
}

void CalibrationClient::onRetryTick() {
    if (--retryLeft_ > 0) {
        setState(State::Retrying, detail_);
        return;
    }
    retryTick_.stop();
    openConnection();
}

void CalibrationClient::setState(State state, const QString &detail) {
    state_ = state;
    detail_ = detail;
    emit stateChanged(state_, stateText());
}

void CalibrationClient::offerPatch(const ResolvePatch &patch) {
    if (hasPending_)
        ++superseded_;
    pending_.patch = patch;
    pending_.time = QDateTime::currentDateTime();
    pending_.arrived.start();
    hasPending_ = true;
    scheduleSend();
}

void CalibrationClient::onExchanged(const ExchangeRecord &record) {
    const int size = WindowSizeWords().indexOf(record.word);
    if (size >= 0)
        windowSize_ = record.outcome == ExchangeOutcome::Ok ? size : -1;
    if (record.outcome == ExchangeOutcome::Ok) {
        if (record.word == QLatin1String("RangeStd"))
            setHdmiRange(HdmiRange::Standard);
        else if (record.word == QLatin1String("RangeFull"))
            setHdmiRange(HdmiRange::Full);
    }
    if (!record.sent()) {
        // A generator that comes back may have been switched off: its window size is unknown.
        windowSize_ = -1;
    } else if (generatorLost_ && record.outcome == ExchangeOutcome::Ok) {
        generatorLost_ = false;
        emit message(QStringLiteral("the generator answers again: patches are sent again"));
        scheduleSend();
    }
}

void CalibrationClient::scheduleSend() {
    if (sendScheduled_ || sending_ || !hasPending_)
        return;
    // Queued, so that a patch never starts between the words of a handler that is still running.
    sendScheduled_ = true;
    QTimer::singleShot(0, this, &CalibrationClient::sendPending);
}

void CalibrationClient::sendPending() {
    sendScheduled_ = false;
    if (sending_ || !hasPending_ || !link_ || generatorLost_)
        return;
    if (link_->isBusy())
        return; // idle() brings us back
    // A measurement has the generator: a patch now would be measured as its own. The newest
    // patch waits (the calibration program keeps waiting for it) and goes out when it ends.
    if (const QString held = link_->held(); !held.isEmpty()) {
        if (!holdSaid_) {
            holdSaid_ = true;
            emit message(QStringLiteral("the patch waits: %1").arg(held));
        }
        return; // heldChanged brings us back
    }
    sending_ = true;
    QPointer<CalibrationClient> self(this);
    while (hasPending_ && !generatorLost_ && link_) {
        const Pending patch = pending_;
        hasPending_ = false;
        ResolvePatchReport report;
        report.time = patch.time;
        report.patch = patch.patch;
        report.superseded = superseded_;
        superseded_ = 0;
        report.codes = PatchCodesOf(patch.patch.color, levels_);
        const bool field = IsFieldPatch(patch.patch);
        int size = -1;
        if (!field) {
            size = NearestWindowSize(patch.patch.cx, patch.patch.cy);
            if (size == windowSize_)
                size = -1;
        }
        const QStringList words = PatchWords(report.codes, field, size);

        if (report.superseded > 0)
            emit message(QStringLiteral("%1 older frame(s) superseded").arg(report.superseded));
        for (const QString &note :
             notes_.take(patch.patch, report.codes, levels_, rangeKnown_, range_)) {
            emit message(note);
            if (!self)
                return;
        }

        report.complete = true;
        {
            OriginScope scope(link_, ExchangeOrigin::CalibrationLink);
            for (const QString &word : words) {
                const ExchangeRecord record = link_->exchange(word);
                if (!self)
                    return;
                report.words << word;
                if (record.outcome == ExchangeOutcome::Ok) {
                    if (int i = WindowSizeWords().indexOf(word); i >= 0)
                        windowSize_ = i;
                    continue;
                }
                report.complete = false;
                if (!record.sent()) {
                    generatorLost_ = true;
                    windowSize_ = -1;
                    emit message(QStringLiteral("\"%1\" not sent (%2): patches are held until "
                                                "the generator answers again")
                                     .arg(word, OutcomeName(record.outcome)));
                } else {
                    emit message(QStringLiteral("\"%1\" answered %2: the rest of the patch "
                                                "was not sent")
                                     .arg(word, OutcomeName(record.outcome)));
                }
                break;
            }
        }
        report.elapsedMs = patch.arrived.elapsed();
        if (report.complete)
            ++patchCount_;
        emit patchSent(report);
        if (!self)
            return;
        if (report.complete) {
            emit patchShown(PatchLabel(linkName(), report), report);
            if (!self)
                return;
        }
        patchDone(report);
        if (!self)
            return;
    }
    sending_ = false;
}
