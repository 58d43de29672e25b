/*
 * Keeps the cached logistics companies fresh. RefreshLogisticsCompanies asks LogisticsRefreshDue
 * whether the stamp in t_comparameters is old or the cache empty, and only then calls the fetch.
 * It hands a good answer to SaveLogisticsCompanies, which writes every company and the new stamp
 * in one guarded unit. Failures come back as the text for the information box; an empty text means
 * there is nothing to report, whether or not a refresh ran.
 */
#include "orders/LogisticsCache.h"

#include "platform/db/Retry.h"

namespace {
// Fills the dialect's day expression: f.totalDay is a template whose first '#' is replaced by x,
// and a template without '#' comes back unchanged.
QString totalDay(const TDBFun &f, const QString &x)
{
    QString t = f.totalDay;
    const qsizetype at = t.indexOf(QLatin1Char('#'));
    if (at >= 0)
        t.replace(at, 1, x);
    return t;
}
} // namespace

QString ExpressListSQL()
{
    return QStringLiteral("select FID,FNO,FName,FCode from t_comitem where FtypeId=4  union all select FID,Fcode,name,Fcode "
                          "from t_taologisticscompany a  where not exists(select 1 from t_comitem b where a.name=b.FName "
                          "and FtypeId=4 )");
}

QString LogisticsStampSQL(const TDBFun &dbFun)
{
    // Only the stamp row whose day value lies more than 15 days before now's yields a row; a
    // missing parameter row yields none, and LogisticsRefreshDue then falls through to the count
    // test.
    return QStringLiteral("select 1 from t_comparameters where FName='FLogisticsLastDate'  and ") + totalDay(dbFun, dbFun.Now)
           + QLatin1Char('-') + totalDay(dbFun, QStringLiteral("ifnull(FDatetimeValue,'2010-11-12')")) + QStringLiteral(">15");
}

bool LogisticsRefreshDue(db::TUniConnection &conn, const TDBFun &dbFun)
{
    db::TUniQuery q(&conn);
    // OpenSQL answers the number of rows read, so any row here means the stamp is old.
    if (OpenSQL(q, LogisticsStampSQL(dbFun)) > 0)
        return true;
    // Only a count read that succeeds and finds companies makes the refresh not due; a failed read
    // (a negative answer) or an empty table both end in true.
    if (OpenSQL(q, QStringLiteral("select count(*) count from t_taologisticscompany")) > 0
        && VarAsInt(q.FieldByName(QStringLiteral("count")).Value()) > 0)
        return false;
    return true;
}

void SaveLogisticsCompanies(db::TUniConnection &conn, const TSuperObject &answer, const TDBFun &dbFun)
{
    std::vector<TQmLogisticsCompany> list;
    ParseLogisticsCompanies(answer, list);
    // On MariaDB each company's row stays locked for the rest of the unit; SQLite has no such
    // clause and gets an empty suffix.
    const QString forUpdate = conn.IsSQLite() ? QString() : QStringLiteral(" for update");
    // One unit of work: every company and the stamp, or nothing (the stamp stays old, so the
    // next download tries again). A desk refreshing at the same moment meets this one on the
    // company's row and the unit runs again.
    db::RunGuarded(conn, [&] {
        db::TUniQuery qry(&conn);
        // Every write goes through run: the failing statement is logged and the same db::DbError
        // is rethrown, so the guarded unit sees the failure.
        const auto run = [&qry](const QString &sql) {
            try {
                qry.Close();
                qry.SetSQL(sql);
                qry.Execute();
                qry.Close();
            } catch (const db::DbError &) {
                AppendDailyLog(sql);
                throw;
            }
        };
        for (const TQmLogisticsCompany &c : list) {
            const QString Q = db::QuotedStr(c.code);
            qry.Close();
            qry.SetSQL(QStringLiteral("select FID from t_taologisticscompany where code= ") + Q + forUpdate);
            qry.Open();   // a read that fails stops the refresh, never reads as "a new company"
            if (qry.IsEmpty())
                run(QStringLiteral("insert into t_taologisticscompany(id,code,name,Fcode,reg_mail_no) values(") + db::QuotedStr(c.id)
                    + QLatin1Char(',') + Q + QLatin1Char(',') + db::QuotedStr(c.name) + QLatin1Char(',') + db::QuotedStr(c.name)
                    + QLatin1Char(',') + db::QuotedStr(c.reg_mail_no) + QLatin1Char(')'));
            else
                run(QStringLiteral("update t_taologisticscompany set id=") + db::QuotedStr(c.id) + QStringLiteral(",code=") + Q
                    + QStringLiteral(",name=") + db::QuotedStr(c.name) + QStringLiteral(",Fcode=") + db::QuotedStr(c.name)
                    + QStringLiteral(",reg_mail_no=") + db::QuotedStr(c.reg_mail_no) + QStringLiteral(" where code=") + Q);
        }
        // The stamp is written last inside the unit, so it moves only after every company has been
        // written.
        run(QStringLiteral("update t_comparameters set FDatetimeValue=") + dbFun.DateTimeNow
            + QStringLiteral("   where FName='FLogisticsLastDate'"));
    });
}

QString RefreshLogisticsCompanies(db::TUniConnection &conn, const TDBFun &dbFun, const TCompaniesFetch &fetch)
{
    if (!LogisticsRefreshDue(conn, dbFun))
        return QString();
    // The fetch happens only after the due test, so a fresh cache costs no Taobao call.
    const TTopAnswer answer = fetch(LogisticsCompaniesMethod(), LogisticsCompaniesItems());
    if (!answer.ok())
        return QStringLiteral("获取物流信息失败,错误代码:") + QString::number(answer.errorCode);
    try {
        SaveLogisticsCompanies(conn, answer.json, dbFun);
    } catch (const db::DbError &e) {
        return QStringLiteral("保存物流公司失败,已全部撤销:") + e.message();
    }
    return QString();
}
