#include "platform/db/RowStore.h"

#include <QDateTime>
#include <QStringView>

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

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

constexpr size_t FirstBlock = size_t(64) << 10;
constexpr size_t HugeBlock = size_t(2) << 20;

template <typename T> T get(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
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

// Blocks grow from 64 KiB (a drop-down list's query stays small) to 2 MiB; the big ones are
// aligned and offered to the kernel as huge pages, so that filling 200,000 rows takes a page
// fault every 2 MiB instead of every 4 KiB.
uint8_t *RowStore::allocate(size_t bytes)
{
    if (bytes > m_freeLeft) {
        const size_t grown = m_blocks.empty() ? FirstBlock : std::min(m_lastBlock * 2, HugeBlock);
        const size_t size = bytes <= grown ? grown : (bytes + HugeBlock - 1) / HugeBlock * HugeBlock;
        void *p = nullptr;
        if (size >= HugeBlock) {
            p = std::aligned_alloc(HugeBlock, size);
            if (p)
                madvise(p, size, MADV_HUGEPAGE);   // a hint: refused, the pages are ordinary ones
        } else {
            p = std::malloc(size);
        }
        if (!p)
            throw std::bad_alloc();
        m_blocks.emplace_back(static_cast<uint8_t *>(p));
        m_blockBytes += size;
        m_lastBlock = size;
        m_free = static_cast<uint8_t *>(p);
        m_freeLeft = size;
    }
    uint8_t *p = m_free;
    m_free += bytes;
    m_freeLeft -= bytes;
    return p;
}

// Two passes over the values: the first picks each cell's tag and size, the second writes the
// row straight into the arena, so that no value is copied twice and nothing is zero-filled.
const uint8_t *RowStore::pack(const QVariant *values)
{
    const size_t n = size_t(m_columns);
    m_offsets.resize(n + 1);
    m_tags.resize(n);
    size_t bytes = 0;
    for (size_t c = 0; c < n; ++c) {
        m_offsets[c] = uint32_t(bytes);
        const QVariant &v = values[c];
        uint8_t tag = Boxed;
        size_t size = 4;
        if (!v.isValid()) {
            tag = Invalid;
            size = 0;
        } else if (v.isNull()) {   // drivers hand out nulls typed by their column
            tag = TypedNull;
        } else {
            switch (v.typeId()) {
            case QMetaType::QString: {
                const QString &s = *static_cast<const QString *>(v.constData());
                tag = QtPrivate::isLatin1(QStringView(s)) ? Latin1Text : Utf16Text;
                size = size_t(s.size()) * (tag == Latin1Text ? 1 : 2);
                break;
            }
            case QMetaType::Int: tag = Int32; break;
            case QMetaType::UInt: tag = UInt32; break;
            case QMetaType::LongLong: tag = Int64; size = 8; break;
            case QMetaType::ULongLong: tag = UInt64; size = 8; break;
            case QMetaType::Double: tag = Double; size = 8; break;
            case QMetaType::Bool: tag = Bool; size = 1; break;
            case QMetaType::QByteArray:
                tag = Bytes;
                size = size_t(static_cast<const QByteArray *>(v.constData())->size());
                break;
            case QMetaType::QDateTime: {
                const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
                if (dt.isValid() && (dt.timeSpec() == Qt::LocalTime || dt.timeSpec() == Qt::UTC)) {
                    tag = dt.timeSpec() == Qt::UTC ? UtcDateTime : LocalDateTime;
                    size = 8;
                }
                break;
            }
            case QMetaType::QDate:
                if (static_cast<const QDate *>(v.constData())->isValid()) {
                    tag = Date;
                    size = 8;
                }
                break;
            case QMetaType::QTime:
                if (static_cast<const QTime *>(v.constData())->isValid())
                    tag = Time;
                break;
            default:
                break;
            }
        }
        m_tags[c] = tag;
        bytes += 1 + size;
    }
    m_offsets[n] = uint32_t(bytes);

    // Offsets count from the start of the row record, past the header.
    const bool wide = (n + 1) * 2 + 1 + bytes > 0xffff;
    const size_t width = wide ? 4 : 2;
    const size_t header = 1 + (n + 1) * width;
    uint8_t *row = allocate(header + bytes);
    row[0] = uint8_t(width);
    for (size_t c = 0; c <= n; ++c) {
        const uint32_t off = uint32_t(header + m_offsets[c]);
        if (wide) {
            std::memcpy(row + 1 + c * 4, &off, 4);
        } else {
            const uint16_t o16 = uint16_t(off);
            std::memcpy(row + 1 + c * 2, &o16, 2);
        }
    }
    uint8_t *out = row + header;
    for (size_t c = 0; c < n; ++c) {
        const QVariant &v = values[c];
        const uint8_t tag = m_tags[c];
        *out++ = tag;
        auto write = [&](auto x) {
            std::memcpy(out, &x, sizeof(x));
            out += sizeof(x);
        };
        switch (tag) {
        case Invalid:
            break;
        case TypedNull:
            write(int32_t(v.typeId()));
            break;
        case Latin1Text: {
            const QString &s = *static_cast<const QString *>(v.constData());
            const ushort *src = s.utf16();
            for (qsizetype i = 0; i < s.size(); ++i)
                out[i] = uint8_t(src[i]);
            out += s.size();
            break;
        }
        case Utf16Text: {
            const QString &s = *static_cast<const QString *>(v.constData());
            std::memcpy(out, s.utf16(), size_t(s.size()) * 2);
            out += size_t(s.size()) * 2;
            break;
        }
        case Int32: write(int32_t(v.toInt())); break;
        case UInt32: write(uint32_t(v.toUInt())); break;
        case Int64: write(int64_t(v.toLongLong())); break;
        case UInt64: write(uint64_t(v.toULongLong())); break;
        case Double: write(v.toDouble()); break;
        case Bool: *out++ = v.toBool() ? 1 : 0; break;
        case Bytes: {
            const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
            std::memcpy(out, b.constData(), size_t(b.size()));
            out += b.size();
            break;
        }
        case LocalDateTime:
        case UtcDateTime: write(int64_t(v.toDateTime().toMSecsSinceEpoch())); break;
        case Date: write(int64_t(v.toDate().toJulianDay())); break;
        case Time: write(int32_t(v.toTime().msecsSinceStartOfDay())); break;
        default:   // Boxed
            write(uint32_t(m_boxed.size()));
            m_boxed.push_back(v);
            break;
        }
    }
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
