#pragma once
// Where a report's records come from. The renderer walks a dataset once from its first record
// and keeps the values it needs; the dataset itself can be anything that scrolls forward.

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
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Text of a field of the current record; empty for a field the dataset does not have.
    virtual QString Value(const QString &field) const = 0;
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
    int RowCount() const { return m_rows.size(); }

    QStringList FieldNames() const override { return m_fields; }
    void First() override { m_pos = 0; }
    void Next() override { if (m_pos < m_rows.size()) ++m_pos; }
    bool Eof() const override { return m_pos >= m_rows.size(); }
    QString Value(const QString &field) const override;

private:
    QStringList m_fields;
    QHash<QString, int> m_index;   // lower-case field name to column
    QVector<QStringList> m_rows;
    int m_pos = 0;
    void rebuildIndex();
};

// A host database query as a report dataset. The query must be open; it is not owned.
class TUniQueryDataSet : public TReportDataSet {
public:
    explicit TUniQueryDataSet(db::TUniQuery &query) : m_q(query) {}
    QStringList FieldNames() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    QString Value(const QString &field) const override;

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
