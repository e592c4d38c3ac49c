#pragma once

#include "measure/Meter.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// How spotread is run: the program and the options the user chose; everything empty or 0 is
// left to spotread's own default.
struct SpotreadSettings {
    QString program;          // a path; empty: "spotread" on PATH
    int port = 0;             // -c, from 1; 0: spotread's default
    QString displayType;      // -y
    QString correction;       // -X, a .ccmx or .ccss file
    QString observer;         // -Q
    bool noCalibrate = false; // -N
    // ArgyllCMS 2.3.1 can hang scanning for instruments when none answers: past this the start
    // is given up.
    int startupTimeoutMs = 20000;
    // A reading that takes longer than this (an instrument gone quiet) ends the meter.
    int readTimeoutMs = 60000;
    // Misreads retried per reading before it fails.
    int retries = 3;
};

// The command line: emissive with Yxy results, then the user's options.
QStringList SpotreadArguments(const SpotreadSettings &settings);
// The program to run: the path given (when it is an executable file) or spotread on PATH; empty,
// with the reason, when there is none.
QString FindSpotread(const QString &given, QString *why);

// " Result is XYZ: X Y Z, Yxy: ..." as XYZ; false for any other line. Negative values are
// readings too (a meter's dark noise).
bool ParseSpotreadResult(const QString &line, Xyz *xyz);

struct SpotreadPort {
    int number = 0; // for -c
    QString name;
    bool disabled = false; // listed, but spotread says it cannot be used
};
struct SpotreadDisplayType {
    QStringList selectors; // for -y; any one of them chooses the type
    QString description;
};
struct SpotreadUsage {
    QList<SpotreadPort> ports;
    QList<SpotreadDisplayType> displayTypes; // empty without an instrument: they are its own
};
// The -c port list and the -y display types of spotread's usage text.
SpotreadUsage ParseSpotreadUsage(const QString &text);

// spotread as a meter. It runs as a child in its own process group with
// ARGYLL_NOT_INTERACTIVE=1; each reading is one key at its prompt. The group is ended as a whole
// (spotread may leave helpers behind) and never outlives this object.
class SpotreadMeter : public Meter {
    Q_OBJECT
public:
    explicit SpotreadMeter(const SpotreadSettings &settings, QObject *parent = nullptr);
    ~SpotreadMeter() override;

    QString name() const override { return QStringLiteral("spotread"); }
    QStringList arguments() const override { return SpotreadArguments(settings_); }
    void open() override;
    void read() override;
    void close() override;
    void proceed() override;
    bool isReady() const override { return state_ == State::Idle; }

    // The process id of the running spotread (its group's id), 0 when none runs.
    qint64 processId() const;
    // Every line spotread printed, for a log.
    const QStringList &transcript() const { return transcript_; }

private:
    enum class State { Closed, Starting, Idle, Reading, Instructing, Closing };

    void onOutput();
    void handleLine(const QString &line);
    bool handlePrompt(const QString &text);
    void onPrompt();
    void pressForReading();
    void onRetryPrompt();
    void onCalibrationPrompt();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onStartupTimeout();
    void onReadTimeout();
    void sendKey(char key);
    void fail(const QString &reason);
    void endGroup();
    QString argyllText() const;

    SpotreadSettings settings_;
    QProcess *process_ = nullptr;
    QTimer startupTimer_;
    QTimer readTimer_;
    QTimer closeTimer_;
    State state_ = State::Closed;
    State resumeState_ = State::Reading; // after an instruction
    bool atPrompt_ = false;              // spotread waits for the key of a reading
    bool keySent_ = false;               // the reading under way has had its key
    int attempts_ = 0;
    bool gaveUp_ = false;
    QString pending_; // output not yet a whole line
    QString failReason_;
    QStringList message_; // lines since the last prompt: an instruction's text
    QStringList transcript_;
};

Q_DECLARE_METATYPE(SpotreadUsage)

// Runs "spotread -?" under a deadline and reads its ports and display types. spotread scans for
// instruments while it lists them, which can hang: past the deadline the child is ended and
// failed() says so.
class SpotreadUsageReader : public QObject {
    Q_OBJECT
public:
    explicit SpotreadUsageReader(QObject *parent = nullptr);
    ~SpotreadUsageReader() override;
    void start(const QString &program, int timeoutMs = 10000);

signals:
    void listed(const SpotreadUsage &usage);
    void failed(const QString &reason);

private:
    QProcess *process_ = nullptr;
    QTimer timer_;
    QString text_;
};
