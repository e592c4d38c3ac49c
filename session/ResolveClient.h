#pragma once

#include "protocol/Levels.h"
#include "session/Exchange.h"
#include "session/ResolveRules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;
class WordLink;

// What became of one patch the calibration program asked for.
struct ResolvePatchReport {
    QDateTime time;        // when the frame arrived
    ResolvePatch patch;    // as the calibration program sent it
    PatchCodes codes;      // the 10-bit codes sent
    QStringList words;     // the words sent, in order (those that went out before a failure)
    bool complete = false; // every word answered "OK"
    qint64 elapsedMs = 0;  // from the frame's arrival to the last reply
    int superseded = 0;    // frames dropped for this one since the previous patch
};
Q_DECLARE_METATYPE(ResolvePatchReport)

// One line per patch for a log or a terminal: time, levels in, words out, milliseconds from the
// frame's arrival to the last reply ("not completed" when a word failed).
QString PatchLine(const ResolvePatchReport &report);

// The calibration link: connects to a calibration program that serves patches over the Resolve
// protocol and shows each patch on the generator through a WordLink. One patch is sent completely
// before the next is taken; frames that arrive meanwhile supersede each other, so nothing piles up.
class ResolveClient : public QObject {
    Q_OBJECT
public:
    enum class State {
        Disconnected, // the user has not asked for a connection, or has ended it
        Connecting,
        Connected,
        Retrying, // the server was not there or went away; the next attempt is on its way
        Failed,   // the stream broke the framing rules; the user must connect again
    };
    Q_ENUM(State)

    static constexpr quint16 kDefaultPort = 20002;
    static constexpr int kRetrySeconds = 2;

    explicit ResolveClient(WordLink *link, QObject *parent = nullptr);
    ~ResolveClient() override;

    // The HDMI range the generator was told: patch codes are clamped to its 10-bit limits, as
    // the User tab clamps typed levels. Unset: codes go out from 0 to 1023.
    void setRange(std::function<HdmiRange()> range) { range_ = std::move(range); }

    void connectTo(const QString &host, quint16 port);
    void disconnectFrom();

    State state() const { return state_; }
    // One line for the user: "connected to 127.0.0.1:20002", "retrying in 2 s (...)", ...
    QString stateText() const;
    QString host() const { return host_; }
    quint16 port() const { return port_; }
    int patchCount() const { return patchCount_; }
    // The generator stopped taking words (port lost or commands disabled): patches are not sent
    // until a word from anyone gets through again or the link is connected anew.
    bool generatorLost() const { return generatorLost_; }

signals:
    void stateChanged(ResolveClient::State state, const QString &text);
    void patchSent(const ResolvePatchReport &report);
    // A frame that was read but not shown, and why.
    void frameRefused(const QString &reason);
    // Anything else worth a line in a log: a background that is not black, dropped frames.
    void message(const QString &text);

private:
    void openSocket();
    void onConnected();
    void onDisconnected();
    void onSocketError();
    void onReadyRead();
    void takeFrame(const QByteArray &frame);
    void onRetryTick();
    void onExchanged(const ExchangeRecord &record);
    void scheduleSend();
    void sendPending();
    void startRetry(const QString &reason);
    void setState(State state, const QString &detail = {});
    void closeSocket();

    QPointer<WordLink> link_;
    std::function<HdmiRange()> range_;
    QTcpSocket *socket_ = nullptr;
    FrameReader reader_;
    QTimer retryTick_;
    int retryLeft_ = 0;

    QString host_;
    quint16 port_ = kDefaultPort;
    State state_ = State::Disconnected;
    QString detail_;
    bool wanted_ = false; // the user asked for the link; retry until they end it

    struct Pending {
        ResolvePatch patch;
        QDateTime time;
        QElapsedTimer arrived;
    };
    bool hasPending_ = false;
    Pending pending_;
    int superseded_ = 0;
    bool sending_ = false;
    bool sendScheduled_ = false;
    bool generatorLost_ = false;
    int windowSize_ = -1; // the generator's window size as far as we know; -1 unknown
    int patchCount_ = 0;
};
