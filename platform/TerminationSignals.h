#pragma once

#include <QObject>

class QSocketNotifier;

// The signals by which the system or the user asks a program to end: SIGTERM (logout, shutdown,
// `kill`), SIGHUP (the terminal went away) and SIGINT (Ctrl+C). While an object of this class
// lives, each of them is handed to the event loop as `received` instead of ending the process
// on the spot, so that the program ends as it would on Quit, its files saved. The handler itself
// only writes the signal's number into a socket pair; all work happens on the Qt side.
//
// A second signal, once the first has been handed over, ends the process at once: whatever the
// first one started (a question, a slow save) takes too long for whoever insists. SIGHUP and
// SIGINT that were ignored when the process started (nohup, a background job) stay ignored.
// One object at a time; without POSIX signals (Windows) it does nothing.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the handlers could not be installed (another object is active, no socket).
    bool isActive() const { return active_; }

signals:
    void received(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *notifier_ = nullptr;
    bool active_ = false;
};
