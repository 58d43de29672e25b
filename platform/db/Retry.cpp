#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"

#include <QRandomGenerator>
#include <QThread>

#include <atomic>

namespace db {

namespace {
std::atomic<long long> g_retries{0};
}

int RunGuarded(TUniConnection &connection, const std::function<void()> &unit, int attempts)
{
    if (connection.GuardDepth() > 0) {
        TransactionGuard tx(connection);
        unit();
        tx.Commit();
        return 0;
    }
    attempts = std::max(attempts, 1);
    for (int attempt = 1;; ++attempt) {
        try {
            TransactionGuard tx(connection);
            try {
                unit();
            } catch (...) {
                // The unit stopped on its own terms (a refusal, a step that failed), but a
                // statement before that met a lock conflict or lost the connection: the stop may be its consequence, so
                // the unit runs again while attempts remain; the last one is raised as it came.
                if (!tx.ConflictMet() || attempt >= attempts)
                    throw;
                throw DbError(QStringLiteral("A lock conflict or a lost connection stopped the unit of work: ")
                                  + connection.TransactionFailure(),
                              true);
            }
            tx.Commit();
            return attempt - 1;
        } catch (const DbError &e) {
            if (!e.Retryable() || attempt >= attempts)
                throw;
        }
        // Both desks met on the same rows: a random pause keeps them from meeting again at once.
        ++g_retries;
        const int base = 20 << std::min(attempt - 1, 4);
        QThread::msleep(static_cast<unsigned long>(base + QRandomGenerator::global()->bounded(base)));
    }
}

long long GuardedRetries() { return g_retries.load(); }

} // namespace db
