#pragma once

#include "calibration/ArgyllRules.h"
#include "calibration/CalibrationClient.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class WordLink;

// The calibration link to ArgyllCMS's web display (dispcal, dispread, dispwin ... -dweb[:PORT]):
// plays the browser page. It asks the program for the next colour, shows it on the generator,
// and reports the colour back only once the patch's last word was answered "OK", so that the
// program measures only what the generator shows.
class ArgyllClient : public CalibrationClient {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    // After a refused reply, a failed patch or an HTTP error: the next poll waits this long, so a
    // server that answers at once is not asked in a tight loop.
    static constexpr int kPauseMs = 500;
    static constexpr int kRepeatMs = 10;
    // A poll is held until the program has something to say, for as long as it likes (it may
    // wait for the user); once the answer begins, all of it must be there within this time.
    static constexpr int kReplyDeadlineMs = 5000;
    // While a poll is held, whether the program still listens is asked aside this often: the
    // held poll's own connection does not always tell when the program has ended.
    static constexpr int kAliveCheckMs = 2000;

    explicit ArgyllClient(WordLink *link, QObject *parent = nullptr);
    ~ArgyllClient() override;

    // 0: each colour fills the screen as a colour field; otherwise a centred window of that many
    // percent of the screen area (one of the generator's window sizes).
    void setWindowPercent(double percent) { windowPercent_ = percent; }
    double windowPercent() const { return windowPercent_; }
    // What the next poll reports as on screen: "rgb(R, G, B)", empty before the first patch.
    QString reportedColour() const { return reported_; }
    void setReplyDeadline(int ms) { replyDeadline_.setInterval(ms); }

    QString linkName() const override { return QStringLiteral("ArgyllCMS"); }

protected:
    EightBitLevels levelsForRange(bool known, HdmiRange range) const override;
    QString levelsAdvice() const override;
    void openConnection() override;
    void closeConnection() override;
    void patchDone(const ResolvePatchReport &report) override;

private:
    void poll();
    void pollLater(int ms);
    void onFinished(QNetworkReply *reply);
    // Looks at a reply as it comes in: gives it up at once when it redirects or grows too long.
    void watchReply(QNetworkReply *reply);
    // Ends the reply in flight unread and asks again after a pause.
    void giveUp(const QString &reason);
    // Says why a reply was refused, once while the same reason repeats.
    void refuse(const QString &reason);
    // Connects anew beside the held poll: refused means the program has ended.
    void checkAlive();
    void dropProbe();

    QNetworkAccessManager *manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer pollTimer_;
    QTimer replyDeadline_;
    QTimer aliveCheck_;
    QPointer<QTcpSocket> probe_;
    QString lastRefusal_; // said and not yet followed by a good reply
    QRandomGenerator random_;
    double windowPercent_ = 0;
    QString reported_;   // the colour the generator shows completely, as a browser reports it
    QString shownHex_;   // the same as "#RRGGBB"
    ArgyllColour asked_; // the colour on its way to the generator
};
