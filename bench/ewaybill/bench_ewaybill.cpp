// Electronic waybills for a day's orders, per order:
//   - numbers: TakeEWaybills for COUNT orders against the stand-in (one request per parcel, each
//     number written with its order, express record and t_ewaybill row) next to the same
//     requests sent bare;
//   - labels: the labels of those orders to one PDF (values read, report built, rendered) next
//     to the report engine rendering the very same report text.
// Both sides run in alternation for a few rounds (bench/BenchCommon.h); the figures are per order.
//   bench_ewaybill [COUNT]
#include "../../tests/taobao/FakeTaobaoServer.h"
#include "../BenchCommon.h"

#include "common/DBFun.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"
#include "fulfilment/EWaybills.h"
#include "workbench/EWaybillLabels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRounds = 3;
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
    fillOrders(*dm.UniConnection1, count * kRounds);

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
    const TDesk desk{*dm.UniConnection1, dm.DBType, dm.UserID};

    // Each round numbers orders of its own (an order holding a number is only reprinted); the
    // bare side sends the same requests for other trades, so that each takes a fresh number.
    int round = 0, bareRound = 0;
    const auto ours = [&] {
        TEWaybillRequest r = request;
        for (int i = 1; i <= count; ++i)
            r.tids << QStringLiteral("39812045570%1").arg(round * count + i, 8, 10, QLatin1Char('0'));
        ++round;
        const TEWaybillResult result = TakeEWaybills(desk, call, r);
        if (result.numbersTaken != count)
            std::fprintf(stderr, "only %d numbers taken:\n%s\n", result.numbersTaken, qPrintable(result.Summary()));
        bench::Require(result.numbersTaken == count, "every order of the round took its number");
        request.tids = r.tids;   // the labels below print the last round's orders
    };
    const auto bare = [&] {
        for (int i = 1; i <= count; ++i) {
            TWaybillParcel parcel{QString::number(i), {QStringLiteral("bare%1_%2").arg(bareRound).arg(i)},
                                  TWaybillContact{QStringLiteral("收件人"), QStringLiteral("13912340000"), QString(),
                                                  TWaybillAddress{QStringLiteral("广东省"), QStringLiteral("深圳市"), QStringLiteral("南山区"),
                                                                  QString(), QStringLiteral("科技园"), QString()}},
                                  {{QStringLiteral("进销存管理系统 标准版"), 1}}};
            GetWaybillCodes(call, QStringLiteral("ZTO"),
                            TWaybillContact{request.shop.FContactMan, request.shop.FPhone, request.shop.FTel, request.subscription.address},
                            {parcel});
        }
        ++bareRound;
    };
    bench::Samples numbers = bench::Interleave(kRounds, ours, bare);
    for (double &v : numbers.ours) v /= count;
    for (double &v : numbers.base) v /= count;

    const QByteArray json = EWaybillLabelReport(EWaybillLabelTemplate(QStringLiteral("76x130")),
                                                EWaybillLabelValues(*dm.UniConnection1, request.tids, request.shop));
    bench::Samples labels = bench::Interleave(
        kRounds,
        [&] {
            QString why;
            bench::Require(ExportEWaybillLabelsPdf(*dm.UniConnection1, request.tids, request.shop, QStringLiteral("76x130"),
                                                   dir.filePath(QStringLiteral("labels.pdf")), &why),
                           "the labels went to a PDF");
        },
        [&] {
            report::TGridppReport engine;
            engine.LoadFromText(json);
            engine.ExportPdf(dir.filePath(QStringLiteral("engine.pdf")));
        });
    for (double &v : labels.ours) v /= count;
    for (double &v : labels.base) v /= count;

    const QByteArray pathNumbers = QStringLiteral("electronic numbers: %1 orders, per order (stand-in)").arg(count).toUtf8();
    const QByteArray pathLabels = QStringLiteral("electronic labels: %1 orders to PDF, per order (the engine alone)").arg(count).toUtf8();
    // Taking numbers is one answer of the platform per parcel (tens of milliseconds on the real
    // one, a fraction of one on the stand-in) plus our write of each number in its own unit: the
    // goal is on our side alone, with the bare requests shown beside it.
    std::printf("the same requests sent bare: %.3f / %.3f ms per order (min / median)\n", bench::Min(numbers.base),
                bench::Median(numbers.base));
    bench::ReportAbsolute(pathNumbers.constData(), numbers.ours, 3.0);
    bench::Report(pathLabels.constData(), labels, 1.25);
    return 0;
}

