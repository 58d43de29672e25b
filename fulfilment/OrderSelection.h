#pragma once
// The workbench's selection as one value: each picked order as the list showed it, in the
// user's order. The windows read the list once into it and hand it to the transitions, which
// take the rows they need from it (the shipment's orders, the print run's rows, the deletion's
// rows, the tids).

#include "fulfilment/OrderEdit.h"
#include "fulfilment/PrintRun.h"
#include "fulfilment/Shipment.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SelectedOrder {
    QString tid;
    QString company;         // FExpress_Name
    QString number;          // FExpress_No
    QString seller;          // seller_nick
    QString isMoreSend;      // "1" for an order of a merged parcel
    QString expressBillNo;   // the merged parcel's key
};

struct OrderSelection {
    QList<SelectedOrder> orders;

    bool IsEmpty() const { return orders.isEmpty(); }
    QStringList Tids() const;
    QList<TShipOrder> ShipOrders() const;
    QList<TDeleteRow> DeleteRows() const;
    // Company and number trimmed, as the print run compares them with the store.
    QList<TPrintRunRow> PrintRows() const;
};
