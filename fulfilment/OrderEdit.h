#pragma once
// Editing the local orders: deleting orders that have gone no further than the download, and
// saving the receiver panel into an order.
//
// The deletion is two steps around the user's answer, which the window asks for: the plan
// (what would go, the refusal or the question) reads without writing, and the deletion itself
// is one guarded unit of work that locks the trades, checks them again and deletes them, so
// that a bill or an express record made by another desk while the question was open still
// keeps its trade.

#include "common/Outcome.h"
#include "platform/db/UniQuery.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// One selected row of the order list, as the grid shows it.
struct TDeleteRow {
    QString tid;
    QString isMoreSend;      // "1" for an order of a merged parcel
    QString expressBillNo;   // the parcel key: the tid of the parcel's key trade
};

// Whether the order tid has a sale-out bill (SaleOutOfTrade: its bill number names a bill that
// exists), or an express record (through its parcel key). A read that fails raises db::DbError.
bool OrderHasSaleOut(db::TUniQuery &tool, const QString &tid);
bool OrderHasExpressRecord(db::TUniQuery &tool, const QString &tid);

// What deleting a selection means, read without writing anything.
struct TDeletePlan {
    QList<TDeleteRow> rows;   // the selection, kept for the deletion's own check
    QStringList tids;         // every trade that would go: the selected ones first, in order
    bool mergedParcels = false;
    // The first order (in tids' order) with a sale-out bill ("订单号:<tid>已生成出货单,请先删除出货单!")
    // or an express record ("订单号:<tid>已生成快递单,请先删除快递单!"), each followed by "\n\r":
    // the whole deletion is refused with it. Empty when nothing stands in the way.
    QString refusal;
    // The question the window asks when there is no refusal: the warning about merged parcels
    // first when one is among them, then "您确定删除选中的 <n> 个订单吗?" and, on a line of its
    // own, "订单号:" with the first five numbers of tids (" 等" when there are more).
    QString question;
};

// The plan of deleting the selected rows: a merged order takes every order of its parcel with
// it. A read that fails raises db::DbError.
TDeletePlan PlanOrderDeletion(db::TUniConnection &conn, const QList<TDeleteRow> &rows);

struct TDeleteResult {
    bool deleted = false;
    QString refusal;   // set when a bill or a record appeared after the plan: nothing deleted
    QString failure;   // the database's words when the deletion failed: nothing deleted
};

// After the user said Yes to the plan's question: one guarded unit of work (db::RunGuarded)
// locks the trades (and the parcels' other orders), checks them again, and deletes trades and
// lines. A bill or record found now refuses the deletion with the plan's texts; a failure
// deletes nothing. Neither is shown here: the window tells the user.
TDeleteResult DeleteOrders(db::TUniConnection &conn, const TDeletePlan &plan);

// The receiver panel's values: the order column a box stands for, and its text.
using TPanelValues = QList<QPair<QString, QString>>;

// Writes the values into the order with the given FID in one statement (nothing to write is
// done at once). A failure (a text too long for its column, a broken connection) is logged and
// answered as the failure "修改失败" (warning box titled "错误"); nothing is written then.
// When the receiver's address changed and the order's parcel holds an electronic number (its
// routing, 大头笔 and 三段码, is the old address's), the save answers a warning, or with renumber
// set the question whether to give the number back and take a new one, renumber(tid) the
// second step.
TOutcome SaveReceiverPanel(db::TUniConnection &conn, const QString &fid, const TPanelValues &values,
                           const std::function<TOutcome(const QString &tid)> &renumber = {});
