/*
 * Carries a seller's authorisation through its steps: it builds the address the login browser
 * opens, picks the code out of the redirect, trades the code at the OAuth host for an access
 * token, looks the seller up through a Taobao call supplied by the caller, and keeps the token and
 * seller id in owner-only files of the home folder. ExchangeToken and AskSeller write the shared
 * login globals (GTopSession, GIsLogin); RequestToken and the file helpers touch none of them.
 * ExchangeToken takes a code that ScanRedirect found, and AskSeller reports only through the call
 * it is given.
 */
#include "taobao/cvTaobaoLogin.h"

#include "platform/host/TaobaoAppSettings.h"
#include "platform/net/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString AuthorizeAddress(const host::TaobaoAppSettings &s)
{
    // The settings' values are joined as they are, with no percent-encoding.
    return s.oauthHost + QStringLiteral("/authorize?") + QStringLiteral("response_type=code") + QLatin1Char('&')
           + QStringLiteral("client_id=") + s.appKey + QLatin1Char('&') + QStringLiteral("redirect_uri=") + s.redirectUri;
}

TRedirectScan ScanRedirect(const QString &address, const QString &redirectUri, QStringList &codes)
{
    // codes is emptied first, so NotYet and NoCode always leave it empty.
    codes.clear();
    // The "code" test is a plain substring check anywhere in the address. An address ending in
    // "?state=codex" passes it and then falls to NoCode, because no item is named code.
    if (!address.startsWith(redirectUri) || !address.contains(QStringLiteral("code")))
        return TRedirectScan::NotYet;
    // Everything after the first "?" is the query. Without a "?", the query is empty, its single
    // empty item matches no name, and the result is NoCode.
    const qsizetype qm = address.indexOf(QLatin1Char('?'));
    const QString query = qm >= 0 ? address.mid(qm + 1) : QString();
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = eq >= 0 ? item.left(eq) : item;
        // Names match ignoring case and values stay percent-encoded. "code=a&CODE=b" gives
        // {"a","b"}, and a bare "code" item adds an empty value.
        if (name.compare(QStringLiteral("code"), Qt::CaseInsensitive) == 0)
            codes << (eq >= 0 ? item.mid(eq + 1) : QString());
    }
    return codes.isEmpty() ? TRedirectScan::NoCode : TRedirectScan::Found;
}

TTokenAnswer RequestToken(const host::TaobaoAppSettings &s, net::THttpClient &http, const QString &code)
{
    const net::FormFields fields = {{QStringLiteral("client_id"), s.appKey},
                                    {QStringLiteral("client_secret"), s.appSecret},
                                    {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                    {QStringLiteral("code"), code},
                                    {QStringLiteral("redirect_uri"), s.redirectUri}};
    TTokenAnswer r;
    r.text = http.Post(s.oauthHost + QStringLiteral("/token"), fields);
    // The body is parsed only when it mentions access_token. ok then rests on a non-empty token,
    // so an empty "access_token" value still fails.
    if (r.text.contains(QStringLiteral("access_token")))
        r.token = ParseString(r.text).Format("%access_token%");
    r.ok = !r.token.isEmpty();
    return r;
}

QString TTokenAnswer::Reason() const
{
    // When the body is not JSON or has no error_description, the first 200 characters of the raw
    // answer are shown instead.
    const QString description = ParseString(text).Format("%error_description%").trimmed();
    return description.isEmpty() ? text.left(200) : description;
}

bool ExchangeToken(const host::TaobaoAppSettings &s, net::THttpClient &http, const QString &code)
{
    const TTokenAnswer r = RequestToken(s, http, code);
    // On failure GTopSession keeps its previous value; only GIsLogin is cleared.
    if (!r.ok) {
        GIsLogin = false;
        return false;
    }
    GTopSession = r.token;
    GIsLogin = true;
    return true;
}

QString TSellerLookup::ResultLine() const
{
    return QStringLiteral("卖家昵称:[") + nick + QStringLiteral("] 所属地址：[") + state + city
           + QStringLiteral("]   您已成功登陆,现在可以退出当前窗体进行下载订单");
}

TSellerLookup AskSeller(const std::function<TTopAnswer(const QString &, const QStringList &)> &call)
{
    TSellerLookup r;
    const TTopAnswer answer = call(QStringLiteral("taobao.user.seller.get"),
                                   {QStringLiteral("&fields=user_id,uid,nick,sex,location,created,last_visit,birthday,type,"
                                                   "alipay_account,alipay_no,email,vertical_market")});
    // Any non-zero code fails the lookup, including TopNotJsonCode. Success leaves GIsLogin for
    // the caller to set.
    if (!answer.ok()) {
        r.message = QStringLiteral("获取用户信息失败,错误信息:") + answer.text;
        GIsLogin = false;
        return r;
    }
    // Builds a template such as "%user_seller_get_response.user.location.city%", so nested members
    // are reached through dotted paths.
    auto user = [&](const char *member) {
        return answer.Format(QStringLiteral("%user_seller_get_response.user.") + QLatin1String(member) + QLatin1Char('%'));
    };
    // Column, then the member of the answer it comes from.
    static const std::pair<const char *, const char *> columns[] = {
        {"user_id", "user_id"}, {"uid", "uid"}, {"nick", "nick"}, {"sex", "sex"}, {"created", "created"},
        {"last_visit", "last_visit"}, {"birthday", "birthday"}, {"type", "type"}, {"alipay_account", "alipay_account"},
        {"alipay_no", "alipay_no"}, {"email", "email"}, {"vertical_market", "vertical_market"},
        {"zip", "location.zip"}, {"address", "location.address"}, {"city", "location.city"},
        {"state", "location.state"}, {"country", "location.country"}, {"district", "location.district"}};
    r.userId = user("user_id");
    r.nick = user("nick");
    r.state = user("location.state");
    r.city = user("location.city");
    // All 18 columns are added in table order, including those whose member is missing from the
    // answer.
    for (const auto &[column, member] : columns)
        r.columns.emplace_back(QLatin1String(column), user(member));
    r.ok = true;
    return r;
}

QString RememberedTokenFile(const QString &homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("taobao-token"));
}

bool SaveRememberedToken(const QString &homeDir, const QString &token)
{
    QSaveFile f(RememberedTokenFile(homeDir));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Owner only before the token is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(token.toUtf8());
    // On commit QSaveFile renames its temporary file over the old one, so a failed save leaves an
    // earlier token in place. The permissions are applied again to the final path, and the result
    // is true only when both steps succeed.
    return f.commit() && QFile::setPermissions(RememberedTokenFile(homeDir), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString LoadRememberedToken(const QString &homeDir)
{
    return ReadTokenFile(RememberedTokenFile(homeDir)).token;
}

TTokenFile ReadTokenFile(const QString &path)
{
    TTokenFile out;
    // Opened without blocking (a FIFO would wait for a writer) and checked on the open file,
    // so that nothing can be swapped in between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = QStringLiteral("cannot read the token file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    // Closes the descriptor on every return below.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // A directory, FIFO or device is refused here, before any read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = QStringLiteral("the token file %1 is not a regular file").arg(path);
        return out;
    }
    QByteArray bytes;
    char buffer[1024];
    // The loop may read one chunk past the limit, which tells an over-long file from one of
    // exactly 4096 bytes. With 4096 bytes, four reads and then an end-of-file read pass the check.
    // With 5000 bytes, the fifth read brings the size to 5000 and the file is refused.
    while (bytes.size() <= kMaxTokenFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.error = QStringLiteral("cannot read the token file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return out;
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    if (bytes.size() > kMaxTokenFileBytes) {
        out.error = QStringLiteral("the token file %1 is longer than %2 bytes: no access token is that long").arg(path).arg(kMaxTokenFileBytes);
        return out;
    }
    // Surrounding whitespace such as a trailing newline is dropped; an empty file gives an empty
    // token and no error.
    out.token = QString::fromUtf8(bytes).trimmed();
    return out;
}

namespace {
QString rememberedSellerFile(const QString &homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("taobao-seller"));
}
} // namespace

void ForgetRememberedToken(const QString &homeDir)
{
    // The removal results are ignored, so a file that is already missing is not an error.
    QFile::remove(RememberedTokenFile(homeDir));
    QFile::remove(rememberedSellerFile(homeDir));
}

bool SaveRememberedLogin(const QString &homeDir, const QString &token, const QString &userId)
{
    QSaveFile f(rememberedSellerFile(homeDir));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(userId.toUtf8());
    // The seller file is committed before the token is saved; true means both files were written.
    return f.commit() && SaveRememberedToken(homeDir, token);
}

QString RememberedSeller(const QString &homeDir)
{
    // A seller id is a few digits: whatever else the file holds is not read.
    QFile f(rememberedSellerFile(homeDir));
    // A missing file or a directory gives an empty seller.
    if (QFileInfo(f).isFile() && f.open(QIODevice::ReadOnly))
        return QString::fromUtf8(f.read(64)).trimmed();
    return QString();
}
