#include "fulfilment/PrintRun.h"
#include "fulfilment/ParcelStore.h"

#include "express/PrintData.h"
#include "express/WaybillNo.h"

#include "common/DBFun.h"
#include "common/IMCode.h"
#include "common/cvPublicFun.h"
#include "platform/db/Retry.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kPlaceholder = QStringLiteral("快递公司");
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString Q(const QString &s) { return db::QuotedStr(s); }

bool IsKnownCompany(const QStringList &companies, const QString &name)
{
    for (const QString &c : companies)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Quoted ids for "FID in(...)": each id a text value, like every value the statements carry.
QString IdList(const QStringList &ids)
{
    QStringList quoted;
    for (const QString &id : ids)
        quoted << Q(id);
    return quoted.join(u',');
}

// The company of the run from the selected rows, and whether the rows ask for numbering.
struct RunHead {
    QString company;
    QString firstNumber;
    bool autoNumber = true;
};

// The head of the rows; a refusal in *refusal when the rows name different companies.
RunHead ReadHead(const QList<TPrintRunRow> &rows, QString *refusal)
{
    RunHead h;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TPrintRunRow &r = rows[i];
        if (i == 0) {
            h.company = r.company;
            h.firstNumber = r.number;
        }
        if (!r.company.isEmpty() && r.company != h.company) {
            *refusal = QStringLiteral("选中的记录中含有不同的快递公司,不能打印!");
            return h;
        }
        if (!r.number.isEmpty() && r.number != h.firstNumber)
            h.autoNumber = false;
    }
    // Numbers are handed out only when the last row still waits for one.
    if (rows.isEmpty() || rows.last().number == h.firstNumber)
        h.autoNumber = false;
    return h;
}

// Adds the waybill number the parcel is printed under behind the fifteen values.
QString WithWaybillNo(const QString &record, const QString &number)
{
    return record + kPrintItemSeparator + PrintItem(kWaybillNoItem, number);
}

// The trimmed reg_mail_no of a Taobao company; empty (any number) for one that is none.
QString CompanyPattern(db::TUniConnection &conn, const QString &company)
{
    db::TUniQuery q(&conn);
    if (SelectRows(q, QStringLiteral("select reg_mail_no from t_taologisticscompany where name=") + Q(company)) == 0)
        return QString();
    q.First();
    return q.FieldByName(QStringLiteral("reg_mail_no")).AsString().trimmed();
}

bool CheckedMatch(const QString &pattern, const QString &number, const QString &company)
{
    try {
        return MatchWaybillPattern(pattern, number);
    } catch (const WaybillPatternError &e) {
        throw std::runtime_error(QStringLiteral("快递公司“%1”的单号规则无法使用: %2")
                                     .arg(company, QString::fromStdString(e.what()))
                                     .toStdString());
    }
}

// A number handed out by the run and the key it is saved under (the tid of an order shipped
// alone, the parcel's FExpress_BillNo of merged orders). Kept apart: either may hold any
// character, "=" too.
struct NumberedKey {
    QString key;
    QString number;
};

// Everything the run found out before printing, to be recorded afterwards.
struct RunOutcome {
    QStringList singleIds, mergedIdsWithoutRecord, mergedParcels;
    QList<NumberedKey> numbering;
    bool autoNumber = false;
    QStringList unnumbered;   // orders that waited for a number when the series stopped
    QString stoppedAfter;     // the last number the series gave before it stopped
};


// ---------------------------------------------------------------------------------------------
// Claims: a run claims its parcels (t_printclaim, one row per parcel key) before anything is
// printed and gives them back when it ends, so that a second desk printing the same orders is
// told which ones another desk is printing instead of printing them again under numbers of its
// own. A claim names its desk: on MariaDB the desk's connection, alive while that connection
// holds its named lock (a desk that died lets go with its connection); on SQLite the computer and
// process, alive while the process runs (a claim from another computer sharing the file is
// taken as alive for kClaimMinutes after it was made).

constexpr int kClaimMinutes = 30;

QString DeskLockName(const QString &connectionId) { return QStringLiteral("vuziv-print-desk-") + connectionId; }

// The desk's claim name, and on MariaDB its named lock taken (the lock lives as long as the
// connection; RELEASE_LOCK at the run's end gives it back).
QString TakeDeskName(db::TUniConnection &conn)
{
    db::TUniQuery q(&conn);
    if (conn.IsSQLite())
        return QStringLiteral("pid:") + QSysInfo::machineHostName() + u':' + QString::number(qint64(::getpid()));
    SelectRows(q, QStringLiteral("select CONNECTION_ID()"));
    const QString id = q.Fields(0).AsString();
    SelectRows(q, QStringLiteral("select GET_LOCK(") + Q(DeskLockName(id)) + QStringLiteral(",0)"));
    return QStringLiteral("conn:") + id;
}

void GiveBackDeskName(db::TUniConnection &conn, const QString &desk)
{
    if (!desk.startsWith(QLatin1String("conn:")))
        return;
    db::TUniQuery q(&conn);
    SelectRows(q, QStringLiteral("select RELEASE_LOCK(") + Q(DeskLockName(desk.mid(5))) + u')');
}

bool ClaimAlive(db::TUniConnection &conn, const QString &desk, const QDateTime &at)
{
    if (desk.startsWith(QLatin1String("conn:"))) {
        if (conn.IsSQLite())
            return false;
        db::TUniQuery q(&conn);
        SelectRows(q, QStringLiteral("select IS_USED_LOCK(") + Q(DeskLockName(desk.mid(5))) + u')');
        return !q.Fields(0).IsNull();
    }
    const QStringList parts = desk.split(u':');   // pid:<host>:<pid>
    if (parts.size() == 3 && parts[1] == QSysInfo::machineHostName()) {
        const pid_t pid = pid_t(parts[2].toLongLong());
        return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
    }
    return at.isValid() && at.secsTo(QDateTime::currentDateTime()) < kClaimMinutes * 60;
}

// Claims the parcels of the selected rows for this desk, under lock: the orders and their claims
// are locked and read again. Refused, with the orders named, when another desk's live claim holds
// any of them, or when a number was recorded on an order since the list was read (the row shows
// another number than the order now holds): nothing is claimed then. *keys receives the claimed
// parcel keys.
TOutcome ClaimParcels(db::TUniConnection &conn, const QString &desk, const QList<TPrintRunRow> &rows, QStringList *keys)
{
    TOutcome outcome;
    QStringList tids;
    QHash<QString, QString> shownNumber;
    for (const TPrintRunRow &r : rows) {
        tids << Q(r.tid);
        shownNumber.insert(r.tid, r.number);
    }
    if (tids.isEmpty())
        return outcome;
    db::RunGuarded(conn, [&] {
        outcome = TOutcome::Ok();
        keys->clear();
        db::TUniQuery q(&conn);
        QHash<QString, QStringList> tidsOfKey;
        QHash<QString, QString> numberOf;
        QStringList changed;
        SelectRows(q, QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo,FIsPrint,FExpress_No from t_taoorderform where tid in(")
                          + tids.join(u',') + QStringLiteral(") order by tid") + ParcelStore(conn).LockRows());
        for (q.First(); !q.Eof(); q.Next()) {
            const QString tid = q.Fields(0).AsString();
            const QString key = ParcelKey(tid, q.Fields(1).Value(), q.Fields(2).AsString());
            if (!keys->contains(key))
                *keys << key;
            tidsOfKey[key] << tid;
            const QString number = q.Fields(4).AsString().trimmed();
            numberOf.insert(tid, number);
            if (db::LooseInt(q.Fields(3).Value()) == 1 && !number.isEmpty() && number != shownNumber.value(tid))
                changed << tid;
        }
        if (keys->isEmpty())
            return;
        QStringList quotedKeys;
        for (const QString &k : *keys)
            quotedKeys << Q(k);
        // A merged parcel's other orders are printed with it: locked too.
        SelectRows(q, QStringLiteral("select tid,FExpress_No from t_taoorderform where FIsMoreSend='1' and FExpress_BillNo in(") + quotedKeys.join(u',')
                          + u')' + ParcelStore(conn).LockRows());
        QStringList parcelTids;
        for (const QStringList &t : std::as_const(tidsOfKey))
            parcelTids << t;
        for (q.First(); !q.Eof(); q.Next())
            if (!parcelTids.contains(q.Fields(0).AsString())) {
                parcelTids << q.Fields(0).AsString();
                numberOf.insert(q.Fields(0).AsString(), q.Fields(1).AsString().trimmed());
            }
        // What the buyer or Taobao did to a trade since the list was read stops its parcel here,
        // before any paper comes out.
        const QHash<QString, ParcelHold> holds = ReadParcelHolds(ParcelStore(conn), parcelTids);
        if (!holds.isEmpty()) {
            QStringList held;
            for (const ParcelHold &h : holds)
                held << h.Text(!numberOf.value(h.tid).isEmpty());
            held.sort();
            outcome = TOutcome::Refuse(QStringLiteral("以下订单不能打印：\n") + held.join(u'\n'));
            keys->clear();
            return;
        }
        SelectRows(q, QStringLiteral("select tid,FDesk,FHostName,FClaimTime from t_printclaim where tid in(") + quotedKeys.join(u',')
                          + u')' + ParcelStore(conn).LockRows());
        QStringList busy, stale;
        for (q.First(); !q.Eof(); q.Next()) {
            const QString key = q.Fields(0).AsString(), owner = q.Fields(1).AsString();
            if (owner == desk)
                continue;
            const QVariant at = q.Fields(3).Value();
            const QDateTime when = at.typeId() == QMetaType::QDateTime ? at.toDateTime()
                                                                        : QDateTime::fromString(q.Fields(3).AsString().left(19), kStampFormat);
            if (ClaimAlive(conn, owner, when)) {
                const QString host = q.Fields(2).AsString();
                for (const QString &tid : tidsOfKey.value(key))
                    busy << (host.isEmpty() ? tid : tid + QStringLiteral("（") + host + QStringLiteral("）"));
            } else {
                stale << Q(key);
            }
        }
        if (!busy.isEmpty()) {
            busy.sort();
            outcome = TOutcome::Refuse(QStringLiteral("以下订单正在其他电脑上打印，请等其打印完成后再试：\n") + busy.join(u'\n'));
            keys->clear();
            return;
        }
        if (!changed.isEmpty()) {
            changed.sort();
            outcome = TOutcome::Refuse(QStringLiteral("以下订单的快递单号刚由其他电脑打印保存，请刷新列表后重新选择：\n") + changed.join(u'\n'));
            keys->clear();
            return;
        }
        if (!stale.isEmpty())
            RunStatement(q, QStringLiteral("delete from t_printclaim where tid in(") + stale.join(u',') + u')');
        const QString stamp = Q(QDateTime::currentDateTime().toString(kStampFormat));
        const QString host = Q(QSysInfo::machineHostName());
        for (const QString &k : *keys)
            RunStatement(q, QStringLiteral("delete from t_printclaim where FDesk=") + Q(desk) + QStringLiteral(" and tid=") + Q(k));
        QStringList values;
        for (const QString &k : *keys)
            values << u'(' + Q(k) + u',' + Q(desk) + u',' + host + u',' + stamp + u')';
        RunStatement(q, QStringLiteral("insert into t_printclaim(tid,FDesk,FHostName,FClaimTime) values") + values.join(u','));
    });
    return outcome;
}

// Gives this desk's claims on the keys back (part of the caller's unit when one is open).
void ReleaseClaims(db::TUniConnection &conn, const QString &desk, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    QStringList quoted;
    for (const QString &k : keys)
        quoted << Q(k);
    db::RunGuarded(conn, [&] {
        db::TUniQuery q(&conn);
        RunStatement(q, QStringLiteral("delete from t_printclaim where FDesk=") + Q(desk) + QStringLiteral(" and tid in(") + quoted.join(u',')
                            + u')');
    });
}

// The claims of a run: given back (and the desk's named lock with them) however the run ends.
struct RunClaims {
    db::TUniConnection &conn;
    QString desk;
    QStringList keys;
    bool released = false;
    ~RunClaims()
    {
        try {
            if (!released)
                ReleaseClaims(conn, desk, keys);
            GiveBackDeskName(conn, desk);
        } catch (...) {
            // Left behind, a claim of this desk is taken over once the desk is gone.
        }
    }
};

void RegisterCompany(db::TUniConnection &conn, db::TUniQuery &tool, const QString &company)
{
    // The Taobao company's row is taken first: two desks registering the same company meet
    // there, and the second then finds the item the first one made (a locking read sees it).
    if (SelectRows(tool, QStringLiteral("select name,code from t_taologisticscompany where name=") + Q(company) + ParcelStore(conn).LockRows()) == 0)
        return;
    tool.First();
    const QString name = tool.FieldByName(QStringLiteral("name")).AsString();
    const QString code = tool.FieldByName(QStringLiteral("code")).AsString();
    if (SelectRows(tool, QStringLiteral("select 1 from t_comitem where FTypeID=4 and Fname=") + Q(company) + ParcelStore(conn).LockRows()) > 0)
        return;
    const QString mnemonic = GetMnemonicCode(name);
    RunStatement(tool, QStringLiteral("insert into t_comitem(FTypeID,FName,FNo,FCode,FIsSystem,FTbNo) values(4,") + Q(name) + u','
                           + Q(mnemonic) + u',' + Q(mnemonic) + QStringLiteral(",0,") + Q(code) + u')');
}

// Marks the orders printed, makes their express records, registers the company and writes the
// numbers the waybills were printed under: all of it or nothing, as one guarded unit of work
// (run again after a lock conflict). Raises db::DbError when it could not land.
void RecordOutcome(const TDesk &desk, const RunOutcome &o, const QString &company, const TPrintRunRequest &request, const RunClaims &claims)
{
    db::TUniConnection &conn = desk.conn;
    db::RunGuarded(conn, [&] {
        db::TUniQuery tool(&conn);
        // The run's orders first, so that a desk deleting or printing them waits for this one
        // (each by its own index: a scan would lock every order of the shop).
        if (!o.singleIds.isEmpty() || !o.mergedIdsWithoutRecord.isEmpty())
            SelectRows(tool, QStringLiteral("select FID from t_taoorderform where FID in(") + IdList(o.singleIds + o.mergedIdsWithoutRecord)
                                 + u')' + ParcelStore(conn).LockRows());
        if (!o.mergedParcels.isEmpty())
            SelectRows(tool, QStringLiteral("select FID from t_taoorderform where FExpress_BillNo in(") + IdList(o.mergedParcels) + u')'
                                 + ParcelStore(conn).LockRows());
        // The run's claims are still its own (a desk that stalled past its claim's life may have
        // lost them): what another run records is never overwritten. They go with the outcome.
        if (!claims.keys.isEmpty()) {
            QStringList quoted;
            for (const QString &k : claims.keys)
                quoted << Q(k);
            const QString in = QStringLiteral(" tid in(") + quoted.join(u',') + u')';
            if (SelectRows(tool, QStringLiteral("select tid from t_printclaim where FDesk<>") + Q(claims.desk) + QStringLiteral(" and") + in
                                     + ParcelStore(conn).LockRows())
                > 0)
                throw db::DbError(QStringLiteral("Another desk has claimed the orders of this print run: ") + tool.Fields(0).AsString());
            RunStatement(tool, QStringLiteral("delete from t_printclaim where") + in);
        }
        if (!o.singleIds.isEmpty()) {
            const QString ids = IdList(o.singleIds);
            CreateExpressRecords(desk, QStringLiteral("select * from t_taoorderform a   where FID in(") + ids + u')'
                                     + QStringLiteral(" and not exists( select 1 from t_express b where b.FFromNo=a.tid) "),
                                 QStringLiteral("1"), company, request.sender, request.expNoBox);
            RunStatement(tool, QStringLiteral("update t_taoorderform set FIsPrint=1,FExpress_Name=") + Q(company)
                                   + QStringLiteral(",FExpress_BillNo=tid where FID in(") + ids + u')');
        }
        if (!o.mergedIdsWithoutRecord.isEmpty())
            CreateExpressRecords(desk, QStringLiteral("select * from t_taoorderform a where FID in(")
                                     + IdList(o.mergedIdsWithoutRecord) + u')'
                                     + QStringLiteral(" and not exists( select 1 from t_express b where b.FFromNo=a.tid)"),
                                 QStringLiteral("2"), company, request.sender, request.expNoBox);
        if (!o.mergedParcels.isEmpty())
            RunStatement(tool, QStringLiteral("update t_taoorderform  set FIsPrint=1,FExpress_Name=") + Q(company)
                                   + QStringLiteral(" where FExpress_BillNo in(") + IdList(o.mergedParcels) + u')');
        RegisterCompany(conn, tool, company);
        // Every number a waybill was printed under, also when the series stopped later on.
        for (const auto &[key, number] : o.numbering) {
            RunStatement(tool, QStringLiteral("update t_taoorderform set FExpress_No=") + Q(number)
                                   + QStringLiteral(" where FExpress_BillNo=") + Q(key));
            RunStatement(tool, QStringLiteral("update t_express set FExpressNo=") + Q(number)
                                   + QStringLiteral(" where FFromType=2 and FFromNo=") + Q(key));
        }
    });
}

} // namespace

QString UnnumberedMessage(const QString &lastNumber, const QStringList &tids)
{
    return QStringLiteral("快递单号在%1之后无法继续递增,以下订单未分配快递单号:").arg(lastNumber) + QStringLiteral("\n\r")
           + tids.join(QStringLiteral("\n\r"));
}

QString ExpressTemplatePath(const QString &company)
{
    return ReportDir() + QStringLiteral("Express/") + SafeTemplateName(company) + QStringLiteral(".grf");
}

QString BaseTemplatePath() { return ReportDir() + QStringLiteral("Express/template/template.grf"); }

QList<TStarterTemplate> StarterTemplates()
{
    QList<TStarterTemplate> out;
    const QDir dir(ReportDir() + QStringLiteral("Express/template/starters"));
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name))
        out << TStarterTemplate{f.completeBaseName(), f.absoluteFilePath()};
    return out;
}

std::optional<TStarterTemplate> StarterFor(const QString &company)
{
    // A starter's name may hold several words a company is known by ("邮政EMS", "百世汇通").
    static const QList<QStringList> aliases{{QStringLiteral("邮政"), QStringLiteral("EMS")},
                                            {QStringLiteral("百世"), QStringLiteral("汇通")}};
    for (const TStarterTemplate &s : StarterTemplates()) {
        QStringList words{s.title};
        for (const QStringList &a : aliases)
            if (s.title.contains(a.first()))
                words = a;
        for (const QString &w : words)
            if (company.contains(w, Qt::CaseInsensitive))
                return s;
    }
    return std::nullopt;
}

double DesignerPaperValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || v == 0 || v > 100)
        return 1;
    return v;
}

TOutcomeWith<QString> CheckExpressTemplate(const QString &name, const QString &pickerText, const TPrintRunHooks &hooks)
{
    TOutcomeWith<QString> out;
    const QString company = name.isEmpty() ? pickerText : name;
    if (company.isEmpty() || company == kPlaceholder) {
        // The focus waits on the box when the message is closed.
        if (hooks.focusPicker)
            hooks.focusPicker();
        out.outcome = TOutcome::Refuse(QStringLiteral("请选择快递公司"));
        return out;
    }
    const QString path = ExpressTemplatePath(company);
    if (QFileInfo::exists(path)) {
        out.value = company;
        return out;
    }
    // Yes makes the template and opens the designer; the calling action stops either way.
    out.outcome = TOutcome::Question(QStringLiteral("快递模板不存在,是否设计模板?"), [company, path, hooks] {
        const QString start = hooks.chooseStarter ? hooks.chooseStarter(company) : BaseTemplatePath();
        if (!start.isEmpty()) {
            QFile::copy(start, path);   // never over a file that appeared meanwhile
            if (hooks.openDesigner)
                hooks.openDesigner(company);
        }
        return TOutcome::Refuse(QString());
    });
    return out;
}

TOutcome OpenExpressDesigner(const QString &name, const QString &pickerText, const QStringList &companies,
                             const TPrintRunHooks &hooks)
{
    QString company = name;
    if (company.isEmpty()) {
        company = pickerText;
        if (company.isEmpty() || company == kPlaceholder) {
            if (hooks.focusPicker)
                hooks.focusPicker();
            // A confirmation box: its answer changes nothing.
            return TOutcome::Refuse(QStringLiteral("请选择快递公司"), TOutcome::Kind::Question);
        }
        if (!IsKnownCompany(companies, company))
            return TOutcome::Refuse(QStringLiteral("快递公司填写有误!"));
    }
    const TOutcomeWith<QString> checked = CheckExpressTemplate(company, pickerText, hooks);
    if (!checked.done())
        return checked.outcome;
    if (hooks.openDesigner)
        hooks.openDesigner(company);
    return TOutcome::Ok();
}

TPrintRunResult PrintExpressRun(const TDesk &desk, const TPrintRunRequest &request, const TPrintRunHooks &hooks)
{
    TPrintRunResult result;
    const auto refused = [&](TOutcome outcome) {
        result.outcome = std::move(outcome);
        return result;
    };
    QString refusal;
    RunHead head = ReadHead(request.rows, &refusal);
    if (!refusal.isEmpty())
        return refused(TOutcome::Refuse(refusal));
    QString company = head.company;
    if (company.isEmpty()) {
        // The placeholder is checked first: a box nobody chose from asks for a choice rather
        // than calling the placeholder a wrong company.
        if (request.pickerText.isEmpty() || request.pickerText == kPlaceholder)
            return refused(TOutcome::Refuse(QStringLiteral("请选择快递公司!")));
        if (!IsKnownCompany(request.companies, request.pickerText))
            return refused(TOutcome::Refuse(QStringLiteral("快递公司填写有误!")));
        company = request.pickerText;
    }
    const TOutcomeWith<QString> checked = CheckExpressTemplate(company, request.pickerText, hooks);
    if (!checked.done())
        return refused(checked.outcome);
    company = checked.value;
    result.company = company;
    // A first number longer than any courier's is a typing or paste mistake: refused before
    // anything is printed under it or counted on from it.
    if (const QString tooLong = CheckWaybillNoLength(head.firstNumber); !tooLong.isEmpty())
        return refused(TOutcome::Refuse(tooLong));

    // The parcels are claimed before anything is read for the paper: a desk printing any of
    // them already is named, and this run stops.
    RunClaims claims{desk.conn, TakeDeskName(desk.conn), {}};
    if (TOutcome claimed = ClaimParcels(desk.conn, claims.desk, request.rows, &claims.keys); !claimed.done())
        return refused(std::move(claimed));

    db::TUniQuery order(&desk.conn), stored(&desk.conn);
    RunOutcome o;
    o.autoNumber = head.autoNumber;
    QString current = head.firstNumber;
    // The courier's pattern the numbers of the series must keep to; one that does not compile
    // ends the run before anything is printed, with the standard message naming the company.
    const QString pattern = o.autoNumber ? CompanyPattern(desk.conn, company) : QString();
    if (!pattern.isEmpty())
        CheckedMatch(pattern, head.firstNumber, company);
    // The next number of the series for a row that waits for one; a number that cannot be
    // counted up, or that the courier's pattern refuses (the series ran out of its range), ends
    // the numbering for the rest of the run.
    const auto numberFor = [&](const TPrintRunRow &row, const QString &key) -> QString {
        if (!head.autoNumber || row.number == head.firstNumber)
            return QString();
        if (!o.autoNumber) {
            o.unnumbered << row.tid;
            return QString();
        }
        const std::optional<QString> next = NextWaybillNo(current, request.addNum);
        if (!next || (!pattern.isEmpty() && !CheckedMatch(pattern, *next, company))) {
            o.autoNumber = false;
            o.stoppedAfter = current;
            o.unnumbered << row.tid;
            return QString();
        }
        current = *next;
        o.numbering << NumberedKey{key, current};
        return current;
    };

    // The selected orders in one read (in slices, so the statement stays short), then found
    // again by tid in the order of the selection.
    QHash<QString, int> rowOfTid;
    {
        QStringList tids;
        for (const TPrintRunRow &row : request.rows)
            tids << Q(row.tid);
        QStringList slices;
        for (qsizetype at = 0; at < tids.size(); at += 500)
            slices << QStringLiteral("tid in(") + tids.mid(at, 500).join(u',') + u')';
        if (!slices.isEmpty()
            && SelectRows(order, QStringLiteral("select * from t_taoorderform where ") + slices.join(QStringLiteral(" or "))) > 0) {
            const int tidField = order.FieldIndex(QStringLiteral("tid"));
            for (order.First(); !order.Eof(); order.Next())
                rowOfTid.insert(order.Value(tidField).toString(), order.RecNo());
        }
    }

    QString data;
    for (const TPrintRunRow &row : request.rows) {
        const auto found = rowOfTid.constFind(row.tid);   // exact match
        if (found == rowOfTid.constEnd())
            continue;
        order.SetRecNo(*found);
        const QString fid = order.FieldByName(QStringLiteral("FID")).AsString();
        QString record, number;
        if (order.FieldByName(QStringLiteral("FIsMoreSend")).AsString() == QLatin1String("1")) {
            const QString parcel = order.FieldByName(QStringLiteral("FExpress_BillNo")).AsString();
            if (o.mergedParcels.contains(parcel))
                continue;   // a parcel is printed once
            o.mergedParcels << parcel;
            number = numberFor(row, parcel);
            if (SelectRows(stored, QStringLiteral("select * from t_express where FFromType=2 and FFromNo=") + Q(parcel)) > 0) {
                stored.First();
                record = BuildExpressPrintRecord(stored);
                if (number.isEmpty())
                    number = stored.FieldByName(QStringLiteral("FExpressNo")).AsString();
            } else {
                record = BuildOrderPrintRecord(order, request.sender);
                o.mergedIdsWithoutRecord << fid;
            }
        } else {
            record = BuildOrderPrintRecord(order, request.sender);
            o.singleIds << fid;
            number = numberFor(row, row.tid);
        }
        if (number.isEmpty())
            number = order.FieldByName(QStringLiteral("FExpress_No")).AsString();
        if (!record.isEmpty())
            data += WithWaybillNo(record, number) + kPrintRecordEnd;
    }
    result.printData = data;
    result.printed = hooks.showReport && hooks.showReport(request.mode, company, data);
    if (!result.printed)
        return result;

    try {
        RecordOutcome(desk, o, company, request, claims);
        claims.released = true;
    } catch (const db::DbError &e) {
        AppendDailyLog(e.message());
        result.outcome = TOutcome::Fail(QStringLiteral("快递单已打印，但打印结果未能保存，订单保持原样，请重新打印！"), TOutcome::Kind::Error);
        return result;
    }
    result.recorded = true;
    for (const NumberedKey &n : o.numbering)
        result.numbering << n.key + u'=' + n.number;
    result.unnumbered = o.unnumbered;
    if (!o.unnumbered.isEmpty())
        result.outcome = TOutcome::Ok(UnnumberedMessage(o.stoppedAfter, o.unnumbered));
    return result;
}
