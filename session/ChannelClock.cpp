#include "session/ChannelClock.h"

TimerClock::TimerClock(std::function<qint64()> ticks, QObject *parent)
    : ChannelClock(parent), ticks_(std::move(ticks)) {
    elapsed_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ChannelClock::expired);
}

qint64 TimerClock::ticks() const {
    return ticks_ ? ticks_() : elapsed_.elapsed() * 60 / 1000;
}

void TimerClock::arm(int ms) {
    timer_.start(ms);
}

void TimerClock::disarm() {
    timer_.stop();
}
