#pragma once

// Live mode as others may follow it: the reading of the patch held on the generator, judged,
// and the series being stepped through. The window running live mode publishes here; a remote
// reads it and may ask for another step, but nothing here starts a meter or live mode.
#include "measure/Results.h"

#include <QObject>
#include <QStringList>

struct LiveReading {
    QString patch;
    int step = 0; // of the series being stepped through
    int steps = 0;
    double Y = 0;
    Xy xy;
    double cct = 0;
    double deltaE = 0;
    Rgb balance;
    int count = 0; // readings since live mode started
};
Q_DECLARE_METATYPE(LiveReading)

// The reading judged against the target with the white and black of the reference (NaN: the
// reading itself stands in, as a lone reading of white would).
LiveReading JudgeLiveReading(const Reading &reading, const Target &target,
                             const Reference &reference);

class LiveFeed : public QObject {
    Q_OBJECT
public:
    explicit LiveFeed(QObject *parent = nullptr) : QObject(parent) {}

    bool isRunning() const { return running_; }
    // The patches of the series and the one on the generator now.
    const QStringList &patches() const { return patches_; }
    int step() const { return step_; }
    QString patch() const { return patches_.value(step_); }
    // The newest reading since live mode started; count 0 before the first.
    const LiveReading &reading() const { return reading_; }
    // Why live mode ended the last time: empty when it was stopped.
    QString endMessage() const { return endMessage_; }

    // ---- The side running live mode ----
    void started(const QStringList &patches, int step);
    // The generator shows patches[step] now.
    void stepShown(int step);
    void publish(const LiveReading &reading);
    void ended(const QString &message);

    // ---- A follower's side ----
    // Asks to move `delta` patches from the newest step asked for (or shown); empty when asked,
    // else why not. The move is made by whoever runs live mode, after the reading under way.
    QString requestStep(int delta);

signals:
    void runningChanged(bool running);
    void stepChanged(int step);
    void readingPublished(const LiveReading &reading);
    // To the side running live mode: show patches[step] next.
    void stepRequested(int step);

private:
    QStringList patches_;
    LiveReading reading_;
    QString endMessage_;
    int step_ = 0;
    int asked_ = -1; // a step asked for and not shown yet
    bool running_ = false;
};
