/*
 * Holds report records in memory, built either from field names and rows or from a JSON array of
 * objects. It also copies any dataset into the TDataTable snapshot that a render reads. Every cell
 * is kept as text, and reads outside the rows or columns give an empty string.
 */
#include "platform/report/ReportData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace report {

TMemoryDataSet::TMemoryDataSet(QStringList fields, QVector<QStringList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows))
{
}

QString TMemoryDataSet::Value(int row, int column) const
{
    // Rows added with AddRow may be shorter than the field list. QStringList::value gives an empty
    // string for such a column and for a negative one.
    if (row < 0 || row >= m_rows.size()) return {};
    return m_rows[row].value(column);
}

// Turns a JSON scalar into cell text. Whole numbers lose the decimal point (12.0 gives "12"),
// other numbers keep 15 significant digits (0.1 gives "0.1"), and booleans give "1" or "0". Null,
// arrays, objects and missing keys give an empty string.
static QString jsonText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The range test comes first: converting a double beyond qint64 is undefined.
        if (std::abs(d) < 1e15 && d == double(qint64(d))) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default: return {};
    }
}

std::unique_ptr<TMemoryDataSet> TMemoryDataSet::FromJson(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error) *error = pe.errorString();
        return nullptr;
    }
    if (!doc.isArray()) {
        if (error) *error = QStringLiteral("the data must be a JSON array of objects");
        return nullptr;
    }
    auto ds = std::make_unique<TMemoryDataSet>();
    // The first pass rejects any record that is not an object and collects field names in the
    // order they first appear, so a key found only in a later record still becomes a column.
    for (const QJsonValue &rv : doc.array()) {
        if (!rv.isObject()) {
            if (error) *error = QStringLiteral("every record must be a JSON object");
            return nullptr;
        }
        const QJsonObject o = rv.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!ds->m_fields.contains(it.key())) ds->m_fields.append(it.key());
    }
    for (const QJsonValue &rv : doc.array()) {
        const QJsonObject o = rv.toObject();
        QStringList row;
        // The second pass stores one text per field for each record. A key that the record lacks
        // reads as Undefined and becomes empty.
        for (const QString &f : ds->m_fields) row.append(jsonText(o.value(f)));
        ds->m_rows.append(row);
    }
    return ds;
}

TDataTable TDataTable::snapshot(TReportDataSet *ds)
{
    TDataTable t;
    // A null dataset gives an empty table with no fields and no rows.
    if (!ds) return t;
    t.fields = ds->FieldNames();
    // Names are keyed in lower case, so of two names that differ only in case, the later column
    // wins.
    for (int i = 0; i < t.fields.size(); ++i) t.index.insert(t.fields[i].toLower(), i);
    const int count = ds->RowCount();
    t.rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QStringList row;
        row.reserve(t.fields.size());
        // Reads every cell exactly once through Value, row by row.
        for (int c = 0; c < t.fields.size(); ++c) row.append(ds->Value(r, c));
        t.rows.append(row);
    }
    return t;
}

QString TDataTable::value(int row, int col) const
{
    if (row < 0 || row >= rows.size() || col < 0) return {};
    const QStringList &r = rows[row];
    return col < r.size() ? r[col] : QString();
}

} // namespace report
