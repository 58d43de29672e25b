#include "bills/BillNo.h"

#include "bills/BillSql.h"
#include "common/DBFun.h"
#include "platform/db/UniQuery.h"

using bills::Int;
using db::QuotedStr;

namespace {
// Type id and prefix of a type code from T_BillType: 1 found, 0 when the code has no row, -1 when
// the table could not be read (a number made then would carry no prefix).
int readBillType(const TDesk &desk, const QString &billTypeNo, int &typeId, QString &prefix)
{
    db::TUniQuery q(&desk.conn);
    prefix.clear();
    const int n = bills::Open(q, QStringLiteral("select * from T_BillType where FBillTypeNo = ") + QuotedStr(billTypeNo) + QStringLiteral(" order by FID"));
    if (n <= 0)
        return n < 0 ? -1 : 0;
    typeId = VarAsInt(q.FieldByName(QStringLiteral("FID")).Value());
    prefix = VarAsStr(q.FieldByName(QStringLiteral("FPreCode")).Value());
    return 1;
}

QString counterWhere(int typeId, const QString &yearMonth)
{
    return QStringLiteral(" where FBillTypeID = ") + Int(typeId) + QStringLiteral(" and FYearMonth = ") + QuotedStr(yearMonth);
}

// Advances the month's counter (creating it at 1) and answers the value now stored, 0 on
// failure. The insert-or-update takes the row's lock, so the value read after it is ours until
// the transaction ends; the unique key on type and month stops a second first row.
qlonglong advanceCounter(const TDesk &desk, int typeId, const QString &prefix, const QString &yearMonth)
{
    // SQLite has one writer at a time, so its upsert needs no row lock.
    const bool sqlite = !bills::MySqlDialect(desk);
    const QString upsert = QStringLiteral("insert into T_BillCode(FBillTypeID,FPreCode,FYearMonth,FCurNo) values(")
        + Int(typeId) + QLatin1Char(',') + QuotedStr(prefix) + QLatin1Char(',') + QuotedStr(yearMonth)
        + (sqlite ? QStringLiteral(",1) on conflict(FBillTypeID,FYearMonth) do update set FCurNo = IfNull(FCurNo,0) + 1")
                  : QStringLiteral(",1) on duplicate key update FCurNo = IfNull(FCurNo,0) + 1"));
    if (!bills::Exec(desk, upsert))
        return 0;
    db::TUniQuery q(&desk.conn);
    const QString lock = sqlite ? QString() : QStringLiteral(" for update");
    if (bills::Open(q, QStringLiteral("select FCurNo from T_BillCode") + counterWhere(typeId, yearMonth) + lock) <= 0)
        return 0;
    return db::LooseInteger(q.FieldByName(QStringLiteral("FCurNo")).Value());
}
} // namespace

QString BillCounterText(qlonglong counter)
{
    return QString::number(counter).rightJustified(5, QLatin1Char('0'));
}

void GetBillNo(const TDesk &desk, const QString &billTypeNo, const QString &yearMonth, int &typeId, QString &billNo, QString &prefix)
{
    readBillType(desk, billTypeNo, typeId, prefix);
    db::TUniQuery q(&desk.conn);
    QString counter = QStringLiteral("00001");
    if (bills::Open(q, QStringLiteral("select * from T_BillCode") + counterWhere(typeId, yearMonth)) > 0)
        counter = BillCounterText(db::LooseInteger(q.FieldByName(QStringLiteral("FCurNo")).Value()) + 1);
    billNo = prefix + yearMonth + counter;
}

bool UpdateBillCode(const TDesk &desk, const QString &typeId, const QString &prefix, const QString &yearMonth)
{
    return advanceCounter(desk, VarAsInt(typeId), prefix, yearMonth) > 0;
}

bool GetServerDate(const TDesk &desk, QDate &serverDate, QString &yearMonth)
{
    db::TUniQuery q(&desk.conn);
    // SQLite is served by the desk itself: its "server" date is the desk's local date.
    const QString sql = bills::MySqlDialect(desk)
        ? QStringLiteral("select DATE_FORMAT(now(),'%Y-%m-%d') as BillDate,DATE_FORMAT(now(),'%Y%m') as YearMonth ")
        : QStringLiteral("select strftime('%Y-%m-%d','now','localtime') as BillDate,strftime('%Y%m','now','localtime') as YearMonth ");
    if (bills::Open(q, sql) <= 0)
        return false;
    yearMonth = VarAsStr(q.FieldByName(QStringLiteral("YearMonth")).Value());
    serverDate = QDate::fromString(VarAsStr(q.FieldByName(QStringLiteral("BillDate")).Value()), QStringLiteral("yyyy-MM-dd"));
    return serverDate.isValid();
}

QString TakeBillNo(const TDesk &desk, const QString &billTypeNo, const QString &yearMonth, int *typeIdOut, QString *prefixOut)
{
    int typeId = 0;
    QString prefix;
    if (readBillType(desk, billTypeNo, typeId, prefix) < 0)
        return QString();
    if (typeIdOut)
        *typeIdOut = typeId;
    if (prefixOut)
        *prefixOut = prefix;
    const qlonglong counter = advanceCounter(desk, typeId, prefix, yearMonth);
    if (counter <= 0)
        return QString();
    return prefix + yearMonth + BillCounterText(counter);
}

QString NewBillNo(const TDesk &desk, const QString &billTypeNo)
{
    QDate date;
    QString yearMonth;
    if (!GetServerDate(desk, date, yearMonth))
        return QString();
    return TakeBillNo(desk, billTypeNo, yearMonth);
}
