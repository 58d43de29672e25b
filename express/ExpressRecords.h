#pragma once
// Express records (t_express): one per parcel a waybill was printed for, made from order rows.

#include "common/Desk.h"
#include "platform/db/UniQuery.h"

#include <QString>

// The sending shop as the workbench's company record gives it.
struct TExpressSender {
    QString FContactMan;
    QString FName;
    QString Faddress;
    QString FPostCode;
    QString FTel;
    QString FPhone;
};

// The receiver's full address: state, city and district in front of receiver_address, each
// first removed from it once (exactly, case-sensitive), so an address that already starts with
// them is not doubled and one that lacks them gains them.
QString ComposeReceiveAddr(const QString &state, const QString &city, const QString &district,
                           const QString &address);

// Makes, on the desk's connection, one t_express record per row of sourceSql (t_taoorderform
// rows), keyed by the desk's user (FBiller), and answers the FID of the last one as text ("0"
// when the source selects nothing).
//   mode "1": one record per order, FFromNo = tid; any other mode: FFromNo = FExpress_BillNo.
//   companyName: the company of orders whose FExpress_Name is empty (the company box).
//   expNoBox: the waybill number box; it is the number of a mode "2" record made from a
//   single-row source, every other record takes the order's FExpress_No.
// All records land together or none do: one guarded unit of work (db::RunGuarded), joining the
// caller's transaction. Ids are the database's. A database failure, also a source that cannot
// be read, raises db::DbError.
QString CreateExpressRecords(const TDesk &desk, const QString &sourceSql, const QString &mode,
                             const QString &companyName, const TExpressSender &sender, const QString &expNoBox);

// Runs one statement; a failure is written to the daily log with the statement and raised as
// db::DbError, so that a unit of work stops at once.
void RunStatement(db::TUniQuery &query, const QString &sql);
// Opens a select and answers its number of rows; a failure (a lock wait that ran out, a lost
// connection) is raised as db::DbError, never read as "no rows".
int SelectRows(db::TUniQuery &query, const QString &sql);
// Runs an insert and answers the id the database gave the new row.
qlonglong InsertGetID(db::TUniQuery &query, const QString &sql);

// Whether the order tid has an express record (through its parcel number); the record's FID row
// is left open in tool. A lookup that fails raises db::DbError.
bool HasExpressRecord(db::TUniQuery &tool, const QString &tid);
