#pragma once
// A transaction scope guard: writes that belong together either all land or none do.
//
//   db::TransactionGuard tx(conn);
//   ... statements ...
//   tx.Commit();
//
// The outermost guard begins the transaction as one that writes (StartWriteTransaction: on
// SQLite `BEGIN IMMEDIATE`, waiting under the busy time-out for another process's write lock).
// Every other way out of the scope (an exception, Abort, an early return) rolls back in the
// destructor. Guards nest: an inner guard joins the outer transaction, and an inner guard left
// without Commit, or a statement that failed inside (ExecSQL answering false marks the
// transaction failed), makes the outermost Commit roll back and raise DbError naming the first
// failure. A commit that fails at the server rolls back and raises too, leaving the connection
// without a transaction.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"

namespace db {

class VUZ_PLATFORM_EXPORT TransactionGuard {
public:
    explicit TransactionGuard(TUniConnection &connection);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Outermost guard: commits (or raises DbError when the transaction was marked failed or the
    // commit failed; it is then rolled back). Inner guard: hands its part to the outer one.
    void Commit();
    // Gives up at once: the whole transaction is rolled back when the outermost guard ends.
    void Rollback();
    bool Outermost() const { return m_outermost; }
    // A statement of this transaction met a lock conflict (recorded by ExecSQL or OpenSQL): the
    // server may have rolled the work back already, and running the unit again may succeed.
    bool ConflictMet() const;

private:
    void leave(bool failed, const QString &why);
    TUniConnection &m_conn;
    bool m_outermost = false;
    bool m_done = false;
};

} // namespace db
