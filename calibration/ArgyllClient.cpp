#include "calibration/ArgyllClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

ArgyllClient::ArgyllClient(WordLink *link, QObject *parent)
    : CalibrationClient(link, parent), random_(QRandomGenerator::securelySeeded()) {
    followRangeLevels();
    manager_ = new QNetworkAccessManager(this);
    // The calibration program runs on this machine or the local network; a proxy set for the
    // web would only stand in the way.
    manager_->setProxy(QNetworkProxy::NoProxy);
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &ArgyllClient::poll);
    replyDeadline_.setSingleShot(true);
    replyDeadline_.setInterval(kReplyDeadlineMs);
    connect(&replyDeadline_, &QTimer::timeout, this,
            [this] { giveUp(ArgyllSlowReplyText(replyDeadline_.interval())); });
    aliveCheck_.setInterval(kAliveCheckMs);
    connect(&aliveCheck_, &QTimer::timeout, this, &ArgyllClient::checkAlive);
}

ArgyllClient::~ArgyllClient() {
    closeConnection();
}

EightBitLevels ArgyllClient::levelsForRange(bool known, HdmiRange range) const {
    return ArgyllLevelsFor(known, range);
}

QString ArgyllClient::levelsAdvice() const {
    return ArgyllLevelsAdvice(levels(), levelsChosen(), hdmiRangeKnown(), hdmiRange());
}

void ArgyllClient::openConnection() {
    // A retry is the same run as far as the user can tell: a refusal already said stays said.
    if (state() != State::Retrying)
        lastRefusal_.clear();
    closeConnection();
    // A new run of the program, or the main window may have changed the picture meanwhile: the
    // generator shows nothing the program asked for until the first patch is sent.
    reported_.clear();
    shownHex_.clear();
    setState(State::Connecting);
    poll();
}

void ArgyllClient::closeConnection() {
    pollTimer_.stop();
    replyDeadline_.stop();
    aliveCheck_.stop();
    dropProbe();
    if (!reply_)
        return;
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ArgyllClient::pollLater(int ms) {
    pollTimer_.start(ms);
}

void ArgyllClient::poll() {
    if (!wanted() || reply_)
        return;
    const double number = random_.generateDouble();
    QNetworkRequest request(ArgyllPollUrl(host(), port(), reported_, number));
    // The page never caches: each answer is the program's word of the moment.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // The calibration program is the one host the user named: a redirection is refused, never
    // followed to whatever it names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    reply_ = manager_->get(request);
    QNetworkReply *reply = reply_;
    // Nothing beyond the limit is taken from the socket: a server that sends without end fills
    // this buffer once, and the reply is given up as soon as it is full.
    reply->setReadBufferSize(kArgyllReplyLimit + 1);
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (state() == State::Connecting)
            setState(State::Connected);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // The answer has begun: from now on it is a few bytes away.
        if (reply == reply_ && !replyDeadline_.isActive())
            replyDeadline_.start();
        watchReply(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { watchReply(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received) {
        if (reply == reply_ && received > kArgyllReplyLimit)
            giveUp(ArgyllOversizeText());
        else
            watchReply(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    aliveCheck_.start();
}

void ArgyllClient::checkAlive() {
    // Only beside a poll still waiting for its answer, and one probe at a time.
    if (!reply_ || replyDeadline_.isActive() || probe_)
        return;
    probe_ = new QTcpSocket(this);
    QTcpSocket *probe = probe_;
    probe->setProxy(QNetworkProxy::NoProxy);
    connect(probe, &QTcpSocket::connected, this, [this] { dropProbe(); });
    connect(probe, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        dropProbe();
        // Anything but a refusal (a slow network, say) leaves the held poll alone.
        if (error == QAbstractSocket::ConnectionRefusedError && reply_)
            startRetry(QStringLiteral("the calibration program stopped listening"));
    });
    probe->connectToHost(host(), port());
}

void ArgyllClient::dropProbe() {
    if (!probe_)
        return;
    QTcpSocket *probe = probe_;
    probe_ = nullptr;
    probe->disconnect(this);
    probe->abort();
    probe->deleteLater();
}

void ArgyllClient::watchReply(QNetworkReply *reply) {
    if (reply != reply_)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (status >= 300 && status < 400 && target.isValid()) {
        giveUp(ArgyllRedirectText(status, reply->url().resolved(target.toUrl()), host(), port()));
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->bytesAvailable() > kArgyllReplyLimit ||
        (length.isValid() && length.toLongLong() > kArgyllReplyLimit))
        giveUp(ArgyllOversizeText());
}

void ArgyllClient::giveUp(const QString &reason) {
    if (!reply_)
        return;
    closeConnection();
    // The connection is there; the program (or whatever answers in its place) is asked again
    // after a pause, and the refusal said once.
    if (state() != State::Connected)
        setState(State::Connected);
    refuse(reason);
    pollLater(kPauseMs);
}

void ArgyllClient::refuse(const QString &reason) {
    if (reason == lastRefusal_)
        return;
    lastRefusal_ = reason;
    emit frameRefused(reason);
}

void ArgyllClient::onFinished(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
    replyDeadline_.stop();
    aliveCheck_.stop();
    dropProbe();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        // No HTTP answer at all: the program is not there (yet) or went away.
        if (reply->error() == QNetworkReply::RemoteHostClosedError)
            startRetry(QStringLiteral("the calibration program closed the connection"));
        else
            startRetry(reply->errorString());
        return;
    }
    if (state() != State::Connected)
        setState(State::Connected);
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (status.toInt() >= 300 && status.toInt() < 400 && target.isValid()) {
        refuse(ArgyllRedirectText(status.toInt(), reply->url().resolved(target.toUrl()), host(),
                                  port()));
        pollLater(kPauseMs);
        return;
    }
    if (status.toInt() != 200) {
        refuse(QStringLiteral("HTTP %1 %2")
                   .arg(status.toInt())
                   .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        pollLater(kPauseMs);
        return;
    }
    if (reply->bytesAvailable() > kArgyllReplyLimit) {
        refuse(ArgyllOversizeText());
        pollLater(kPauseMs);
        return;
    }
    const ArgyllColour colour = ParseArgyllReply(reply->read(kArgyllReplyLimit));
    if (!colour.ok) {
        refuse(colour.error);
        pollLater(kPauseMs);
        return;
    }
    if (!lastRefusal_.isEmpty()) {
        lastRefusal_.clear();
        emit message(QStringLiteral("the calibration program's replies are colours again"));
    }
    if (ArgyllColourText(colour) == shownHex_) {
        // Nothing new. The program holds each poll until it has something to say; the short
        // pause only keeps a server that answers at once from being asked in a tight loop.
        pollLater(kRepeatMs);
        return;
    }
    asked_ = colour;
    // The next poll waits for patchDone: the program must not hear of the colour before the
    // generator shows it.
    offerPatch(ArgyllPatch(colour, windowPercent_));
}

void ArgyllClient::patchDone(const ResolvePatchReport &report) {
    if (!wanted())
        return;
    if (!report.complete) {
        // The old colour is reported, so the program asks for this one again.
        pollLater(kPauseMs);
        return;
    }
    reported_ = BrowserColourText(asked_);
    shownHex_ = ArgyllColourText(asked_);
    poll();
}
