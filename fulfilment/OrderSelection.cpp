/*
 * Turns the selection's orders into the row shape each transition takes. Each shape gets one row
 * per order, in the selection's order, with nothing merged or filtered out. Only the print rows
 * trim their values; the other shapes copy them as read.
 */
#include "fulfilment/OrderSelection.h"

QStringList OrderSelection::Tids() const
{
    QStringList out;
    for (const SelectedOrder &o : orders)
        out << o.tid;
    return out;
}

QList<TShipOrder> OrderSelection::ShipOrders() const
{
    QList<TShipOrder> out;
    for (const SelectedOrder &o : orders)
        out << TShipOrder{o.tid, o.company, o.number, o.seller, QString()};
    return out;
}

QList<TDeleteRow> OrderSelection::DeleteRows() const
{
    QList<TDeleteRow> out;
    for (const SelectedOrder &o : orders)
        out << TDeleteRow{o.tid, o.isMoreSend, o.expressBillNo};
    return out;
}

QList<TPrintRunRow> OrderSelection::PrintRows() const
{
    QList<TPrintRunRow> out;
    for (const SelectedOrder &o : orders)
        out << TPrintRunRow{o.tid.trimmed(), o.company.trimmed(), o.number.trimmed()};
    return out;
}
