#pragma once
// Database access components: a connection on Qt SQL (SQLite or MariaDB) and a client-side
// dataset that holds the rows of a select, filters them, scrolls, and writes appended or
// edited rows back by their FID key.
//
// Every failure is raised as db::DbError; the common database operations turn it into
// -1 / false for their callers.

#include "platform/Export.h"
#include "platform/db/RowStore.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

class QSqlQuery;
class QSqlError;

namespace db {

namespace RecordFilter {
struct Node;
}
class TUniQuery;

class VUZ_PLATFORM_EXPORT DbError : public std::runtime_error {
public:
    // retryable: the server gave up on a lock (deadlock, lock-wait time-out, SQLite busy) or the
    // connection was lost inside a transaction (the server rolled it back); the same unit of work
    // run again from its start may well succeed (db::RunGuarded does that).
    // connectionLost: the server dropped the connection (gone away, lost, killed, idle time-out,
    // shut down), or it could not be opened again.
    explicit DbError(const QString &message, bool retryable = false, bool connectionLost = false);
    QString message() const { return QString::fromUtf8(what()); }
    bool Retryable() const { return m_retryable; }
    bool ConnectionLost() const { return m_connectionLost; }

private:
    bool m_retryable = false;
    bool m_connectionLost = false;
};

// The failure of a statement as the driver reported it: its text, the statement in brackets,
// and whether it was a lock conflict worth running the unit of work again for.
VUZ_PLATFORM_EXPORT DbError StatementError(const QSqlError &error, const QString &sql);
// A lock conflict: MariaDB's deadlock (1213) and lock-wait time-out (1205), SQLite's busy and
// locked results.
VUZ_PLATFORM_EXPORT bool IsLockConflict(const QSqlError &error);
// A connection the server has dropped: MariaDB's client errors 2006 (gone away), 2013 and 2055
// (lost), the server's 4031 (idle time-out), 1927 (killed) and 1053 (shutting down), and the Qt
// driver's own connection errors that carry no code (a driver that is no longer open).
VUZ_PLATFORM_EXPORT bool IsConnectionLost(const QSqlError &error);

// Quotes a text as an SQL literal: embedded quotes doubled, wrapped in single quotes.
// Every text value that goes into an SQL statement passes through here. A lone UTF-16
// surrogate and a NUL (neither belongs in a shop's text) each become U+FFFD, so that SQLite and
// MariaDB store the same characters and no text can end the literal early. So do the
// noncharacters U+FFFE and U+FFFF (SQLite reads them back as U+FFFD), and U+FEFF becomes
// U+2060, the same invisible no-break (the MariaDB driver drops a leading U+FEFF): what is
// stored reads back the same on both databases.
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

// The one rule of the loose number readers (fields and values alike): null reads 0; a number
// reads as itself; a text reads as the number it spells (blanks around it ignored), an integer
// reader cutting a fraction toward zero ("2.0000" of a decimal column is 2, "1.5" is 1); a text
// that is no number, and a number beyond the range, read as 0 or the nearest end of the range.
VUZ_PLATFORM_EXPORT double LooseFloat(const QVariant &v);
VUZ_PLATFORM_EXPORT qlonglong LooseInteger(const QVariant &v);
VUZ_PLATFORM_EXPORT int LooseInt(const QVariant &v);

class VUZ_PLATFORM_EXPORT TUniConnection {
public:
    TUniConnection();
    ~TUniConnection();
    TUniConnection(const TUniConnection &) = delete;
    TUniConnection &operator=(const TUniConnection &) = delete;

    // Opens the connection; raises DbError with the driver's message on failure.
    void Open(const ConnectionParams &params);
    void Close();
    // Opened and not closed since (a connection the server dropped still counts: it is opened
    // again before the next statement).
    bool Connected() const;
    bool IsSQLite() const;
    const ConnectionParams &Params() const { return m_params; }

    void StartTransaction();
    // A transaction that will write what it reads: on SQLite the write lock is taken at once
    // (waiting under the busy time-out while another process writes), so that nothing read
    // inside changes before it is written; elsewhere the same as StartTransaction.
    void StartWriteTransaction();
    // Commits; a commit that fails rolls back, leaves no transaction open and raises DbError.
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Guarded transactions (TransactionGuard) nest; a failure anywhere inside marks the whole
    // transaction failed, so that the outermost guard rolls it back instead of committing.
    int GuardDepth() const { return m_guardDepth; }
    // Marks the guarded transaction failed (no effect outside one). retryable: the failure was a
    // lock conflict, so the outermost guard's refusal says the unit may be run again.
    void MarkTransactionFailed(const QString &why, bool retryable = false);
    bool TransactionFailed() const { return m_guardDepth > 0 && !m_failure.isNull(); }
    QString TransactionFailure() const { return m_failure; }

    // Runs one statement that returns no rows; raises DbError on failure.
    void ExecDirect(const QString &sql);

    // What a statement does, for the rule that decides whether it may run again on a new
    // connection after the server dropped the old one.
    enum class Statement { Read, Write };
    // Runs one statement on the driver connection; `run` raises DbError (StatementError) when it
    // fails. A connection the server dropped is opened again (the parameters and session settings
    // of Open) and the statement run again where that cannot repeat or lose work: outside a
    // transaction a read always, a write when it never reached the server. Inside a transaction
    // the server has rolled the transaction back: nothing runs again here, a DbError that is
    // retryable tells db::RunGuarded to run its unit again whole. SQLite never loses its
    // connection: there the statement simply runs.
    // A read given its select text takes the connection through DatabaseForSelect.
    void Run(Statement kind, const std::function<void(QSqlDatabase &)> &run, const QString &selectSql = QString());

    // The driver connection, for statements run outside the dataset. Datasets still fetching
    // their rows finish first, so that a statement never runs beside an unfinished result. A
    // connection the server dropped while it was idle is opened again here before the statement
    // is sent, outside a transaction; inside one a retryable DbError is raised instead.
    QSqlDatabase &Database();
    // The driver connection for a select: datasets still fetching keep their open results (a
    // select changes no row they have yet to read, and the drivers keep several results open);
    // any other statement finishes them first, as Database() does.
    QSqlDatabase &DatabaseForSelect(const QString &sql);

    // Where a connection opened again is told (one line each); without it, Qt's log.
    void SetLog(std::function<void(const QString &)> log) { m_log = std::move(log); }
    // Connections opened again in this process (for reports and tests).
    static long long Reconnects();
    // Which session of this connection statements run in now: it grows each time the connection
    // is opened again, so a holder of session state (a named lock) can tell it was lost.
    long long Session() const { return m_session; }

    // Datasets of this connection that still have rows to fetch; they finish before any other
    // statement runs on the connection.
    void FinishPendingFetches();

private:
    // The driver connection after the check that the server still holds it (opened again if not).
    QSqlDatabase &liveConnection();
    friend class TUniQuery;
    bool serverGone() const;
    void reopen(const QString &why);
    void applySession();
    [[noreturn]] void lost(const DbError &error, bool inTransaction, bool mayHaveRun);
    QSqlDatabase m_db;
    QString m_name;
    std::function<void(const QString &)> m_log;
    ConnectionParams m_params;
    bool m_inTransaction = false;
    QVector<TUniQuery *> m_pending;
    friend class TransactionGuard;
    int m_guardDepth = 0;
    long long m_session = 0;
    bool m_reopenable = false;   // opened and not closed: a connection the server dropped is opened again
    QString m_failure;   // null while the guarded transaction is sound
    bool m_failureRetryable = false;
};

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

// What changed in a dataset, told to its listeners (grids). Positions are visible rows
// (0-based, after filtering). Only opening, closing, refreshing and filtering reset a view.
struct DataSetChange {
    enum Kind {
        Reset,          // everything may have changed; first is 1 when the same select was
                        // run again (Refresh), 0 for a new result
        RowsChanged,    // values of rows first..last changed
        RowsInserted,   // rows first..last are new (posted appends, rows fetched later)
        RowsRemoved,    // rows first..last left (deleted)
        Scrolled,       // the current record moved to first (-1: none)
    };
    Kind kind;
    int first = -1;
    int last = -1;
};

class VUZ_PLATFORM_EXPORT TUniQuery {
public:
    explicit TUniQuery(TUniConnection *connection = nullptr);
    ~TUniQuery();
    TUniQuery(const TUniQuery &) = delete;
    TUniQuery &operator=(const TUniQuery &) = delete;

    void SetConnection(TUniConnection *connection);
    TUniConnection *Connection() const { return m_conn; }

    // SQL text
    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql);
    void ClearSQL() { SetSQL(QString()); }

    // Opens the select; raises DbError on failure. The first FetchRows() rows are read at once
    // and the rest when something needs them: a grid scrolling down (or filling itself in the
    // background), navigation past them, RecordCount, Last, Locate, Refresh, a write, or any
    // other statement on the connection. Every row read is the row the select gave when it
    // was opened.
    void Open();
    // Rows read when the select opens; 0 reads every row at once.
    void SetFetchRows(int rows) { m_fetchRows = std::max(0, rows); }
    int FetchRows() const { return m_fetchRows; }
    // Runs a statement that returns no rows; raises DbError on failure. Returns rows affected.
    int Execute();
    void Close();
    bool Active() const { return m_active; }
    // Runs the select again and goes back to the record that was current (by FID when the
    // result has one, else by position).
    void Refresh();
    // Runs another select in place of the current result. The rows stay until the new result is
    // there: when the select fails, the dataset keeps its SQL and the rows read so far (rows its
    // old select had still to give are not waited for) and the DbError is raised.
    void Replace(const QString &sql);

    // Navigation over the visible (filtered) records. RecordCount reads every row first.
    int RecordCount() const;
    bool IsEmpty() const;
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;              // 1-based position among the visible records, 0 when empty
    void SetRecNo(int recNo);

    // Rows still to be read from the open select.
    bool MoreToFetch() const { return m_cursor != nullptr; }
    // Reads up to rows more rows; answers the number of visible rows this added.
    int FetchMore(int rows);
    void FetchAll();
    // Visible rows read so far (RecordCount without reading the rest).
    int FetchedCount() const { return m_active ? int(m_visible.size()) : 0; }
    // Bytes the rows read so far take.
    size_t RowsMemoryUsed() const { return m_rows.memoryUsed(); }

    // Fields
    int FieldCount() const { return m_fieldNames.size(); }
    QStringList FieldNames() const { return m_fieldNames; }
    TField *FindField(const QString &name);         // nullptr when the result has no such field
    TField &FieldByName(const QString &name);       // raises DbError when missing
    TField &Fields(int index);
    int FieldIndex(const QString &name) const { return fieldIndex(name); }   // -1 when missing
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

    // Bookmarks are row numbers of the result: they survive filtering, posting and deleting
    // other rows, but not reopening. An invalid bookmark is -1.
    using TBookmark = int;
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark b) const;
    void GotoBookmark(TBookmark b);
    // The visible position of a bookmarked record, -1 when it is not visible.
    int BookmarkToRow(TBookmark b) const;

    // Called after each move of the current record, while enabled.
    void SetAfterScroll(std::function<void(TUniQuery &)> handler) { m_afterScroll = std::move(handler); }
    bool AfterScrollEnabled() const { return m_afterScrollEnabled; }
    void SetAfterScrollEnabled(bool on) { m_afterScrollEnabled = on; }

    // Raw row access for views and reports: reads rows without moving the current record.
    int VisibleRowToRecord(int visibleRow) const;
    QVariant RowValue(int visibleRow, int fieldIndex) const;

    // Listeners (grids) are told of every change; see DataSetChange.
    using ChangeListener = std::function<void(const DataSetChange &)>;
    int AddChangeListener(ChangeListener l);
    void RemoveChangeListener(int id);
    // While controls are disabled (nesting), listeners hear nothing; enabling them again tells
    // them once what happened meanwhile. Loops over the records use it so that no grid follows
    // every step.
    void DisableControls() { ++m_controlsDisabled; }
    void EnableControls();
    bool ControlsDisabled() const { return m_controlsDisabled > 0; }
    // Expires when the dataset is destroyed, so that a view outliving it can tell.
    std::weak_ptr<void> LifeToken() const { return m_lifeToken; }

private:
    friend class TField;
    friend class TUniConnection;
    void requireActive() const;
    void requireConnection() const;
    void rebuildVisible();
    void refilter();
    void moveTo(int visiblePos);
    void fireAfterScroll();
    void notify(DataSetChange::Kind kind, int first = -1, int last = -1);
    int fieldIndex(const QString &name) const;
    bool matchesFilter(int row) const;
    QVariant storedValue(int row, int field) const { return m_rows.value(row, field); }
    // Reads rows until the visible position exists (or the select is exhausted).
    bool fetchUpTo(int visiblePos);
    std::unique_ptr<QSqlQuery> runSelect(const QString &sql);
    void takeResult(std::unique_ptr<QSqlQuery> q);
    void finishFetch();
    void closeData();
    void dropCursor();

    TUniConnection *m_conn = nullptr;
    QString m_sql;
    bool m_active = false;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;               // lower-case name to index
    std::vector<std::unique_ptr<TField>> m_fields;
    RowStore m_rows;
    QVector<int> m_visible;                         // row indexes in display order
    int m_pos = -1;                                 // index into m_visible
    bool m_eof = true;
    bool m_bof = true;
    std::unique_ptr<QSqlQuery> m_cursor;            // the open select while rows remain
    void *m_sqliteStmt = nullptr;                   // its SQLite statement, once read directly
    int m_fetchRows = 500;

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
    std::map<int, ChangeListener> m_listeners;   // in the order they came
    bool m_refreshing = false;
    int m_nextListener = 1;
    int m_controlsDisabled = 0;
    bool m_missedReset = false;
    bool m_missedChange = false;
    bool m_missedScroll = false;
    std::shared_ptr<void> m_lifeToken = std::make_shared<int>(0);
};

// Disables a dataset's controls for the life of the guard.
class VUZ_PLATFORM_EXPORT ControlsOff {
public:
    explicit ControlsOff(TUniQuery &q) : m_q(q) { q.DisableControls(); }
    ~ControlsOff() { m_q.EnableControls(); }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    TUniQuery &m_q;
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
