#pragma once
// Plain database operations on the host connection, the loose value readers and the SQL dialect
// record. OpenSQL and ExecSQL keep failures in: OpenSQL answers -1, ExecSQL false; both log the
// statement and, inside a guarded transaction, mark it failed (a lock conflict as one worth running
// the unit of work again for), so that a failed read can never be committed as "nothing found".
// ReadSQL is the select for callers that must stop with the database's words.

#include "platform/db/UniQuery.h"

#include <QString>
#include <QVariant>


// SQL fragments of the current dialect. "Now" is the shop's local time on both: SQLite's is
// asked for in local time (its plain 'now' is UTC), the MySQL dialect's is the server's clock.
struct TDBFun {
    QString Now;
    QString DateNow;
    QString DateTimeNow;
    QString totalDay;   // "#" stands for the date expression
    QString concat;
};

// Fills the record for a dialect code: 1 is SQLite, any other code the MySQL dialect.
void InitDBFun(int dbType, TDBFun &rec);

// Runs a select: -1 for a blank text or a failure, 0 when empty, else the number of records.
// A caller must tell -1 from 0: a read that failed has found nothing out.
int OpenSQL(db::TUniQuery &query, const QString &sql);
// Runs a select and answers the number of records (0 when empty); a failure is logged, marks a
// guarded transaction failed and is raised as the db::DbError the driver gave.
int ReadSQL(db::TUniQuery &query, const QString &sql);
// Opens a select as OpenSQL does, without counting its records: only the query's first rows
// (TUniQuery::FetchRows) are read now, the rest when something needs them (a grid fills itself
// in slices). False for a blank text or a failure.
bool OpenSQLFirstRows(db::TUniQuery &query, const QString &sql);
// Runs a statement: true when it worked; a failure is logged to the daily log and answers false.
bool ExecSQL(db::TUniQuery &query, const QString &sql);
// Max(field)+1 of a table on the connection, 1 for an empty table.
int GetMaxID(db::TUniConnection &conn, const QString &table, const QString &field);

// Appends a line to today's log file "log/yyyymmdd.txt" in the host's directory.
void AppendDailyLog(const QString &text);

// Loose value readers: null or unassigned values read as blank, 0 or "".
bool IsBlank(const QVariant &v);
double VarAsFloat(const QVariant &v);
int VarAsInt(const QVariant &v);
QString VarAsStr(const QVariant &v);

struct TNumberFormats {
    QString qtyFormat;
    int qtyDecimals = 2;
    QString priceFormat;
    int priceDecimals = 2;
};
// Display formats and decimals of quantities and prices from the company record of the connection.
TNumberFormats GetNumberFormats(db::TUniConnection &conn);

// The record filter that FillComboFromQuery (widgets/FillCombo.h) sets for a typed text.
QString ComboFilterText(const QString &field1, const QString &field2, const QString &field3, const QString &typedText);
