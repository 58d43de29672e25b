#include "taobao/OrderEdit.h"

#include "common/DBFun.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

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

void failed(const QString &text)
{
    ui::dialogs().message(ui::MsgKind::Warning, text, QStringLiteral("错误"));
}

} // namespace

bool OrderHasSaleOut(db::TUniQuery &tool, const QString &tid)
{
    return OpenSQL(tool, QStringLiteral("select FID from t_saleoutform a where exists(select 1 from t_taoorderform b  "
                                        "where a.FBillNo=b.FSaleOut_No and b.tid=")
                             + db::QuotedStr(tid) + QLatin1Char(')'))
           > 0;
}

bool OrderHasExpressRecord(db::TUniQuery &tool, const QString &tid)
{
    return OpenSQL(tool, QStringLiteral("select FID from t_express a where  exists(select 1 from t_taoorderform b   "
                                        "where a.FFromNo=b.FExpress_BillNo and b.tid=")
                             + db::QuotedStr(tid) + QLatin1Char(')'))
           > 0;
}

bool DeleteOrders(db::TUniConnection &conn, const QList<TDeleteRow> &rows)
{
    db::TUniQuery tool(&conn);
    // What goes: the selected trades; for a merged order also its parcel's key trade and, as
    // the warning promises, every other order shipped under the same parcel key.
    QStringList keys, parcels;
    QString warning;
    for (const TDeleteRow &row : rows) {
        addOnce(keys, row.tid.trimmed());
        if (row.isMoreSend.trimmed() == QLatin1String("1")) {
            addOnce(keys, row.expressBillNo.trimmed());
            addOnce(parcels, row.expressBillNo.trimmed());
            if (warning.isEmpty())
                warning = QStringLiteral("选中记录含有合并出货，出库单号相同的订单将被一起删除") + kLineEnd;
        }
    }
    if (!parcels.isEmpty()) {
        if (OpenSQL(tool, QStringLiteral("select tid from t_taoorderform where FIsMoreSend=1 and FExpress_BillNo in(")
                              + quotedList(parcels) + QStringLiteral(") order by FID"))
            < 0)
            throw db::DbError(QStringLiteral("the orders of a merged parcel could not be read"));
        for (tool.First(); !tool.Eof(); tool.Next())
            addOnce(keys, tool.FieldByName(QStringLiteral("tid")).AsString());
    }
    // Every trade that would go is tested, the selected ones first in the list's order.
    for (const QString &tid : keys) {
        // Asked on every database: the embedded one keeps no sale-out bills, so there the
        // question finds none and a bill number alone never stands in the way.
        if (OrderHasSaleOut(tool, tid)) {
            ui::ShowInfo(QStringLiteral("订单号:") + tid + QStringLiteral("已生成出货单,请先删除出货单!") + kLineEnd);
            throw ui::Abort{};
        }
        if (OrderHasExpressRecord(tool, tid)) {
            ui::ShowInfo(QStringLiteral("订单号:") + tid + QStringLiteral("已生成快递单,请先删除快递单!") + kLineEnd);
            throw ui::Abort{};
        }
    }
    if (!ui::AskYesNo(warning + QStringLiteral("您确定删除当前选中的数据吗?")))
        return false;

    try {
        db::TransactionGuard tx(conn);
        const QString in = QStringLiteral(" where tid in(") + quotedList(keys) + QLatin1Char(')');
        if (ExecSQL(tool, QStringLiteral("delete from t_taoorderform") + in))
            ExecSQL(tool, QStringLiteral("delete from t_taoorderlist") + in);
        tx.Commit();
    } catch (const db::DbError &) {
        failed(QStringLiteral("删除失败"));
        return false;
    }
    return true;
}

bool SaveReceiverPanel(db::TUniConnection &conn, const QString &fid, const TPanelValues &values)
{
    if (values.isEmpty())
        return false;
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList sets;
    for (const auto &[name, text] : values) {
        // Column names come from the panel's boxes, never from the user; anything else is a bug.
        if (!column.match(name).hasMatch())
            throw std::invalid_argument("not a column name: " + name.toStdString());
        sets << name + QLatin1Char('=') + db::QuotedStr(text);
    }
    db::TUniQuery tool(&conn);
    if (ExecSQL(tool, QStringLiteral("update t_taoorderform set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where FID=")
                          + db::QuotedStr(fid)))
        return true;
    failed(QStringLiteral("修改失败"));
    return false;
}
