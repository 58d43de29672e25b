#include "taobao/cvTaobaoLogistics.h"

#include "platform/host/DataModuleBase.h"

namespace {
db::TUniQuery &shared() { return *host::cvDMBase()->SharedQuery; }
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
    return QStringLiteral("select 1 from t_comparameters where FName='FLogisticsLastDate'  and ") + totalDay(dbFun, dbFun.Now)
           + QLatin1Char('-') + totalDay(dbFun, QStringLiteral("ifnull(FDatetimeValue,'2010-11-12')")) + QStringLiteral(">15");
}

bool LogisticsRefreshDue(const TDBFun &dbFun)
{
    if (OpenSQL(shared(), LogisticsStampSQL(dbFun)) > 0)
        return true;
    if (OpenSQL(shared(), QStringLiteral("select count(*) count from t_taologisticscompany")) > 0
        && VarAsInt(shared().FieldByName(QStringLiteral("count")).Value()) > 0)
        return false;
    return true;
}

void ParseLogisticsCompanies(const TSuperObject &answer, std::vector<TQmLogisticsCompany> &list)
{
    // An answer without the array is an empty list.
    const TSuperArray a = answer.O("logistics_companies_get_response.logistics_companies.logistics_company").AsArray();
    for (int i = 0; i < a.Length(); ++i)
        list.push_back({a[i].Format("%id%"), a[i].Format("%code%"), a[i].Format("%name%"), a[i].Format("%reg_mail_no%")});
}

void SaveLogisticsCompanies(const TSuperObject &answer, const TDBFun &dbFun)
{
    std::vector<TQmLogisticsCompany> list;
    ParseLogisticsCompanies(answer, list);
    db::TUniQuery &qry = shared();
    for (const TQmLogisticsCompany &c : list) {
        // The code comes from Taobao and is quoted like every other value.
        const int n = OpenSQL(qry, QStringLiteral("select * from t_taologisticscompany where code= ") + db::QuotedStr(c.code));
        if (n == 0) {
            try {
                qry.Append();
                qry.FieldByName(QStringLiteral("id")).SetAsString(c.id);
                qry.FieldByName(QStringLiteral("code")).SetAsString(c.code);
                qry.FieldByName(QStringLiteral("name")).SetAsString(c.name);
                qry.FieldByName(QStringLiteral("Fcode")).SetAsString(c.name);
                qry.FieldByName(QStringLiteral("reg_mail_no")).SetAsString(c.reg_mail_no);
                qry.Post();
            } catch (const db::DbError &e) {
                // One company that cannot be written does not stop the others.
                AppendDailyLog(e.message());
                qry.Cancel();
            }
            qry.Close();
        } else if (n > 0) {
            ExecSQL(qry, QStringLiteral("update t_taologisticscompany set id=") + db::QuotedStr(c.id) + QStringLiteral(",code=")
                             + db::QuotedStr(c.code) + QStringLiteral(",name=") + db::QuotedStr(c.name)
                             + QStringLiteral(",Fcode=") + db::QuotedStr(c.name) + QStringLiteral(",reg_mail_no=")
                             + db::QuotedStr(c.reg_mail_no) + QStringLiteral(" where code=") + db::QuotedStr(c.code));
        }
    }
    ExecSQL(qry, QStringLiteral("update t_comparameters set FDatetimeValue=") + dbFun.DateTimeNow
                     + QStringLiteral("   where FName='FLogisticsLastDate'"));
}

QString RefreshLogisticsCompanies(const TDBFun &dbFun, const TCompaniesFetch &fetch)
{
    if (!LogisticsRefreshDue(dbFun))
        return QString();
    const TTopAnswer answer = fetch(QStringLiteral("taobao.logistics.companies.get"), {QStringLiteral("&fields=id,code,name,reg_mail_no")});
    if (!answer.ok())
        return QStringLiteral("获取物流信息失败,错误代码:") + QString::number(answer.errorCode);
    SaveLogisticsCompanies(answer.json, dbFun);
    return QString();
}
