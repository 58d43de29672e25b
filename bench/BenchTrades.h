#pragma once
// Stored trades for the timed programs: `rows` trades of a shop in t_taoOrderForm, numbered from
// `first` (a second call adds more trades after the first ones), made by the database itself in
// one statement (Chinese names, ids of 16 digits, every fifth trade finished,
// every second one with a courier and a waybill number).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace bench {

// Answers the database's words on failure, "" on success.
inline QString FillTrades(QSqlDatabase &db, bool mariaDb, int rows, int first = 1)
{
    const QString cat = mariaDb ? QStringLiteral("concat('%1', i)") : QStringLiteral("'%1' || i");
    const QString sql =
        QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,payment,receiver_name,receiver_state,"
                       "receiver_city,receiver_address,FExpress_Name,FExpress_No) select %1, case i % 5 when 0 then 'TRADE_FINISHED' "
                       "else 'WAIT_SELLER_SEND_GOODS' end, '博士软件旗舰店', %2, '2026-11-02 10:00:00', '30.00', %3, '浙江省', '杭州市', "
                       "'西湖区文三路 478 号华星时代广场 A 座 1203 室', case i % 2 when 0 then '顺丰速运' else '' end, "
                       "case i % 2 when 0 then %4 else '' end from "
                       "(with recursive n(i) as (select %5 union all select i+1 from n where i < %6) select i from n) n")
            .arg(cat.arg(QStringLiteral("39812045570")), cat.arg(QStringLiteral("买家")), cat.arg(QStringLiteral("收货人")),
                 cat.arg(QStringLiteral("SF10")))
            .arg(first)
            .arg(first + rows - 1);
    QSqlQuery q(db);
    if (mariaDb && !q.exec(QStringLiteral("set max_recursive_iterations=%1").arg(rows + 1)))
        return q.lastError().text();
    return q.exec(sql) ? QString() : q.lastError().text();
}

} // namespace bench
