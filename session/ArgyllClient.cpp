#include "session/ArgyllClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

ArgyllClient::ArgyllClient(WordLink *link, QObject *parent)
    : CalibrationClient(link, parent), random_(QRandomGenerator::securelySeeded()) {
    // ArgyllCMS writes the colour it wants on screen: 255 is peak white unless told -E.
    setLevels(EightBitLevels::Full);
    manager_ = new QNetworkAccessManager(this);
    // The calibration program runs on this machine or the local network; a proxy set for the
    // web would only stand in the way.
    manager_->setProxy(QNetworkProxy::NoProxy);
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &ArgyllClient::poll);
}

ArgyllClient::~ArgyllClient() {
    closeConnection();
}

void ArgyllClient::openConnection() {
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
    reply_ = manager_->get(request);
    QNetworkReply *reply = reply_;
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (state() == State::Connecting)
            setState(State::Connected);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void ArgyllClient::onFinished(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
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
    if (status.toInt() != 200) {
        emit frameRefused(
            QStringLiteral("HTTP %1 %2")
                .arg(status.toInt())
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        pollLater(kPauseMs);
        return;
    }
    const ArgyllColour colour = ParseArgyllReply(reply->readAll());
    if (!colour.ok) {
        emit frameRefused(colour.error);
        pollLater(kPauseMs);
        return;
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
