/*
 * Makes t_express rows from order rows and holds the statement helpers they use.
 * CreateExpressRecords reads the whole source, builds one insert per row from its receiver fields
 * and the sender, and gets each new id through InsertGetID. InsertGetID runs the insert with
 * RunStatement, then asks the same connection for its last insert id. The loop runs inside
 * db::RunGuarded, and failures travel as db::DbError.
 */
#include "ExpressRecords.h"

#include "common/DBFun.h"
#include "platform/db/Retry.h"
#include "platform/ui/Clock.h"

namespace {

// A column the source lacks reads as empty, so its value is written blank.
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
    // Removal runs state, then city, then district, each on what the step before left. For
    // example, 广东省, 深圳市, 南山区 with address 深圳市南山区科技路 leave 科技路 and give 广东省深圳市南山区科技路.
    const QString rest = RemoveFirst(RemoveFirst(RemoveFirst(address, state), city), district);
    return state + city + district + rest;
}

QString CreateExpressRecords(const TDesk &desk, const QString &sourceSql, const QString &mode,
                             const QString &companyName, const TExpressSender &sender, const QString &expNoBox)
{
    db::TUniConnection &conn = desk.conn;
    // The date is taken once, outside the unit, so a retried unit writes the same date.
    const QString today = ui::Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    const auto Q = [](const QString &s) { return db::QuotedStr(s); };
    QString lastId;
    // The source is read inside the unit: run again after a lock conflict it is read again.
    db::RunGuarded(conn, [&] {
        // This is reset on each attempt, so a rerun whose source is now empty does not answer a
        // rolled-back id.
        lastId = QStringLiteral("0");
        db::TUniQuery source(&conn);
        source.SetSQL(sourceSql);
        source.Open();   // a source that cannot be read is an error, never "no orders"
        // Every row is fetched first so RecordCount is the full count, which the single-row test
        // of mode "2" needs.
        source.FetchAll();
        const int rowCount = source.RecordCount();
        db::TUniQuery tool(&conn);
        for (source.First(); !source.Eof(); source.Next()) {
            const QString state = Text(source, QStringLiteral("receiver_state"));
            const QString city = Text(source, QStringLiteral("receiver_city"));
            const QString district = Text(source, QStringLiteral("receiver_district"));
            const QString orderCompany = Text(source, QStringLiteral("FExpress_Name"));
            // The typed number only replaces the order's own when one row is recorded; with
            // several rows, all of them would carry the same number.
            const QString expressNo = (mode == QStringLiteral("2") && rowCount == 1)
                ? expNoBox : Text(source, QStringLiteral("FExpress_No"));
            const QString fromNo = mode == QStringLiteral("1") ? Text(source, QStringLiteral("tid"))
                                                              : Text(source, QStringLiteral("FExpress_BillNo"));
            db::TField *fee = source.FindField(QStringLiteral("post_fee"));
            const double amount = fee ? VarAsFloat(fee->Value()) : 0.0;

            // The id is the database's: two desks recording at once never meet on one.
            const QString sql = QStringLiteral(
                "insert into t_express(FSendName,FSendCompany,FSendAddr,FSendCode,FSendTel,FSendPhone,"
                "FReceiveName,FReceiveTel,FReceivePhone,FReceiveCity,FReceiveAddr,FReceiveCode,"
                "FBiller,FDate,FAmount,FNote,FExpressNo,FExpressName,FFromType,FFromNo) values(")
                + Q(sender.FContactMan) + u',' + Q(sender.FName) + u','
                + Q(sender.Faddress) + u',' + Q(sender.FPostCode) + u',' + Q(sender.FTel) + u','
                + Q(sender.FPhone) + u',' + Q(Text(source, QStringLiteral("receiver_name"))) + u','
                + Q(Text(source, QStringLiteral("receiver_phone"))) + u','
                + Q(Text(source, QStringLiteral("receiver_mobile"))) + u',' + Q(state + city + district) + u','
                + Q(ComposeReceiveAddr(state, city, district, Text(source, QStringLiteral("receiver_address"))))
                + u',' + Q(Text(source, QStringLiteral("receiver_zip"))) + u',' + QString::number(desk.userId)
                + u',' + Q(today) + u',' + QString::number(amount, 'f', 4) + u','
                + Q(Text(source, QStringLiteral("FExpress_Note"))) + u',' + Q(expressNo) + u','
                + Q(orderCompany.isEmpty() ? companyName : orderCompany) + QStringLiteral(",2,") + Q(fromNo)
                + u')';
            // The tool query is reused for each insert, and only the last id is kept.
            lastId = QString::number(InsertGetID(tool, sql));
        }
    });
    return lastId;
}

void RunStatement(db::TUniQuery &query, const QString &sql)
{
    try {
        query.Close();
        query.SetSQL(sql);
        query.Execute();
        query.Close();
    } catch (const db::DbError &) {
        // The statement is logged before the rethrow, so the failing SQL stays on record after the
        // rollback.
        AppendDailyLog(sql);
        throw;
    }
}

int SelectRows(db::TUniQuery &query, const QString &sql)
{
    query.Close();
    query.SetSQL(sql);
    query.Open();
    return query.RecordCount();
}

qlonglong InsertGetID(db::TUniQuery &query, const QString &sql)
{
    RunStatement(query, sql);
    db::TUniConnection *conn = query.Connection();
    // The id is read on the same connection right after the insert; each dialect names its own
    // function.
    query.SetSQL(conn && conn->IsSQLite() ? QStringLiteral("select last_insert_rowid()") : QStringLiteral("select LAST_INSERT_ID()"));
    query.Open();
    const qlonglong id = db::LooseInteger(query.Value(0));
    query.Close();
    return id;
}

// Only FExpress_BillNo is matched against FFromNo, so a mode "1" record, whose FFromNo is a tid,
// is not found here.
bool HasExpressRecord(db::TUniQuery &tool, const QString &tid)
{
    // A lookup that fails is an error, never "no record".
    return SelectRows(tool, QStringLiteral("select FID from t_express a where  exists(select 1 from "
                                           "t_taoorderform b   where a.FFromNo=b.FExpress_BillNo and b.tid=")
                                + db::QuotedStr(tid) + u')') > 0;
}
