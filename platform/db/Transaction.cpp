#include "platform/db/Transaction.h"

namespace db {

TransactionGuard::TransactionGuard(TUniConnection &connection) : m_conn(connection)
{
    if (m_conn.m_guardDepth == 0) {
        // Guarded writes that belong together: on SQLite the write lock is taken at the start,
        // waiting under the busy time-out while another process writes. A transaction that read
        // first could not wait for it: SQLite refuses its first write at once when another
        // process holds the lock or wrote since the read.
        m_conn.StartWriteTransaction();
        m_conn.m_failure = QString();
        m_conn.m_failureRetryable = false;
        m_outermost = true;
    }
    ++m_conn.m_guardDepth;
}

TransactionGuard::~TransactionGuard()
{
    if (m_done)
        return;
    try {
        leave(true, QStringLiteral("a part of the transaction did not finish"));
    } catch (...) {
        // A destructor must not throw; the rollback's own failure leaves nothing to undo.
    }
}

void TransactionGuard::leave(bool failed, const QString &why)
{
    m_done = true;
    if (failed)
        m_conn.MarkTransactionFailed(why);
    if (--m_conn.m_guardDepth > 0)
        return;
    const QString failure = m_conn.m_failure;
    const bool retryable = m_conn.m_failureRetryable;
    m_conn.m_failure = QString();
    m_conn.m_failureRetryable = false;
    if (failure.isNull()) {
        m_conn.Commit();   // rolls back and raises when the server refuses
        return;
    }
    m_conn.Rollback();
    if (!failed)
        throw DbError(QStringLiteral("The transaction was rolled back: ") + failure, retryable);
}

void TransactionGuard::Commit()
{
    if (m_done)
        throw DbError(QStringLiteral("The transaction has already ended."));
    leave(false, QString());
}

bool TransactionGuard::ConflictMet() const
{
    return !m_done && m_conn.m_guardDepth > 0 && m_conn.m_failureRetryable;
}

void TransactionGuard::Rollback()
{
    if (m_done)
        return;
    leave(true, QStringLiteral("rolled back"));
}

} // namespace db
