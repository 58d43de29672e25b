// The waybill print run's cost next to the report engine alone, printed as a ratio:
//   - ours: the print run of 300 selected orders (print data read from the database, the
//     composite report built from the company template, rendered to PDF as the print job, and
//     the outcome recorded: orders marked, express records, numbers of the series);
//   - engine: the same 300 waybills, their values already in hand, through a composite report
//     of the same template into one PDF.
//   bench_express [COUNT] [ROUNDS]
#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"
#include "expressprint/ExpressComposite.h"

#include "common/DBFun.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace report;

namespace {

// Source folder of the report templates; main copies from it into the temporary home, where both
// sides of the benchmark read them.
const QString kTemplates = QStringLiteral(VUZIV_REPORTS_DIR "/Express/template/");
const QString kCompany = QStringLiteral("中通快递");

// Seeds `count` unprinted orders T1..T`count`, all inside one transaction, plus one logistics
// company row whose name equals kCompany. For example, i = 7 gives FID 7, tid and bill number
// 'T7', and a receiver name and phone that end in 7.
void fillOrders(db::TUniConnection &conn, int count)
{
    db::TUniQuery q(&conn);
    db::TransactionGuard tx(conn);
    for (int i = 1; i <= count; ++i)
        ExecSQL(q, QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_BillNo,FIsMoreSend,FIsPrint,receiver_state,"
                                  "receiver_city,receiver_district,receiver_address,receiver_name,receiver_phone,"
                                  "receiver_mobile,receiver_zip,post_fee,FExpress_Note) values(%1,'T%1','T%1','0',0,"
                                  "'广东省','深圳市','南山区','科技园南区高新南七道%1号','收件人%1','0755-2666%1',"
                                  "'1391234%1','518057','8','易碎品，请轻放')")
                           .arg(i));
    // The company row lets the print run resolve kCompany, the company that req.pickerText and
    // req.companies name.
    ExecSQL(q, QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    tx.Commit();
}

// Returns every order to the state fillOrders left it in before each round, so each timed run
// prints and records the same work and not the previous round's leftovers.
void resetOrders(db::TUniConnection &conn)
{
    db::TUniQuery q(&conn);
    ExecSQL(q, QStringLiteral("update t_taoorderform set FIsPrint=0,FExpress_Name='',FExpress_No='',FExpress_BillNo=tid"));
    // Order T1 keeps a waybill number already assigned, matching the number that runOurs passes in
    // its first request row.
    ExecSQL(q, QStringLiteral("update t_taoorderform set FExpress_No='788100000001' where tid='T1'"));
    // Clears the express and series records that the previous run's recording wrote.
    ExecSQL(q, QStringLiteral("delete from t_express"));
    ExecSQL(q, QStringLiteral("delete from t_comitem"));
}

// Times one full PrintExpressRun over orders T1..T`count`, from reading the data to recording the
// outcome, with rendering redirected into a PDF file.
double runOurs(const TDesk &desk, const QString &pdf, int count)
{
    TPrintRunRequest req;
    req.mode = 1;
    for (int i = 1; i <= count; ++i)
        req.rows << TPrintRunRow{QStringLiteral("T%1").arg(i), QString(), i == 1 ? QStringLiteral("788100000001") : QString()};
    req.pickerText = kCompany;
    req.companies = {kCompany};
    req.sender = {QStringLiteral("张店主"), QStringLiteral("西子茶铺"), QStringLiteral("浙江省杭州市西湖区文三路90号"),
                  QStringLiteral("310012"), QStringLiteral("0571-88886666"), QStringLiteral("13805718888")};
    TPrintRunHooks hooks;
    // Replaces showing the report. The print data is split into per-waybill records and built into
    // the composite, and the result is exported to `pdf`. Because && short-circuits, a failed
    // Build returns false without exporting.
    hooks.showReport = [&pdf](int, const QString &company, const QString &data) {
        TExpressComposite run;
        return run.Build(company, TExpressComposite::SplitPrintData(data)) && run.Main().ExportPdf(pdf);
    };
    QElapsedTimer t;
    t.start();
    const TPrintRunResult r = PrintExpressRun(desk, req, hooks);
    const double ms = t.nsecsElapsed() / 1e6;
    // T1 already has its number, so the run must assign numbers of the series to the other count −
    // 1 orders only; with 300 orders that is 299. A run that did not record its outcome also fails
    // here.
    bench::Require(r.recorded && r.numbering.size() == count - 1, "the run recorded its outcome");
    return ms;
}

// Builds by hand the same composite shape the print run makes. One report header per waybill holds
// a docked sub-report of the company template, and each sub-report is fed a separately loaded copy
// whose parameters are set from `values`. The timing includes loading and PDF export.
double runEngine(const QString &templatePath, const QString &pdf, const std::vector<QStringList> &values)
{
    QElapsedTimer t;
    t.start();
    TGridppReport main;
    main.SetDesignMargins(0, 0, 0, 0);
    std::vector<std::unique_ptr<TGridppReport>> records;
    // `values` holds one entry per waybill; main guarantees at least 2, so records.front() below
    // exists.
    const int count = int(values.size());
    for (int n = 1; n <= count; ++n) {
        TReportSection *s = main.AddReportHeader();
        s->SetName(QStringLiteral("ReportHeader%1").arg(n));
        s->canGrow = true;   // the section as the print run makes it
        s->canShrink = false;
        TReportControl *c = s->AddControl(ControlKind::SubReport);
        c->name = QStringLiteral("SubReport%1").arg(n);
        c->dock = DockFill;
        c->canGrow = true;
        c->canShrink = false;
        c->reportFile = templatePath;
        auto rec = std::make_unique<TGridppReport>();
        rec->LoadFromFile(templatePath);
        const QStringList &v = values[n - 1];
        // Each record list alternates name and value, so index i names a parameter and i + 1 holds
        // its value.
        for (int i = 0; i < v.size(); i += 2)
            rec->SetParameterValue(v[i], v[i + 1]);
        // `records` owns the loaded reports; main only receives raw pointers to them in
        // OnInitialize, so they must live until ExportPdf returns.
        records.push_back(std::move(rec));
    }
    // The paper size comes from the company template, the same for every record.
    main.SetDesignPaperWidth(records.front()->DesignPaperWidth());
    main.SetDesignPaperLength(records.front()->DesignPaperLength());
    // The binding is deferred to the engine's initialization: each SubReportN control gets record
    // N − 1.
    main.OnInitialize = [&] {
        for (int n = 1; n <= count; ++n)
            main.ControlByName(QStringLiteral("SubReport%1").arg(n))->SetReport(records[n - 1].get());
    };
    main.ExportPdf(pdf);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform so the benchmark runs without a display, unless the caller has
    // already chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing or non-numeric argument makes atoi return 0, which is then clamped: at least 2
    // orders (default 300) and at least 1 round (default 5).
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    // The data module is registered globally before the connection opens; desk is later built from
    // its connection, DB type and user.
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    dm.HomeDir = dir.path();
    dm.DBType = 1;
    db::ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("bench.db"));
    dm.UniConnection1->Open(p);
    db::ApplySchema(*dm.UniConnection1);
    QDir(dir.path()).mkpath(QStringLiteral("Reports/Express/template"));
    const QString reports = dir.filePath(QStringLiteral("Reports/Express/"));
    // The main template goes under template/, and the company starter is renamed to kCompany +
    // ".grf". runEngine loads that same file, so both sides print from one template.
    QFile::copy(kTemplates + QStringLiteral("ReportMain.grf"), reports + QStringLiteral("template/ReportMain.grf"));
    QFile::copy(kTemplates + QStringLiteral("starters/中通.grf"), reports + kCompany + QStringLiteral(".grf"));
    // Dialogs are answered by a scripted implementation, so a prompt raised during the run does
    // not wait for a user.
    ui::installDialogs(std::make_shared<ui::ScriptedDialogs>());
    fillOrders(*dm.UniConnection1, count);
    const TDesk desk{*dm.UniConnection1, dm.DBType, dm.UserID};

    // The engine side gets the very values the run prints.
    std::vector<QStringList> values;
    {
        db::TUniQuery q(dm.UniConnection1);
        // Orders are read in FID order, so values[n − 1] belongs to order T`n`, the same order
        // runOurs lists.
        OpenSQL(q, QStringLiteral("select * from t_taoorderform order by FID"));
        const TExpressSender sender{QStringLiteral("张店主"), QStringLiteral("西子茶铺"), QStringLiteral("浙江省杭州市西湖区文三路90号"),
                                    QStringLiteral("310012"), QStringLiteral("0571-88886666"), QStringLiteral("13805718888")};
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList v;
            // Each item of an order's print record is split at its first '=' into a name and a
            // value, in the flat pairwise layout runEngine reads.
            for (const QString &item : BuildOrderPrintRecord(q, sender).split(kPrintItemSeparator)) {
                const qsizetype eq = item.indexOf(u'=');
                v << item.left(eq) << item.mid(eq + 1);
            }
            // Adds a waybill number: "7881" followed by the record number padded to 8 digits.
            // RecNo 1 gives 788100000001, the number T1 carries; RecNo 42 gives 788100000042.
            v << kWaybillNoItem << QStringLiteral("7881%1").arg(q.RecNo(), 8, 10, QLatin1Char('0'));
            values.push_back(v);
        }
    }

    // Alternate the two sides, the order swapped every round, so that neither gets a quieter
    // machine or a warmer cache; each side times itself (the orders are reset outside the time).
    bench::Samples s;
    for (int r = 0; r < rounds; ++r) {
        // Only the print run changes the database, but resetting before both sides keeps the reset
        // out of either side's timing.
        resetOrders(*dm.UniConnection1);
        auto engine = [&] {
            s.base.push_back(runEngine(reports + kCompany + QStringLiteral(".grf"), dir.filePath(QStringLiteral("engine.pdf")), values));
        };
        auto ours = [&] { s.ours.push_back(runOurs(desk, dir.filePath(QStringLiteral("ours.pdf")), count)); };
        // Odd rounds run ours first and even rounds run the engine first.
        if (r % 2) {
            ours();
            engine();
        } else {
            engine();
            ours();
        }
    }
    // A count mismatch here would mean the engine side timed a different number of waybills than
    // the print run.
    bench::Require(int(values.size()) == count, "the engine side printed every order");
    bench::Report("print run: 300 orders (the engine alone, same waybills)", s, 1.10);
    return 0;
}
