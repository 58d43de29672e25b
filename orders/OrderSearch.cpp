/*
 * Builds the SQL text behind the order workbench. The filter fields, through GetStatusCondition
 * and OrderSearchWhere, are appended to OrderSelectText by BuildOrderSearchSQL, and
 * OrderSortClause supplies the order. OrderStatusCase turns status codes into Chinese text, both
 * for the trade list and, through a derived line status, for BuildOrderListSQL's line list.
 * Nothing here touches the database except AnyTradeStored, and typed values reach the SQL through
 * db::QuotedStr.
 */
#include "orders/OrderSearch.h"

#include "platform/db/ChineseOrder.h"
#include "platform/db/UniQuery.h"

QString GetStatusCondition(const QString &tabCaption)
{
    // A caption not listed below, such as 所有订单, answers empty, and OrderSearchWhere then adds no
    // status condition.
    const QString c = tabCaption.trimmed();
    if (c == QStringLiteral("等待买家付款"))
        return QStringLiteral(" Status='WAIT_BUYER_PAY'");
    if (c == QStringLiteral("待发货"))
        return QStringLiteral("Status='WAIT_SELLER_SEND_GOODS' and ifnull(FIsSendGood,0)=0");
    if (c == QStringLiteral("已发货"))
        return QStringLiteral("Status='WAIT_BUYER_CONFIRM_GOODS'");
    if (c == QStringLiteral("交易成功"))
        return QStringLiteral("Status='TRADE_FINISHED'");
    if (c == QStringLiteral("交易关闭"))
        return QStringLiteral("Status='TRADE_CLOSED_BY_TAOBAO'");
    if (c == QStringLiteral("退款中的订单"))
        return QStringLiteral("Status='TRADE_CLOSED'");
    return QString();
}

bool ApplyDateRange(const QString &dateText, const QDateTime &now, QDateTime &start, QDateTime &end)
{
    int days = 0;
    if (dateText == QStringLiteral("最近一天"))
        days = 1;
    else if (dateText == QStringLiteral("最近三天"))
        days = 3;
    else if (dateText == QStringLiteral("最近一周"))
        days = 7;
    else if (dateText == QStringLiteral("最近半月"))
        days = 15;
    else if (dateText == QStringLiteral("最近一月"))
        days = 30;
    else
        return false;
    // Example: 最近三天 sets end to now and start to exactly three days earlier at the same time of
    // day. Start and end are written only for a recognised text.
    end = now;
    start = now.addDays(-days);
    return true;
}

QString OrderStatusCase() { return OrderStatusCase(QStringLiteral("status")); }

QString OrderStatusCase(const QString &e)
{
    // The first seven as the list has always shown them, then the other statuses of Taobao's
    // trade and line lists.
    const std::pair<const char *, const char *> names[] = {
        {"WAIT_BUYER_PAY", "等付款"},
        {"WAIT_SELLER_SEND_GOODS", "待发货"},
        {"WAIT_BUYER_CONFIRM_GOODS", "已发货"},
        {"TRADE_FINISHED", "交易成功"},
        {"TRADE_CLOSED_BY_TAOBAO", "交易关闭"},
        {"TRADE_CLOSED", "退款订单"},
        {"TRADE_NO_CREATE_PAY", "未创建交易"},
        {"SELLER_CONSIGNED_PART", "部分发货"},
        {"TRADE_BUYER_SIGNED", "买家已签收"},
        {"PAY_PENDING", "付款确认中"},
        {"WAIT_PRE_AUTH_CONFIRM", "0元购合约中"},
        {"PAID_FORBID_CONSIGN", "已付款禁止发货"},
    };
    // Produces "case when e='WAIT_BUYER_PAY' then '等付款' ... else e end". The first matching code
    // wins, and a code missing from names falls to else and shows the raw expression.
    QString sql = QStringLiteral("case");
    for (const auto &[code, name] : names)
        sql += QStringLiteral(" when ") + e + QStringLiteral("='") + QLatin1String(code) + QStringLiteral("' then '")
               + QString::fromUtf8(name) + QStringLiteral("' ");
    return sql + QStringLiteral(" else ") + e + QStringLiteral(" end");
}

// What the list marks on a trade, as text (FMark): a closed trade, else a refund of a line asked
// or agreed (退款中) or done (已退款), and beside either an address Taobao changed (地址已改).
static QString TradeMarkCase()
{
    // The shared prefix of both refund tests: each kind below appends its own test of the line's
    // refund_status and closes the exists.
    const QString line = QStringLiteral("exists(select 1 from t_taoorderlist l where l.tid=t_taoorderform.tid and l.refund_status");
    const QString kinds[][2] = {
        {QStringLiteral("t_taoorderform.status in ('TRADE_CLOSED','TRADE_CLOSED_BY_TAOBAO')"), QStringLiteral("已关闭")},
        {line + QStringLiteral(" in ('WAIT_SELLER_AGREE','WAIT_BUYER_RETURN_GOODS','WAIT_SELLER_CONFIRM_GOODS'))"), QStringLiteral("退款中")},
        {line + QStringLiteral("='SUCCESS')"), QStringLiteral("已退款")},
    };
    auto withAddress = [](const QString &text) {
        const QString both = text.isEmpty() ? QStringLiteral("地址已改") : text + QStringLiteral(" 地址已改");
        return QStringLiteral("(case when ifnull(FAddrChanged,0)=1 then '%1' else '%2' end)").arg(both, text);
    };
    // The whens are tried in order, so a closed trade shows 已关闭 even while a line is refunding,
    // and a refund in progress outranks a finished one. Example: a closed trade with
    // FAddrChanged=1 gives '已关闭 地址已改'; a trade matching no kind gives '地址已改' or an empty text.
    QString sql = QStringLiteral("(case");
    for (const auto &k : kinds)
        sql += QStringLiteral(" when ") + k[0] + QStringLiteral(" then ") + withAddress(k[1]);
    return sql + QStringLiteral(" else ") + withAddress(QString()) + QStringLiteral(" end)");
}

QString OrderSelectText()
{
    // status is replaced by its Chinese text under the same alias, so the grid and a sort on
    // status see the text, not the code. FMark is computed the same way.
    return QStringLiteral("select FID,tid,seller_nick,buyer_nick,created,pay_time,end_time,") + OrderStatusCase()
           + QStringLiteral(" status ,num,price,total_fee,adjust_fee,discount_fee,post_fee,payment,received_payment,"
                            "receiver_name,receiver_mobile,receiver_phone,seller_nick,receiver_state,receiver_city,"
                            "receiver_district,receiver_zip,receiver_address,buyer_message,seller_memo,FSaleOut_No,"
                            "FExpress_No,ifnull(FIsSendGood,0)FIsSendGood,FSend_Time ,FExpress_Name,FFromExpress_FID,"
                            "FExpress_Note,FExpress_BillNo,ifnull(FIsMoreSend,0)FIsMoreSend,ifnull(FIsPrint,0)FIsPrint,")
           + TradeMarkCase() + QStringLiteral(" FMark from t_taoorderform ");
}

QString OrderSearchWhere(const TOrderSearchFilter &f)
{
    QString w;
    const QString status = GetStatusCondition(f.tabCaption);
    // GetStatusCondition answers text with or without a leading blank; the ' and ' prefix added
    // here joins both shapes alike.
    if (!status.trimmed().isEmpty())
        w += QStringLiteral(" and ") + status;
    // Any date text other than 全部, the shortcuts and 自定义 alike, bounds the creation day by both
    // pickers, inclusive at both ends.
    if (f.dateText.trimmed() != QStringLiteral("全部")) {
        w += QStringLiteral(" and date(created)>=") + db::QuotedStr(f.dateStart.toString(QStringLiteral("yyyy-MM-dd")));
        w += QStringLiteral(" and date(created)<=") + db::QuotedStr(f.dateEnd.toString(QStringLiteral("yyyy-MM-dd")));
    }
    // The first item "全部" and no selection both mean every seller, whatever the box's text.
    if (f.sellerIndex > 0)
        w += QStringLiteral(" and seller_nick=") + db::QuotedStr(f.sellerText);
    // Only the two named choices filter. The default captions 快递单号 here and 打印 below match
    // neither, so they add nothing.
    if (f.expnoText == QStringLiteral("已填写"))
        w += QStringLiteral(" and FExpress_No<>''");
    else if (f.expnoText == QStringLiteral("未填写"))
        w += QStringLiteral(" and FExpress_No=''");
    if (f.printText == QStringLiteral("已打印"))
        w += QStringLiteral(" and ifnull(FIsPrint,0)=1");
    else if (f.printText == QStringLiteral("未打印"))
        w += QStringLiteral(" and ifnull(FIsPrint,0)=0");
    const QString text = f.freeText.trimmed();
    if (!text.isEmpty()) {
        QString pattern = text;
        if (f.backslashInLike)
            pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        // The typed text is searched anywhere in each column: abc becomes '%abc%', quoted once and
        // reused for every column of the or-group.
        const QString p = db::QuotedStr(QLatin1Char('%') + pattern + QLatin1Char('%'));
        w += QStringLiteral(" and (") + QStringLiteral(" tid like ") + p;
        for (const char *col : {"buyer_nick", "receiver_name", "receiver_city", "receiver_district", "receiver_state",
                                "receiver_address", "receiver_phone", "receiver_mobile", "FExpress_Name", "FExpress_BillNo"})
            w += QStringLiteral(" or ") + QLatin1String(col) + QStringLiteral(" like ") + p;
        w += QLatin1Char(')');
    }
    // Every condition was written as " and ..."; the first one opens the clause.
    const qsizetype at = w.indexOf(QStringLiteral(" and"));
    if (at >= 0)
        w.replace(at, 4, QStringLiteral(" where"));
    return w;
}

QString BuildOrderSearchSQL(const TOrderSearchFilter &filter)
{
    return OrderSelectText() + OrderSearchWhere(filter);
}

QString OrderSortClause(const QString &field, bool descending, bool sqlite)
{
    // What the order grid shows, by the names of the trade query; nothing else reaches the SQL.
    static const char *const sortable[] = {"tid", "buyer_nick", "status", "created", "FExpress_BillNo",
                                           "FExpress_Name", "FExpress_No", "FSaleOut_No", "FIsMoreSend",
                                           "FIsPrint", "FIsSendGood", "FSend_Time", "seller_nick", "FMark"};
    // Names sort the Chinese way, by their pinyin.
    static const char *const names[] = {"buyer_nick", "FExpress_Name", "seller_nick"};
    // The field is matched ignoring case, but the listed spelling is what enters the SQL. For
    // example, BUYER_NICK descending gives " order by " plus ChineseOrder(buyer_nick) plus "
    // desc,FID desc".
    for (const char *name : sortable)
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            const QString dir = descending ? QStringLiteral(" desc") : QString();
            QString by = QLatin1String(name);
            for (const char *n : names)
                if (qstrcmp(n, name) == 0)
                    by = db::ChineseOrder(by, sqlite);
            return QStringLiteral(" order by ") + by + dir + QStringLiteral(",FID") + dir;
        }
    // An unknown or empty field sorts the newest trades first, with FID breaking ties.
    return QStringLiteral(" order by created desc,FID desc");
}

bool AnyTradeStored(db::TUniConnection &conn)
{
    try {
        db::TUniQuery q(&conn);
        // limit 1 stops at the first row; only whether a row exists matters.
        q.SetSQL(QStringLiteral("select 1 from t_taoorderform limit 1"));
        q.Open();
        return !q.IsEmpty();
    } catch (const db::DbError &) {
        return true;
    }
}

QString BuildOrderListSQL(const QString &tid, bool hasTrade)
{
    // A line still waiting takes the status of its trade once the trade has left the waiting
    // state for a state the whole parcel shares; a partly shipped trade keeps its lines' own.
    const QString lineStatus = QStringLiteral(
        "(case when status='WAIT_SELLER_SEND_GOODS' then coalesce((select t.status from t_taoorderform t where t.tid="
        "t_taoorderlist.tid and t.status in ('WAIT_BUYER_CONFIRM_GOODS','TRADE_BUYER_SIGNED','TRADE_FINISHED',"
        "'TRADE_CLOSED','TRADE_CLOSED_BY_TAOBAO') limit 1),status) else status end)");
    // The line's status is first derived by lineStatus and then translated. The money columns are
    // trimmed and cast to decimal(28,6), so the grid receives numbers.
    QString sql = QStringLiteral("select FID,tid,oid,outer_iid,") + OrderStatusCase(lineStatus)
                  + QStringLiteral(" status ,title,sku_properties_name,cast(trim(num) as decimal(28,6 ))num,"
                                   "cast(trim(price) as decimal(28,6 ))price,cast(trim(total_fee) as decimal(28,6 ))total_fee,"
                                   "cast(trim(adjust_fee) as decimal(28,6 ))adjust_fee,"
                                   "cast(trim(discount_fee) as decimal(28,6 ))discount_fee,"
                                   "cast(trim(payment) as decimal(28,6 ))payment from t_taoorderlist where tid=")
                  + db::QuotedStr(tid);
    // The statement keeps its columns but yields no rows, so the line grid can still open on it
    // when no trade is selected.
    if (!hasTrade)
        sql += QStringLiteral(" and 1=2");
    return sql;
}
