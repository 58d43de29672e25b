#include "ExpressRecords.h"

#include "common/DBFun.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Clock.h"

namespace {

QString Text(db::TUniQuery &q, const QString &field)
{
    db::TField *f = q.FindField(field);
    return f ? f->AsString() : QString();   // as stored: a print shows blanks the shop typed
}

QString RemoveFirst(QString text, const QString &part)
{
    if (part.isEmpty())
        return text;
    const qsizetype at = text.indexOf(part, 0, Qt::CaseSensitive);
    if (at >= 0)
        text.remove(at, part.size());
    return text;
}

} // namespace

QString ComposeReceiveAddr(const QString &state, const QString &city, const QString &district,
                           const QString &address)
{
    const QString rest = RemoveFirst(RemoveFirst(RemoveFirst(address, state), city), district);
    return state + city + district + rest;
}

QString CreateExpressRecords(const QString &sourceSql, const QString &mode, const QString &companyName,
                             const TExpressSender &sender, const QString &expNoBox)
{
    host::TcvDMBase &dm = *host::cvDMBase();
    db::TUniQuery &source = *dm.SharedQuery2;
    const int rows = OpenSQL(source, sourceSql);
    if (rows <= 0)
        return QStringLiteral("0");
    source.FetchAll();
    const int rowCount = source.RecordCount();
    const QString today = ui::Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    const auto Q = [](const QString &s) { return db::QuotedStr(s); };

    db::TUniQuery tool(dm.UniConnection1);
    db::TransactionGuard tx(*dm.UniConnection1);
    QString lastId = QStringLiteral("0");
    // The next id is read once and counted up: inside the transaction only this loop adds
    // records, and the check below still stops at an id someone else took meanwhile.
    int nextId = GetMaxID(QStringLiteral("t_express"), QStringLiteral("FID"));
    for (source.First(); !source.Eof(); source.Next()) {
        const int id = nextId++;
        if (OpenSQL(tool, QStringLiteral("select FID from t_express where FID=") + Q(QString::number(id))) > 0)
            break;

        const QString state = Text(source, QStringLiteral("receiver_state"));
        const QString city = Text(source, QStringLiteral("receiver_city"));
        const QString district = Text(source, QStringLiteral("receiver_district"));
        const QString orderCompany = Text(source, QStringLiteral("FExpress_Name"));
        const QString expressNo = (mode == QStringLiteral("2") && rowCount == 1)
            ? expNoBox : Text(source, QStringLiteral("FExpress_No"));
        const QString fromNo = mode == QStringLiteral("1") ? Text(source, QStringLiteral("tid"))
                                                          : Text(source, QStringLiteral("FExpress_BillNo"));
        db::TField *fee = source.FindField(QStringLiteral("post_fee"));
        const double amount = fee ? VarAsFloat(fee->Value()) : 0.0;

        const QString sql = QStringLiteral(
            "insert into t_express(FID,FSendName,FSendCompany,FSendAddr,FSendCode,FSendTel,FSendPhone,"
            "FReceiveName,FReceiveTel,FReceivePhone,FReceiveCity,FReceiveAddr,FReceiveCode,"
            "FBiller,FDate,FAmount,FNote,FExpressNo,FExpressName,FFromType,FFromNo) values(")
            + QString::number(id) + u',' + Q(sender.FContactMan) + u',' + Q(sender.FName) + u','
            + Q(sender.Faddress) + u',' + Q(sender.FPostCode) + u',' + Q(sender.FTel) + u','
            + Q(sender.FPhone) + u',' + Q(Text(source, QStringLiteral("receiver_name"))) + u','
            + Q(Text(source, QStringLiteral("receiver_phone"))) + u','
            + Q(Text(source, QStringLiteral("receiver_mobile"))) + u',' + Q(state + city + district) + u','
            + Q(ComposeReceiveAddr(state, city, district, Text(source, QStringLiteral("receiver_address"))))
            + u',' + Q(Text(source, QStringLiteral("receiver_zip"))) + u',' + QString::number(dm.UserID)
            + u',' + Q(today) + u',' + QString::number(amount, 'f', 4) + u','
            + Q(Text(source, QStringLiteral("FExpress_Note"))) + u',' + Q(expressNo) + u','
            + Q(orderCompany.isEmpty() ? companyName : orderCompany) + QStringLiteral(",2,") + Q(fromNo)
            + u')';
        if (!ExecSQL(tool, sql))
            break;   // the transaction is marked failed: Commit below rolls back and raises
        lastId = QString::number(id);
    }
    tx.Commit();
    return lastId;
}

bool HasExpressRecord(db::TUniQuery &tool, const QString &tid)
{
    return OpenSQL(tool, QStringLiteral("select FID from t_express a where  exists(select 1 from "
                                        "t_taoorderform b   where a.FFromNo=b.FExpress_BillNo and b.tid=")
                             + db::QuotedStr(tid) + u')') > 0;
}
