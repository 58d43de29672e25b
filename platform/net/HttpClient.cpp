#include "platform/net/HttpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace net {

const char *const THttpClient::Accept = "text/html, */*";
const char *const THttpClient::UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

namespace {

// curl_global_init is not safe to race with itself or with handles being made (OpenSSL's own
// set-up runs inside it), so the first client made, on whatever thread, runs it for all.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body of one call, with the most it may hold (decoded bytes, as the library hands them on).
struct Body {
    QByteArray bytes;
    qint64 limit = 0;
    bool tooLong = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<Body *>(target);
    const qint64 n = qint64(size * count);
    if (n > body->limit - body->bytes.size()) {
        body->tooLong = true;
        return 0;   // anything short of the full count stops the transfer
    }
    body->bytes.append(data, qsizetype(n));
    return size * count;
}

QByteArray escapeForm(CURL *curl, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char *escaped = curl_easy_escape(curl, utf8.constData(), int(utf8.size()));
    QByteArray out(escaped ? escaped : "");
    curl_free(escaped);
    return out;
}

// What the progress callback needs for one call. An exception must not unwind through libcurl's
// C frames, so the hook's is kept here and thrown again once the call has returned.
struct ProgressCall {
    const ProgressHook *hook;
    std::exception_ptr error;
};

int onProgress(void *data, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *call = static_cast<ProgressCall *>(data);
    try {
        return (*call->hook)(HttpProgress{dlNow, dlTotal, ulNow, ulTotal}) ? 0 : 1;
    } catch (...) {
        call->error = std::current_exception();
        return 1;
    }
}

QString failureKind(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("无法连接");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("超时");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return QStringLiteral("TLS 证书或握手失败");
    default: return QStringLiteral("传输失败");
    }
}

HttpError transportError(CURLcode rc, const char *errorText, const QByteArray &url, const char *verb, const QString &where)
{
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        return HttpError(QStringLiteral("网络请求已取消：%1 %2").arg(QLatin1String(verb), where), HttpError::Kind::Cancelled);
    QString reason = QString::fromUtf8(errorText).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(curl_easy_strerror(rc));
    // The library's texts name hosts and files, not queries; strip the query all the same.
    const qsizetype q = url.indexOf('?');
    if (q >= 0)
        reason.replace(QString::fromUtf8(url.mid(q)), QString());
    return HttpError(QStringLiteral("网络请求失败（%3）：%1 %2\n%4").arg(QLatin1String(verb), where, failureKind(rc), reason),
                     HttpError::Kind::Transport);
}

// Only a 2xx answer carries the body the caller asked for; a redirect is refused like an error
// status, since following it would send our query (token, signature) to wherever it points.
void requireSuccess(CURL *c, long status, const char *verb, const QString &where)
{
    if (status >= 200 && status < 300)
        return;
    QString location;
    if (status >= 300 && status < 400) {
        char *to = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &to);
        location = QString::fromUtf8(to ? to : "");
    }
    throw HttpError(QStringLiteral("网络请求失败（服务器返回 HTTP 状态 %3）：%1 %2").arg(QLatin1String(verb), where).arg(status),
                    HttpError::Kind::Status, int(status), location);
}

} // namespace

struct THttpClient::Impl {
    CURL *curl = nullptr;
    curl_slist *headers = nullptr;
};

THttpClient::THttpClient(HttpOptions options)
    : m_options(std::move(options)), d(std::make_unique<Impl>())
{
    globalInit();
    d->curl = curl_easy_init();
    d->headers = curl_slist_append(d->headers, (QByteArray("Accept: ") + Accept).constData());
    if (d->curl)
        curl_easy_setopt(d->curl, CURLOPT_COOKIEFILE, "");   // cookie engine on, in memory
}

THttpClient::~THttpClient()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
    curl_slist_free_all(d->headers);
}

QString THttpClient::PrintableAddress(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("(invalid address)");
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QByteArray THttpClient::perform(const QString &url, const QByteArray *postBody, const char *verb)
{
    const QString where = PrintableAddress(url);
    if (!d->curl)
        throw HttpError(QStringLiteral("网络请求失败（HTTP 组件无法启动）：%1 %2").arg(QLatin1String(verb), where),
                        HttpError::Kind::Transport);

    CURL *c = d->curl;
    // Reset per-request options; the cookie engine and open connections stay with the handle.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    const QByteArray urlBytes = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {0};
    Body body;
    body.limit = std::max<qint64>(0, m_options.maxBodyBytes);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Signals cannot tell threads apart; without this a time-out on one thread could fire in another.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    const QByteArray ca = m_options.caBundle.toLocal8Bit();
    // Without a bundle of our own the library's built-in system defaults stay in force.
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_options.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    ProgressCall progress{&m_progress, nullptr};
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, m_progress ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    }

    const CURLcode rc = curl_easy_perform(c);
    // Nothing on the handle may point into this frame once it is gone.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    if (progress.error)
        std::rethrow_exception(progress.error);
    if (body.tooLong)
        throw HttpError(QStringLiteral("网络请求失败（应答超过 %3 字节，已停止接收）：%1 %2").arg(QLatin1String(verb), where).arg(body.limit),
                        HttpError::Kind::Transport);
    if (rc != CURLE_OK)
        throw transportError(rc, errorText, urlBytes, verb, where);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    requireSuccess(c, status, verb, where);
    return body.bytes;
}

QByteArray THttpClient::Get(const QString &url)
{
    return perform(url, nullptr, "GET");
}

QString THttpClient::Post(const QString &url, const FormFields &fields)
{
    QByteArray form;
    for (const auto &f : fields) {
        if (!form.isEmpty())
            form += '&';
        form += escapeForm(d->curl, f.first) + '=' + escapeForm(d->curl, f.second);
    }
    return QString::fromUtf8(perform(url, &form, "POST"));
}

} // namespace net
