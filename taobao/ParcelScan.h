#pragma once
// Scan-to-ship at the packing table: a scanned waybill number (typed or electronic) finds its
// parcel, which is marked scanned with the time and the operator (t_parcelscan, one row per
// parcel, written at once). Two packing tables on one database never both mark the same parcel:
// the parcel's orders are locked, the mark re-read and written in one unit of work, and a unique
// key on the parcel stands behind it. The scanned parcels are then shipped in one batch.

#include "taobao/Shipment.h"

#include "platform/db/UniQuery.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TScanOutcome {
    enum class Kind {
        Found,            // marked scanned now
        AlreadyScanned,   // someone (maybe this table) scanned it before: nothing written
        Unknown,          // no order carries the number, or several parcels do
        Closed,           // an order of the parcel is closed, refunded or being refunded
        Shipped,          // the parcel was already shipped
    };
    Kind kind = Kind::Unknown;
    QString number;
    QString parcel;          // the parcel key
    QStringList tids;        // the parcel's orders
    QString receiver;        // receiver name of the first order
    QString company;         // FExpress_Name
    QString scannedBy;       // AlreadyScanned: who scanned it and when
    QDateTime scannedAt;
    qlonglong scanId = 0;    // Found: the mark's FID, for an undo
    QString detail;          // Closed: the status or refund that stops it
    // The big line the packing table shows.
    QString Text() const;
};

// Looks the scanned number up and marks its parcel. The number is trimmed; letters compare as
// typed. A failed read or write raises db::DbError (nothing is marked then).
TScanOutcome ScanParcel(db::TUniConnection &conn, const QString &number, const QString &operatorName);

// Takes a mark back (the last scan's undo). Answers false when it was gone already or the parcel
// has been shipped since.
bool UndoScan(db::TUniConnection &conn, qlonglong scanId);

// Parcels this operator scanned whose orders still wait for shipment, oldest scan first: one
// order per trade (a merged parcel gives each of its trades, under the parcel's number).
QList<TShipOrder> ScannedOrders(db::TUniConnection &conn, const QString &operatorName);
// How many parcels the operator has scanned and not yet shipped.
int ScannedParcelCount(db::TUniConnection &conn, const QString &operatorName);
