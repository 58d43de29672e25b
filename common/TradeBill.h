#pragma once
// Whether a trade stands on a sale-out bill. There are two questions, and each is asked in one
// place only:
//
// - SaleOutOfTrade: the bill that the trade's bill number (t_taoorderform.FSaleOut_No) names,
//   as long as that bill exists. Viewing a trade's bill and deleting orders ask this: a trade
//   whose bill was deleted in the host may be deleted, and its view says the bill is gone.
// - FirstTradeOnSaleOutLines: a trade that a sale-out line names (t_saleoutlist.FFromNo). A new
//   bill asks this: the link from a bill back to its trades lives on its lines, so a trade counts
//   as generated while any line names it, and a bill whose lines were deleted blocks nothing.

#include "platform/db/UniQuery.h"

#include <QString>
#include <QStringList>

// The FID of the sale-out bill carrying the trade's bill number, 0 when there is none. With
// lock (MariaDB) the bill's row is kept from the other desks until the transaction ends. Runs on
// q; a read that fails raises db::DbError.
int SaleOutOfTrade(db::TUniQuery &q, const QString &tid, bool lock = false);

// The first of the trades (by their FID) that a sale-out line names, empty when none. Runs on q;
// a read that fails raises db::DbError: it has not found out that the trades are free.
QString FirstTradeOnSaleOutLines(db::TUniQuery &q, const QStringList &tids);
