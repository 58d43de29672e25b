/*
 * Keeps query rows compactly. Each row is built cell by cell in a scratch buffer (beginRow, then
 * addValue or a typed add call per column, then finishRow or replace) and is then copied into
 * arena blocks as one record: a width byte, a table of cell offsets, and the cells, each a
 * one-byte tag followed by its payload. value decodes a cell back into a QVariant by its tag.
 * Values no tag describes are kept whole in a side vector, and their cell holds the index. A
 * replaced row's old record stays in its block; records are not freed one by one.
 */
#include "platform/db/RowStore.h"

#include <QDateTime>
#include <QStringView>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace db {

namespace {

// The tag is each cell's first byte. Fixed types have a payload of known size; texts and bytes get
// their length from the next cell's offset.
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

// Payloads sit at any byte offset, so they are read through memcpy rather than a typed pointer.
template <typename T> T get(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace

// values must hold m_columns entries; the answer is the new row's index.
int RowStore::append(const QVariant *values)
{
    beginRow();
    for (int c = 0; c < m_columns; ++c)
        addValue(values[c]);
    return finishRow();
}

void RowStore::replace(int row, const QVector<QVariant> &values)
{
    beginRow();
    for (int c = 0; c < m_columns; ++c)
        addValue(values[c]);
    // The row's old record is not freed; the row index now points at the new record.
    m_rows[size_t(row)] = commit();
}

// Blocks grow from 64 KiB (a drop-down list's query stays small) to 2 MiB; the big ones are
// aligned and offered to the kernel as huge pages, so that filling 200,000 rows takes a page
// fault every 2 MiB instead of every 4 KiB.
uint8_t *RowStore::allocate(size_t bytes)
{
    if (bytes > m_freeLeft) {
        // Block sizes run 64 KiB, 128 KiB and so on up to 2 MiB. A request larger than the next
        // block gets its own block rounded up to whole 2 MiB, e.g. 3 MiB gives 4 MiB; the old
        // block's unused rest is left behind.
        const size_t grown = m_blocks.empty() ? FirstBlock : std::min(m_lastBlock * 2, HugeBlock);
        const size_t size = bytes <= grown ? grown : (bytes + HugeBlock - 1) / HugeBlock * HugeBlock;
        void *p = nullptr;
        if (size >= HugeBlock) {
            // Every size reaching here is a multiple of 2 MiB, as aligned_alloc requires of the
            // size.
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

void RowStore::beginRow()
{
    // The scratch buffer keeps its capacity across rows and is only rewritten.
    m_cellBytes = 0;
    m_cell = 0;
    // The extra offset holds the end of the last cell.
    if (m_offsets.size() != size_t(m_columns) + 1)
        m_offsets.resize(size_t(m_columns) + 1);
}

// Room for one cell of the row being built; answers where its payload goes.
uint8_t *RowStore::cell(uint8_t tag, size_t payload)
{
    // No check against m_columns here; commit asserts that exactly m_columns cells were added.
    m_offsets[m_cell++] = uint32_t(m_cellBytes);
    const size_t need = m_cellBytes + 1 + payload;
    if (need > m_cells.size())
        m_cells.resize(std::max(need, m_cells.size() * 2 + 256));
    uint8_t *p = m_cells.data() + m_cellBytes;
    *p = tag;
    m_cellBytes = need;
    return p + 1;
}

void RowStore::addNull(int metaType)
{
    const int32_t t = metaType;
    std::memcpy(cell(TypedNull, 4), &t, 4);
}

void RowStore::addAscii(const char *p, size_t n)
{
    std::memcpy(cell(Latin1Text, n), p, n);
}

void RowStore::addUtf16(const char16_t *p, size_t n)
{
    // A text of Latin-1 characters only is stored at one byte a character: "abc" takes 3 payload
    // bytes, a single Chinese character 2.
    if (QtPrivate::isLatin1(QStringView(p, qsizetype(n)))) {
        uint8_t *out = cell(Latin1Text, n);
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(p[i]);
    } else {
        std::memcpy(cell(Utf16Text, n * 2), p, n * 2);
    }
}

void RowStore::addInt64(qint64 v)
{
    const int64_t x = v;
    std::memcpy(cell(Int64, 8), &x, 8);
}

void RowStore::addDouble(double v)
{
    std::memcpy(cell(Double, 8), &v, 8);
}

void RowStore::addBytes(const char *p, size_t n)
{
    // An empty array gets a cell with no payload, and its possibly null data pointer never reaches
    // memcpy.
    if (n)
        std::memcpy(cell(Bytes, n), p, n);
    else
        cell(Bytes, 0);
}

void RowStore::addValue(const QVariant &v)
{
    auto put = [this](uint8_t tag, const auto &x) { std::memcpy(cell(tag, sizeof(x)), &x, sizeof(x)); };
    // An invalid value comes back invalid, while a null keeps its type id, so value returns a null
    // of the same type.
    if (!v.isValid()) {
        cell(Invalid, 0);
        return;
    }
    if (v.isNull()) {   // drivers hand out nulls typed by their column
        addNull(v.typeId());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(v.constData());
        addUtf16(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
        return;
    }
    case QMetaType::Int: put(Int32, int32_t(v.toInt())); return;
    case QMetaType::UInt: put(UInt32, uint32_t(v.toUInt())); return;
    case QMetaType::LongLong: put(Int64, int64_t(v.toLongLong())); return;
    case QMetaType::ULongLong: put(UInt64, uint64_t(v.toULongLong())); return;
    case QMetaType::Double: put(Double, v.toDouble()); return;
    case QMetaType::Bool: *cell(Bool, 1) = v.toBool() ? 1 : 0; return;
    case QMetaType::QByteArray: {
        const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
        addBytes(b.constData(), size_t(b.size()));
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        // Only local and UTC date-times fit the msecs tag; the others, and invalid ones, are boxed
        // so their time spec survives.
        if (dt.isValid() && (dt.timeSpec() == Qt::LocalTime || dt.timeSpec() == Qt::UTC)) {
            put(dt.timeSpec() == Qt::UTC ? UtcDateTime : LocalDateTime, int64_t(dt.toMSecsSinceEpoch()));
            return;
        }
        break;
    }
    case QMetaType::QDate: {
        const QDate &d = *static_cast<const QDate *>(v.constData());
        if (d.isValid()) {
            put(Date, int64_t(d.toJulianDay()));
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime &t = *static_cast<const QTime *>(v.constData());
        if (t.isValid()) {
            put(Time, int32_t(t.msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    default:
        break;
    }
    // The index is taken before the push, so it points at the value pushed next.
    put(Boxed, uint32_t(m_boxed.size()));   // anything no tag describes
    m_boxed.push_back(v);
}

int RowStore::finishRow()
{
    m_rows.push_back(commit());
    return int(m_rows.size()) - 1;
}

// Writes the row built so far into the arena: header of offsets, then the cells as they are.
const uint8_t *RowStore::commit()
{
    const size_t n = size_t(m_columns);
    Q_ASSERT(m_cell == n);
    const size_t bytes = m_cellBytes;
    m_offsets[n] = uint32_t(bytes);
    // Offsets count from the start of the row record, past the header.
    const bool wide = (n + 1) * 2 + 1 + bytes > 0xffff;
    const size_t width = wide ? 4 : 2;
    const size_t header = 1 + (n + 1) * width;
    uint8_t *row = allocate(header + bytes);
    row[0] = uint8_t(width);
    if (wide) {
        for (size_t c = 0; c <= n; ++c) {
            // Offsets are stored from the record's start, header included, so value reads cells
            // without adding the header size.
            const uint32_t off = uint32_t(header + m_offsets[c]);
            std::memcpy(row + 1 + c * 4, &off, 4);
        }
    } else {
        for (size_t c = 0; c <= n; ++c) {
            const uint16_t o16 = uint16_t(header + m_offsets[c]);
            std::memcpy(row + 1 + c * 2, &o16, 2);
        }
    }
    if (bytes)
        std::memcpy(row + header, m_cells.data(), bytes);
    return row;
}

QVariant RowStore::value(int rowIndex, int column) const
{
    // An index out of range gives an invalid QVariant rather than failing.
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
    // A cell's payload length is the distance to the next cell's start minus its tag byte, so no
    // length is stored.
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
        // n counts bytes, so the text has n / 2 UTF-16 units.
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
    // Blocks count whole, unused tails included, plus the capacities of the row pointers and boxed
    // values; the scratch buffers and the heap data inside boxed values are not counted.
    return m_blockBytes + m_rows.capacity() * sizeof(const uint8_t *) + m_boxed.capacity() * sizeof(QVariant);
}

} // namespace db
