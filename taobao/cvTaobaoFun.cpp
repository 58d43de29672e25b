#include "taobao/cvTaobaoFun.h"

#include "platform/host/TaobaoAppSettings.h"
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

QString GTopSession;
bool GIsLogin = false;
QString GTaoUserID;
QString GTaoNick;

int GetErrorCode(const TSuperObject &answer)
{
    if (!answer.O("error_response"))
        return 0;
    // Whatever else the error says, it is an error: a code that is missing, not an integer or
    // out of range must not read as success.
    bool ok = false;
    const int value = answer.Format("%error_response.code%").trimmed().toInt(&ok);
    return ok && value != 0 ? value : TopNotJsonCode;
}

QString URLEncode(const QByteArray &bytes, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_') {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += spaceAsPlus ? QStringLiteral("+") : QStringLiteral("%20");
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString URLEncode(const QString &text, bool spaceAsPlus)
{
    return URLEncode(text.toUtf8(), spaceAsPlus);
}

namespace {

// One item "&key=value" on the wire: key and value each percent-encoded once, whatever they
// hold, so that Taobao reads exactly the value the caller gave ("+", "%", "&", "=", "#" and
// quotes included). An item without "=" is a key alone.
QString wireItem(const QString &item)
{
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    if (eq < 0)
        return URLEncode(item, false);
    return URLEncode(item.left(eq), false) + QLatin1Char('=') + URLEncode(item.mid(eq + 1), false);
}

} // namespace

QString BuildTopQuery(QStringList items)
{
    std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QString joined;
    for (const QString &item : items) {
        // The leading "&" of each item separates; it is not part of the key.
        if (item.startsWith(QLatin1Char('&')))
            joined += QLatin1Char('&') + wireItem(item.mid(1));
        else
            joined += wireItem(item);
    }
    return joined.mid(1);
}

TTopAnswer CallTop(const TTopContext &context, const QString &method, const QStringList &ownItems)
{
    QStringList items;
    items << QStringLiteral("&method=") + method
          << QStringLiteral("&access_token=") + context.accessToken
          << QStringLiteral("&v=2.0")
          << QStringLiteral("&format=json");
    items += ownItems;
    const QString url = context.restEndpoint + BuildTopQuery(items);

    std::unique_ptr<net::THttpClient> own;
    net::THttpClient *http = context.http;
    if (!http) {
        own = std::make_unique<net::THttpClient>();
        http = own.get();
    }
    const QByteArray body = http->Get(url);

    TTopAnswer answer;
    answer.text = QString::fromUtf8(body);
    answer.json = ParseString(body);
    answer.errorCode = answer.json ? GetErrorCode(answer.json) : TopNotJsonCode;
    return answer;
}

net::THttpClient &TaobaoHttp(const host::TaobaoAppSettings &settings)
{
    static std::unique_ptr<net::THttpClient> client;
    if (!client || client->options().caBundle != settings.caBundle) {
        net::HttpOptions options;
        options.caBundle = settings.caBundle;
        client = std::make_unique<net::THttpClient>(options);
    }
    return *client;
}

TTopAnswer CallTop(const host::TaobaoAppSettings &settings, const QString &method, const QStringList &ownItems)
{
    TTopContext context;
    context.restEndpoint = settings.restEndpoint;
    context.accessToken = GTopSession;
    context.http = &TaobaoHttp(settings);
    return CallTop(context, method, ownItems);
}

bool IsSessionError(int code, const QString &subCode)
{
    // 26 Missing Session, 27 Invalid Session, 53 an authorisation too weak or too old for the call.
    if (code == 26 || code == 27 || code == 53)
        return true;
    QString sub = subCode.trimmed().toLower();
    if (sub.startsWith(QLatin1String("isv.")))
        sub = sub.mid(4);
    static const char *const sessionSubCodes[] = {"invalid-sessionkey", "session-expired", "session-not-exist",
                                                  "missing-session", "invalid-session", "sessionkey-not-generated-by-server",
                                                  "session-invalid", "accesstoken-expired", "invalid-accesstoken"};
    for (const char *known : sessionSubCodes)
        if (sub == QLatin1String(known))
            return true;
    return false;
}

bool IsSessionError(const TTopAnswer &answer)
{
    if (answer.ok() || !answer.json)
        return false;
    return IsSessionError(answer.errorCode, answer.Format(QStringLiteral("%error_response.sub_code%")));
}

QString SessionErrorText(const TTopAnswer &answer)
{
    QString words = answer.Format(QStringLiteral("%error_response.sub_msg%")).trimmed();
    if (words.isEmpty())
        words = answer.Format(QStringLiteral("%error_response.msg%")).trimmed();
    return QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。\n(错误代码:%1,错误信息:%2)").arg(answer.errorCode).arg(words);
}

TTopRun::TTopRun(const QString &caBundle)
{
    net::HttpOptions options;
    options.caBundle = caBundle;
    m_http = std::make_unique<net::THttpClient>(options);
    // Runs on the thread making the call; the flags are atomic for the thread that cancels.
    m_http->SetProgressHook([this](const net::HttpProgress &) { return !(m_cancel && m_stoppable); });
}

TTopRun::~TTopRun() = default;
