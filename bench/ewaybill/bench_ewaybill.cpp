// Electronic waybills for a day's orders, per order:
//   - numbers: TakeEWaybills for COUNT orders against the stand-in (one request per parcel, each
//     number written with its order, express record and t_ewaybill row) next to the same
//     requests sent bare;
//   - labels: the labels of those orders to one PDF (values read, report built, rendered) next
//     to the report engine rendering the very same report text.
//   bench_ewaybill [COUNT]
#include "../../tests/taobao/FakeTaobaoServer.h"

#include "common/DBFun.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"
#include "taobao/CainiaoWaybill.h"
#include "workbench/EWaybillLabels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QString kToken = QStringLiteral("6201demo0seller0one0000000000000000000001");

void fillOrders(db::TUniConnection &conn, int count)
{
    db::TUniQuery q(&conn);
    db::TransactionGuard tx(conn);
    for (int i = 1; i <= count; ++i) {
        ExecSQL(q, QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,receiver_state,"
                                  "receiver_city,receiver_district,receiver_address,receiver_name,receiver_mobile,post_fee) "
                                  "values('39812045570%1','博士软件旗舰店','WAIT_SELLER_SEND_GOODS',0,0,'广东省','深圳市','南山区',"
                                  "'科技园南区高新南七道%1号','收件人%1','1391234%1','8')")
                       .arg(i, 8, 10, QLatin1Char('0')));
        ExecSQL(q, QStringLiteral("insert into t_taoOrderList(tid,oid,title,num) values('39812045570%1','39812045570%10',"
                                  "'进销存管理系统 标准版',1)")
                       .arg(i, 8, 10, QLatin1Char('0')));
    }
    ExecSQL(q, QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    tx.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 300;

    QTemporaryDir dir;
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    dm.HomeDir = dir.path();
    dm.DBType = 1;
    db::ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("bench.db"));
    dm.UniConnection1->Open(p);
    db::ApplySchema(*dm.UniConnection1);
    ui::installDialogs(std::make_shared<ui::ScriptedDialogs>());
    QDir(dir.path()).mkpath(QStringLiteral("Reports/Express/labels"));
    QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/labels/76x130.grf"),
                dir.filePath(QStringLiteral("Reports/Express/labels/76x130.grf")));
    fillOrders(*dm.UniConnection1, count);

    // Plain HTTP on loopback: the cost measured is ours, not the TLS handshake's.
    testing_taobao::FakeTaobaoServer server(nullptr, {QStringLiteral("--waybill-quantity"), QStringLiteral("ZTO=100000")});
    net::THttpClient http;
    const TTopCaller call = [&](const QString &m, const QStringList &items) {
        TTopContext c;
        c.restEndpoint = server.restEndpoint();
        c.accessToken = kToken;
        c.http = &http;
        return CallTop(c, m, items);
    };

    TEWaybillRequest request;
    request.subscription = SearchWaybillSubscriptions(*dm.UniConnection1, call, QStringLiteral("ZTO")).first();
    request.shop = TExpressSender{QStringLiteral("王建国"), QStringLiteral("博士软件旗舰店"), QStringLiteral("浙江省杭州市西湖区文三路 478 号"),
                                  QStringLiteral("310012"), QStringLiteral("0571-88123456"), QStringLiteral("13905712345")};
    for (int i = 1; i <= count; ++i)
        request.tids << QStringLiteral("39812045570%1").arg(i, 8, 10, QLatin1Char('0'));

    // The bare side: the same requests for other trades (so that each takes a fresh number).
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= count; ++i) {
        TWaybillParcel parcel{QString::number(i), {QStringLiteral("bare%1").arg(i)},
                              TWaybillContact{QStringLiteral("收件人"), QStringLiteral("13912340000"), QString(),
                                              TWaybillAddress{QStringLiteral("广东省"), QStringLiteral("深圳市"), QStringLiteral("南山区"),
                                                              QString(), QStringLiteral("科技园"), QString()}},
                              {{QStringLiteral("进销存管理系统 标准版"), 1}}};
        GetWaybillCodes(call, QStringLiteral("ZTO"),
                        TWaybillContact{request.shop.FContactMan, request.shop.FPhone, request.shop.FTel, request.subscription.address},
                        {parcel});
    }
    const double bare = t.nsecsElapsed() / 1e6;

    t.restart();
    const TEWaybillResult r = TakeEWaybills(TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, call, request);
    const double ours = t.nsecsElapsed() / 1e6;
    if (r.numbersTaken != count)
        std::fprintf(stderr, "only %d numbers taken:\n%s\n", r.numbersTaken, qPrintable(r.Summary()));

    t.restart();
    QString why;
    if (!ExportEWaybillLabelsPdf(*dm.UniConnection1, request.tids, request.shop, QStringLiteral("76x130"),
                                 dir.filePath(QStringLiteral("labels.pdf")), &why))
        std::fprintf(stderr, "labels failed: %s\n", qPrintable(why));
    const double labels = t.nsecsElapsed() / 1e6;

    const QByteArray json = EWaybillLabelReport(EWaybillLabelTemplate(QStringLiteral("76x130")),
                                                EWaybillLabelValues(*dm.UniConnection1, request.tids, request.shop));
    t.restart();
    report::TGridppReport engine;
    engine.LoadFromText(json);
    engine.ExportPdf(dir.filePath(QStringLiteral("engine.pdf")));
    const double alone = t.nsecsElapsed() / 1e6;

    std::printf("numbers for %d orders (request, write-back)      ours %9.1f ms  %6.2f ms/order\n", count, ours, ours / count);
    std::printf("the same requests sent bare                      bare %9.1f ms  %6.2f ms/order\n", bare, bare / count);
    std::printf("labels of %d orders to PDF (values, report)    labels %9.1f ms  %6.2f ms/order\n", count, labels, labels / count);
    std::printf("the same report through the engine alone       engine %9.1f ms  %6.2f ms/order\n", alone, alone / count);
    std::printf("ratios: numbers %.2f, labels %.2f\n", ours / bare, labels / alone);
    return 0;
}
