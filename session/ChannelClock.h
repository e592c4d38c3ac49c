#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Where the command channel takes its time from: a tick count (60 a second) and a wake-up.
// The real one runs on a QTimer; a test gives its own so that a silent generator times out
// without a real one-second wait.
class ChannelClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChannelClock() override = default;

    virtual qint64 ticks() const = 0;
    // expired() follows once, no sooner than `ms` from now, unless disarm() comes first.
    virtual void arm(int ms) = 0;
    virtual void disarm() = 0;

signals:
    void expired();
};

// Ticks from the given source (by default the time since construction), wake-ups from a timer.
class TimerClock : public ChannelClock {
    Q_OBJECT
public:
    explicit TimerClock(std::function<qint64()> ticks = {}, QObject *parent = nullptr);

    qint64 ticks() const override;
    void arm(int ms) override;
    void disarm() override;

private:
    std::function<qint64()> ticks_;
    QElapsedTimer elapsed_;
    QTimer timer_;
};
