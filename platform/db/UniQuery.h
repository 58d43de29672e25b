#pragma once
// Database access components: a connection on Qt SQL (SQLite or MariaDB) and a client-side
// dataset that holds the rows of a select, filters them, scrolls, and writes appended or
// edited rows back by their FID key.
//
// Every failure is raised as db::DbError; the common database operations turn it into
// -1 / false for their callers.

#include "platform/Export.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <stdexcept>

namespace db {

namespace RecordFilter {
struct Node;
}

class VUZ_PLATFORM_EXPORT DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Quotes a text as an SQL literal: embedded quotes doubled, wrapped in single quotes.
// Every text value that goes into an SQL statement passes through here.
VUZ_PLATFORM_EXPORT QString QuotedStr(const QString &text);

// Connection parameters; kind is "QSQLITE" or "QMARIADB".
struct ConnectionParams {
    QString kind = QStringLiteral("QSQLITE");
    QString database;   // SQLite file path, or MariaDB schema name
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user;
    QString password;
    QString socket;     // MariaDB unix socket; used instead of host/port when set
};

class VUZ_PLATFORM_EXPORT TUniConnection {
public:
    TUniConnection();
    ~TUniConnection();
    TUniConnection(const TUniConnection &) = delete;
    TUniConnection &operator=(const TUniConnection &) = delete;

    // Opens the connection; raises DbError with the driver's message on failure.
    void Open(const ConnectionParams &params);
    void Close();
    bool Connected() const;
    bool IsSQLite() const;
    const ConnectionParams &Params() const { return m_params; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Runs one statement that returns no rows; raises DbError on failure.
    void ExecDirect(const QString &sql);

    QSqlDatabase &Database() { return m_db; }

private:
    QSqlDatabase m_db;
    QString m_name;
    ConnectionParams m_params;
    bool m_inTransaction = false;
};

class TUniQuery;

// A field of the current record. Reads give null-aware values; writes are allowed while the
// dataset is in edit or insert state.
class VUZ_PLATFORM_EXPORT TField {
public:
    TField(TUniQuery *q, int index) : m_q(q), m_index(index) {}
    QString FieldName() const;
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qlonglong AsLargeInt() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    void SetValue(const QVariant &v);
    void SetAsString(const QString &v) { SetValue(v); }
    int Index() const { return m_index; }

private:
    TUniQuery *m_q;
    int m_index;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

class VUZ_PLATFORM_EXPORT TUniQuery {
public:
    explicit TUniQuery(TUniConnection *connection = nullptr);
    ~TUniQuery();
    TUniQuery(const TUniQuery &) = delete;
    TUniQuery &operator=(const TUniQuery &) = delete;

    void SetConnection(TUniConnection *connection) { m_conn = connection; }
    TUniConnection *Connection() const { return m_conn; }

    // SQL text
    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql);
    void ClearSQL() { SetSQL(QString()); }

    // Opens the select and fetches every row; raises DbError on failure.
    void Open();
    // Runs a statement that returns no rows; raises DbError on failure. Returns rows affected.
    int Execute();
    void Close();
    bool Active() const { return m_active; }
    // Runs the select again and goes back to the record that was current (by FID when the
    // result has one, else by position).
    void Refresh();

    // Navigation over the visible (filtered) records.
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;              // 1-based position among the visible records, 0 when empty
    void SetRecNo(int recNo);

    // Fields
    int FieldCount() const { return m_fieldNames.size(); }
    QStringList FieldNames() const { return m_fieldNames; }
    TField *FindField(const QString &name);         // nullptr when the result has no such field
    TField &FieldByName(const QString &name);       // raises DbError when missing
    TField &Fields(int index);
    QVariant Value(int fieldIndex) const;           // of the current record
    void SetValue(int fieldIndex, const QVariant &v);

    // Writing: the table is taken from the select's first "from" unless set explicitly.
    void SetUpdateTable(const QString &table) { m_updateTable = table; }
    QString UpdateTable() const;
    DataSetState State() const { return m_state; }
    void Append();
    void Edit();
    void Post();
    void Cancel();
    // Deletes the current record from the table by its FID.
    void Delete();

    // Client-side record filter: like with %, =, <>, and, or, parentheses; " " matches all.
    void SetFilter(const QString &filter);
    QString Filter() const { return m_filterText; }
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    void SetFilterCaseInsensitive(bool on);

    // Locate: finds the first visible record whose fields equal the values; moves to it.
    bool Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);
    bool Locate(const QString &field, const QVariant &value, bool caseInsensitive = false,
                bool partialKey = false);

    // Bookmarks survive filtering; an invalid bookmark is -1.
    using TBookmark = int;
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark b) const;
    void GotoBookmark(TBookmark b);

    // Called after each move of the current record, while enabled.
    void SetAfterScroll(std::function<void(TUniQuery &)> handler) { m_afterScroll = std::move(handler); }
    bool AfterScrollEnabled() const { return m_afterScrollEnabled; }
    void SetAfterScrollEnabled(bool on) { m_afterScrollEnabled = on; }

    // Raw row access for views that show the whole result (grids).
    int VisibleRowToRecord(int visibleRow) const;
    QVariant RowValue(int visibleRow, int fieldIndex) const;

    // Registered listeners are told when the rows or the filter change (grids reset).
    using ChangeListener = std::function<void()>;
    int AddChangeListener(ChangeListener l);
    void RemoveChangeListener(int id);
    // Expires when the dataset is destroyed, so that a view outliving it can tell.
    std::weak_ptr<void> LifeToken() const { return m_lifeToken; }

private:
    friend class TField;
    void requireActive() const;
    void requireConnection() const;
    void rebuildVisible();
    void refilter();
    void moveTo(int visiblePos);
    void fireAfterScroll();
    void notifyChanged();
    int fieldIndex(const QString &name) const;
    bool matchesFilter(int row) const;

    TUniConnection *m_conn = nullptr;
    QString m_sql;
    bool m_active = false;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;               // lower-case name to index
    std::vector<std::unique_ptr<TField>> m_fields;
    QVector<QVector<QVariant>> m_rows;
    QVector<int> m_visible;                         // row indexes in display order
    int m_pos = -1;                                 // index into m_visible
    bool m_eof = true;
    bool m_bof = true;

    DataSetState m_state = DataSetState::Inactive;
    QVector<QVariant> m_editBuffer;
    QVector<bool> m_modified;
    int m_editRow = -1;
    QString m_updateTable;

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterCaseInsensitive = false;
    std::shared_ptr<const RecordFilter::Node> m_filterTree;

    std::function<void(TUniQuery &)> m_afterScroll;
    bool m_afterScrollEnabled = true;
    QHash<int, ChangeListener> m_listeners;
    int m_nextListener = 1;
    std::shared_ptr<void> m_lifeToken = std::make_shared<int>(0);
};

// Switches a query's after-scroll handler off for the life of the guard.
class VUZ_PLATFORM_EXPORT AfterScrollOff {
public:
    explicit AfterScrollOff(TUniQuery &q) : m_q(q), m_was(q.AfterScrollEnabled()) { q.SetAfterScrollEnabled(false); }
    ~AfterScrollOff() { m_q.SetAfterScrollEnabled(m_was); }
    AfterScrollOff(const AfterScrollOff &) = delete;
    AfterScrollOff &operator=(const AfterScrollOff &) = delete;

private:
    TUniQuery &m_q;
    bool m_was;
};

} // namespace db
