#include "platform/net/HttpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace net {

const char *const THttpClient::Accept = "text/html, */*";
const char *const THttpClient::UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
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
        throw HttpError(QStringLiteral("网络请求失败（HTTP 组件无法启动）：%1 %2").arg(QLatin1String(verb), where));

    CURL *c = d->curl;
    // Reset per-request options; the cookie engine and open connections stay with the handle.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    const QByteArray urlBytes = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {0};
    QByteArray body;
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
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
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    }

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    if (rc != CURLE_OK) {
        QString reason = QString::fromUtf8(errorText).trimmed();
        if (reason.isEmpty())
            reason = QString::fromUtf8(curl_easy_strerror(rc));
        // The library's texts name hosts and files, not queries; strip the query all the same.
        const qsizetype q = urlBytes.indexOf('?');
        if (q >= 0)
            reason.replace(QString::fromUtf8(urlBytes.mid(q)), QString());
        QString what;
        switch (rc) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST: what = QStringLiteral("无法连接"); break;
        case CURLE_OPERATION_TIMEDOUT: what = QStringLiteral("超时"); break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: what = QStringLiteral("TLS 证书或握手失败"); break;
        default: what = QStringLiteral("传输失败"); break;
        }
        throw HttpError(QStringLiteral("网络请求失败（%3）：%1 %2\n%4").arg(QLatin1String(verb), where, what, reason));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw HttpError(QStringLiteral("网络请求失败（服务器返回 HTTP 状态 %3）：%1 %2")
                            .arg(QLatin1String(verb), where).arg(status),
                        int(status));
    return body;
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
