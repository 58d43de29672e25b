#include "saleout/SaleOutBill.h"

#include "bills/BaseItems.h"
#include "bills/BillSql.h"
#include "bills/cvUpdateData.h"
#include "common/DBFun.h"
#include "common/TradeBill.h"
#include "platform/db/Retry.h"
#include "platform/db/UniQuery.h"

#include <QHash>

#include <optional>
#include <vector>

using bills::Int;
using bills::Num;
using db::QuotedStr;

namespace {

// A generation step that failed: what it was doing and what the database said.
struct TStepFailure {
    QString step;
    QString detail;
};

// A trade of the selection stands on a bill already (made by another desk since the selection
// was checked): the generation stops and leaves nothing behind.
struct TAlreadyGenerated {
    QString tid;
};

// A trade of the selection is no longer in the store (deleted at another desk since the list was
// shown): a bill without it would not be the bill the user asked for, so none is made.
struct TTradeGone {
    QString tid;
};

QString tradeGoneText(const QString &tid)
{
    return QStringLiteral("订单号:") + tid + QStringLiteral("已被删除,出货单生成失败!\n\r请刷新订单列表后重新选择。");
}

QString alreadyGeneratedText(const QString &tid)
{
    return QStringLiteral("订单号:") + tid + QStringLiteral("已生成出货单\n\r若要重新生成，请先删除已存在的出货单!");
}

// Ids in conditions go in as quoted literals like every other value.
QString quotedId(qlonglong id) { return QuotedStr(QString::number(id)); }

bool sameName(const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); }

// The database's words without the statement the error names: that goes to the log, not to the
// user.
QString withoutStatement(QString why)
{
    const int at = why.lastIndexOf(QLatin1String(" ["));
    if (at >= 0 && why.endsWith(QLatin1Char(']')))
        why.truncate(at);
    return why;
}

// The trade columns the bill takes, numbers as decimals like the workbench's lists show them.
struct TTrade {
    qlonglong fid = 0;
    QString tid, buyerNick, sellerNick, address, memo, expressName, expressNo;
    double totalFee = 0, payment = 0, postFee = 0;
};

struct TTradeLine {
    QString tid, oid, outerIid, title;
    double num = 0, price = 0, totalFee = 0, payment = 0;
};

// A trade of the selection whose parcel holds an electronic number under another key than the
// bill's parcel: the merge would leave that number live beside the parcel's (or lose it from its
// parcel), so the generation is refused with the order named.
struct TEWaybillHeld {
    QString tid, code;
};

QString ewaybillHeldText(const TEWaybillHeld &h)
{
    return QStringLiteral("订单号:") + h.tid + QStringLiteral("已有电子面单") + h.code
           + QStringLiteral(",合并出货会多出一个有效的面单号。\n\r请先在电子面单窗口取消该面单号!");
}

// The first such trade, if any; parcelKey is the key the bill gives the selection's parcel.
std::optional<TEWaybillHeld> heldElectronicNumber(db::TUniConnection &conn, const QStringList &tids, const QString &parcelKey)
{
    QStringList quoted;
    for (const QString &t : tids)
        quoted << QuotedStr(t);
    if (quoted.isEmpty())
        return std::nullopt;
    db::TUniQuery q(&conn);
    q.SetSQL(QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo from t_taoorderform where tid in(") + quoted.join(QLatin1Char(','))
             + QLatin1Char(')'));
    q.Open();
    QHash<QString, QString> tidOfKey;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString tid = VarAsStr(q.FieldByName(QStringLiteral("tid")).Value());
        const QString billNo = VarAsStr(q.FieldByName(QStringLiteral("FExpress_BillNo")).Value()).trimmed();
        const bool merged = db::LooseInt(q.FieldByName(QStringLiteral("FIsMoreSend")).Value()) == 1 && !billNo.isEmpty();
        for (const QString &key : {tid, merged ? billNo : tid})
            if (key != parcelKey && !tidOfKey.contains(key))
                tidOfKey.insert(key, tid);
    }
    if (tidOfKey.isEmpty())
        return std::nullopt;
    QStringList keys;
    for (auto it = tidOfKey.cbegin(); it != tidOfKey.cend(); ++it)
        keys << QuotedStr(it.key());
    q.Close();
    q.SetSQL(QStringLiteral("select tid,waybill_code from t_ewaybill where state=1 and tid in(") + keys.join(QLatin1Char(','))
             + QStringLiteral(") order by FID"));
    q.Open();
    if (q.IsEmpty())
        return std::nullopt;
    q.First();
    return TEWaybillHeld{tidOfKey.value(VarAsStr(q.FieldByName(QStringLiteral("tid")).Value())),
                         VarAsStr(q.FieldByName(QStringLiteral("waybill_code")).Value())};
}

// The posting step a step code stands for, as the user reads it.
QString PostStepName(int code)
{
    switch (code) {
    case psClientPaid: return QStringLiteral("客户已收金额");
    case psClientTotal: return QStringLiteral("客户总金额");
    case psProductStock: return QStringLiteral("商品库存");
    case psBalance: return QStringLiteral("仓库库存或出库批次");
    case psSourceLines: return QStringLiteral("源单完成数量");
    case psClientUnpaid: return QStringLiteral("客户未收金额");
    case psCheckMark: return QStringLiteral("审核标记");
    case psNoHeaderTable: return QStringLiteral("单据表名为空");
    case psAlreadyChecked: return QStringLiteral("单据已审核");
    case psNoSuchBill: return QStringLiteral("单据不存在");
    case psNotThisDatabase: return QStringLiteral("当前数据库不能过账");
    case psBatchIn: return QStringLiteral("入库批次");
    case psCostFlags: return QStringLiteral("成本重算标记");
    case psBillRead: return QStringLiteral("读取单据");
    default: return QStringLiteral("最近售价、客户价格或现金余额");
    }
}

QStringList selectedTids(const TSaleOutSource &source)
{
    QStringList tids;
    for (const TSaleOutRow &row : source.rows)
        tids << row.tid;
    return tids;
}

// The first of the trades that a sale-out line names, empty when none; a failed read raises.
QString firstGenerated(db::TUniConnection &conn, const QStringList &tids)
{
    db::TUniQuery q(&conn);
    return FirstTradeOnSaleOutLines(q, tids);
}

class Generator {
public:
    Generator(const TDesk &desk, const TSaleOutSource &source) : m_desk(desk), m_src(source) {}

    // Raises TStepFailure or TAlreadyGenerated; a statement that raised names the step it
    // belonged to. A lock conflict is raised as it came, so that the unit of work runs again.
    TSaleOutBill run()
    {
        try {
            return generate();
        } catch (const db::DbError &e) {
            if (e.Retryable())
                throw;
            fail(withoutStatement(e.message()));
        }
    }

    const QString &step() const { return m_step; }

private:
    TSaleOutBill generate()
    {
        // The selected trades are taken with a lock before anything is read (the first statement
        // of the transaction, so that what is read afterwards includes whatever the desk that held
        // them committed), then checked again: the checks before the transaction may be stale.
        m_step = QStringLiteral("锁定订单");
        const QStringList tids = selectedTids(m_src);
        {
            QStringList locked;
            for (const QString &tid : tids + QStringList{m_src.focusedTid})
                locked << QuotedStr(tid);
            db::TUniQuery q(&m_desk.conn);
            ReadSQL(q, QStringLiteral("select FID from t_taoorderform where tid in(") + locked.join(QLatin1Char(','))
                           + QStringLiteral(") order by tid") + bills::ForUpdate(m_desk));
        }
        m_step = QStringLiteral("检查订单");
        const QString taken = firstGenerated(m_desk.conn, tids);
        if (!taken.isEmpty())
            throw TAlreadyGenerated{taken};

        m_step = QStringLiteral("检查电子面单");
        if (const auto held = heldElectronicNumber(m_desk.conn, tids, m_src.focusedTid))
            throw *held;

        m_step = QStringLiteral("读取订单");
        TTrade focused;
        if (!readTrade(m_src.focusedTid, focused))
            throw TTradeGone{m_src.focusedTid};

        // The number is taken, and its month's counter advanced, inside the transaction: a
        // rollback gives the number back. Date and month are the server's, for every desk alike.
        m_step = QStringLiteral("取单据编号");
        QDate serverDate;
        QString yearMonth;
        if (!GetServerDate(m_desk, serverDate, yearMonth))
            failFromDatabase();
        int typeId = 0;
        m_bill.billNo = TakeBillNo(m_desk, QStringLiteral("CHD"), yearMonth, &typeId);
        if (m_bill.billNo.isEmpty())
            failFromDatabase();

        m_step = QStringLiteral("查找或建立客户");
        const QString clientId = LookupOrCreateByName(m_desk, BaseKind_Client, focused.buyerNick);
        m_step = QStringLiteral("查找或建立业务员");
        const QString employeeId = LookupOrCreateByName(m_desk, BaseKind_Employee, focused.sellerNick);
        m_step = QStringLiteral("查找仓库和快递公司");
        const int storehouseId = GetDefaultStorehouse(m_desk);
        const QString expressId = expressItemId(focused.expressName);

        m_step = QStringLiteral("写入出货单表头");
        const QString today = QuotedStr(serverDate.toString(QStringLiteral("yyyy-MM-dd")));
        QString columns = QStringLiteral("FTypeID,FBillDate,FBillTypeID,FBillNo,FClientID,FSaleEmpID,FStorehouseID,FAddr,"
                                         "FBillerDate,FNote,FDiscountRate,FBillerID,FOutTypeID,FFromType");
        QString values = Int(typeId) + QLatin1Char(',') + today + QStringLiteral(",1,") + QuotedStr(m_bill.billNo) + QLatin1Char(',')
                         + QuotedStr(clientId) + QLatin1Char(',') + QuotedStr(employeeId) + QLatin1Char(',') + Int(storehouseId)
                         + QLatin1Char(',') + QuotedStr(focused.address) + QLatin1Char(',') + today + QLatin1Char(',')
                         + QuotedStr(focused.memo) + QStringLiteral(",100,") + Int(m_desk.userId) + QStringLiteral(",1,2");
        if (!focused.expressName.isEmpty()) {
            columns += QStringLiteral(",FExpressNo");
            values += QLatin1Char(',') + QuotedStr(focused.expressNo);
            if (!expressId.isEmpty()) {
                columns += QStringLiteral(",FExpressID");
                values += QLatin1Char(',') + QuotedStr(expressId);
            }
        }
        m_bill.formId = int(insert(QStringLiteral("insert into t_saleoutform(") + columns + QStringLiteral(") values(") + values
                                   + QLatin1Char(')')));

        // The selected trades become one parcel keyed by the focused trade.
        const QString merged = m_src.rows.size() > 1 ? QStringLiteral("1") : QStringLiteral("0");
        double amount = 0, received = 0;
        for (const TSaleOutRow &row : m_src.rows) {
            m_step = QStringLiteral("读取订单");
            TTrade trade;
            if (!readTrade(row.tid, trade))
                throw TTradeGone{row.tid};
            // The buyer's payment includes the postage, which no line of the bill carries: the bill
            // receives what the goods brought, so that its discount is the discount given (and
            // the client's account is not left in credit by the postage).
            amount += trade.totalFee;
            received += trade.payment - trade.postFee;
            for (const TTradeLine &line : readLines(trade.tid))
                addLine(line);
            // The mark lands only on a trade that no other bill's line names: should another desk
            // have got there after all, this bill is given up whole.
            m_step = QStringLiteral("标记订单");
            const int marked = exec(QStringLiteral("update t_taoorderform set FSaleOut_No=") + QuotedStr(m_bill.billNo)
                                    + QStringLiteral(",FExpress_BillNo=") + QuotedStr(focused.tid) + QStringLiteral(",FIsMoreSend=") + merged
                                    + QStringLiteral(" where FID=") + quotedId(trade.fid)
                                    + QStringLiteral(" and not exists(select 1 from t_saleoutlist b where b.FFromNo=") + QuotedStr(trade.tid)
                                    + QStringLiteral(" and b.FFormID<>") + Int(m_bill.formId) + QLatin1Char(')'));
            if (marked < 1)
                throw TAlreadyGenerated{trade.tid};
        }
        // A bill without lines could not be found again by its trades and would be made twice.
        if (m_bill.lineCount == 0) {
            m_step = QStringLiteral("写入出货单明细");
            fail(QStringLiteral("选中的订单没有商品明细"));
        }

        m_step = QStringLiteral("写入出货单金额");
        exec(QStringLiteral("update t_saleoutform set FAmount=") + Num(amount) + QStringLiteral(",FReceiveAmount=") + Num(received)
             + QStringLiteral(",FDiscountAmount=") + Num(amount - received) + QStringLiteral(" where FID=") + quotedId(m_bill.formId));

        m_step = QStringLiteral("过账");
        const TPostResult posted = PostBill(m_desk, 3004, m_bill.formId, QStringLiteral("t_saleoutform"));
        if (!posted.ok) {
            m_step = QStringLiteral("过账（") + PostStepName(posted.stepCode) + QStringLiteral("）");
            failFromDatabase();
        }
        // A posting statement that failed unnoticed would make the commit roll back with the
        // statement as its reason; the user gets the step instead.
        if (m_desk.conn.TransactionFailed())
            failFromDatabase();
        return m_bill;
    }

private:
    [[noreturn]] void fail(const QString &detail) { throw TStepFailure{m_step, detail}; }
    // The failed statement of the bills layer is in the daily log; the user gets the step.
    [[noreturn]] void failFromDatabase() { fail(QString()); }

    // The generation's own statements: a failure carries the database's words; a lock conflict
    // is raised as it came. Answers the rows changed.
    int exec(const QString &sql)
    {
        db::TUniQuery q(&m_desk.conn);
        q.SetSQL(sql);
        try {
            return q.Execute();
        } catch (const db::DbError &e) {
            AppendDailyLog(sql);
            if (e.Retryable())
                throw;
            fail(withoutStatement(e.message()));
        }
    }
    qlonglong insert(const QString &sql)
    {
        exec(sql);
        const qlonglong id = bills::LastInsertID(m_desk);
        if (id <= 0)
            failFromDatabase();
        return id;
    }

    bool readTrade(const QString &tid, TTrade &t)
    {
        db::TUniQuery q(&m_desk.conn);
        q.SetSQL(QStringLiteral("select FID,tid,buyer_nick,seller_nick,receiver_address,seller_memo,FExpress_Name,FExpress_No,"
                                "cast(trim(total_fee) as decimal(28,6)) total_fee,cast(trim(payment) as decimal(28,6)) payment,"
                                "cast(trim(post_fee) as decimal(28,6)) post_fee from t_taoorderform where tid=")
                 + QuotedStr(tid));
        q.Open();
        if (q.IsEmpty())
            return false;
        auto text = [&q](const char *name) { return VarAsStr(q.FieldByName(QLatin1String(name)).Value()); };
        t.fid = db::LooseInteger(q.FieldByName(QStringLiteral("FID")).Value());
        t.tid = text("tid");
        t.buyerNick = text("buyer_nick");
        t.sellerNick = text("seller_nick");
        t.address = text("receiver_address");
        t.memo = text("seller_memo");
        t.expressName = text("FExpress_Name");
        t.expressNo = text("FExpress_No");
        t.totalFee = db::LooseFloat(q.FieldByName(QStringLiteral("total_fee")).Value());
        t.payment = db::LooseFloat(q.FieldByName(QStringLiteral("payment")).Value());
        t.postFee = db::LooseFloat(q.FieldByName(QStringLiteral("post_fee")).Value());
        return true;
    }

    // The trade's lines in the order the workbench lists them.
    std::vector<TTradeLine> readLines(const QString &tid)
    {
        db::TUniQuery q(&m_desk.conn);
        q.SetSQL(QStringLiteral("select tid,oid,outer_iid,title,cast(trim(num) as decimal(28,6)) num,"
                                "cast(trim(price) as decimal(28,6)) price,cast(trim(total_fee) as decimal(28,6)) total_fee,"
                                "cast(trim(payment) as decimal(28,6)) payment from t_taoorderlist where tid=")
                 + QuotedStr(tid) + QStringLiteral(" order by FID"));
        q.Open();
        std::vector<TTradeLine> lines;
        for (q.First(); !q.Eof(); q.Next()) {
            auto text = [&q](const char *name) { return VarAsStr(q.FieldByName(QLatin1String(name)).Value()); };
            auto number = [&q](const char *name) { return db::LooseFloat(q.FieldByName(QLatin1String(name)).Value()); };
            lines.push_back({text("tid"), text("oid"), text("outer_iid"), text("title"), number("num"), number("price"),
                             number("total_fee"), number("payment")});
        }
        return lines;
    }

    // The express company of the header: an item of type 4 of the host's item list. A company
    // that is not there leaves the column empty; a lookup that cannot be read stops the bill
    // rather than losing its express company unnoticed.
    QString expressItemId(const QString &name)
    {
        if (name.isEmpty())
            return QString();
        db::TUniQuery q(&m_desk.conn);
        const QString sql = QStringLiteral("select FID from t_comitem where FTypeID=4 and FName=") + QuotedStr(name) + QStringLiteral(" order by FID");
        q.SetSQL(sql);
        try {
            q.Open();
        } catch (const db::DbError &e) {
            AppendDailyLog(sql);
            if (e.Retryable())
                throw;
            fail(withoutStatement(e.message()));
        }
        if (q.IsEmpty())
            return QString();
        return VarAsStr(q.FieldByName(QStringLiteral("FID")).Value());
    }

    void addLine(const TTradeLine &line)
    {
        m_step = QStringLiteral("查找或建立商品");
        int productId = 0, unitId = 0;
        FindOrCreateProduct(m_desk, line.outerIid, line.title, QString(), productId, unitId);
        if (m_desk.conn.TransactionFailed())
            failFromDatabase();
        // A line given away (nothing to pay) or without a quantity has no discount to speak of.
        const double discountPrice = line.num != 0 ? line.payment / line.num : 0;
        const double discountRate = line.totalFee != 0 ? line.payment / line.totalFee * 100 : 100;
        m_step = QStringLiteral("写入出货单明细");
        m_bill.lastLineId = int(insert(
            QStringLiteral("insert into t_saleoutlist(FSID,FFormID,FproductID,FUnitID,FNumber,FPrice,FAmount,FIsPresent,"
                           "FDiscountAmount,FDiscountPrice,FDiscountRate,FTobeDiscountAmount,FTobeDiscountPrice,FFromNo,FFromListNo) values(")
            + Int(m_bill.lineCount + 1) + QLatin1Char(',') + Int(m_bill.formId) + QLatin1Char(',') + Int(productId) + QLatin1Char(',')
            + Int(unitId) + QLatin1Char(',') + Num(line.num) + QLatin1Char(',') + Num(line.price) + QLatin1Char(',') + Num(line.totalFee)
            + QStringLiteral(",0,") + Num(line.payment) + QLatin1Char(',') + Num(discountPrice) + QLatin1Char(',') + Num(discountRate)
            + QLatin1Char(',') + Num(line.payment) + QLatin1Char(',') + Num(discountPrice) + QLatin1Char(',') + QuotedStr(line.tid)
            + QLatin1Char(',') + QuotedStr(line.oid) + QLatin1Char(')')));
        ++m_bill.lineCount;
    }

    const TDesk &m_desk;
    const TSaleOutSource &m_src;
    TSaleOutBill m_bill;
    QString m_step;
};

TOutcome failure(const QString &step, const QString &detail)
{
    QString text = QStringLiteral("出货单生成失败，已全部撤销。\n\r失败的步骤：") + step;
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral("\n\r") + detail.trimmed();
    return TOutcome::Fail(text, TOutcome::Kind::Warning);
}

} // namespace

QString TSaleOutBill::HostRequestText() const
{
    return QStringLiteral("FFormID=") + QString::number(formId) + QStringLiteral(";FListID=") + QString::number(lastLineId);
}

TOutcome CheckSaleOutSelection(const TDesk &desk, const TSaleOutSource &source)
{
    if (source.rows.isEmpty())
        return TOutcome::Refuse(QStringLiteral("请选择记录!"));
    for (const TSaleOutRow &row : source.rows) {
        if (!sameName(row.buyerNick, source.focusedBuyer))
            return TOutcome::Refuse(QStringLiteral("选中的记录中含有不同的买家,出货单生成失败!"));
        if (!sameName(row.expressName, source.focusedExpress))
            return TOutcome::Refuse(QStringLiteral("选中的记录中含有不同的快递公司,出货单生成失败!"));
    }
    QString taken;
    std::optional<TEWaybillHeld> held;
    try {
        taken = firstGenerated(desk.conn, selectedTids(source));
        held = heldElectronicNumber(desk.conn, selectedTids(source), source.focusedTid);
    } catch (const db::DbError &e) {
        return failure(QStringLiteral("检查订单"), withoutStatement(e.message()));
    }
    if (!taken.isEmpty())
        return TOutcome::Refuse(alreadyGeneratedText(taken));
    if (held)
        return TOutcome::Refuse(ewaybillHeldText(*held));
    return TOutcome::Ok();
}

TOutcomeWith<TSaleOutBill> CreateSaleOut(const TDesk &desk, const TSaleOutSource &source)
{
    TOutcomeWith<TSaleOutBill> out;
    out.outcome = CheckSaleOutSelection(desk, source);
    if (!out.done())
        return out;
    // One unit of work, run again from its start when it lost a lock to another desk: each run
    // has a generator and a bill of its own, and nothing goes to the user until it is over.
    TSaleOutBill bill;
    QString step;
    try {
        db::RunGuarded(desk.conn, [&] {
            Generator generator(desk, source);
            bill = TSaleOutBill{};
            try {
                bill = generator.run();
            } catch (...) {
                step = generator.step();
                throw;
            }
            step = QStringLiteral("提交");
        });
        out.value = bill;
    } catch (const TAlreadyGenerated &a) {
        out.outcome = TOutcome::Refuse(alreadyGeneratedText(a.tid));
    } catch (const TTradeGone &g) {
        out.outcome = TOutcome::Refuse(tradeGoneText(g.tid));
    } catch (const TEWaybillHeld &h) {
        out.outcome = TOutcome::Refuse(ewaybillHeldText(h));
    } catch (const TStepFailure &f) {
        out.outcome = failure(f.step, f.detail);
    } catch (const db::DbError &e) {
        out.outcome = failure(step, withoutStatement(e.message()));
    }
    return out;
}

int SaleOutExists(db::TUniConnection &conn, const QString &tid)
{
    db::TUniQuery q(&conn);
    return SaleOutOfTrade(q, tid);
}

TOutcomeWith<QString> SaleOutViewRequest(db::TUniConnection &conn, const QString &tid)
{
    TOutcomeWith<QString> out;
    int formId = 0;
    try {
        formId = SaleOutExists(conn, tid);
    } catch (const db::DbError &e) {
        // Not knowing is not "deleted": the database's words, without the statement.
        out.outcome = TOutcome::Fail(withoutStatement(e.message()), TOutcome::Kind::Warning);
        return out;
    }
    if (formId <= 0)
        out.outcome = TOutcome::Refuse(QStringLiteral("出货单已被删除！"));
    else
        out.value = QStringLiteral("FFormID=") + QString::number(formId);
    return out;
}
