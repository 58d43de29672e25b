#include "platform/db/RowStore.h"

#include <QDateTime>

#include <cstring>

namespace db {

namespace {

enum Tag : uint8_t {
    Invalid,
    TypedNull,     // int32 meta type id
    Int32,
    UInt32,
    Int64,
    UInt64,
    Double,
    Bool,          // one byte
    Latin1Text,
    Utf16Text,
    Bytes,
    LocalDateTime, // int64 msecs since the epoch
    UtcDateTime,   // int64 msecs since the epoch
    Date,          // int64 Julian day
    Time,          // int32 msecs since midnight
    Boxed,         // uint32 index into the boxed values (anything else)
};

constexpr size_t BlockSize = size_t(1) << 20;

template <typename T> void put(std::vector<uint8_t> &out, T v)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

template <typename T> T get(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

} // namespace

int RowStore::append(const QVariant *values)
{
    m_rows.push_back(pack(values));
    return int(m_rows.size()) - 1;
}

void RowStore::replace(int row, const QVector<QVariant> &values)
{
    m_rows[size_t(row)] = pack(values.constData());
}

uint8_t *RowStore::allocate(size_t bytes)
{
    if (bytes > m_freeLeft) {
        const size_t size = std::max(bytes, BlockSize);
        m_blocks.push_back(std::make_unique<uint8_t[]>(size));
        m_blockBytes += size;
        m_free = m_blocks.back().get();
        m_freeLeft = size;
    }
    uint8_t *p = m_free;
    m_free += bytes;
    m_freeLeft -= bytes;
    return p;
}

const uint8_t *RowStore::pack(const QVariant *values)
{
    std::vector<uint8_t> &cells = m_scratch;
    cells.clear();
    std::vector<uint32_t> &offsets = m_offsets;
    offsets.resize(size_t(m_columns) + 1);
    for (int c = 0; c < m_columns; ++c) {
        offsets[size_t(c)] = uint32_t(cells.size());
        const QVariant &v = values[c];
        if (!v.isValid()) {
            cells.push_back(Invalid);
            continue;
        }
        const int type = v.typeId();
        if (v.isNull()) {   // drivers hand out nulls typed by their column
            cells.push_back(TypedNull);
            put<int32_t>(cells, type);
            continue;
        }
        switch (type) {
        case QMetaType::Int:
            cells.push_back(Int32);
            put<int32_t>(cells, v.toInt());
            break;
        case QMetaType::UInt:
            cells.push_back(UInt32);
            put<uint32_t>(cells, v.toUInt());
            break;
        case QMetaType::LongLong:
            cells.push_back(Int64);
            put<int64_t>(cells, v.toLongLong());
            break;
        case QMetaType::ULongLong:
            cells.push_back(UInt64);
            put<uint64_t>(cells, v.toULongLong());
            break;
        case QMetaType::Double:
            cells.push_back(Double);
            put<double>(cells, v.toDouble());
            break;
        case QMetaType::Bool:
            cells.push_back(Bool);
            cells.push_back(v.toBool() ? 1 : 0);
            break;
        case QMetaType::QString: {
            const QString s = v.toString();
            if (fitsLatin1(s)) {
                cells.push_back(Latin1Text);
                const size_t at = cells.size();
                cells.resize(at + size_t(s.size()));
                for (qsizetype i = 0; i < s.size(); ++i)
                    cells[at + size_t(i)] = uint8_t(s[i].unicode());
            } else {
                cells.push_back(Utf16Text);
                const size_t at = cells.size();
                cells.resize(at + size_t(s.size()) * 2);
                std::memcpy(cells.data() + at, s.utf16(), size_t(s.size()) * 2);
            }
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            cells.push_back(Bytes);
            cells.insert(cells.end(), b.begin(), b.end());
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (dt.isValid() && (dt.timeSpec() == Qt::LocalTime || dt.timeSpec() == Qt::UTC)) {
                cells.push_back(dt.timeSpec() == Qt::UTC ? UtcDateTime : LocalDateTime);
                put<int64_t>(cells, dt.toMSecsSinceEpoch());
                break;
            }
            goto boxed;
        }
        case QMetaType::QDate:
            if (v.toDate().isValid()) {
                cells.push_back(Date);
                put<int64_t>(cells, v.toDate().toJulianDay());
                break;
            }
            goto boxed;
        case QMetaType::QTime:
            if (v.toTime().isValid()) {
                cells.push_back(Time);
                put<int32_t>(cells, v.toTime().msecsSinceStartOfDay());
                break;
            }
            goto boxed;
        default:
        boxed:
            cells.push_back(Boxed);
            put<uint32_t>(cells, uint32_t(m_boxed.size()));
            m_boxed.push_back(v);
            break;
        }
    }
    offsets[size_t(m_columns)] = uint32_t(cells.size());

    // Offsets count from the start of the row record, past the header.
    const bool wide = size_t(m_columns + 1) * 2 + 1 + cells.size() > 0xffff;
    const size_t width = wide ? 4 : 2;
    const size_t header = 1 + size_t(m_columns + 1) * width;
    uint8_t *row = allocate(header + cells.size());
    row[0] = uint8_t(width);
    for (size_t c = 0; c <= size_t(m_columns); ++c) {
        const uint32_t off = uint32_t(header + offsets[c]);
        if (wide)
            std::memcpy(row + 1 + c * 4, &off, 4);
        else {
            const uint16_t o16 = uint16_t(off);
            std::memcpy(row + 1 + c * 2, &o16, 2);
        }
    }
    if (!cells.empty())
        std::memcpy(row + header, cells.data(), cells.size());
    return row;
}

QVariant RowStore::value(int rowIndex, int column) const
{
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0 || column >= m_columns)
        return {};
    const uint8_t *row = m_rows[size_t(rowIndex)];
    uint32_t begin, end;
    if (row[0] == 4) {
        begin = get<uint32_t>(row + 1 + size_t(column) * 4);
        end = get<uint32_t>(row + 1 + size_t(column + 1) * 4);
    } else {
        begin = get<uint16_t>(row + 1 + size_t(column) * 2);
        end = get<uint16_t>(row + 1 + size_t(column + 1) * 2);
    }
    const uint8_t *p = row + begin + 1;
    const size_t n = end - begin - 1;
    switch (row[begin]) {
    case Invalid:
        return {};
    case TypedNull:
        return QVariant(QMetaType(get<int32_t>(p)));
    case Int32:
        return get<int32_t>(p);
    case UInt32:
        return get<uint32_t>(p);
    case Int64:
        return qlonglong(get<int64_t>(p));
    case UInt64:
        return qulonglong(get<uint64_t>(p));
    case Double:
        return get<double>(p);
    case Bool:
        return *p != 0;
    case Latin1Text:
        return QString::fromLatin1(reinterpret_cast<const char *>(p), qsizetype(n));
    case Utf16Text: {
        QString s(qsizetype(n / 2), Qt::Uninitialized);
        std::memcpy(s.data(), p, n);
        return s;
    }
    case Bytes:
        return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
    case LocalDateTime:
        return QDateTime::fromMSecsSinceEpoch(get<int64_t>(p), Qt::LocalTime);
    case UtcDateTime:
        return QDateTime::fromMSecsSinceEpoch(get<int64_t>(p), Qt::UTC);
    case Date:
        return QDate::fromJulianDay(get<int64_t>(p));
    case Time:
        return QTime::fromMSecsSinceStartOfDay(get<int32_t>(p));
    case Boxed:
        return m_boxed[get<uint32_t>(p)];
    }
    return {};
}

QVector<QVariant> RowStore::row(int rowIndex) const
{
    QVector<QVariant> out(m_columns);
    for (int c = 0; c < m_columns; ++c)
        out[c] = value(rowIndex, c);
    return out;
}

size_t RowStore::memoryUsed() const
{
    return m_blockBytes + m_rows.capacity() * sizeof(const uint8_t *) + m_boxed.capacity() * sizeof(QVariant);
}

} // namespace db
