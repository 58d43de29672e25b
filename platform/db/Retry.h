#pragma once
// A unit of work that checks and then writes, run in one guarded transaction and run again from
// its start when the database gave up on a lock (deadlock, lock-wait time-out, SQLite busy) or
// the server dropped the connection before the commit (the server rolled the transaction back;
// the next run begins on the connection opened again, see TUniConnection::Run).
//
//   const int retries = db::RunGuarded(conn, [&] {
//       ... select ... for update, re-check, write ...
//   });
//
// The unit is the whole transaction: it runs inside a TransactionGuard that RunGuarded commits
// (on SQLite begun IMMEDIATE: every unit checks and then writes, so it waits for the write lock
// at its start instead of failing at its first write while another process writes),
// so the unit must not commit itself, must not ask the user anything, and must leave no effect
// outside the database that a second run would repeat (collect results in variables the unit
// resets at its start). A lock conflict raised by a statement, or recorded by ExecSQL or OpenSQL
// (then whatever the unit raised afterwards, and the refused commit, count as that conflict),
// rolls the transaction back; after a short pause that grows with each attempt the unit runs
// again, up to `attempts` runs in all. Any other failure, and the last conflict, is raised to
// the caller as it came (DbError or the unit's own exception type). A connection lost while the
// commit was under way is raised too: the commit may have landed, so the unit never runs twice.
//
// Inside a guard that is already open the unit simply joins it: only the outermost unit of work
// can be run again, so the conflict is raised to it.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"

#include <functional>

namespace db {

// Runs the unit; answers how many times it was run again (0 when the first run landed).
VUZ_PLATFORM_EXPORT int RunGuarded(TUniConnection &connection, const std::function<void()> &unit, int attempts = 5);

// Retries made by RunGuarded in this process since it started (for reports and tests).
VUZ_PLATFORM_EXPORT long long GuardedRetries();

} // namespace db
