#pragma once
// Bill numbers: the type's prefix, the month "yyyymm" and a counter of at least five digits
// that restarts every month per type (CHD20240300008). The counters live in T_BillCode, one row
// per type and month, shared with the host's own numbering so that both continue one series.
//
// Several workstations number bills at once. TakeBillNo and NewBillNo read and advance the
// counter in one statement under the row's lock, inside the caller's transaction, so no number
// is handed out twice; the row lock holds until the caller commits or rolls back (a rolled-back
// number is free again). GetBillNo is only a preview. Every function reads and writes on the
// connection of the desk it is given; its database type chooses the dialect.

#include "common/Desk.h"

#include <QDate>
#include <QString>

// The counter text of a counter value: at least five digits, never cut.
QString BillCounterText(qlonglong counter);

// Preview of the next number of a type in a month; writes nothing. typeId is left as the
// caller set it when the type code is unknown, and the prefix is then empty.
void GetBillNo(const TDesk &desk, const QString &billTypeNo, const QString &yearMonth, int &typeId, QString &billNo, QString &prefix);
// Advances the counter after a previewed number was used (creates the month's row with 1).
bool UpdateBillCode(const TDesk &desk, const QString &typeId, const QString &prefix, const QString &yearMonth);
// The database server's date and its month key "yyyymm" (on SQLite the desk's local date); false
// when it cannot be read.
bool GetServerDate(const TDesk &desk, QDate &serverDate, QString &yearMonth);
// Takes the next number of a type in the server's month and advances the counter; the empty text
// when the server date, the type or the counter cannot be read.
QString NewBillNo(const TDesk &desk, const QString &billTypeNo);
// Takes the next number of a type in the given month and advances the counter in one step.
// Answers the empty text when the counter could not be advanced (the number would not be safe).
QString TakeBillNo(const TDesk &desk, const QString &billTypeNo, const QString &yearMonth, int *typeId = nullptr, QString *prefix = nullptr);
