#pragma once
// Compact storage of a dataset's rows. A list of 200,000 trades of fifty columns held as
// QVariants costs several times the data itself (32 bytes a value plus a heap block a text), so
// each row is kept as one packed record in large arena blocks instead:
//
//   row    := width byte, offsets[columns + 1] (uint16, or uint32 when width is 4), cells
//   cell   := tag byte, payload
//
// A text is stored as Latin-1 when every character fits (one byte a character: codes, dates,
// numbers as text) and as UTF-16 otherwise (two bytes a Chinese character, less than UTF-8).
// The length of a payload is the distance to the next offset, so nothing stores lengths.
// Values read back as the QVariant the driver gave, with the same type: a null keeps its type.
//
// Rewriting a row (an edited record) packs a new record and leaves the old bytes unused; edits
// are few next to the rows a select brings, so the arena is not compacted.
//
// A select's rows are built cell by cell straight from the driver's cursor (beginRow, one add
// per column in order, finishRow): no QVariant is made for a value the driver hands over as
// bytes, and a row is written into the arena in one piece.

#include "platform/Export.h"

#include <QVariant>
#include <QVector>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace db {

class VUZ_PLATFORM_EXPORT RowStore {
public:
    explicit RowStore(int columns = 0) : m_columns(columns) {}
    RowStore(RowStore &&) = default;
    RowStore &operator=(RowStore &&) = default;

    int columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    void reserve(int rows) { m_rows.reserve(rows); }

    // Appends a row of columns() values; answers its index.
    int append(const QVariant *values);
    int append(const QVector<QVariant> &values) { return append(values.constData()); }
    // Replaces a row's values.
    void replace(int row, const QVector<QVariant> &values);

    // Building a row cell by cell; every column gets exactly one add, in column order.
    void beginRow();
    void addValue(const QVariant &v);   // any value, kept as append() keeps it
    void addNull(int metaType);         // a null of the driver's type (QVariant(QMetaType(t)))
    void addAscii(const char *p, size_t n);   // a QString whose characters are all below 0x80
    void addUtf16(const char16_t *p, size_t n);   // a QString
    void addInt64(qint64 v);            // a QVariant of qlonglong
    void addDouble(double v);
    void addBytes(const char *p, size_t n);   // a QByteArray
    int finishRow();                    // answers the row's index

    QVariant value(int row, int column) const;
    QVector<QVariant> row(int row) const;
    // Bytes held by the arena blocks and the row table.
    size_t memoryUsed() const;

private:
    uint8_t *cell(uint8_t tag, size_t payload);
    const uint8_t *commit();
    uint8_t *allocate(size_t bytes);

    int m_columns = 0;
    std::vector<const uint8_t *> m_rows;
    struct FreeBlock {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<uint8_t, FreeBlock>> m_blocks;
    size_t m_lastBlock = 0;
    size_t m_blockBytes = 0;   // bytes of all blocks
    uint8_t *m_free = nullptr; // next free byte of the last block
    size_t m_freeLeft = 0;
    std::vector<QVariant> m_boxed;   // values no tag describes (time zones, custom types): rare
    // The row being built: its cells (tag and payload) and where each cell starts.
    std::vector<uint8_t> m_cells;
    size_t m_cellBytes = 0;
    std::vector<uint32_t> m_offsets;
    size_t m_cell = 0;
};

} // namespace db
