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
// from the model's seed. A display with a delay answers over time: its light moves from what it
// showed towards a new picture as 1 - exp(-t / delay), and a reading takes as long as the delay,
// so that a reading started too early is wrong and the next one shows that the light still moves.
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
    // The light at `t` (ms of clock_) and its mean over [from, to].
    Xyz lightAt(qint64 t) const;
    Xyz meanLight(qint64 from, qint64 to) const;
    void finishReading(int id);

    DisplayModel model_;
    const VirtualHxt *hxt_ = nullptr;
    GeneratorView mirror_;
    bool mirroring_ = false;
    QPointer<WordLink> link_;
    QElapsedTimer clock_;
    // The pictures shown, oldest first, each with the light it found on the screen: the front
    // is the display's response until the next one begins.
    struct Change {
        Shown shown;
        Xyz from;
    };
    std::deque<Change> history_;
    qint64 readingFrom_ = 0;
    int readingId_ = 0; // a reading's answer after a close and a new reading is not its own
    std::mt19937 random_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    bool open_ = false;
    bool busy_ = false;
};
