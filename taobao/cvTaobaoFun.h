#pragma once
// The common form of every Taobao REST call, the URL encoder, the error check, and the
// library-wide login state.
//
// A call is a list of items "&key=value": the method, the access token, "&v=2.0",
// "&format=json" and the method's own items. They are sorted ignoring case, joined, the first
// "&" dropped, appended to the REST endpoint and sent as a GET. The answer is UTF-8 JSON; an
// "error_response" in it makes the call fail. An answer that is not JSON fails too (code
// TopNotJsonCode). Transport failures are raised as net::HttpError and end the user's action.

#include "taobao/cvJSONSuper.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace host { struct TaobaoAppSettings; }
namespace net { class THttpClient; }

// Login state, set by the login window and read by every call.
extern QString GTopSession;   // the access token
extern bool GIsLogin;
extern QString GTaoUserID;    // the seller who logged in last
extern QString GTaoNick;

// GetErrorCode of an answer that is not JSON, or whose "error_response" has no usable code.
constexpr int TopNotJsonCode = -1;

// Where and how calls go; the convenience overload builds it from the Taobao settings.
struct TTopContext {
    QString restEndpoint;            // ends with "?" so that the parameter text can follow
    QString accessToken;
    net::THttpClient *http = nullptr;
};

struct TTopAnswer {
    QString text;        // the answer body, decoded as UTF-8
    TSuperObject json;   // nothing when the body is not JSON
    int errorCode = 0;   // GetErrorCode, or TopNotJsonCode
    bool ok() const { return errorCode == 0; }
    // Format on the answer ("" for an answer that is not JSON).
    QString Format(const QString &tmpl) const { return json.Format(tmpl); }
};

// The error code of an answer: 0 without "error_response"; with one, "%error_response.code%"
// trimmed, or TopNotJsonCode when that is not a non-zero integer.
int GetErrorCode(const TSuperObject &answer);

// Percent-encodes bytes: A-Z a-z 0-9 - . _ copied, a blank as "+" or "%20", every other byte as
// "%" and two upper-case hexadecimal digits. A QString is encoded as its UTF-8 bytes.
QString URLEncode(const QByteArray &bytes, bool spaceAsPlus);
QString URLEncode(const QString &text, bool spaceAsPlus);

// The parameter text of a call: items sorted ignoring case (by their raw text), joined, the
// first character dropped. Items hold raw values: every key and value is percent-encoded
// exactly once here (URLEncode, a blank as "%20"), so a caller never encodes a value itself.
QString BuildTopQuery(QStringList items);

// The common items plus the method's own, sent and examined. Throws net::HttpError on a
// transport failure.
TTopAnswer CallTop(const TTopContext &context, const QString &method, const QStringList &ownItems);
// The same with the settings' endpoint and CA bundle, GTopSession and a shared client.
TTopAnswer CallTop(const host::TaobaoAppSettings &settings, const QString &method, const QStringList &ownItems);

// Whether Taobao refused the call because the seller's authorisation is gone: the token is
// missing, invalid, expired or revoked (codes 26, 27 and 53, or a session sub-code such as
// "invalid-sessionkey" or "isv.session-expired"). Such a call succeeds after a new login.
bool IsSessionError(int code, const QString &subCode);
bool IsSessionError(const TTopAnswer &answer);
// What the user reads about it: the authorisation expired, log in again; Taobao's code and words.
QString SessionErrorText(const TTopAnswer &answer);

// Raised where a session error ends a run because nobody logged in again.
class TTopSessionError : public std::runtime_error {
public:
    explicit TTopSessionError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The calls of one run (a download, a shipment, a login) share one client, so the connection
// and its TLS session are made once. Cancel may come from any thread: the client's progress hook
// reads the flag, so a call in flight stops (net::HttpError of kind Cancelled) unless the run
// marked it as one that must be answered (a shipment's calls: a send stopped on its way would
// leave its outcome unknown).
class TTopRun {
public:
    explicit TTopRun(const QString &caBundle);
    ~TTopRun();
    TTopRun(const TTopRun &) = delete;
    TTopRun &operator=(const TTopRun &) = delete;

    net::THttpClient &http() { return *m_http; }
    void Cancel() { m_cancel = true; }
    bool Cancelled() const { return m_cancel; }
    // Whether the call about to be made may be stopped in flight (default: yes).
    void SetStoppable(bool stoppable) { m_stoppable = stoppable; }

private:
    std::unique_ptr<net::THttpClient> m_http;
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_stoppable{true};
};

// The client the convenience calls share (cookies kept), made for the given settings; remade
// when the CA bundle changes.
net::THttpClient &TaobaoHttp(const host::TaobaoAppSettings &settings);
