#pragma once

#include "measure/DisplayModel.h"
#include "meter/Meter.h"
#include "sim/GeneratorView.h"

#include <QElapsedTimer>
#include <QPointer>

#include <deque>
#include <functional>
#include <random>

class VirtualHxt;
class WordLink;

// The 10-bit codes at the centre of the screen, where a meter sits, for what the generator
// shows: a user window or field, a catalogue grey or colour field or window. False for a pattern
// without one colour there (bars, ramps, crosshatch).
bool CentreCodes(const GeneratorView &view, int *red, int *green, int *blue);

// A meter that reads a simulated display: what the generator really shows (not what was asked
// of it) through a display model. Repeatable: no noise unless the model asks for it, and then
// from the model's seed. The display answers late by the model's delay: a reading sees the
// picture that was on the screen that long ago.
class SimulatedMeter : public Meter {
    Q_OBJECT
public:
    explicit SimulatedMeter(const DisplayModel &model, QObject *parent = nullptr);

    // The in-process virtual generator: its own view of the screen, looked at after every word
    // of the link.
    void watch(const VirtualHxt *hxt, WordLink *link);
    // A generator in another process: the screen as every word it acknowledged ("OK") makes it.
    void mirror(WordLink *link);

    const DisplayModel &model() const { return model_; }
    // What the meter takes to be on the screen now.
    GeneratorView shown() const;

    QString name() const override { return QStringLiteral("simulated"); }
    QStringList arguments() const override;
    void open() override;
    void read() override;
    void close() override;
    bool isReady() const override { return open_ && !busy_; }

    // Looks at the screen again; a change starts the display's response.
    void lookAgain();

private:
    struct Shown {
        qint64 at; // ms of clock_
        Xyz xyz;
        QString what;
    };
    Shown current() const;

    DisplayModel model_;
    const VirtualHxt *hxt_ = nullptr;
    GeneratorView mirror_;
    bool mirroring_ = false;
    QPointer<WordLink> link_;
    QElapsedTimer clock_;
    std::deque<Shown> history_; // oldest first; the front is on screen until the next one
    std::mt19937 random_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    bool open_ = false;
    bool busy_ = false;
};
