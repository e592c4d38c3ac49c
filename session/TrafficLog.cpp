#include "session/TrafficLog.h"

#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"
#include "session/WordLink.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString LogTimeText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ---- TrafficLogModel ---------------------------------------------------------------------------

TrafficLogModel::TrafficLogModel(int capacity, QObject *parent)
    : QAbstractTableModel(parent), capacity_(qMax(1, capacity)) {}

void TrafficLogModel::attach(WordLink *link) {
    if (link)
        connect(link, &WordLink::exchanged, this, &TrafficLogModel::append);
}

int TrafficLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(ring_.size());
}

int TrafficLogModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const ExchangeRecord &TrafficLogModel::record(int row) const {
    return ring_[(head_ + size_t(row)) % ring_.size()];
}

QStringList TrafficLogModel::rowTexts(int row) const {
    const ExchangeRecord &r = record(row);
    return {LogTimeText(r.time),
            r.port,
            EscapeBytes(WireBytes(r.word)),
            ReplyCellText(r),
            OutcomeName(r.outcome),
            QString::number(r.roundTripMs),
            OriginName(r.origin)};
}

QVariant TrafficLogModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const ExchangeRecord &r = record(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn:
            return LogTimeText(r.time);
        case PortColumn:
            return r.port;
        case WordColumn:
            return EscapeBytes(WireBytes(r.word));
        case ReplyColumn:
            return ReplyCellText(r);
        case OutcomeColumn:
            return OutcomeName(r.outcome);
        case MsColumn:
            return r.roundTripMs;
        case OriginColumn:
            return OriginName(r.origin);
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == MsColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case OutcomeRole:
        return int(r.outcome);
    }
    return {};
}

QVariant TrafficLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char *const names[] = {"Time", "Port", "Word", "Reply", "Outcome", "ms", "Origin"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void TrafficLogModel::append(const ExchangeRecord &record) {
    if (int(ring_.size()) == capacity_) {
        // The oldest entry leaves before the new one comes in, so views keep their rows in step.
        beginRemoveRows({}, 0, 0);
        head_ = (head_ + 1) % ring_.size();
        ++dropped_;
        endRemoveRows();
        const int last = capacity_ - 1;
        beginInsertRows({}, last, last);
        ring_[(head_ + size_t(last)) % ring_.size()] = record;
        endInsertRows();
        emit droppedChanged(dropped_);
    } else {
        const int row = int(ring_.size());
        beginInsertRows({}, row, row);
        ring_.push_back(record);
        endInsertRows();
    }
    emit recordAppended(record);
}

void TrafficLogModel::clear() {
    beginResetModel();
    ring_.clear();
    ring_.shrink_to_fit();
    head_ = 0;
    dropped_ = 0;
    endResetModel();
    emit droppedChanged(dropped_);
}

// ---- TrafficLogBatcher --------------------------------------------------------------------------

TrafficLogBatcher::TrafficLogBatcher(TrafficLogModel *log, QObject *parent)
    : QAbstractTableModel(parent), log_(log), shown_(log->rowCount()) {
    timer_.setSingleShot(true);
    timer_.setInterval(DefaultIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TrafficLogBatcher::flush);
    // The log only appends at the end and drops at the top; anything else is passed on whole.
    connect(log_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        if (first < shown_ - gone_)
            resetFromLog();
        else
            schedule();
    });
    connect(log_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (first != 0) {
                    resetFromLog();
                    return;
                }
                // Rows not published yet leave without a trace.
                gone_ += qMin(last + 1, shown_ - gone_);
                schedule();
            });
    connect(log_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(log_, &QAbstractItemModel::modelReset, this, [this] {
        timer_.stop();
        shown_ = log_->rowCount();
        gone_ = 0;
        endResetModel();
        emit flushed();
    });
    // The log may go first when the program ends; views then see no rows.
    connect(log_, &QObject::destroyed, this, [this] {
        beginResetModel();
        timer_.stop();
        log_ = nullptr;
        shown_ = gone_ = 0;
        endResetModel();
    });
    connect(log_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                const int first = qMax(0, from.row() + gone_),
                          last = qMin(shown_ - 1, to.row() + gone_);
                if (first <= last)
                    emit dataChanged(index(first, from.column()), index(last, to.column()));
            });
}

void TrafficLogBatcher::setIntervalMs(int ms) {
    intervalMs_ = ms;
    timer_.setInterval(ms);
}

void TrafficLogBatcher::schedule() {
    // Not restarted by later changes: a steady stream is published every interval.
    if (!timer_.isActive())
        timer_.start();
}

void TrafficLogBatcher::resetFromLog() {
    beginResetModel();
    timer_.stop();
    shown_ = log_->rowCount();
    gone_ = 0;
    endResetModel();
    emit flushed();
}

void TrafficLogBatcher::flush() {
    timer_.stop();
    if (!log_)
        return;
    if (gone_ > 0) {
        beginRemoveRows({}, 0, gone_ - 1);
        shown_ -= gone_;
        gone_ = 0;
        endRemoveRows();
    }
    const int rows = log_->rowCount();
    const int added = rows - shown_;
    if (added > 0) {
        beginInsertRows({}, shown_, rows - 1);
        shown_ = rows;
        endInsertRows();
    }
    timer_.setInterval(added >= BusyRows ? intervalMs_ * BusyFactor : intervalMs_);
    emit flushed();
}

int TrafficLogBatcher::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : shown_;
}

int TrafficLogBatcher::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : TrafficLogModel::ColumnCount;
}

int TrafficLogBatcher::logRow(int row) const {
    const int r = row - gone_;
    return log_ && row < shown_ && r >= 0 && r < log_->rowCount() ? r : -1;
}

const ExchangeRecord *TrafficLogBatcher::record(int row) const {
    const int r = logRow(row);
    return r < 0 ? nullptr : &log_->record(r);
}

QVariant TrafficLogBatcher::data(const QModelIndex &index, int role) const {
    const int r = index.isValid() ? logRow(index.row()) : -1;
    return r < 0 ? QVariant() : log_->data(log_->index(r, index.column()), role);
}

QVariant TrafficLogBatcher::headerData(int section, Qt::Orientation orientation, int role) const {
    return log_ ? log_->headerData(section, orientation, role) : QVariant();
}

// ---- TrafficLogFilter --------------------------------------------------------------------------

// A new filter resets the view instead of removing rows one range at a time: over 100 000
// entries that is the difference between milliseconds and seconds.
void TrafficLogFilter::setText(const QString &text) {
    beginResetModel();
    text_ = text;
    endResetModel();
}

void TrafficLogFilter::setOutcome(std::optional<ExchangeOutcome> outcome) {
    beginResetModel();
    outcome_ = outcome;
    endResetModel();
}

bool TrafficLogFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const ExchangeRecord *record = nullptr;
    if (const auto *log = qobject_cast<const TrafficLogModel *>(sourceModel()))
        record = &log->record(sourceRow);
    else if (const auto *batcher = qobject_cast<const TrafficLogBatcher *>(sourceModel()))
        record = batcher->record(sourceRow);
    if (!record) // dropped by the ring; leaves with the next batch
        return false;
    const ExchangeRecord &r = *record;
    if (outcome_ && r.outcome != *outcome_)
        return false;
    if (text_.isEmpty())
        return true;
    // The reply is searched as shown, so "\r\n" or "ER 01" both find what the user sees.
    return r.word.contains(text_, Qt::CaseInsensitive) ||
           ReplyCellText(r).contains(text_, Qt::CaseInsensitive);
}

// ---- CSV ---------------------------------------------------------------------------------------

QByteArray CsvLine(const QStringList &fields) {
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        QByteArray f = fields[i].toUtf8();
        // A spreadsheet runs a cell that begins with one of these as a formula, also after
        // leading spaces; words and replies come from the user and the device, so such a cell is
        // written as text, with a leading '.
        qsizetype first = 0;
        while (first < f.size() && f.at(first) == ' ')
            ++first;
        if (first < f.size() && QByteArrayView("=+-@\t\r").contains(f.at(first)))
            f.prepend('\'');
        if (f.contains(',') || f.contains('"') || f.contains('\r') || f.contains('\n')) {
            QByteArray quoted = f;
            quoted.replace("\"", "\"\"");
            line += '"' + quoted + '"';
        } else {
            line += f;
        }
    }
    line += "\r\n";
    return line;
}

QByteArray TrafficLogCsv(const TrafficLogModel &model, const QList<int> &rows, bool header) {
    QByteArray out;
    if (header) {
        QStringList names;
        for (int c = 0; c < TrafficLogModel::ColumnCount; ++c)
            names << model.headerData(c, Qt::Horizontal).toString();
        out += CsvLine(names);
    }
    for (int row : rows)
        out += CsvLine(model.rowTexts(row));
    return out;
}

bool SaveTrafficLogCsv(const TrafficLogModel &model, const QList<int> &rows, const QString &path,
                       QString *error) {
    // Written in slices so 100 000 entries never sit in memory twice.
    constexpr int kSliceRows = 4096;
    int next = 0;
    bool headerDone = false;
    const QString failure = SaveFileWhole(path, [&]() -> QByteArray {
        if (headerDone && next >= rows.size())
            return {};
        const QList<int> slice = rows.mid(next, kSliceRows);
        next += int(slice.size());
        const bool header = !headerDone;
        headerDone = true;
        return TrafficLogCsv(model, slice, header);
    });
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

// ---- JSON lines --------------------------------------------------------------------------------

QByteArray ExchangeJson(const ExchangeRecord &r) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), LogTimeText(r.time));
    o.insert(QStringLiteral("port"), r.port);
    // The word's bytes as they went out, one character per byte like the reply.
    o.insert(QStringLiteral("word"), QString::fromLatin1(WireBytes(r.word)));
    // The bytes as received, one character per byte; JSON escapes the control characters.
    o.insert(QStringLiteral("reply"), QString::fromLatin1(r.reply));
    if (r.portLost)
        o.insert(QStringLiteral("portLost"), true);
    o.insert(QStringLiteral("outcome"), OutcomeName(r.outcome));
    o.insert(QStringLiteral("ms"), r.roundTripMs);
    o.insert(QStringLiteral("origin"), OriginName(r.origin));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool JsonLinesWriter::open(const QString &path, QString *error) {
    file_.close();
    file_.setFileName(path);
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Opening a FIFO blocks until a reader comes, before any window, and a device may never take
    // or keep what is written: only a regular file, or a new one, is a log.
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(QStringLiteral("It is a folder, not a file."));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("It is not a regular file (a device, pipe or socket)."));
#ifdef Q_OS_UNIX
    // A FIFO put there after the check above must not block either: opened without waiting,
    // the file is checked again for what it really is.
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int openErrno = errno;
        return refuse(FileFailureText(qt_error_string(openErrno), openErrno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("It is not a regular file (a device, pipe or socket)."));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file_.errorString());
    }
#else
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return refuse(file_.errorString());
#endif
    return true;
}

void JsonLinesWriter::attach(WordLink *link) {
    if (link)
        connect(link, &WordLink::exchanged, this, &JsonLinesWriter::write);
}

void JsonLinesWriter::write(const ExchangeRecord &record) {
    if (!file_.isOpen())
        return;
    const QByteArray line = ExchangeJson(record) + '\n';
    if (file_.write(line) != line.size() || !file_.flush()) {
        const QString reason = file_.errorString();
        file_.close();
        emit failed(reason);
    }
}
