#pragma once
// Where a report's records come from. The renderer reads every cell of a dataset once, by row
// and column, and keeps the texts it needs. Reading never moves a cursor: a host query shown in
// a window keeps its current record, and its after-scroll handler stays quiet while a report
// renders over it.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace db { class TUniQuery; }

namespace report {

class TReportDataSet {
public:
    virtual ~TReportDataSet() = default;
    virtual QStringList FieldNames() const = 0;
    virtual int RowCount() const = 0;
    // Text of a cell; column indexes FieldNames(). Empty outside the rows or the columns.
    virtual QString Value(int row, int column) const = 0;
};

// Rows held in memory.
class TMemoryDataSet : public TReportDataSet {
public:
    TMemoryDataSet() = default;
    TMemoryDataSet(QStringList fields, QVector<QStringList> rows);

    // Reads a JSON array of objects (one object per record; numbers and booleans become text).
    // Answers null and sets error for anything else.
    static std::unique_ptr<TMemoryDataSet> FromJson(const QByteArray &json, QString *error = nullptr);

    void AddRow(const QStringList &values) { m_rows.append(values); }

    QStringList FieldNames() const override { return m_fields; }
    int RowCount() const override { return m_rows.size(); }
    QString Value(int row, int column) const override;

private:
    QStringList m_fields;
    QVector<QStringList> m_rows;
};

// A host database query as a report dataset: its visible records (filter applied, in display
// order), read in place. The query must be open; it is not owned.
class TUniQueryDataSet : public TReportDataSet {
public:
    explicit TUniQueryDataSet(db::TUniQuery &query) : m_q(query) {}
    QStringList FieldNames() const override;
    int RowCount() const override;
    QString Value(int row, int column) const override;

private:
    db::TUniQuery &m_q;
};

// The records a render works from: a snapshot of the dataset with case-blind field lookup.
struct TDataTable {
    QStringList fields;
    QHash<QString, int> index;     // lower-case name to column
    QVector<QStringList> rows;

    static TDataTable snapshot(TReportDataSet *ds);
    int column(const QString &name) const { return index.value(name.toLower(), -1); }
    QString value(int row, int col) const;
};

} // namespace report
