#pragma once

#include "measure/Colour.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// One reading of a meter: absolute XYZ in cd/m², when it was taken and the meter's own line for
// it, kept so a result can always be traced back to what the meter said.
struct MeterReading {
    Xyz xyz;
    QDateTime time;
    QString rawLine;
};
Q_DECLARE_METATYPE(MeterReading)

// A light meter, one reading at a time and never blocking: open() ends in ready() or failed(),
// read() in reading() or failed(), close() included: a meter closed while a reading is under way
// says failed() before close() returns, so that nobody waits for that reading. A meter that
// needs the user (a calibration position, a white tile) says so with instruction() and goes on
// after proceed().
class Meter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Meter() override = default;

    // "spotread", "simulated": for files and messages.
    virtual QString name() const = 0;
    // How it was started, for the header of a results file.
    virtual QStringList arguments() const = 0;

    virtual void open() = 0;
    // Only while ready and no reading is under way; otherwise failed() says why.
    virtual void read() = 0;
    virtual void close() = 0;
    // The user has done what the last instruction asked.
    virtual void proceed() {}

    virtual bool isReady() const = 0;

signals:
    void ready();
    void reading(const MeterReading &reading);
    void instruction(const QString &text);
    void failed(const QString &reason);
    // A result the meter gave while none was asked for (a late or repeated one): never a
    // reading, but worth a note in the run's log.
    void discarded(const QString &line);
    // A step that can take long before the next signal (finding the instrument), said at once so
    // that a quiet wait is not taken for a hang; lower case, without a full stop.
    void waiting(const QString &text);
};
