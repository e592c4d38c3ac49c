#pragma once

#include "session/Exchange.h"

#include <QObject>

// The generator as the window, the command-line tool and the calibration link see it: one word
// at a time, each waiting for its reply. The command channel is the real one; tests may put a
// scripted one in its place.
class WordLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WordLink() override = default;

    // Writes the word and a carriage return and returns when the reply is complete, the time
    // limit has passed, or the port failed. Runs a nested event loop that holds back user input.
    virtual ExchangeRecord exchange(const QString &word) = 0;
    // True while an exchange is waiting (a caller from inside that wait must not start another).
    virtual bool isBusy() const = 0;
    // Why words from others than the holder must wait (a measurement has the generator); empty
    // while anyone may send.
    virtual QString held() const { return {}; }

    // The origin given to the exchanges that follow (see OriginScope).
    ExchangeOrigin origin() const { return origin_; }
    void setOrigin(ExchangeOrigin origin) { origin_ = origin; }

signals:
    // Every word, sent or refused, once its exchange has ended.
    void exchanged(const ExchangeRecord &record);
    // The outermost exchange has ended: the link is free for the next word.
    void idle();
    // held() changed; empty: free again.
    void heldChanged(const QString &reason);

private:
    ExchangeOrigin origin_ = ExchangeOrigin::Menu;
};

// Marks the exchanges of one handler with their origin, and restores the previous one after.
class OriginScope {
public:
    OriginScope(WordLink *link, ExchangeOrigin origin)
        : link_(link), previous_(link ? link->origin() : ExchangeOrigin::Menu) {
        // A web remote's command runs the window's own handlers: all of its words are the
        // remote's, whichever handler sends them.
        if (link_ && previous_ != ExchangeOrigin::Remote)
            link_->setOrigin(origin);
    }
    ~OriginScope() {
        if (link_)
            link_->setOrigin(previous_);
    }
    OriginScope(const OriginScope &) = delete;
    OriginScope &operator=(const OriginScope &) = delete;

private:
    WordLink *link_;
    ExchangeOrigin previous_;
};
