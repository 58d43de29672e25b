#pragma once
// HTTP client of the plug-in: GET into bytes and POST of form fields, over libcurl with OpenSSL.
// Cookies stay on for the life of the client, every request carries the same Accept and
// User-Agent headers, TLS peers are verified (certificate chain and host name), and every
// request has a connect and a total time-out. Failures of the transport (no connection, TLS,
// time-out, an answer longer than maxBodyBytes, an HTTP status that is not 2xx, a call stopped
// by its progress hook) are raised as
// HttpError; its text names what failed and the address without its query, so no token,
// signature or secret ever reaches a message.
//
// Redirects are not followed: every caller expects the answer's body, and a 3xx answer has none
// worth reading, so it is an error that keeps the status and the address it pointed to.
//
// Threads: each client object owns one libcurl handle (and with it its cookies and open
// connections). A client may be made on one thread and used on another, but by one thread at a
// time; clients on different threads may call at the same time. The library's global set-up
// runs once, on the first client made, whatever thread that is.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace net {

struct HttpOptions {
    QString caBundle;              // PEM file of trusted CAs; empty: the system's bundle
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;
    // The most an answer body may hold, after any gzip or deflate decoding: an answer that goes
    // on past it is stopped and raised as a transport failure instead of filling the memory
    // until the time-out. Generous for Taobao's pages of 100 trades (a few MiB at most).
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
};

class HttpError : public std::runtime_error {
public:
    enum class Kind {
        Transport,   // no answer: connection, TLS, time-out, broken transfer
        Status,      // an answer with a status other than 2xx
        Cancelled,   // the progress hook asked to stop
    };
    HttpError(const QString &text, Kind kind, int httpStatus = 0, QString location = {})
        : std::runtime_error(text.toStdString()), m_kind(kind), m_status(httpStatus), m_location(std::move(location)) {}
    Kind kind() const { return m_kind; }
    // A stop the user asked for, which callers usually end quietly instead of reporting.
    bool cancelled() const { return m_kind == Kind::Cancelled; }
    int httpStatus() const { return m_status; }   // 0 when no HTTP answer came
    // Where a 3xx answer pointed, query included (it may hold a code or a token: never show it).
    QString location() const { return m_location; }

private:
    Kind m_kind;
    int m_status;
    QString m_location;
};

using FormFields = QList<QPair<QString, QString>>;

// Bytes of one call so far. A total is 0 while unknown (no Content-Length yet, or none).
struct HttpProgress {
    qint64 received = 0;
    qint64 expected = 0;
    qint64 sent = 0;
    qint64 toSend = 0;
};
// Answers true to go on, false to stop the call, which then raises HttpError of kind Cancelled.
// It runs on the calling thread, inside Get or Post, at least about once a second while the call
// waits and after each piece that arrives; it must not call the client. To cancel from another
// thread, let the hook read a flag that thread sets. An exception from the hook stops the call
// and comes out of Get or Post as it is.
using ProgressHook = std::function<bool(const HttpProgress &)>;

class THttpClient {
public:
    explicit THttpClient(HttpOptions options = {});
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    const HttpOptions &options() const { return m_options; }
    // The hook for every following call of this client; an empty one removes it.
    void SetProgressHook(ProgressHook hook) { m_progress = std::move(hook); }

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
    ProgressHook m_progress;
    std::unique_ptr<Impl> d;
};

} // namespace net
