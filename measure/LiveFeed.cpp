#include "measure/LiveFeed.h"

LiveReading JudgeLiveReading(const Reading &reading, const Target &target,
                             const Reference &reference) {
    const Results results = ComputeResults({reading}, target, reference);
    LiveReading live;
    live.patch = reading.patch;
    if (results.rows.isEmpty())
        return live;
    const ReadingResult &row = results.rows.first();
    live.Y = row.Y;
    live.xy = row.xy;
    live.cct = row.cct;
    live.deltaE = row.deltaE;
    live.balance = row.balance;
    return live;
}

void LiveFeed::started(const QStringList &patches, int step) {
    patches_ = patches;
    step_ = qBound(0, step, qMax(0, int(patches_.size()) - 1));
    asked_ = -1;
    reading_ = LiveReading{};
    endMessage_.clear();
    running_ = true;
    emit runningChanged(true);
}

void LiveFeed::stepShown(int step) {
    if (!running_)
        return;
    step_ = step;
    // Whatever was asked for has been shown or overtaken by a step chosen at the desktop.
    asked_ = -1;
    emit stepChanged(step);
}

void LiveFeed::publish(const LiveReading &reading) {
    if (!running_)
        return;
    reading_ = reading;
    emit readingPublished(reading);
}

void LiveFeed::ended(const QString &message) {
    if (!running_)
        return;
    running_ = false;
    asked_ = -1;
    endMessage_ = message;
    emit runningChanged(false);
}

QString LiveFeed::requestStep(int delta) {
    if (!running_)
        return QStringLiteral("live mode is not running: start it in the Measure window");
    const int from = asked_ >= 0 ? asked_ : step_;
    const int to = from + delta;
    if (to < 0)
        return QStringLiteral("live mode is on the first step of the series");
    if (to >= patches_.size())
        return QStringLiteral("live mode is on the last step of the series");
    asked_ = to;
    emit stepRequested(to);
    return {};
}
