#pragma once

#include "calibration/PatchNotes.h"
#include "calibration/ResolveRules.h"
#include "protocol/Levels.h"
#include "session/Exchange.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class WordLink;

// What became of one patch the calibration program asked for.
struct ResolvePatchReport {
    QDateTime time;        // when the patch arrived
    ResolvePatch patch;    // as the calibration program sent it
    PatchCodes codes;      // the 10-bit codes sent
    QStringList words;     // the words sent, in order (those that went out before a failure)
    bool complete = false; // every word answered "OK"
    qint64 elapsedMs = 0;  // from the patch's arrival to the last reply
    int superseded = 0;    // patches dropped for this one since the previous patch
};
Q_DECLARE_METATYPE(ResolvePatchReport)

// One line per patch for a log or a terminal: time, levels in, words out, milliseconds from the
// patch's arrival to the last reply ("not completed" when a word failed).
QString PatchLine(const ResolvePatchReport &report);

// The main window's pattern label for a patch a link showed: the link and the 10-bit codes sent,
// with the scale as the user patterns' labels end ("ArgyllCMS 940,512,64  10b"). Whether it is a
// field or a window, the group label and the checkmark say; the label's width has no room left.
QString PatchLabel(const QString &link, const ResolvePatchReport &report);

// What every calibration link shares, whatever its protocol: the connection's state and its
// retry every two seconds, and the one path by which patches reach the generator. One patch is
// sent completely before the next is taken; patches that arrive meanwhile supersede each other,
// so nothing piles up. The words go out with the origin "calibration link".
class CalibrationClient : public QObject {
    Q_OBJECT
public:
    enum class State {
        Disconnected, // the user has not asked for a connection, or has ended it
        Connecting,
        Connected,
        Retrying, // the server was not there or went away; the next attempt is on its way
        Failed,   // the stream broke the protocol's rules; the user must connect again
    };
    Q_ENUM(State)

    static constexpr int kRetrySeconds = 2;

    explicit CalibrationClient(WordLink *link, QObject *parent = nullptr);
    ~CalibrationClient() override;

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

    // The calibration program's name in the main window's pattern label: "Resolve", "ArgyllCMS".
    virtual QString linkName() const = 0;
    // Why the link is retrying or failed, as stateText quotes it; empty otherwise.
    QString stateDetail() const { return detail_; }

    // How 8-bit levels become 10-bit codes. Until the user chooses (setLevels), they follow the
    // generator's HDMI range as levelsForRange says; they are settled as the link connects, so a
    // range changed during a run does not change how the calibration program is read.
    EightBitLevels levels() const { return levels_; }
    void setLevels(EightBitLevels levels);
    void followRangeLevels();
    bool levelsChosen() const { return levelsChosen_; }
    // The generator's HDMI range as far as it is known (seen in "RangeStd"/"RangeFull" answered
    // "OK", or told by the window).
    void setHdmiRange(HdmiRange range);
    bool hdmiRangeKnown() const { return rangeKnown_; }
    HdmiRange hdmiRange() const { return range_; }

signals:
    void stateChanged(CalibrationClient::State state, const QString &text);
    void patchSent(const ResolvePatchReport &report);
    // A patch the generator took completely (every word answered "OK"); `label` names the link
    // and the codes shown, for the main window's pattern label.
    void patchShown(const QString &label, const ResolvePatchReport &report);
    void hdmiRangeChanged(HdmiRange range);
    // A message that was read but not shown, and why.
    void frameRefused(const QString &reason);
    // Anything else worth a line in a log: what is not shown as asked, dropped patches.
    void message(const QString &text);

protected:
    // The levels when the user has not chosen: the Resolve link reads 8-bit levels as video
    // levels, whatever the range.
    virtual EightBitLevels levelsForRange(bool, HdmiRange) const { return EightBitLevels::Video; }
    // Said once as the link is connected, when there is something to say about the levels.
    virtual QString levelsAdvice() const { return {}; }
    virtual void openConnection() = 0;
    virtual void closeConnection() = 0;
    // A patch the calibration program asked for; it replaces one still waiting.
    void offerPatch(const ResolvePatch &patch);
    // Patches the protocol dropped unread for a newer one: counted with the next patch sent.
    void addSuperseded(int count) { superseded_ += count; }
    // Called after patchSent, whether or not the patch was completed.
    virtual void patchDone(const ResolvePatchReport &) {}
    // The connection went away or never came: close it and try again in kRetrySeconds.
    void startRetry(const QString &reason);
    // The calibration program broke the rules: closed for good until the user connects again.
    void fail(const QString &reason);
    void setState(State state, const QString &detail = {});
    bool wanted() const { return wanted_; }
    bool sending() const { return sending_ || hasPending_; }

private:
    void onRetryTick();
    void onExchanged(const ExchangeRecord &record);
    void scheduleSend();
    void sendPending();
    void dropPending();

    QPointer<WordLink> link_;
    QTimer retryTick_;
    int retryLeft_ = 0;

    QString host_;
    quint16 port_ = 0;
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
    bool holdSaid_ = false;
    bool generatorLost_ = false;
    int windowSize_ = -1; // the generator's window size as far as we know; -1 unknown
    int patchCount_ = 0;

    EightBitLevels levels_ = EightBitLevels::Video;
    bool levelsChosen_ = false;
    bool rangeKnown_ = false;
    HdmiRange range_ = HdmiRange::Standard;
    PatchNotes notes_;
};
