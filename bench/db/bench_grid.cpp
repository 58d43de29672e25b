// A big order list in a grid: 200,000 trades of the order table's 51 columns on the embedded
// database, opened through the dataset into a grid, next to the raw Qt SQL driver running the
// same statement; each comparison runs the two sides in alternation over several rounds:
//   - until the grid shows its first rows (the dataset reads the rest on demand), against the
//     driver running the statement and reading the same first rows;
//   - every row read into the dataset, against the driver reading every value of every row and
//     keeping them, as the dataset keeps them;
//   - memory: the dataset's row store and the process's resident growth, against the row data
//     (texts as UTF-8 bytes, 8 bytes a number, nothing for a null).
// Usage: bench_grid [rows]
#include "platform/db/Schema.h"
#include "platform/db/UniQuery.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/GridBinder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// Trades as a shop has them: Chinese names and addresses, long ids, money as text.
void fill(db::TUniConnection &conn, int rows)
{
    static const char *const nicks[] = {"小桥流水", "tb_7788", "快乐的小猪猪", "王大锤2020", "雨后彩虹"};
    static const char *const cities[] = {"杭州市", "上海市", "广州市", "成都市", "苏州市"};
    static const char *const streets[] = {"西湖区文三路 478 号华星时代广场 A 座 1203 室",
                                          "浦东新区张江高科技园区碧波路 690 号 3 号楼",
                                          "天河区体育西路 103 号维多利广场 B 塔 28 楼",
                                          "高新区天府大道北段 1700 号环球中心 W6 区"};
    static const char *const statuses[] = {"WAIT_SELLER_SEND_GOODS", "WAIT_BUYER_CONFIRM_GOODS", "TRADE_FINISHED",
                                           "TRADE_CLOSED"};
    QSqlQuery q(conn.Database());
    q.prepare(QStringLiteral(
        "insert into t_taoOrderForm (Fdate,FTypeID,FApp_Key,tid,num,receiver_district,payment,shipping_type,"
        "seller_nick,status,receiver_address,created,post_fee,num_iid,buyer_nick,modified,total_fee,receiver_zip,"
        "receiver_state,discount_fee,receiver_name,receiver_city,receiver_mobile,price,pay_time,buyer_message,"
        "FExpress_Name,FExpress_No,FIsPrint,FIsSendGood) values "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    auto *rng = QRandomGenerator::global();
    conn.StartTransaction();
    for (int i = 0; i < rows; ++i) {
        const int k = int(rng->bounded(1000));
        const QString city = QString::fromUtf8(cities[k % 5]);
        const QString when = QStringLiteral("2026-%1-%2 %3:%4:%5")
                                 .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + k % 28, 2, 10, QLatin1Char('0'))
                                 .arg(k % 24, 2, 10, QLatin1Char('0'))
                                 .arg(k % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        const QVariantList values{
            when, 1, QStringLiteral("12345678"), QString::number(4100000000000000000LL + i), QString::number(1 + k % 3),
            QStringLiteral("西湖区"), QString::number(k * 1.37, 'f', 2), QStringLiteral("express"),
            QStringLiteral("好货小铺"), QString::fromLatin1(statuses[k % 4]),
            city + QString::fromUtf8(streets[k % 4]), when, QStringLiteral("10.00"),
            QString::number(520000000000LL + k), QString::fromUtf8(nicks[k % 5]) + QString::number(k), when,
            QString::number(k * 1.37 + 10, 'f', 2), QStringLiteral("310012"), QStringLiteral("浙江省"),
            QStringLiteral("0.00"), QStringLiteral("张三丰"), city, QStringLiteral("13800138000"),
            QString::number(k * 0.9, 'f', 2), when,
            k % 3 == 0 ? QVariant(QStringLiteral("请尽快发货，谢谢！周末家里没人，请工作日送达。")) : QVariant(),
            k % 2 ? QVariant(QStringLiteral("顺丰速运")) : QVariant(QString()),
            k % 2 ? QVariant(QString::number(900000000000LL + i)) : QVariant(QString()), k % 2, 0};
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            std::abort();
    }
    conn.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    host::TcvDMBase dm;
    dm.HomeDir = dir.path();
    host::SetDMBase(&dm);
    db::ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("grid.db"));
    db::TUniConnection &conn = *dm.UniConnection1;
    conn.Open(p);
    db::ApplySchema(conn);
    fill(conn, rows);
    const QString select = QStringLiteral("select * from t_taoOrderForm order by FID desc");
    const int firstRows = 500;

    const int rounds = 7;

    // Memory first, while the process has not yet held rows: every row listed in a grid.
    double storeMb = 0, residentGrowth = 0;
    {
        db::TUniQuery query(&conn);
        QTableView view;
        const double before = residentMb();
        query.SetSQL(select);
        query.Open();
        ui::GridBinder binder(&view, query);
        query.FetchAll();
        bench::Require(view.model()->rowCount() == rows, "the grid lists every row");
        residentGrowth = residentMb() - before;
        storeMb = double(query.RowsMemoryUsed()) / (1024 * 1024);
    }


    // Until the grid shows its first rows; the driver running the statement and reading as many.
    // The grid widget is made outside the timing (it is not the data's cost); the dataset, the
    // grid's model and its binding are timed.
    bench::Samples first;
    auto oursFirst = [&] {
        QTableView view;
        db::TUniQuery query(&conn);
        first.ours.push_back(bench::TimeMs([&] {
            query.SetSQL(select);
            query.Open();
            ui::GridBinder binder(&view, query);
            binder.model()->setBackgroundSlice(0);
            bench::Require(view.model()->rowCount() >= std::min(firstRows, rows) && !view.model()->index(0, 0).data().toString().isEmpty(),
                           "the grid shows its first rows");
        }));
    };
    auto rawFirst = [&] {
        first.base.push_back(bench::TimeMs([&] {
            QSqlQuery q(conn.Database());
            q.setForwardOnly(true);
            bench::Require(q.exec(select), "raw select");
            const int n = q.record().count();
            int r = 0;
            for (; r < firstRows && q.next(); ++r)
                for (int c = 0; c < n; ++c)
                    (void)q.value(c);
            bench::Require(r == std::min(firstRows, rows) && n == conn.Database().record(QStringLiteral("t_taoOrderForm")).count(),
                           "the driver read the first rows");
        }));
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            rawFirst();
            oursFirst();
        } else {
            oursFirst();
            rawFirst();
        }
    }

    // Every row: the dataset alone, and the driver keeping every value.
    double rowData = 0;
    const bench::Samples all = bench::Interleave(
        rounds,
        [&] {
            db::TUniQuery query(&conn);
            query.SetSQL(select);
            query.SetFetchRows(0);
            query.Open();
            bench::Require(query.FetchedCount() == rows, "the dataset read every row");
        },
        [&] {
            QSqlQuery q(conn.Database());
            q.setForwardOnly(true);
            bench::Require(q.exec(select), "raw select");
            const int n = q.record().count();
            std::vector<QVector<QVariant>> kept;
            double data = 0;
            while (q.next()) {
                QVector<QVariant> row(n);
                for (int c = 0; c < n; ++c) {
                    row[c] = q.value(c);
                    if (rowData == 0 && !row[c].isNull())
                        data += row[c].typeId() == QMetaType::QString ? row[c].toString().toUtf8().size() : 8;
                }
                kept.push_back(std::move(row));
            }
            bench::Require(int(kept.size()) == rows, "the driver read every row");
            if (rowData == 0)
                rowData = data;
        });

    const double dataMb = rowData / (1024 * 1024);
    std::printf("%d trades of 51 columns, row data %.1f MB\n", rows, dataMb);
    bench::Report("grid: first rows shown (driver: the same rows)", first, 1.25);
    bench::Report("grid: every row read (driver keeping the rows)", all, 1.00);
    std::printf("%-52s %9.1f MB   ratio to row data %.2f\n", "dataset row store", storeMb, storeMb / dataMb);
    std::printf("%-52s %9.1f MB   ratio to row data %.2f\n", "resident growth with every row listed", residentGrowth,
                residentGrowth / dataMb);
    host::SetDMBase(nullptr);
    return 0;
}
