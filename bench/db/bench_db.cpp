// Cost of the database layer next to the raw Qt SQL driver on the embedded database:
// 20,000 single-row inserts through ExecSQL, and opening a 100,000-row select through OpenSQL.
// Prints each figure, the raw figure and their ratio.
#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
constexpr int kInserts = 20000;
constexpr int kRows = 100000;

double timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

QString insertSql(int i, const char *table)
{
    return QStringLiteral("insert into %1 (FID, FName, FAmount) values (%2, %3, %4)")
        .arg(QLatin1String(table))
        .arg(i)
        .arg(db::QuotedStr(QStringLiteral("商品'%1").arg(i)))
        .arg(i * 1.25);
}

void report(const char *what, double ours, double raw)
{
    std::printf("%-42s ours %9.1f ms   raw %9.1f ms   ratio %.2f\n", what, ours, raw, ours / raw);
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

    // Alternate the two sides in rounds so that neither gets a warmer cache.
    double oursIns = 0, rawIns = 0;
    const int rounds = 4, per = kInserts / rounds;
    for (int r = 0; r < rounds; ++r) {
        oursIns += timeIt([&] {
            for (int i = r * per; i < (r + 1) * per; ++i)
                if (!ExecSQL(*dm.SharedQuery, insertSql(i + 1, "t_ours")))
                    std::abort();
        });
        rawIns += timeIt([&] {
            for (int i = r * per; i < (r + 1) * per; ++i) {
                QSqlQuery q(raw);
                if (!q.exec(insertSql(i + 1, "t_raw")))
                    std::abort();
            }
        });
    }
    report("20,000 single-row inserts (ExecSQL)", oursIns, rawIns);

    // Fill up to 100,000 rows in one transaction, then open the whole table.
    dm.UniConnection1->StartTransaction();
    for (int i = kInserts; i < kRows; ++i)
        dm.UniConnection1->ExecDirect(insertSql(i + 1, "t_ours"));
    dm.UniConnection1->Commit();
    const QString select = QStringLiteral("select FID, FName, FAmount from t_ours");
    double oursOpen = 1e18, rawOpen = 1e18;
    for (int r = 0; r < 3; ++r) {
        int n = 0;
        oursOpen = std::min(oursOpen, timeIt([&] {
            n = OpenSQL(*dm.SharedQuery, select);
            dm.SharedQuery->Close();
        }));
        if (n != kRows)
            std::abort();
        rawOpen = std::min(rawOpen, timeIt([&] {
            QSqlQuery q(raw);
            q.setForwardOnly(true);
            q.exec(select);
            int rows = 0;
            while (q.next()) {
                for (int c = 0; c < 3; ++c)
                    (void)q.value(c);
                ++rows;
            }
            if (rows != kRows)
                std::abort();
        }));
    }
    report("open a 100,000-row select (OpenSQL)", oursOpen, rawOpen);
    host::SetDMBase(nullptr);
    return 0;
}
