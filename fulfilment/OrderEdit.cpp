#include "fulfilment/OrderEdit.h"

#include "common/DBFun.h"
#include "common/TradeBill.h"
#include "platform/db/Retry.h"
#include "fulfilment/EWaybills.h"
#include "fulfilment/ParcelStore.h"

#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace {

const QString kLineEnd = QStringLiteral("\n\r");

QString quotedList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &v : values)
        quoted << db::QuotedStr(v);
    return quoted.join(QLatin1Char(','));
}

void addOnce(QStringList &list, const QString &value)
{
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

// Opens a select; a failure is raised (a lock wait that ran out is worth running the unit again).
int selectRows(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    q.Open();
    return q.RecordCount();
}

void runStatement(db::TUniQuery &q, const QString &sql)
{
    try {
        q.Close();
        q.SetSQL(sql);
        q.Execute();
        q.Close();
    } catch (const db::DbError &) {
        AppendDailyLog(sql);
        throw;
    }
}

// The column values of every row of a one-column select.
QStringList column(db::TUniQuery &q, const QString &sql)
{
    QStringList out;
    selectRows(q, sql);
    for (q.First(); !q.Eof(); q.Next())
        out << q.Fields(0).AsString();
    return out;
}

// The trades a deletion of the rows takes and the first refusal. With lock (MariaDB: "for
// update") every row is read as it stands now and kept from the other desks until the end of
// the transaction: the trades first, then their bills and express records.
struct Scope {
    QStringList tids;
    bool merged = false;
    QString refusal;
};

Scope readScope(db::TUniConnection &conn, const QList<TDeleteRow> &rows, bool lock)
{
    const QString forUpdate = lock ? ParcelStore(conn).LockRows() : QString();
    db::TUniQuery tool(&conn);
    Scope scope;
    // What goes: the selected trades; for a merged order also its parcel's key trade and, as
    // the warning promises, every other order shipped under the same parcel key.
    QStringList parcels;
    for (const TDeleteRow &row : rows) {
        addOnce(scope.tids, row.tid.trimmed());
        if (row.isMoreSend.trimmed() == QLatin1String("1")) {
            addOnce(scope.tids, row.expressBillNo.trimmed());
            addOnce(parcels, row.expressBillNo.trimmed());
            scope.merged = true;
        }
    }
    if (scope.tids.isEmpty())
        return scope;
    if (!parcels.isEmpty())
        for (const QString &tid : column(tool, QStringLiteral("select tid from t_taoorderform where FIsMoreSend=1 and FExpress_BillNo in(")
                                                   + quotedList(parcels) + QStringLiteral(") order by FID") + forUpdate))
            addOnce(scope.tids, tid);
    // Each trade's parcel key as stored now (under the lock: as committed).
    QHash<QString, QStringList> keys;
    selectRows(tool, QStringLiteral("select tid,FExpress_BillNo from t_taoorderform where tid in(") + quotedList(scope.tids)
                         + QLatin1Char(')') + forUpdate);
    for (tool.First(); !tool.Eof(); tool.Next())
        keys[tool.Fields(0).AsString()] << tool.Fields(1).AsString();
    // Every trade that would go is tested, the selected ones first in the list's order. Asked
    // on every database: the embedded one keeps no sale-out bills, so there the question finds
    // none and a bill number alone never stands in the way.
    for (const QString &tid : scope.tids) {
        if (SaleOutOfTrade(tool, tid, lock) > 0) {
            scope.refusal = QStringLiteral("订单号:") + tid + QStringLiteral("已生成出货单,请先删除出货单!") + kLineEnd;
            return scope;
        }
        for (const QString &key : keys.value(tid)) {
            if (!key.isEmpty()
                && selectRows(tool, QStringLiteral("select FID from t_express where FFromNo=") + db::QuotedStr(key) + forUpdate) > 0) {
                scope.refusal = QStringLiteral("订单号:") + tid + QStringLiteral("已生成快递单,请先删除快递单!") + kLineEnd;
                return scope;
            }
        }
    }
    return scope;
}

} // namespace

bool OrderHasSaleOut(db::TUniQuery &tool, const QString &tid) { return SaleOutOfTrade(tool, tid) > 0; }

bool OrderHasExpressRecord(db::TUniQuery &tool, const QString &tid)
{
    return selectRows(tool, QStringLiteral("select FID from t_express a where  exists(select 1 from t_taoorderform b   "
                                           "where a.FFromNo=b.FExpress_BillNo and b.tid=")
                                + db::QuotedStr(tid) + QLatin1Char(')'))
           > 0;
}

TDeletePlan PlanOrderDeletion(db::TUniConnection &conn, const QList<TDeleteRow> &rows)
{
    const Scope scope = readScope(conn, rows, false);
    TDeletePlan plan;
    plan.rows = rows;
    plan.tids = scope.tids;
    plan.mergedParcels = scope.merged;
    plan.refusal = scope.refusal;
    if (plan.refusal.isEmpty()) {
        // How many orders go and which: the first numbers, the rest counted.
        constexpr int kNamed = 5;
        QString numbers = QStringList(scope.tids.mid(0, kNamed)).join(QStringLiteral(", "));
        if (scope.tids.size() > kNamed)
            numbers += QStringLiteral(" 等");
        plan.question = (scope.merged ? QStringLiteral("选中记录含有合并出货，出库单号相同的订单将被一起删除") + kLineEnd : QString())
                        + QStringLiteral("您确定删除选中的 %1 个订单吗?").arg(scope.tids.size()) + kLineEnd
                        + QStringLiteral("订单号:") + numbers;
    }
    return plan;
}

TDeleteResult DeleteOrders(db::TUniConnection &conn, const TDeletePlan &plan)
{
    TDeleteResult result;
    try {
        db::RunGuarded(conn, [&] {
            result = TDeleteResult{};
            // Locked and read again: what another desk did while the question was open counts.
            const Scope scope = readScope(conn, plan.rows, true);
            if (!scope.refusal.isEmpty()) {
                result.refusal = scope.refusal;
                return;
            }
            if (scope.tids.isEmpty())
                return;
            db::TUniQuery tool(&conn);
            const QString in = QStringLiteral(" where tid in(") + quotedList(scope.tids) + QLatin1Char(')');
            runStatement(tool, QStringLiteral("delete from t_taoorderform") + in);
            runStatement(tool, QStringLiteral("delete from t_taoorderlist") + in);
            result.deleted = true;
        });
    } catch (const db::DbError &e) {
        AppendDailyLog(e.message());
        result = TDeleteResult{};
        result.failure = e.message();
    }
    return result;
}

TOutcome SaveReceiverPanel(db::TUniConnection &conn, const QString &fid, const TPanelValues &values,
                           const std::function<TOutcome(const QString &tid)> &renumber)
{
    if (values.isEmpty())
        return TOutcome::Ok();
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The columns a courier routes by.
    static const QStringList routing{QStringLiteral("receiver_state"), QStringLiteral("receiver_city"),
                                     QStringLiteral("receiver_district"), QStringLiteral("receiver_address")};
    QStringList sets;
    for (const auto &[name, text] : values) {
        // Column names come from the panel's boxes, never from the user; anything else is a bug.
        if (!column.match(name).hasMatch())
            throw std::invalid_argument("not a column name: " + name.toStdString());
        sets << name + QLatin1Char('=') + db::QuotedStr(text);
    }
    // The shop has looked at the receiver: an address changed at Taobao no longer holds the
    // parcel back.
    sets << QStringLiteral("FAddrChanged=0");
    QString tid;
    bool moved = false;
    try {
        db::RunGuarded(conn, [&] {
            db::TUniQuery tool(&conn);
            tid.clear();
            moved = false;
            tool.SetSQL(QStringLiteral("select * from t_taoorderform where FID=") + db::QuotedStr(fid) + ParcelStore(conn).LockRows());
            tool.Open();
            if (!tool.IsEmpty()) {
                tool.First();
                // A parcel gone out keeps the number it went with.
                if (db::LooseInt(tool.FieldByName(QStringLiteral("FIsSendGood")).Value()) != 1)
                    tid = VarAsStr(tool.FieldByName(QStringLiteral("tid")).Value());
                for (const auto &[name, text] : values)
                    if (routing.contains(name, Qt::CaseInsensitive) && tool.FindField(name)
                        && VarAsStr(tool.FieldByName(name).Value()).trimmed() != text.trimmed())
                        moved = true;
            }
            runStatement(tool, QStringLiteral("update t_taoorderform set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where FID=")
                                   + db::QuotedStr(fid));
        });
    } catch (const db::DbError &e) {
        AppendDailyLog(e.message());
        return TOutcome::Fail(QStringLiteral("修改失败"), TOutcome::Kind::Warning, QStringLiteral("错误"));
    }
    TEWaybillRecord number;
    if (!moved || tid.isEmpty() || !FindEWaybill(conn, tid, &number))
        return TOutcome::Ok();
    const QString said = QStringLiteral("订单号:") + tid + QStringLiteral(" 已有电子面单") + number.waybillCode
                         + QStringLiteral(",面单上的大头笔和三段码是按原收件地址分配的。");
    if (!renumber)
        return TOutcome::Ok(said + QStringLiteral("请在电子面单窗口取消该面单号并重新取号。"), TOutcome::Kind::Warning);
    return TOutcome::Question(said + QStringLiteral("\n是否取消该面单号并按新地址重新取号?"), [renumber, tid] { return renumber(tid); });
}
