#include "protocol/HistoryTable.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
enum Kind : char { Latin1 = 0, Utf16 = 1 };
// Offsets are 32 bits; a table this large would hold far more than any history list.
constexpr qsizetype kMaxTextBytes = 0xFFFFFFFFu;
constexpr qsizetype kMaxHeaderBytes = 1 + HistoryRow::CellCount * 10;
constexpr size_t kRecentSlots = 1024;

char *putLength(char *p, quint64 n) {
    while (n >= 0x80) {
        *p++ = char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    *p++ = char(n);
    return p;
}

const char *getLength(const char *p, qsizetype *n) {
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = quint8(*p++);
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    *n = qsizetype(value);
    return p;
}

bool fitsLatin1(const QString &s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}
} // namespace

HistoryTable::Cells HistoryTable::decode(int row) const {
    Cells cells;
    const char *p = text_.constData() + offsets_[size_t(row)];
    cells.wide = *p++ == Utf16;
    for (qsizetype &n : cells.bytes)
        p = getLength(p, &n);
    for (int k = 0; k < HistoryRow::CellCount; ++k) {
        cells.data[k] = p;
        p += cells.bytes[k];
    }
    return cells;
}

QString HistoryTable::cell(int row, int column) const {
    if (row < 0 || row >= size() || column < 0 || column >= HistoryRow::CellCount)
        return {};
    const Cells c = decode(row);
    if (c.bytes[column] == 0)
        return {};
    if (!c.wide)
        return QString::fromLatin1(c.data[column], c.bytes[column]);
    QString s(c.bytes[column] / 2, Qt::Uninitialized);
    std::memcpy(s.data(), c.data[column], size_t(c.bytes[column]));
    return s;
}

HistoryRow HistoryTable::row(int row) const {
    HistoryRow out;
    if (row < 0 || row >= size())
        return out;
    for (int k = 0; k < HistoryRow::CellCount; ++k)
        out.cells[size_t(k)] = cell(row, k);
    return out;
}

QList<HistoryRow> HistoryTable::rows() const {
    QList<HistoryRow> out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i)
        out.append(row(i));
    return out;
}

quint32 HistoryTable::beginRecord(qsizetype maxBytes) {
    if (text_.size() + maxBytes > kMaxTextBytes) {
        compactIfWasteful();
        if (text_.size() + maxBytes > kMaxTextBytes)
            throw std::bad_alloc();
    }
    return quint32(text_.size());
}

void HistoryTable::appendLatin1(const char *const *cells, const qsizetype *lengths, int count) {
    count = std::min(count, int(HistoryRow::CellCount));
    qsizetype body = 0;
    for (int k = 0; k < count; ++k)
        body += lengths[k];
    const quint32 offset = beginRecord(kMaxHeaderBytes + body);
    const qsizetype old = text_.size();
    text_.resize(old + kMaxHeaderBytes + body);
    char *const start = text_.data() + old;
    char *p = start;
    *p++ = Latin1;
    for (int k = 0; k < HistoryRow::CellCount; ++k)
        p = putLength(p, k < count ? quint64(lengths[k]) : 0);
    for (int k = 0; k < count; ++k) {
        if (lengths[k] > 0)
            std::memcpy(p, cells[k], size_t(lengths[k]));
        p += lengths[k];
    }
    text_.resize(old + (p - start));
    offsets_.push_back(finishRecord(offset));
}

quint32 HistoryTable::appendRecord(const HistoryRow &row) {
    const bool latin1 = std::all_of(row.cells.begin(), row.cells.end(), fitsLatin1);
    qsizetype body = 0;
    for (const QString &cell : row.cells)
        body += cell.size() * (latin1 ? 1 : 2);
    const quint32 offset = beginRecord(kMaxHeaderBytes + body);
    const qsizetype old = text_.size();
    text_.resize(old + kMaxHeaderBytes + body);
    char *const start = text_.data() + old;
    char *p = start;
    *p++ = latin1 ? Latin1 : Utf16;
    for (const QString &cell : row.cells)
        p = putLength(p, quint64(cell.size()) * (latin1 ? 1 : 2));
    for (const QString &cell : row.cells) {
        if (latin1) {
            for (QChar c : cell)
                *p++ = char(c.unicode());
        } else if (!cell.isEmpty()) {
            std::memcpy(p, cell.constData(), size_t(cell.size()) * 2);
            p += cell.size() * 2;
        }
    }
    text_.resize(old + (p - start));
    return finishRecord(offset);
}

void HistoryTable::append(const HistoryRow &row) {
    offsets_.push_back(appendRecord(row));
}

void HistoryTable::append(const HistoryTable &other) {
    if (&other == this) {
        const HistoryTable copy = other;
        append(copy);
        return;
    }
    if (other.isEmpty())
        return;
    // The other table's records in one copy; its offsets shift by where they land.
    const qsizetype base = beginRecord(other.text_.size());
    text_.append(other.text_);
    offsets_.reserve(offsets_.size() + other.offsets_.size());
    for (quint32 offset : other.offsets_)
        offsets_.push_back(quint32(base + offset));
    unused_ += other.unused_;
    compactIfWasteful();
}

void HistoryTable::insert(int at, const HistoryRow &row) {
    at = std::clamp(at, 0, size());
    const quint32 offset = appendRecord(row);
    offsets_.insert(offsets_.begin() + at, offset);
}

qsizetype HistoryTable::recordBytes(quint32 offset) const {
    const char *const start = text_.constData() + offset;
    const char *p = start + 1;
    qsizetype body = 0;
    for (int k = 0; k < HistoryRow::CellCount; ++k) {
        qsizetype n = 0;
        p = getLength(p, &n);
        body += n;
    }
    return (p - start) + body;
}

// The record just written at `start`, up to the buffer's end: when it equals the record last
// written in its hash slot, it is taken back and that one is shared.
quint32 HistoryTable::finishRecord(qsizetype start) {
    const char *const record = text_.constData() + start;
    const qsizetype bytes = text_.size() - start;
    if (recent_.empty())
        recent_.assign(kRecentSlots, 0);
    quint32 &slot = recent_[qHash(QByteArrayView(record, bytes)) % kRecentSlots];
    if (slot != 0) {
        const quint32 earlier = slot - 1;
        if (recordBytes(earlier) == bytes &&
            std::memcmp(text_.constData() + earlier, record, size_t(bytes)) == 0) {
            text_.resize(start);
            return earlier;
        }
    }
    slot = quint32(start) + 1;
    return quint32(start);
}

void HistoryTable::remove(int at, int count) {
    if (at < 0 || count <= 0 || at >= size())
        return;
    count = std::min(count, size() - at);
    for (int i = at; i < at + count; ++i)
        unused_ += recordBytes(offsets_[size_t(i)]);
    offsets_.erase(offsets_.begin() + at, offsets_.begin() + at + count);
    if (offsets_.empty())
        clear();
    else
        compactIfWasteful();
}

void HistoryTable::move(int from, int to) {
    if (from < 0 || to < 0 || from >= size() || to >= size() || from == to)
        return;
    const auto first = offsets_.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

void HistoryTable::clear() {
    text_.clear();
    offsets_.clear();
    recent_.clear();
    unused_ = 0;
}

void HistoryTable::reserve(int rows, qsizetype bytes) {
    offsets_.reserve(size_t(std::max(rows, 0)));
    text_.reserve(std::min(bytes, kMaxTextBytes));
}

void HistoryTable::squeeze() {
    compactIfWasteful();
    text_.squeeze();
    offsets_.shrink_to_fit();
}

// Records of deleted rows stay in the buffer until they are half of it; then the live records
// are copied together, in row order, each shared record once.
void HistoryTable::compactIfWasteful() {
    if (unused_ < 4096 || unused_ * 2 < text_.size())
        return;
    QByteArray packed;
    packed.reserve(text_.size() - std::min(unused_, text_.size()));
    QHash<quint32, quint32> moved;
    for (quint32 &offset : offsets_) {
        const auto done = moved.constFind(offset);
        if (done != moved.constEnd()) {
            offset = done.value();
            continue;
        }
        const quint32 to = quint32(packed.size());
        packed.append(text_.constData() + offset, recordBytes(offset));
        moved.insert(offset, to);
        offset = to;
    }
    text_ = std::move(packed);
    std::fill(recent_.begin(), recent_.end(), 0);
    unused_ = 0;
}

void HistoryTable::appendLineLatin1(int row, QByteArray *out) const {
    if (row < 0 || row >= size())
        return;
    const Cells c = decode(row);
    for (int k = 0; k < HistoryRow::CellCount; ++k) {
        if (k > 0)
            out->append(',');
        if (!c.wide)
            out->append(c.data[k], c.bytes[k]);
        else
            out->append(cell(row, k).toLatin1());
    }
}

bool HistoryTable::operator==(const HistoryTable &other) const {
    if (size() != other.size())
        return false;
    for (int i = 0; i < size(); ++i)
        if (row(i) != other.row(i))
            return false;
    return true;
}

HistoryTable HistoryTable::fromRows(const QList<HistoryRow> &rows) {
    HistoryTable table;
    table.offsets_.reserve(size_t(rows.size()));
    for (const HistoryRow &row : rows)
        table.append(row);
    return table;
}
