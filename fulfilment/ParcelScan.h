#pragma once
// Scan-to-ship at the packing table: a scanned waybill number (typed or electronic), or the
// order number printed on the packing slip, finds its parcel, which is marked scanned with the
// time and the operator (t_parcelscan, one row per parcel, written at once). Two packing tables
// on one database never both mark the same parcel: the parcel's orders are locked, the mark
// re-read and written in one unit of work, and a unique key on the parcel stands behind it.
// Only a parcel of the seller who is logged in is marked, so that every mark can be shipped.
// The scanned parcels are then shipped in one batch.

#include "fulfilment/Shipment.h"

#include "platform/db/UniQuery.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TScanOutcome {
    enum class Kind {
        Found,            // marked scanned now
        AlreadyScanned,   // someone (maybe this table) scanned it before: nothing written
        Unknown,          // no order carries the number, several parcels do, or the order has no number
        Closed,           // an order of the parcel is closed, refunded or being refunded
        Shipped,          // the parcel was already shipped
        OtherSeller,      // the parcel belongs to another seller than the one logged in
        Cancelled,        // an electronic number that was given back: no order holds it any more
    };
    Kind kind = Kind::Unknown;
    QString scanned;         // what was scanned, trimmed
    QString number;          // the parcel's waybill number (the scanned one, or the order's)
    QString parcel;          // the parcel key
    QStringList tids;        // the parcel's orders (Unknown: the orders of the several parcels)
    QString receiver;        // receiver name of the first order
    QString company;         // FExpress_Name
    QString seller;          // the parcel's seller (OtherSeller) and the seller logged in
    QString loginSeller;
    QString scannedBy;       // AlreadyScanned: who scanned it and when
    QDateTime scannedAt;
    qlonglong scanId = 0;    // Found: the mark's FID, for an undo
    QString detail;          // Closed: the status or refund that stops it; Unknown: why
    // The big line the packing table shows.
    QString Text() const;
};

// Looks the scanned text up, as a waybill number and then as an order number, and marks its
// parcel when it belongs to loginSeller and can still be shipped. The text is trimmed; letters
// compare as typed. A failed read or write raises db::DbError (nothing is marked then).
TScanOutcome ScanParcel(db::TUniConnection &conn, const QString &scanned, const QString &operatorName,
                        const QString &loginSeller);

// Takes a mark back. Answers false when it was gone already or the parcel has been shipped since.
bool UndoScan(db::TUniConnection &conn, qlonglong scanId);

// One parcel an operator scanned that still waits for shipment, as the packing table lists it.
struct TScannedParcel {
    qlonglong scanId = 0;
    QString number;          // the number the mark was made with
    QString parcel;
    QStringList tids;
    QString receiver;
    QString company;
    QDateTime scannedAt;
};
// The operator's scanned parcels still waiting, newest scan first (what a reopened window lists).
QList<TScannedParcel> ScannedParcels(db::TUniConnection &conn, const QString &operatorName);

// Parcels this operator scanned whose orders still wait for shipment, oldest scan first: one
// order per trade (a merged parcel gives each of its trades, under the parcel's number).
QList<TShipOrder> ScannedOrders(db::TUniConnection &conn, const QString &operatorName);
// How many parcels the operator has scanned and not yet shipped.
int ScannedParcelCount(db::TUniConnection &conn, const QString &operatorName);
