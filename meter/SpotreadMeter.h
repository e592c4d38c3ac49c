#pragma once

#include "meter/Meter.h"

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

// " Result is XYZ: X Y Z, Yxy: ..." as XYZ; false for any other line. The values are as printed,
// "nan" and "inf" included: whether they can be a reading is ImplausibleReading's to say.
bool ParseSpotreadResult(const QString &line, Xyz *xyz);

// What is kept of spotread's output is bounded, so a child that prints without end (a broken
// build, a driver's debug flood) ends the meter instead of growing this program: a line without
// its line break, and all the text between two prompts (or, for "spotread -?", all of it).
constexpr int SpotreadMaxLineBytes = 64 * 1024;
constexpr int SpotreadMaxTextBytes = 1024 * 1024;
// Output is taken from the child in pieces of at most this size.
constexpr int SpotreadReadChunkBytes = 16 * 1024;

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
// ARGYLL_NOT_INTERACTIVE=1; each reading is one key at its prompt, and only the one result that
// answers that key is a reading: a result printed while no key is outstanding is discarded(). A
// result no display can give (ImplausibleReading) is retried as a misread is. The group is
// ended as a whole (spotread may leave helpers behind) and never outlives this object; a helper
// that calls setsid() leaves the group and is not ended, which ArgyllCMS's spotread never does.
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
    // The last lines spotread printed (each shortened to a few hundred characters), for a log.
    const QStringList &transcript() const { return transcript_; }
    // Results given while none was asked for, since open().
    int discardedCount() const { return discarded_; }
    // The most output ever held at once while waiting for a line's end, for the bound's tests.
    qsizetype peakPendingBytes() const { return peakPending_; }

private:
    enum class State { Closed, Starting, Idle, Reading, Instructing, Closing };

    void onOutput();
    bool takeOutput(const QByteArray &chunk);
    void handleLine(const QString &line);
    void handleResult(const QString &line);
    void atAnyPrompt();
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
    QByteArray pending_;     // output not yet a whole line
    qint64 sincePrompt_ = 0; // bytes printed since the last prompt
    qsizetype peakPending_ = 0;
    int discarded_ = 0;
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
    void onOutput();
    void fail(const QString &reason);

    QProcess *process_ = nullptr;
    QTimer timer_;
    QByteArray text_;
    qint64 lineBytes_ = 0; // of the line not yet ended
};
