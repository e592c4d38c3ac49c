#pragma once

#include "session/Exchange.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <optional>
#include <vector>

class WordLink;

// "2026-12-12 13:31:52.042": local time with milliseconds, as every log shows it.
QString LogTimeText(const QDateTime &time);

// The exchanges of a session, oldest first, for the traffic log window. Keeps the last
// `capacity` entries in a ring and counts the ones it had to drop.
class TrafficLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        PortColumn,
        WordColumn,
        ReplyColumn,
        OutcomeColumn,
        MsColumn,
        OriginColumn,
        ColumnCount
    };
    static constexpr int DefaultCapacity = 100000;
    // Filter roles: the outcome as an int, and the raw record fields the text filter searches.
    static constexpr int OutcomeRole = Qt::UserRole + 1;

    explicit TrafficLogModel(int capacity = DefaultCapacity, QObject *parent = nullptr);

    // Every exchange of the link from now on becomes an entry.
    void attach(WordLink *link);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const ExchangeRecord &record(int row) const;
    // The display texts of one row, in column order (also the CSV fields).
    QStringList rowTexts(int row) const;
    int capacity() const { return capacity_; }
    qint64 dropped() const { return dropped_; }

public slots:
    void append(const ExchangeRecord &record);
    void clear();

signals:
    void recordAppended(const ExchangeRecord &record);
    void droppedChanged(qint64 dropped);

private:
    int capacity_;
    std::vector<ExchangeRecord> ring_;
    size_t head_ = 0; // index of the oldest entry once the ring is full
    qint64 dropped_ = 0;
};

// The log's rows as a view sees them, passed on in batches: entries that arrive and entries the
// ring drops are published together at most once per interval, so a window following a busy line
// lays out, scrolls and repaints a few times a second instead of once per exchange. Row r shows
// log row r - gone() until the next batch: the leading gone() rows were dropped by the ring
// meanwhile and show empty for that moment.
class TrafficLogBatcher : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 50;
    // A batch of this many rows or more marks the line as busy: the next batch then waits
    // BusyFactor intervals. Each batch costs a following view one repaint whatever it carries,
    // and rows passing at hundreds a second are not read one by one; a quieter batch brings
    // the short interval back, so single clicks still show within one interval.
    static constexpr int BusyRows = 10;
    static constexpr int BusyFactor = 4;

    explicit TrafficLogBatcher(TrafficLogModel *log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    TrafficLogModel *log() const { return log_; }
    // The log row behind a row of this model, or -1 when the ring has dropped it.
    int logRow(int row) const;
    // Its record, or null when the ring has dropped it.
    const ExchangeRecord *record(int row) const;
    int gone() const { return gone_; }
    // Log changes not yet passed on.
    bool isPending() const { return log_ && (gone_ > 0 || log_->rowCount() > shown_ - gone_); }
    int intervalMs() const { return intervalMs_; }
    void setIntervalMs(int ms);
    // The wait of the next batch: the interval, or BusyFactor times it while the line is busy.
    int nextWaitMs() const { return timer_.interval(); }

public slots:
    // Passes every change on now: one removal at the top and one insertion at the end.
    void flush();

signals:
    void flushed();

private:
    void schedule();
    void resetFromLog();

    TrafficLogModel *log_;
    QTimer timer_;
    int intervalMs_ = DefaultIntervalMs;
    int shown_ = 0; // rows of this model
    int gone_ = 0;  // leading rows whose entries the ring has dropped since the last batch
};

// The log rows whose word or reply contains a text (ignoring case) and, when set, whose outcome
// is the chosen one. The source is a TrafficLogModel or a TrafficLogBatcher.
class TrafficLogFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setText(const QString &text);
    void setOutcome(std::optional<ExchangeOutcome> outcome);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString text_;
    std::optional<ExchangeOutcome> outcome_;
};

// CSV text of rows (RFC 4180: fields with a comma, quote or line break are quoted, quotes
// doubled, lines end in CR LF). The header names the columns. A field that begins with "=", "+",
// "-", "@", a tab or a carriage return, also after spaces, gets a leading "'", so that a
// spreadsheet shows it as text instead of running it as a formula.
QByteArray CsvLine(const QStringList &fields);
QByteArray TrafficLogCsv(const TrafficLogModel &model, const QList<int> &rows, bool header);
// Writes all entries to `path` through QSaveFile; on failure returns false and the reason.
bool SaveTrafficLogCsv(const TrafficLogModel &model, const QList<int> &rows, const QString &path,
                       QString *error);

// One entry as a compact JSON object (no line break).
QByteArray ExchangeJson(const ExchangeRecord &record);

// Appends every exchange to a file as one JSON object per line, flushed per entry, for long
// unattended runs. The first write failure is reported once and ends logging; the caller goes on.
class JsonLinesWriter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens `path` for appending; false and the reason when it cannot. Only a regular file or a
    // new path is taken: a FIFO, a device or a socket is refused without blocking.
    bool open(const QString &path, QString *error);
    void attach(WordLink *link);
    bool isActive() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

public slots:
    void write(const ExchangeRecord &record);

signals:
    void failed(const QString &reason);

private:
    QFile file_;
};
