#pragma once
// HTTP client of the plug-in: GET into bytes and POST of form fields, over libcurl with OpenSSL.
// Cookies stay on for the life of the client, every request carries the same Accept and
// User-Agent headers, TLS peers are verified (certificate chain and host name), and every
// request has a connect and a total time-out. Failures of the transport (no connection, TLS,
// time-out, an HTTP error status) are raised as HttpError; its text names what failed and the
// address without its query, so no token, signature or secret ever reaches a message.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <stdexcept>

namespace net {

struct HttpOptions {
    QString caBundle;              // PEM file of trusted CAs; empty: the system's bundle
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;
};

class HttpError : public std::runtime_error {
public:
    HttpError(const QString &text, int httpStatus = 0)
        : std::runtime_error(text.toStdString()), m_status(httpStatus) {}
    int httpStatus() const { return m_status; }   // 0 when no HTTP answer came
private:
    int m_status;
};

using FormFields = QList<QPair<QString, QString>>;

class THttpClient {
public:
    explicit THttpClient(HttpOptions options = {});
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    const HttpOptions &options() const { return m_options; }

    // The answer body as bytes.
    QByteArray Get(const QString &url);
    // POSTs the fields URL-encoded in the given order; the answer body as UTF-8 text.
    QString Post(const QString &url, const FormFields &fields);

    // The address as it may appear in messages: scheme, host, port and path, no query.
    static QString PrintableAddress(const QString &url);

    static const char *const Accept;
    static const char *const UserAgent;

private:
    struct Impl;
    QByteArray perform(const QString &url, const QByteArray *postBody, const char *verb);

    HttpOptions m_options;
    std::unique_ptr<Impl> d;
};

} // namespace net
