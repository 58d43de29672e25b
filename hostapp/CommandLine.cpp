#include "hostapp/CommandLine.h"

#include "common/DBFun.h"
#include "hostapp/HostChecks.h"
#include "hostapp/HostHome.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Clock.h"
#include "taobao/TaobaoCalls.h"
#include "orders/TradeSync.h"
#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoLogin.h"
#include "orders/LogisticsCache.h"
#include "orders/OrderSearch.h"
#include "orders/TradeStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include <mysql.h>
#include <sqlite3.h>

namespace hostapp {

namespace {

void err(const QString &text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
void out(const QString &text) { std::fputs(text.toUtf8().constData(), stdout); }

struct Failure {
    QString message;
    int code = 1;
};

// The exit code of a download whose token Taobao no longer accepts.
constexpr int kSessionExpiredCode = 3;

QString csvField(const QString &v)
{
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r')))
        return v;
    QString q = v;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The access token of a run: --token-file, else the remembered login. A small regular file,
// never a device or a pipe read without end.
QString runToken(const QCommandLineParser &p, const QCommandLineOption &tokenFile, const host::TcvDMBase &dm)
{
    const TTokenFile read = ReadTokenFile(p.isSet(tokenFile) ? p.value(tokenFile) : RememberedTokenFile(dm.HomeDir));
    if (!read.error.isEmpty() && (p.isSet(tokenFile) || QFileInfo::exists(RememberedTokenFile(dm.HomeDir))))
        throw Failure{read.error, 2};
    if (read.token.isEmpty())
        throw Failure{QStringLiteral("没有淘宝授权：请用 --token-file 指定授权文件，或在窗口中勾选\"记住登陆\"登陆一次"), 2};
    return read.token;
}

// After the trades are stored: the logistics companies when due. A refresh that failed fails
// the run, although the trades stay.
void refreshLogistics(host::TcvDMBase &dm, TTaobaoCalls &calls)
{
    TDBFun fun;
    InitDBFun(dm.DBType, fun);
    const QString logistics = RefreshLogisticsCompanies(*dm.UniConnection1, fun, calls.Caller());
    if (!logistics.isEmpty())
        throw Failure{logistics, 1};
}

// A token Taobao no longer accepts: its words and what to do.
Failure sessionExpired(const TTopSessionError &e)
{
    return Failure{e.message() + QStringLiteral("\n请在窗口中勾选\"记住登陆\"重新登陆，或用 --token-file 指定新的授权文件"),
                   kSessionExpiredCode};
}

int download(const QCommandLineParser &p, const QCommandLineOption &status, const QCommandLineOption &from,
             const QCommandLineOption &to, const QCommandLineOption &tokenFile, host::TcvDMBase &dm)
{
    const QDateTime now = ui::Now();
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString st = p.isSet(status) ? p.value(status) : QStringLiteral("WAIT_SELLER_SEND_GOODS");
    const QString start = p.isSet(from) ? p.value(from) : now.addMonths(-3).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString end = p.isSet(to) ? p.value(to) : now.toString(fmt);
    // A range Taobao cannot serve is refused before anything is read or sent.
    if (st != QStringLiteral("ALL_WAIT_PAY")) {
        const QString refused = CheckDownloadRange(start, end, now);
        if (!refused.isEmpty())
            throw Failure{refused, 2};
    }

    const QString token = runToken(p, tokenFile, dm);

    // One run in this thread; an expired or wrong token ends it at once: no later page or call
    // can succeed.
    TTaobaoCalls calls(dm.Settings.taobao, TCallWait::InCaller);
    calls.SetToken(token);
    calls.SetProgressHook([](int, int, const QString &text) { err(text); });
    err(QStringLiteral("正在下载淘宝订单 %1 %2 .. %3").arg(st, start, end));
    try {
        const TDownloadResult r = DownloadTrades(calls, *dm.UniConnection1, dm.DBType == 1, st, start, end);
        out(r.Message().replace(QStringLiteral("\n\r"), QStringLiteral("\n")) + QLatin1Char('\n'));
        refreshLogistics(dm, calls);
    } catch (const TTopSessionError &e) {
        throw sessionExpired(e);
    }
    return 0;
}

// download --changes, for cron: every change since the seller's sync point (TradeSync.h), with
// download's exit codes and progress lines. Another sync of the seller (the window, another
// desk) is waited for a moment, then this one is skipped, saying so.
constexpr int kChangesLockWaitMs = 2000;

int syncChanges(const QCommandLineParser &p, const QList<QCommandLineOption> &windowOptions, const QCommandLineOption &tokenFile,
                host::TcvDMBase &dm)
{
    for (const QCommandLineOption &o : windowOptions)
        if (p.isSet(o))
            throw Failure{QStringLiteral("--changes 从同步点起同步,不能与 --%1 一起使用").arg(o.names().constFirst()), 2};
    const QString token = runToken(p, tokenFile, dm);
    TTaobaoCalls calls(dm.Settings.taobao, TCallWait::InCaller);
    calls.SetToken(token);
    try {
        const QString seller = SyncSellerNick(calls.Caller());
        err(QStringLiteral("正在同步淘宝订单的变化 %1").arg(seller));
        const TSyncResult r = SyncTrades(*dm.UniConnection1, dm.DBType == 1, calls.Caller(), seller, kChangesLockWaitMs,
                                         [](const TSyncProgress &s) {
                                             if (s.window == 0)
                                                 err(QStringLiteral("首次同步,按创建时间下载: 第 %1 页, %2 条").arg(s.page).arg(s.stored));
                                             else
                                                 err(QStringLiteral("时段 %1 / %2 (%3 .. %4), 第 %5 页, %6 条")
                                                         .arg(s.window).arg(s.windows).arg(s.from, s.to).arg(s.page).arg(s.stored));
                                             return true;
                                         });
        if (r.skipped) {
            err(r.Message());
            return 0;
        }
        out(r.Message().replace(QStringLiteral("\n\r"), QStringLiteral("\n")) + QLatin1Char('\n'));
        refreshLogistics(dm, calls);
    } catch (const TTopSessionError &e) {
        throw sessionExpired(e);
    } catch (const TDownloadError &e) {
        throw Failure{e.message(), 1};
    }
    return 0;
}

// A spreadsheet opening the CSV reads a cell beginning with = + - @ (or a tab or carriage
// return before one) as a formula; such a buyer text gets a leading ' as spreadsheets expect, so
// it shows as the text it is. A plain number ("-5.00") stays as it is.
bool looksLikeFormula(const QString &v)
{
    if (v.isEmpty())
        return false;
    const QChar c = v.front();
    if (c != u'=' && c != u'+' && c != u'-' && c != u'@' && c != u'\t' && c != u'\r')
        return false;
    if (c == u'+' || c == u'-') {
        qsizetype i = 1, digits = 0, points = 0;
        for (; i < v.size(); ++i) {
            if (v[i].isDigit() && v[i].unicode() < 0x80)
                ++digits;
            else if (v[i] == u'.' && ++points == 1)
                continue;
            else
                break;
        }
        if (i == v.size() && digits > 0)
            return false;
    }
    return true;
}

// One value of a list row, as the workbench shows it (trimmed), written as CSV or as a
// tab-separated field.
void putValue(QByteArray &out, QString v, bool asCsv)
{
    if (asCsv) {
        if (looksLikeFormula(v))
            v.prepend(QLatin1Char('\''));
        out += csvField(v).toUtf8();
    } else {
        out += v.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8();
    }
}

// The SQLite statement behind a forward-only QtSql cursor (nullptr on another database).
sqlite3_stmt *directStatement(const QSqlQuery &q)
{
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::SQLite || !q.result())
        return nullptr;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

// The code point at p (valid UTF-8 of n bytes); its length in *len, 0 when the bytes are not one.
char32_t decodeUtf8(const unsigned char *p, size_t n, size_t *len)
{
    *len = 0;
    const unsigned char b = p[0];
    size_t k;
    char32_t c;
    if (b < 0x80)
        return *len = 1, b;
    if (b >= 0xc2 && b < 0xe0) k = 2, c = b & 0x1f;
    else if (b >= 0xe0 && b < 0xf0) k = 3, c = b & 0x0f;
    else if (b >= 0xf0 && b < 0xf5) k = 4, c = b & 0x07;
    else return 0;
    if (k > n)
        return 0;
    for (size_t i = 1; i < k; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    if ((k == 3 && (c < 0x800 || (c >= 0xd800 && c < 0xe000))) || (k == 4 && (c < 0x10000 || c > 0x10ffff)))
        return 0;
    *len = k;
    return c;
}

// A text (UTF-8, as the database holds it) goes out as it is when nothing would change it on the
// way through a QString: valid UTF-8, no blank at either end, nothing to quote, replace or
// disarm. Anything else takes that way.
bool plainUtf8(const unsigned char *p, size_t n, bool asCsv)
{
    if (!p)
        return false;
    if (n == 0)
        return true;
    const unsigned char first = p[0];
    if (first == ' ' || (first >= '\t' && first <= '\r') || (asCsv && (first == '=' || first == '+' || first == '-' || first == '@')))
        return false;
    char32_t lastCp = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (asCsv ? (b == ',' || b == '"' || b == '\n' || b == '\r') : (b == '\t' || b == '\n'))
                return false;
            lastCp = b;
            ++i;
            continue;
        }
        size_t len;
        const char32_t cp = decodeUtf8(p + i, n - i, &len);
        if (!len || (i == 0 && QChar::isSpace(cp)))
            return false;
        lastCp = cp;
        i += len;
    }
    return !QChar::isSpace(lastCp);
}

void putSqliteText(QByteArray &out, sqlite3_stmt *stmt, int column, bool asCsv)
{
    const auto *p = sqlite3_column_text(stmt, column);
    const size_t n = size_t(sqlite3_column_bytes(stmt, column));
    if (plainUtf8(p, n, asCsv)) {
        out.append(reinterpret_cast<const char *>(p), qsizetype(n));
        return;
    }
    const void *utf16 = sqlite3_column_text16(stmt, column);
    putValue(out, QString(static_cast<const QChar *>(utf16), sqlite3_column_bytes16(stmt, column) / 2).trimmed(), asCsv);
}

// The MariaDB client connection behind a QtSql connection (nullptr on another database).
MYSQL *mysqlConnection(const QSqlDatabase &db)
{
    if (!db.driver() || db.driver()->dbmsType() != QSqlDriver::MySqlServer)
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(h.constData());
}

// Whether every column of a result is a text, whose bytes are printed as they come.
bool allTexts(MYSQL_RES *res)
{
    const unsigned int n = mysql_num_fields(res);
    const MYSQL_FIELD *f = mysql_fetch_fields(res);
    if (!f)
        return false;
    for (unsigned int i = 0; i < n; ++i)
        switch (f[i].type) {
        case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_STRING: case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
            break;
        default:
            return false;
        }
    return true;
}

void putMariaText(QByteArray &out, const char *p, unsigned long n, bool asCsv)
{
    if (!p)
        return;   // null
    if (plainUtf8(reinterpret_cast<const unsigned char *>(p), n, asCsv))
        out.append(p, qsizetype(n));
    else
        putValue(out, QString::fromUtf8(p, qsizetype(n)).trimmed(), asCsv);
}

// A value of the statement's current row, as QtSql would hand it out and VarAsStr show it.
void putSqliteValue(QByteArray &out, sqlite3_stmt *stmt, int column, bool asCsv)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
        putValue(out, QString::number(sqlite3_column_int64(stmt, column)), asCsv);
        return;
    case SQLITE_FLOAT:
        putValue(out, VarAsStr(QVariant(sqlite3_column_double(stmt, column))), asCsv);
        return;
    case SQLITE_BLOB:
        putValue(out, VarAsStr(QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                                   sqlite3_column_bytes(stmt, column)))),
                 asCsv);
        return;
    default:
        putSqliteText(out, stmt, column, asCsv);
    }
}

// The trades are read as one result, row by row as the database hands them out, and written in
// blocks: memory stays the same whatever the row count. MariaDB's QtSql driver would hold the
// whole result in the client (mysql_store_result), so there the statement runs on the client
// library with mysql_use_result when its columns are texts (they are for the trade table).
int list(const QCommandLineParser &p, const QCommandLineOption &tab, const QCommandLineOption &seller,
         const QCommandLineOption &text, const QCommandLineOption &csv, host::TcvDMBase &dm)
{
    TOrderSearchFilter f;
    f.tabCaption = p.isSet(tab) ? p.value(tab) : QStringLiteral("所有订单");
    // A tab the workbench does not have would list every trade as if nothing had been asked.
    const QStringList tabs = {QStringLiteral("所有订单"), QStringLiteral("待发货"), QStringLiteral("已发货"),
                              QStringLiteral("交易成功"), QStringLiteral("交易关闭")};
    if (!tabs.contains(f.tabCaption.trimmed()))
        throw Failure{QStringLiteral("没有“%1”这个页签，可用的页签：%2").arg(f.tabCaption, tabs.join(QStringLiteral(", "))), 2};
    if (p.isSet(seller)) {
        f.sellerIndex = 1;
        f.sellerText = p.value(seller);
    }
    f.freeText = p.value(text);
    f.backslashInLike = dm.DBType != 1;
    const QStringList fields = {QStringLiteral("tid"), QStringLiteral("buyer_nick"), QStringLiteral("status"),
                                QStringLiteral("created"), QStringLiteral("payment"), QStringLiteral("receiver_name"),
                                QStringLiteral("receiver_state"), QStringLiteral("receiver_city"), QStringLiteral("FExpress_Name"),
                                QStringLiteral("FExpress_No"), QStringLiteral("seller_nick")};
    QString sql = QStringLiteral("select ");
    for (const QString &name : fields) {
        if (name != fields.front())
            sql += QLatin1Char(',');
        sql += name == QStringLiteral("status") ? OrderStatusCase() + QStringLiteral(" status") : name;
    }
    sql += QStringLiteral(" from t_taoorderform") + OrderSearchWhere(f) + QStringLiteral(" order by FID");

    const bool asCsv = p.isSet(csv);
    const QString sep = asCsv ? QStringLiteral(",") : QStringLiteral("\t");
    QByteArray buffer = (fields.join(sep) + QLatin1Char('\n')).toUtf8();
    auto flush = [&buffer] {
        if (!buffer.isEmpty() && std::fwrite(buffer.constData(), 1, size_t(buffer.size()), stdout) != size_t(buffer.size()))
            throw Failure{QStringLiteral("无法输出订单列表"), 1};
        buffer.clear();
    };
    auto endRow = [&] {
        buffer += '\n';
        if (buffer.size() > (1 << 16))
            flush();
    };
    auto failed = [&sql](const QString &why) { return Failure{why + QStringLiteral(" [") + sql + QStringLiteral("]"), 1}; };
    QSqlDatabase &db = dm.UniConnection1->Database();
    int n = 0;

    if (MYSQL *my = mysqlConnection(db)) {
        // A reader that stops taking the output for a while (a pager) must not make the server
        // give up sending: it waits up to an hour for the client.
        const QByteArray patient = "set session net_write_timeout=3600";
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(my, patient.constData(), patient.size()) != 0 || mysql_real_query(my, text.constData(), text.size()) != 0)
            throw failed(QString::fromUtf8(mysql_error(my)));
        MYSQL_RES *res = mysql_use_result(my);
        if (!res)
            throw failed(QString::fromUtf8(mysql_error(my)));
        struct Free {
            MYSQL_RES *res;
            ~Free() { mysql_free_result(res); }   // reads what is left, so the connection is free again
        } free{res};
        const bool texts = allTexts(res);
        const int columns = int(mysql_num_fields(res));
        while (MYSQL_ROW r = mysql_fetch_row(res)) {
            const unsigned long *len = mysql_fetch_lengths(res);
            for (int c = 0; c < columns; ++c) {
                if (c)
                    buffer += asCsv ? ',' : '\t';
                if (texts)
                    putMariaText(buffer, r[c], len[c], asCsv);
                else if (r[c])
                    putValue(buffer, QString::fromUtf8(r[c], qsizetype(len[c])).trimmed(), asCsv);
            }
            endRow();
            ++n;
        }
        // The end of the rows and a broken connection look alike until the error is asked.
        if (mysql_errno(my) != 0)
            throw failed(QString::fromUtf8(mysql_error(my)));
    } else {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw failed(q.lastError().text());
        sqlite3_stmt *stmt = nullptr;
        for (;;) {
            if (stmt) {
                const int rc = sqlite3_step(stmt);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW)
                    throw failed(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
                for (int c = 0; c < fields.size(); ++c) {
                    if (c)
                        buffer += asCsv ? ',' : '\t';
                    putSqliteValue(buffer, stmt, c, asCsv);
                }
            } else {
                if (!q.next())
                    break;
                for (int c = 0; c < fields.size(); ++c) {
                    if (c)
                        buffer += asCsv ? ',' : '\t';
                    putValue(buffer, VarAsStr(q.value(c)), asCsv);
                }
                // QtSql has stepped the SQLite statement for this first row; the rest are read
                // from the statement directly.
                stmt = directStatement(q);
            }
            endRow();
            ++n;
        }
        if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
            throw failed(q.lastError().text());
    }
    flush();
    std::fflush(stdout);
    err(QStringLiteral("%1 条订单").arg(n));
    return 0;
}

} // namespace

bool IsCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "download" || a == "list")
            return true;
    }
    return false;
}

int RunCommandLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vuziv-host"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "不开窗口处理淘宝订单。\n"
        "  download  把某一状态、某一成交时段的订单逐页下载到数据库（每页一个事务；中断的下载保留已完成的页，\n"
        "            下次下载补齐），到期时再刷新物流公司。\n"
        "  list      按页签、卖家和条件列出已下载的订单，与工作台列出的相同。\n"
        "退出码：0 完成，1 失败，2 参数、时段或授权文件有误，3 淘宝不再接受授权（请在窗口中勾选\"记住登陆\"\n"
        "重新登陆，或用 --token-file 指定新的授权文件）。"));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("download 或 list"));
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("主文件夹（设置、数据库）。"), QStringLiteral("DIR"));
    QCommandLineOption status(QStringLiteral("status"), QStringLiteral("download：淘宝订单状态（默认 WAIT_SELLER_SEND_GOODS；ALL_WAIT_PAY 为全部订单，不限时段）。"), QStringLiteral("S"));
    QCommandLineOption from(QStringLiteral("from"), QStringLiteral("download：成交时间起点 \"yyyy-mm-dd hh:nn:ss\"（默认三个月前；不早于十五个月前）。"), QStringLiteral("T"));
    QCommandLineOption to(QStringLiteral("to"), QStringLiteral("download：成交时间终点 \"yyyy-mm-dd hh:nn:ss\"（默认现在；不晚于明天）。"), QStringLiteral("T"));
    QCommandLineOption tokenFile(QStringLiteral("token-file"), QStringLiteral("download：存放淘宝授权的普通文件，不超过 4096 字节（默认：记住的登陆）。"), QStringLiteral("FILE"));
    QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("list：所有订单、待发货、已发货、交易成功或交易关闭（默认所有订单）。"), QStringLiteral("TAB"));
    QCommandLineOption seller(QStringLiteral("seller"), QStringLiteral("list：只列这个卖家。"), QStringLiteral("NICK"));
    QCommandLineOption text(QStringLiteral("text"), QStringLiteral("list：条件，与工作台的条件框相同。"), QStringLiteral("T"));
    QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("list：以逗号分隔代替制表符；以 = + - @、制表符或回车开头的值（单纯的数字除外）前加 '，让电子表格当作文本显示。"));
    QCommandLineOption rest(QStringLiteral("rest-endpoint"), QStringLiteral("本次运行使用的淘宝接口地址。"), QStringLiteral("URL"));
    QCommandLineOption ca(QStringLiteral("ca-bundle"), QStringLiteral("本次运行使用的淘宝服务器证书（CA）文件。"), QStringLiteral("FILE"));
    QCommandLineOption changes(QStringLiteral("changes"), QStringLiteral("download：卖家同步点之后的全部变化（供 cron 使用；第一次运行下载全部订单）。"));
    p.addOptions({home, status, from, to, tokenFile, tab, seller, text, csv, rest, ca, changes});
    p.process(app);
    const QStringList args = p.positionalArguments();
    const QString command = args.value(0);
    try {
        if (args.size() != 1 || (command != QStringLiteral("download") && command != QStringLiteral("list")))
            throw Failure{QStringLiteral("请给出一个命令：download 或 list（见 --help）"), 2};
        const QString homeDir = p.isSet(home) ? QDir(p.value(home)).absolutePath() : DefaultHomeDir();
        SeedHome(homeDir, ResourceDir());
        RunOptions run;
        run.restEndpoint = p.value(rest);
        run.caBundle = p.value(ca);
        host::HostSettings settings =
            ApplyRunOptions(host::HostSettings::load(QDir(homeDir).filePath(QStringLiteral("corv.ini"))), run);
        host::TcvDMBase dm;
        host::SetDMBase(&dm);
        struct Unset {
            ~Unset() { host::SetDMBase(nullptr); }
        } unset;
        host::OpenHostDatabase(dm, homeDir, settings);
        if (command == QStringLiteral("download") && p.isSet(changes))
            return syncChanges(p, {status, from, to}, tokenFile, dm);
        return command == QStringLiteral("download") ? download(p, status, from, to, tokenFile, dm)
                                                     : list(p, tab, seller, text, csv, dm);
    } catch (const Failure &f) {
        err(QStringLiteral("vuziv-host: ") + f.message);
        return f.code;
    } catch (const std::exception &e) {
        err(QStringLiteral("vuziv-host: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace hostapp
