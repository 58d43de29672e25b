#include "hostapp/CommandLine.h"

#include "common/DBFun.h"
#include "hostapp/HostChecks.h"
#include "hostapp/HostHome.h"
#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Clock.h"
#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoLogin.h"
#include "taobao/cvTaobaoLogistics.h"
#include "taobao/cvTaobaoSearch.h"
#include "taobao/cvTaobaoTrades.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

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

    // The token: a small regular file, never a device or a pipe read without end.
    const TTokenFile read = ReadTokenFile(p.isSet(tokenFile) ? p.value(tokenFile) : RememberedTokenFile(dm.HomeDir));
    if (!read.error.isEmpty() && (p.isSet(tokenFile) || QFileInfo::exists(RememberedTokenFile(dm.HomeDir))))
        throw Failure{read.error, 2};
    const QString token = read.token;
    if (token.isEmpty())
        throw Failure{QStringLiteral("no access token: pass --token-file FILE, or log in once in the window with \"记住登陆\" on"), 2};

    const host::TaobaoAppSettings &s = dm.Settings.taobao;
    net::HttpOptions o;
    o.caBundle = s.caBundle;
    net::THttpClient http(o);
    auto call = [&](const QString &method, const QStringList &items) {
        TTopContext c;
        c.restEndpoint = s.restEndpoint;
        c.accessToken = token;
        c.http = &http;
        const TTopAnswer answer = CallTop(c, method, items);
        // An expired or wrong token ends the run at once: no later page or call can succeed.
        if (IsSessionError(answer))
            throw Failure{SessionErrorText(answer)
                              + QStringLiteral("\nlog in again in the window with \"记住登陆\" on, or pass a new --token-file"),
                          kSessionExpiredCode};
        return answer;
    };
    err(QStringLiteral("正在下载淘宝订单 %1 %2 .. %3").arg(st, start, end));
    const TDownloadResult r = DownloadTrades(
        *dm.UniConnection1, dm.DBType == 1, [&](const QStringList &items) { return call(QStringLiteral("taobao.trades.sold.get"), items); },
        st, start, end, [](const TDownloadProgress &pr) {
            err(QStringLiteral("时段 %1 / %2, 第 %3 / %4 页, %5 条").arg(pr.window).arg(pr.windows).arg(pr.page).arg(pr.pages).arg(pr.stored));
            return true;
        });
    out(r.Message().replace(QStringLiteral("\n\r"), QStringLiteral("\n")) + QLatin1Char('\n'));
    TDBFun fun;
    InitDBFun(dm.DBType, fun);
    const QString logistics = RefreshLogisticsCompanies(fun, call);
    if (!logistics.isEmpty())
        throw Failure{logistics, 1};
    return 0;
}

int list(const QCommandLineParser &p, const QCommandLineOption &tab, const QCommandLineOption &seller,
         const QCommandLineOption &text, const QCommandLineOption &csv, host::TcvDMBase &dm)
{
    TOrderSearchFilter f;
    f.tabCaption = p.isSet(tab) ? p.value(tab) : QStringLiteral("所有订单");
    // A tab the workbench does not have would list every trade as if nothing had been asked.
    const QStringList tabs = {QStringLiteral("所有订单"), QStringLiteral("待发货"), QStringLiteral("已发货"),
                              QStringLiteral("交易成功"), QStringLiteral("交易关闭")};
    if (!tabs.contains(f.tabCaption.trimmed()))
        throw Failure{QStringLiteral("unknown tab \"%1\"; the tabs are %2").arg(f.tabCaption, tabs.join(QStringLiteral(", "))), 2};
    if (p.isSet(seller)) {
        f.sellerIndex = 1;
        f.sellerText = p.value(seller);
    }
    f.freeText = p.value(text);
    f.backslashInLike = dm.DBType != 1;
    db::TUniQuery q(dm.UniConnection1);
    q.SetSQL(BuildOrderSearchSQL(f));
    q.Open();
    const QStringList fields = {QStringLiteral("tid"), QStringLiteral("buyer_nick"), QStringLiteral("status"),
                                QStringLiteral("created"), QStringLiteral("payment"), QStringLiteral("receiver_name"),
                                QStringLiteral("receiver_state"), QStringLiteral("receiver_city"), QStringLiteral("FExpress_Name"),
                                QStringLiteral("FExpress_No"), QStringLiteral("seller_nick")};
    const bool asCsv = p.isSet(csv);
    const QString sep = asCsv ? QStringLiteral(",") : QStringLiteral("\t");
    out(fields.join(sep) + QLatin1Char('\n'));
    int n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n) {
        QStringList row;
        for (const QString &name : fields) {
            QString v = VarAsStr(q.FieldByName(name).Value());
            if (!asCsv)
                v.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            row << (asCsv ? csvField(v) : v);
        }
        out(row.join(sep) + QLatin1Char('\n'));
    }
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
        "Taobao orders without a window.\n"
        "  download  fetches every page of the trades of a status and creation window into the database\n"
        "            (each page in one transaction; an interrupted download keeps whole pages and the next\n"
        "            one completes it), then refreshes the logistics companies when due.\n"
        "  list      prints the stored trades of a tab, seller and text as the workbench lists them.\n"
        "Exit codes: 0 done, 1 failed, 2 wrong arguments, range or token file, 3 Taobao no longer accepts\n"
        "the token (log in again in the window with \"记住登陆\" on, or pass a new --token-file)."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("download or list"));
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Home folder (settings, database)."), QStringLiteral("DIR"));
    QCommandLineOption status(QStringLiteral("status"), QStringLiteral("download: Taobao status (default WAIT_SELLER_SEND_GOODS; ALL_WAIT_PAY for every trade, no dates)."), QStringLiteral("S"));
    QCommandLineOption from(QStringLiteral("from"), QStringLiteral("download: created from \"yyyy-mm-dd hh:nn:ss\" (default three months back; not earlier than 15 months back: Taobao lists the last three months)."), QStringLiteral("T"));
    QCommandLineOption to(QStringLiteral("to"), QStringLiteral("download: created up to \"yyyy-mm-dd hh:nn:ss\" (default now; not later than tomorrow)."), QStringLiteral("T"));
    QCommandLineOption tokenFile(QStringLiteral("token-file"), QStringLiteral("download: regular file of at most 4096 bytes holding the access token (default: the remembered login)."), QStringLiteral("FILE"));
    QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("list: 所有订单, 待发货, 已发货, 交易成功 or 交易关闭 (default 所有订单)."), QStringLiteral("TAB"));
    QCommandLineOption seller(QStringLiteral("seller"), QStringLiteral("list: only this seller nick."), QStringLiteral("NICK"));
    QCommandLineOption text(QStringLiteral("text"), QStringLiteral("list: free text as in the workbench's 条件 box."), QStringLiteral("T"));
    QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("list: comma-separated values instead of tabs."));
    QCommandLineOption rest(QStringLiteral("rest-endpoint"), QStringLiteral("Taobao REST endpoint for this run."), QStringLiteral("URL"));
    QCommandLineOption ca(QStringLiteral("ca-bundle"), QStringLiteral("CA bundle that signs the Taobao hosts, for this run."), QStringLiteral("FILE"));
    p.addOptions({home, status, from, to, tokenFile, tab, seller, text, csv, rest, ca});
    p.process(app);
    const QStringList args = p.positionalArguments();
    const QString command = args.value(0);
    try {
        if (args.size() != 1 || (command != QStringLiteral("download") && command != QStringLiteral("list")))
            throw Failure{QStringLiteral("expected one command, download or list (see --help)"), 2};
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
