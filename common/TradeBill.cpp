/*
 * Both lookups run a single select on the caller's query through ReadSQL, so a failed read is
 * raised and never taken as "no bill". Each then reads only the first row of its ordered result.
 */
#include "common/TradeBill.h"

#include "common/DBFun.h"

int SaleOutOfTrade(db::TUniQuery &q, const QString &tid, bool lock)
{
    // SQLite has no "for update", so no row lock is taken there. A query without a connection also
    // reads unlocked.
    const bool locking = lock && q.Connection() && !q.Connection()->IsSQLite();
    if (ReadSQL(q, QStringLiteral("select FID from t_saleoutform a where exists(select 1 from t_taoorderform b  where "
                                  "a.FBillNo=b.FSaleOut_No and b.tid=")
                       + db::QuotedStr(tid) + QStringLiteral(") order by FID") + (locking ? QStringLiteral(" for update") : QString()))
        == 0)
        return 0;
    q.First();
    return VarAsInt(q.FieldByName(QStringLiteral("FID")).Value());
}

QString FirstTradeOnSaleOutLines(db::TUniQuery &q, const QStringList &tids)
{
    if (tids.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString &tid : tids)
        quoted << db::QuotedStr(tid);
    // Ordering by FID with limit 1 picks the lowest-FID trade. For example, if tids A (FID 7) and
    // B (FID 3) both sit on lines, the answer is B.
    if (ReadSQL(q, QStringLiteral("select  tid from t_taoorderform a where tid in(") + quoted.join(QLatin1Char(','))
                       + QStringLiteral(") and exists( select 1 from t_saleoutlist b where a.tid=b.FFromNo) order by a.FID limit 1"))
        == 0)
        return QString();
    q.First();
    return VarAsStr(q.FieldByName(QStringLiteral("tid")).Value());
}
