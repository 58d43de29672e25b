// Two desks on one MariaDB at once, as two processes: sale-out bills made from overlapping
// selections of the same trades, and base records of the same names created at the same moment.
#include "../bills/BillsFixture.h"
#include "tests/support/Desks.h"
#include "tests/support/Overlap.h"

#include <QDateTime>
#include <QProcess>

#include <cstdio>

using bills_test::BillsFixture;

namespace {

class DesksTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    // Runs two desks at once; answers their output lines (the "retries" line taken off and added
    // to m_retries).
    std::array<QStringList, 2> runTwo(const QString &mode)
    {
        auto args = [&](int desk) {
            return QStringList{mode, QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                               m_db->params.database, QString::number(desk), QStringLiteral("stdin")};
        };
        const QList<testing_support::DeskRun> desks =
            testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/saleout_worker"), {args(1), args(2)}, 120000);
        std::array<QStringList, 2> out;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(desks[i].exitCode, 0) << desks[i].err.toStdString();
            QStringList lines;
            m_spans[i] = testing_support::SpansOf(desks[i].out, &lines);
            // Every desk counts how often a unit of work lost a lock and was run again.
            EXPECT_FALSE(lines.isEmpty());
            if (!lines.isEmpty() && lines.last().startsWith(QStringLiteral("retries "))) {
                bool ok = false;
                const int n = lines.takeLast().mid(8).toInt(&ok);
                EXPECT_TRUE(ok);
                EXPECT_GE(n, 0);
                m_retries += n;
            } else {
                ADD_FAILURE() << "desk " << i + 1 << " did not report its retries";
            }
            out[i] = lines;
        }
        // Attempts of the two desks on the same rows at the same moment: without them the desks
        // did not race, and the test proved nothing.
        const int met = testing_support::Overlapping(m_spans[0], m_spans[1]);
        std::printf("[ desks    ] %s: %d units of work run again after a lock conflict; %d attempts on the same rows at once\n",
                    mode.toUtf8().constData(), m_retries, met);
        EXPECT_GT(met, 0) << "the desks never worked on the same rows at the same moment";
        RecordProperty("retries", m_retries);
        return out;
    }
    int m_retries = 0;
    QList<testing_support::Span> m_spans[2];
};

// 25 buyers with four trades each (one or two lines: the cups the shop keeps, or one of three
// products not yet known), two desks making 100 attempts each on overlapping pairs of them. Every
// way the desks can interleave ends with each buyer's four trades on two bills.
TEST_P(DesksTest, SaleOutsFromOverlappingTradesBillEachTradeOnce)
{
    exec(QStringLiteral("insert into t_comUnit(FID,FName) values(3,'个')"));
    exec(QStringLiteral("insert into t_comProducts(FID,FName,FNo,FStdUnitID,FCurStock) values(10,'茶杯','CB-1',3,1000)"));
    exec(QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1)"));
    exec(QStringLiteral("insert into t_comitem(FID,FTypeID,FName) values(40,4,'中通快递')"));
    QStringList trades, lines;
    const char *const titles[] = {"茶杯", "新品甲", "新品乙", "新品丙"};
    for (int b = 0; b < 25; ++b) {
        for (int n = 1; n <= 4; ++n) {
            const QString tid = QStringLiteral("'B%1-%2'").arg(b, 2, 10, QLatin1Char('0')).arg(n);
            const int fee = 10 * n + b;
            trades << QStringLiteral("(%1,'买家%2','茶香小铺','杭州','中通快递','%3','%4')").arg(tid).arg(b, 2, 10, QLatin1Char('0')).arg(fee).arg(fee - 1);
            lines << QStringLiteral("(%1,'%2-1','CB-1','茶杯','%3','1','%3','%3')").arg(tid, tid.mid(1, tid.size() - 2)).arg(n);
            if (n % 2 == 0)
                lines << QStringLiteral("(%1,'%2-2','X','%3','1','%4','%4','%5')")
                             .arg(tid, tid.mid(1, tid.size() - 2), QString::fromUtf8(titles[1 + (b + n) % 3]))
                             .arg(fee - n)
                             .arg(fee - n - 1);
        }
    }
    exec(QStringLiteral("insert into t_taoOrderForm(tid,buyer_nick,seller_nick,receiver_address,FExpress_Name,total_fee,payment) values ")
         + trades.join(QLatin1Char(',')));
    exec(QStringLiteral("insert into t_taoOrderList(tid,oid,outer_iid,title,num,price,total_fee,payment) values ") + lines.join(QLatin1Char(',')));

    const auto out = runTwo(QStringLiteral("saleout"));
    int made = 0, refused = 0;
    for (const QStringList &desk : out) {
        EXPECT_EQ(desk.size(), 100);
        for (const QString &line : desk) {
            if (line.startsWith(QStringLiteral("made ")))
                ++made;
            else if (line.startsWith(QStringLiteral("refused ")))
                ++refused;
            else
                ADD_FAILURE() << line.toStdString();
        }
    }
    EXPECT_EQ(made, 50);
    EXPECT_EQ(refused, 150);

    struct Check {
        const char *what, *sql;
        double expected;
    };
    const Check checks[] = {
        {"bills, all posted", "select count(*) from t_saleoutform where FIsChecked=1", 50},
        {"bills in all", "select count(*) from t_saleoutform", 50},
        {"counter steps: only committed bills", "select FCurNo from T_BillCode", 50},
        {"trades on two bills", "select count(*) from (select FFromNo from t_saleoutlist group by FFromNo having count(distinct FFormID) > 1) x", 0},
        {"trades billed", "select count(distinct FFromNo) from t_saleoutlist", 100},
        {"lines billed", "select count(*) from t_saleoutlist", 150},
        {"marks naming another bill than the lines",
         "select count(*) from t_taoOrderForm t where not exists(select 1 from t_saleoutform f join t_saleoutlist l on l.FFormID=f.FID "
         "where f.FBillNo=t.FSaleOut_No and l.FFromNo=t.tid)", 0},
        {"clients of one name", "select count(*) from (select FName from t_comclient group by FName,Ftype having count(*) > 1) x", 0},
        {"clients", "select count(*) from t_comclient", 25},
        {"salesmen", "select count(*) from t_comemployee", 1},
        {"products of one name", "select count(*) from (select FName from t_comProducts group by FName having count(*) > 1) x", 0},
        {"products", "select count(*) from t_comProducts", 4},
        {"product stock other than its lines",
         "select count(*) from t_comProducts p where abs(IfNull(p.FCurStock,0) - case when p.FID=10 then 1000 else 0 end"
         " + IfNull((select sum(l.FNumber) from t_saleoutlist l where l.FProductID=p.FID),0)) > 0.0001", 0},
        {"storehouse balance other than its lines",
         "select count(*) from t_comProducts p where abs(IfNull((select sum(b.FNumber) from t_Balance b where b.FProductID=p.FID),0)"
         " + IfNull((select sum(l.FNumber) from t_saleoutlist l where l.FProductID=p.FID),0)) > 0.0001", 0},
        {"cups out", "select 1000 - FCurStock from t_comProducts where FID=10", 250},
        {"client totals other than their bills",
         "select count(*) from t_comclient c where abs(IfNull(c.FTotalAmount,0) - IfNull((select sum(f.FAmount) from t_saleoutform f "
         "where f.FClientID=c.FID),0)) > 0.0001 or abs(IfNull(c.FPayAmount,0) - IfNull((select sum(f.FReceiveAmount) "
         "from t_saleoutform f where f.FClientID=c.FID),0)) > 0.0001", 0},
        {"client totals other than the trades' fees", "select sum(total_fee) - (select sum(FTotalAmount) from t_comclient) from t_taoOrderForm", 0},
    };
    for (const Check &c : checks)
        EXPECT_DOUBLE_EQ(num(QString::fromUtf8(c.sql)), c.expected) << c.what;
}

// Two desks finding or creating client, salesman, product and unit of the same 40 names at the
// same moment: one record per name, and both desks are given its id.
TEST_P(DesksTest, BaseRecordsOfOneNameAreMadeOnce)
{
    const auto out = runTwo(QStringLiteral("base"));
    EXPECT_EQ(out[0].size(), 40);
    EXPECT_EQ(out[0].join(QLatin1Char('\n')).toStdString(), out[1].join(QLatin1Char('\n')).toStdString()) << "both desks got the same records";
    for (const QString &line : out[0] + out[1])
        EXPECT_FALSE(line.startsWith(QStringLiteral("failed"))) << line.toStdString();
    EXPECT_EQ(count(QStringLiteral("t_comclient")), 40);
    EXPECT_EQ(count(QStringLiteral("t_comemployee")), 40);
    EXPECT_EQ(count(QStringLiteral("t_comProducts")), 40);
    EXPECT_EQ(count(QStringLiteral("t_comProductUnit")), 40);
    EXPECT_EQ(count(QStringLiteral("t_comUnit")), 5);
}

// On MariaDB alone: several desks share a MariaDB server.
INSTANTIATE_TEST_SUITE_P(SaleOut, DesksTest, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
