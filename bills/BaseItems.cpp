#include "bills/BaseItems.h"

#include "bills/BillSql.h"
#include "common/DBFun.h"
#include "common/IMCode.h"
#include "platform/db/UniQuery.h"

using bills::Int;
using db::QuotedStr;

namespace {

// Two desks must not both find a name missing and both create it. Whoever creates a record of a
// table first takes that table's lock row in t_comBaseLock (made on first use); it is held until
// the transaction ends, so a second desk creating in the same table waits here and then finds the
// record the first one committed. Lookups of existing records take no lock.
void lockCreation(const TDesk &desk, const QString &table)
{
    const QString key = QuotedStr(table.toLower());
    bills::Write(desk, QStringLiteral("insert into t_comBaseLock(FTableName,FCount) values(") + key
                 + (bills::MySqlDialect(desk) ? QStringLiteral(",1) on duplicate key update FCount = IfNull(FCount,0) + 1")
                                          : QStringLiteral(",1) on conflict(FTableName) do update set FCount = IfNull(FCount,0) + 1")));
}

// The record of a lookup: the oldest of several (FID order), so every desk picks the same one.
// After the creation lock the lookup reads with a lock as well: a plain read could still answer
// from the transaction's snapshot, taken before the other desk committed its record.
int find(const TDesk &desk, db::TUniQuery &q, const QString &sql, bool afterLock)
{
    return bills::Read(q, sql + (afterLock ? bills::ForUpdate(desk) : QString()));
}

} // namespace

QString LookupOrCreateByName(const TDesk &desk, int kind, const QString &name)
{
    QString table, extraColumn, extraValue, extraCondition;
    if (kind == BaseKind_Client) {
        table = QStringLiteral("t_comclient");
        extraColumn = QStringLiteral(",Ftype");
        extraValue = QStringLiteral(",1");
        extraCondition = QStringLiteral(" and Ftype=1");
    } else if (kind == BaseKind_Employee) {
        table = QStringLiteral("t_comemployee");
    } else {
        return QString();
    }
    db::TUniQuery q(&desk.conn);
    const QString lookup = QStringLiteral("select FID from ") + table + QStringLiteral(" where FName=") + QuotedStr(name) + extraCondition
        + QStringLiteral(" order by FID limit 1");
    for (const bool afterLock : {false, true}) {
        if (afterLock)
            lockCreation(desk, table);
        if (find(desk, q, lookup, afterLock) > 0)
            return VarAsStr(q.FieldByName(QStringLiteral("FID")).Value());
    }
    const QString code = GetMnemonicCode(name);
    return Int(bills::InsertNewID(desk, QStringLiteral("insert into ") + table + QStringLiteral("(FName,FNo,Fcode") + extraColumn
                                  + QStringLiteral(") values(") + QuotedStr(name) + QLatin1Char(',') + QuotedStr(code) + QLatin1Char(',')
                                  + QuotedStr(code) + extraValue + QLatin1Char(')')));
}

int GetDefaultStorehouse(const TDesk &desk)
{
    db::TUniQuery q(&desk.conn);
    if (bills::Read(q, QStringLiteral("select FID from t_comstorehouse where FIsSystem=1 order by FID limit 1")) == 0)
        return 0;
    return VarAsInt(q.FieldByName(QStringLiteral("FID")).Value());
}

int GetOrInsertBaseItem(const TDesk &desk, const QString &table, const QString &field, const QString &value, const QString &selectColumn,
                        const QString &extraColumns, const QString &extraValues, const QString &extraCondition)
{
    if (table.trimmed().isEmpty() || field.trimmed().isEmpty() || value.trimmed().isEmpty())
        return 0;
    db::TUniQuery q(&desk.conn);
    const QString lookup = QStringLiteral(" select ") + selectColumn + QStringLiteral(" , FName from ") + table + QStringLiteral(" where ")
        + field + QStringLiteral("= ") + QuotedStr(value) + extraCondition + QStringLiteral(" order by FID limit 1");
    for (const bool afterLock : {false, true}) {
        if (afterLock)
            lockCreation(desk, table);
        if (find(desk, q, lookup, afterLock) > 0)
            return VarAsInt(q.FieldByName(QStringLiteral("FID")).Value());
    }
    // A new record is numbered by its mnemonic code as well, so that it can be found by number.
    const QString code = GetMnemonicCode(value);
    return int(bills::InsertNewID(desk, QStringLiteral("insert into ") + table + QStringLiteral("(FNo,FName,FCode") + extraColumns
                                  + QStringLiteral(")  values(") + QuotedStr(code) + QLatin1Char(',') + QuotedStr(value)
                                  + QLatin1Char(',') + QuotedStr(code) + extraValues + QLatin1Char(')')));
}

void FindOrCreateProduct(const TDesk &desk, const QVariant &number, const QVariant &name, const QVariant &unitName, int &productId, int &unitId)
{
    const QString title = IsBlank(name) ? QString() : name.toString();
    if (title.trimmed().isEmpty()) {
        productId = 0;
        return;
    }
    const QString unit = VarAsStr(unitName);
    db::TUniQuery q(&desk.conn);
    const QString lookup = QStringLiteral(" select T1.FID, T1.FName, IfNull(T2.FUnitID,0) as FUnitID, IfNull(T3.FName,'') as FUnitName "
                                          " from t_comProducts T1 left join t_comProductUnit T2 on T1.FID = T2.FProductId and T2.FSID = 1 "
                                          " left join t_comUnit T3 on T2.FUnitID = T3.FID  where T1.FName = ")
        + QuotedStr(title) + QStringLiteral(" order by T1.FID limit 1");
    for (const bool afterLock : {false, true}) {
        if (afterLock)
            lockCreation(desk, QStringLiteral("t_comProducts"));
        if (find(desk, q, lookup, afterLock) == 0)
            continue;
        productId = VarAsInt(q.FieldByName(QStringLiteral("FID")).Value());
        unitId = VarAsInt(q.FieldByName(QStringLiteral("FUnitID")).Value());
        const QString firstUnit = VarAsStr(q.FieldByName(QStringLiteral("FUnitName")).Value());
        if (!unit.isEmpty() && unit != firstUnit
            && find(desk, q, QStringLiteral("select IfNull(T1.FUnitID,0) as FUnitID from t_comProductUnit T1 "
                                      " inner join t_comUnit T2 on T1.FUnitID = T2.FID  where T2.FName = ")
                           + QuotedStr(unit) + QStringLiteral(" and T1.FProductId = ") + Int(productId) + QStringLiteral(" order by T1.FID limit 1"),
                       afterLock) > 0)
            unitId = VarAsInt(q.FieldByName(QStringLiteral("FUnitID")).Value());
        return;
    }
    unitId = GetOrInsertBaseItem(desk, QStringLiteral("t_comUnit"), QStringLiteral("FName"), unit, QStringLiteral("FID"));
    const QString numberText = IsBlank(number) ? QString() : number.toString();
    productId = int(bills::InsertNewID(desk, QStringLiteral("insert into t_comProducts(FgroupID,FNo,FName,FStdUnitID,FCode)  values(2,")
                                       + QuotedStr(numberText) + QLatin1Char(',') + QuotedStr(title) + QLatin1Char(',') + Int(unitId)
                                       + QLatin1Char(',') + QuotedStr(GetMnemonicCode(title)) + QLatin1Char(')')));
    bills::Write(desk, QStringLiteral("insert into t_comProductUnit(FSID,FProductID,FUnitID,FRatio) values(1,") + Int(productId) + QLatin1Char(',')
                 + Int(unitId) + QStringLiteral(",1) "));
}
