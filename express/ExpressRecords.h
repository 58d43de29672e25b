#pragma once
// Express records (t_express): one per parcel a waybill was printed for, made from order rows.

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

// Makes one t_express record per row of sourceSql (t_taoorderform rows) and answers the FID of
// the last one as text ("0" when the source selects nothing).
//   mode "1": one record per order, FFromNo = tid; any other mode: FFromNo = FExpress_BillNo.
//   companyName: the company of orders whose FExpress_Name is empty (the company box).
//   expNoBox: the waybill number box; it is the number of a mode "2" record made from a
//   single-row source, every other record takes the order's FExpress_No.
// All records land together or none do (one transaction, joining the caller's). A database
// failure raises db::DbError. Meeting an id that is already taken stops making records; those
// made before it are kept and the last of them is answered.
QString CreateExpressRecords(const QString &sourceSql, const QString &mode, const QString &companyName,
                             const TExpressSender &sender, const QString &expNoBox);

// Whether the order tid has an express record (through its parcel number); the record's FID row
// is left open in tool.
bool HasExpressRecord(db::TUniQuery &tool, const QString &tid);
