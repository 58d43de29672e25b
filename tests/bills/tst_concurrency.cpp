// Two workstations at once against one MariaDB: numbers and ids are never handed out twice,
// and postings of one new product into one storehouse keep a single balance row.
#include "BillsFixture.h"
#include "tests/support/Desks.h"

#include "bills/cvUpdateData.h"

#include <QDateTime>
#include <QSet>

#include <cstdio>

using bills_test::BillsFixture;

namespace {

// Each test starts two bills_worker processes against one MariaDB database. It then checks their
// combined effect in the database and in the workers' output.
class ConcurrencyTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        // Nothing more to prepare when the base setup skipped the test or failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    // Runs two workers at once; answers their standard outputs.
    QStringList runTwo(const QString &mode, int quantity1, int quantity2)
    {
        // Both workers get the same mode, port, password file (from
        // VUZIV_TEST_MARIADB_PASSWORD_FILE) and database, differing only in quantity. The last
        // argument is the literal "stdin".
        auto args = [&](int q) {
            return QStringList{mode, QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                               m_db->params.database, QString::number(q), QStringLiteral("stdin")};
        };
        QStringList out;
        int retries = 0;
        for (const testing_support::DeskRun &r :
             testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/bills_worker"), {args(quantity1), args(quantity2)}, 120000)) {
            const QString err = r.err.trimmed();
            EXPECT_EQ(r.exitCode, 0) << err.toStdString();
            // Each desk says how often a bill lost a lock to the other desk and was made again
            // (the worker has checked that RunGuarded's answers and its count agree).
            const QString last = err.section(QLatin1Char('\n'), -1);
            bool ok = false;
            // mid(8) skips the eight characters of "retries ". A missing line leaves n at -1 and
            // ok false, which the next check reports.
            const int n = last.startsWith(QStringLiteral("retries ")) ? last.mid(8).toInt(&ok) : -1;
            EXPECT_TRUE(ok && n >= 0) << "no retry count: " << err.toStdString();
            // max keeps a -1 from a bad line from lowering the sum.
            retries += std::max(n, 0);
            // Each worker's output lines are joined into one string, one entry per worker.
            out << r.out.join(u'\n');
        }
        std::printf("[ desks    ] %s: %d units of work run again after a lock conflict\n", mode.toUtf8().constData(), retries);
        // The summed retries also go into the test's recorded properties as <mode>_retries.
        RecordProperty(mode.toStdString() + "_retries", retries);
        return out;
    }
};

// In numbers mode each output line reads "number id start end". Across both workers there must be
// 200 distinct numbers and 200 distinct ids, including 00001 and 00200, with the single counter
// row left at 200.
TEST_P(ConcurrencyTest, NumbersAndIdsNeverRepeat)
{
    const QStringList out = runTwo(QStringLiteral("numbers"), 0, 0);
    QSet<QString> numbers, ids;
    QList<QList<testing_support::Span>> spans;
    for (const QString &o : out) {
        spans.append(QList<testing_support::Span>());
        for (const QString &line : o.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            // A malformed line stops the test, since the parts below are indexed directly.
            ASSERT_EQ(parts.size(), 4) << line.toStdString();
            numbers.insert(parts[0]);
            ids.insert(parts[1]);
            spans.last() << testing_support::Span{parts[2].toLongLong(), parts[3].toLongLong()};
        }
    }
    // Both desks took numbers from the one counter at the same moments: a race that never
    // happened would prove nothing.
    ASSERT_EQ(spans.size(), 2);
    // At least 10 of one desk's spans must overlap the other desk's, or the uniqueness checks
    // below would show nothing about concurrency.
    const int met = testing_support::Overlapping(spans[0], spans[1]);
    std::printf("[ desks    ] %d numbers of one desk taken while the other desk took one\n", met);
    EXPECT_GE(met, 10) << "the desks did not overlap";
    EXPECT_EQ(numbers.size(), 200);
    EXPECT_EQ(ids.size(), 200);
    EXPECT_TRUE(numbers.contains(QStringLiteral("CHD20240300001")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("CHD20240300200")));
    EXPECT_EQ(count(QStringLiteral("T_BillCode")), 1);
    EXPECT_EQ(num(QStringLiteral("select FCurNo from T_BillCode")), 200);
}

// The desks post with quantities 1 and 2. With 200 posted bills and a balance of -300, a + b = 200
// and a + 2b = 300 give 100 bills per desk. All 300 units land in one t_Balance row, with one
// price row and one cost-flag row.
TEST_P(ConcurrencyTest, PostingsOfOneNewProductKeepOneBalanceRow)
{
    exec(QStringLiteral("insert into t_comclient(FID,FName,Ftype) values(20,'客户',1)"));
    exec(QStringLiteral("insert into t_comUnit(FID,FName) values(3,'个')"));
    exec(QStringLiteral("insert into t_comProducts(FID,FName) values(50,'新品')"));
    exec(QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(50,3,1,1)"));
    runTwo(QStringLiteral("post"), 1, 2);
    EXPECT_EQ(count(QStringLiteral("t_saleoutform"), QStringLiteral("FIsChecked=1")), 200);
    EXPECT_EQ(count(QStringLiteral("t_Balance")), 1);
    EXPECT_EQ(num(QStringLiteral("select FNumber from t_Balance where FStorehouseID=1 and FProductID=50")), -300);
    EXPECT_EQ(num(QStringLiteral("select FCurStock from t_comProducts where FID=50")), -300);
    EXPECT_EQ(num(QStringLiteral("select FTotalAmount from t_comclient where FID=20")), 300);
    EXPECT_EQ(count(QStringLiteral("t_comProductsPrice")), 1);
    EXPECT_EQ(count(QStringLiteral("t_billcalflag")), 1);
}

// Both workers post bill 9. One must answer 0 and the other psAlreadyChecked, and stock 10 − 4 = 6
// with client total 4 shows the four units were posted once.
TEST_P(ConcurrencyTest, OneBillPostedFromTwoDesksAtOncePostsOnce)
{
    exec(QStringLiteral("insert into t_comclient(FID,FName,Ftype) values(20,'客户',1)"));
    exec(QStringLiteral("insert into t_comProducts(FID,FName,FCurStock) values(50,'货',10)"));
    exec(QStringLiteral("insert into t_saleoutform(FID,FTypeID,FBillDate,FClientID,FStorehouseID,FAmount) values(9,3004,'2024-03-15',20,1,4)"));
    exec(QStringLiteral("insert into t_saleoutlist(FFormID,FProductID,FNumber,FPrice,FAmount) values(9,50,4,1,4)"));
    QStringList codes = runTwo(QStringLiteral("once"), 9, 9);
    // Trimming and sorting makes the comparison independent of which desk won.
    for (QString &c : codes)
        c = c.trimmed();
    codes.sort();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("0"), QString::number(psAlreadyChecked)}));
    EXPECT_EQ(num(QStringLiteral("select FCurStock from t_comProducts where FID=50")), 6);
    EXPECT_EQ(num(QStringLiteral("select FTotalAmount from t_comclient where FID=20")), 4);
}

// On MariaDB alone: several workstations share a MariaDB server.
INSTANTIATE_TEST_SUITE_P(Bills, ConcurrencyTest, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
