#pragma once
// Orders waiting for shipment in the store and at the stand-in, the couriers of the sample shop,
// and the shop's company record: what the electronic waybill and scan tests start from.

#include "../orders/OrdersTestSupport.h"

#include "common/DBFun.h"
#include "express/ExpressRecords.h"
#include "fulfilment/EWaybills.h"

#include <gtest/gtest.h>

namespace testing_ewaybill {

using namespace testing_orders;

inline QString TidAt(int i) { return QString::number(kTidBase + i); }

// The requests of one method in the stand-in's log, oldest first.
inline std::vector<nlohmann::json> RequestsOf(const Shop &shop, const std::string &method)
{
    std::vector<nlohmann::json> out;
    for (const auto &r : shop.server.requests())
        if (r.value("method", "") == method)
            out.push_back(r);
    return out;
}

inline TExpressSender ShopSender()
{
    TExpressSender s;
    s.FContactMan = QStringLiteral("王建国");
    s.FName = QStringLiteral("博士软件旗舰店");
    s.Faddress = QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1205 室");
    s.FPostCode = QStringLiteral("310012");
    s.FTel = QStringLiteral("0571-88123456");
    s.FPhone = QStringLiteral("13905712345");
    return s;
}

class EWaybillFixture : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InitDBFun(dm().DBType, fun);
        exec(QStringLiteral(
            "insert into t_taologisticscompany(id,code,name,reg_mail_no) values"
            "('505','SF','顺丰速运','^[0-9]{12}$|^SF[0-9]{13}$'),('101','YTO','圆通速递','^[A-Za-z0-9]{2}[0-9]{10}$|^[A-Za-z0-9]{2}[0-9]{8}$|^(YT)[0-9]{13}$'),"
            "('500','ZTO','中通快递','^((118|128|218|318|418|518|618|680|688|718|738|751|752|753|755|758|761|762|768|778|780|788|789|798|828|880|881|882|883|884|885|886|887|888|889|898)[0-9]{9})$|^((2008|2010|8050|7518)[0-9]{8})$|^((36|37|53|73|75|76|78)[0-9]{10})$'),"
            "('102','YUNDA','韵达快递','^[0-9]{13}$|^(10|11|12|13|14|15|16|17|19|18|50|55|58|80|88|66|31|77|39)[0-9]{11}$')"));
    }

    // Order i waiting for shipment, in the store (with a line) and as a trade for the stand-in.
    // mergedInto >= 0 packs it into the parcel of that order (FExpress_BillNo = its tid).
    Json addOrder(int i, int mergedInto = -1, const QString &province = QStringLiteral("湖北省"))
    {
        const bool merged = mergedInto >= 0;
        exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,FExpress_BillNo,"
                            "receiver_name,receiver_mobile,receiver_state,receiver_city,receiver_district,receiver_address,post_fee) values(")
             + db::QuotedStr(TidAt(i)) + u',' + db::QuotedStr(QString::fromUtf8(kSeller))
             + QStringLiteral(",'WAIT_SELLER_SEND_GOODS',0,") + (merged ? QStringLiteral("1,") : QStringLiteral("0,"))
             + (merged ? db::QuotedStr(TidAt(mergedInto)) : QStringLiteral("null")) + u','
             + db::QuotedStr(QStringLiteral("收货人%1").arg(i)) + QStringLiteral(",'13800000000',") + db::QuotedStr(province)
             + QStringLiteral(",'武汉市','武昌区',") + db::QuotedStr(QStringLiteral("建设北路%1号").arg(i)) + QStringLiteral(",'5.00')"));
        exec(QStringLiteral("insert into t_taoOrderList(tid,oid,title,num,refund_status,status) values(") + db::QuotedStr(TidAt(i)) + u','
             + db::QuotedStr(TidAt(i) + u'0') + QStringLiteral(",'进销存 标准版',1,'NO_REFUND','WAIT_SELLER_SEND_GOODS')"));
        if (merged && mergedInto != i)
            exec(QStringLiteral("update t_taoorderform set FIsMoreSend=1,FExpress_BillNo=") + db::QuotedStr(TidAt(mergedInto))
                 + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(mergedInto)));
        return MakeTrade(kTidBase + i, i, "2026-11-20 10:00:00");
    }

    TDesk desk() { return TDesk{conn(), dm().DBType, dm().UserID}; }

    // One value of a select that must answer one row.
    QString value(const QString &sql)
    {
        db::TUniQuery q(&conn());
        if (OpenSQL(q, sql) < 1)
            return QStringLiteral("<none>");
        q.First();
        return VarAsStr(q.Value(0));
    }
    int count(const QString &sql) { return value(sql).toInt(); }

    TTopCaller caller(Shop &shop)
    {
        return [&shop](const QString &m, const QStringList &items) { return shop.call(m, items); };
    }

    // The first subscription of a courier (its first branch at the shop's address).
    TWaybillSubscription subscription(Shop &shop, const QString &cp)
    {
        const QList<TWaybillSubscription> subs = SearchWaybillSubscriptions(conn(), caller(shop), cp);
        if (subs.isEmpty())
            throw std::runtime_error("no subscription");
        return subs.first();
    }

    TEWaybillRequest request(const TWaybillSubscription &sub, std::initializer_list<int> which)
    {
        TEWaybillRequest r;
        r.subscription = sub;
        r.shop = ShopSender();
        for (int i : which)
            r.tids << TidAt(i);
        return r;
    }
    TEWaybillRequest request(const TWaybillSubscription &sub, int from, int to)
    {
        TEWaybillRequest r;
        r.subscription = sub;
        r.shop = ShopSender();
        for (int i = from; i < to; ++i)
            r.tids << TidAt(i);
        return r;
    }

    TDBFun fun;
    QTemporaryDir dir;
};

} // namespace testing_ewaybill
