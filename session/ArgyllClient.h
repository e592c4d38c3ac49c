#pragma once

#include "session/ArgyllRules.h"
#include "session/CalibrationClient.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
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

    explicit ArgyllClient(WordLink *link, QObject *parent = nullptr);
    ~ArgyllClient() override;

    // 0: each colour fills the screen as a colour field; otherwise a centred window of that many
    // percent of the screen area (one of the generator's window sizes).
    void setWindowPercent(double percent) { windowPercent_ = percent; }
    double windowPercent() const { return windowPercent_; }
    // What the next poll reports as on screen: "rgb(R, G, B)", empty before the first patch.
    QString reportedColour() const { return reported_; }

protected:
    void openConnection() override;
    void closeConnection() override;
    void patchDone(const ResolvePatchReport &report) override;

private:
    void poll();
    void pollLater(int ms);
    void onFinished(QNetworkReply *reply);

    QNetworkAccessManager *manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer pollTimer_;
    QRandomGenerator random_;
    double windowPercent_ = 0;
    QString reported_;   // the colour the generator shows completely, as a browser reports it
    QString shownHex_;   // the same as "#RRGGBB"
    ArgyllColour asked_; // the colour on its way to the generator
};
