// Cost of the database layer next to the raw Qt SQL driver on the embedded database, each side
// run in alternation over several rounds:
//   - single-row inserts through ExecSQL against the same statements run on a QSqlQuery;
//   - opening a 100,000-row select through OpenSQL (every row read into the dataset) against the
//     driver's own next()+value() loop keeping every row's values, as the dataset keeps them.
#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kInserts = 20000;
constexpr int kRows = 100000;


QString insertSql(int i, const char *table)
{
    return QStringLiteral("insert into %1 (FID, FName, FAmount) values (%2, %3, %4)")
        .arg(QLatin1String(table))
        .arg(i)
        .arg(db::QuotedStr(QStringLiteral("商品'%1").arg(i)))
        .arg(i * 1.25);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    host::TcvDMBase dm;
    dm.HomeDir = dir.path();
    host::SetDMBase(&dm);
    db::ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("bench.db"));
    dm.UniConnection1->Open(p);
    for (const char *t : {"t_ours", "t_raw"})
        dm.UniConnection1->ExecDirect(
            QStringLiteral("create table %1 (FID integer primary key, FName varchar(100), FAmount decimal(18,4))").arg(QLatin1String(t)));
    QSqlDatabase &raw = dm.UniConnection1->Database();

    // Inserts: rounds of 1,000 statements a side, the sides alternating.
    const int rounds = 20, per = kInserts / rounds;
    int oursNext = 1, rawNext = 1;
    const bench::Samples ins = bench::Interleave(
        rounds,
        [&] {
            for (int i = 0; i < per; ++i)
                bench::Require(ExecSQL(*dm.SharedQuery, insertSql(oursNext++, "t_ours")), "ExecSQL insert");
        },
        [&] {
            for (int i = 0; i < per; ++i) {
                QSqlQuery q(raw);
                bench::Require(q.exec(insertSql(rawNext++, "t_raw")), "raw insert");
            }
        });
    bench::Report("db: 20,000 single-row inserts (ExecSQL)", ins, 1.10);

    // Fill up to 100,000 rows in one transaction, then open the whole table.
    dm.UniConnection1->StartTransaction();
    for (int i = kInserts; i < kRows; ++i)
        dm.UniConnection1->ExecDirect(insertSql(i + 1, "t_ours"));
    dm.UniConnection1->Commit();
    const QString select = QStringLiteral("select FID, FName, FAmount from t_ours");
    const bench::Samples open = bench::Interleave(
        7,
        [&] {
            const int n = OpenSQL(*dm.SharedQuery, select);
            bench::Require(n == kRows && dm.SharedQuery->FieldCount() == 3, "OpenSQL read every row");
            dm.SharedQuery->Close();
        },
        [&] {
            QSqlQuery q(raw);
            q.setForwardOnly(true);
            bench::Require(q.exec(select), "raw select");
            const int columns = q.record().count();
            std::vector<QVector<QVariant>> rows;
            while (q.next()) {
                QVector<QVariant> row(columns);
                for (int c = 0; c < columns; ++c)
                    row[c] = q.value(c);
                rows.push_back(std::move(row));
            }
            bench::Require(int(rows.size()) == kRows && columns == 3, "raw select read every row");
        });
    bench::Report("db: open a 100,000-row select (OpenSQL)", open, 1.00);
    host::SetDMBase(nullptr);
    return 0;
}
