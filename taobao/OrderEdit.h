#pragma once
// Editing the local orders: deleting orders that have gone no further than the download, and
// saving the receiver panel into an order.

#include "platform/db/UniQuery.h"

#include <QList>
#include <QPair>
#include <QString>

// One selected row of the order list, as the grid shows it.
struct TDeleteRow {
    QString tid;
    QString isMoreSend;      // "1" for an order of a merged parcel
    QString expressBillNo;   // the parcel key: the tid of the parcel's key trade
};

// Whether the order tid has a sale-out bill, or an express record (through its parcel key).
bool OrderHasSaleOut(db::TUniQuery &tool, const QString &tid);
bool OrderHasExpressRecord(db::TUniQuery &tool, const QString &tid);

// Deletes the selected orders and their lines; a merged order takes every order of its parcel
// with it. The first of them (selected rows first, in the rows' order) with a sale-out bill
// ("订单号:<tid>已生成出货单,请先删除出货单!") or an express record ("订单号:<tid>已生成快递单,请先删除快递单!")
// refuses the whole deletion with its message and stops the calling action (ui::Abort). Then
// the user is asked, with a warning first when a merged parcel is among them. Trades and lines
// go in one transaction: a failure deletes nothing and says "删除失败". True when deleted.
bool DeleteOrders(db::TUniConnection &conn, const QList<TDeleteRow> &rows);

// The receiver panel's values: the order column a box stands for, and its text.
using TPanelValues = QList<QPair<QString, QString>>;

// Writes the values into the order with the given FID in one statement. A failure (a text too
// long for its column, a broken connection) is logged and told ("修改失败"); answers false then,
// and also when there is nothing to write.
bool SaveReceiverPanel(db::TUniConnection &conn, const QString &fid, const TPanelValues &values);
