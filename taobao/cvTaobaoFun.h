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

namespace host { struct TaobaoAppSettings; }
namespace net { class THttpClient; }

// Login state, set by the login window and read by every call.
extern QString GTopSession;   // the access token
extern bool GIsLogin;
extern QString GTaoUserID;    // the seller who logged in last
extern QString GTaoNick;

// GetErrorCode of an answer that is not JSON, or whose "error_response" has no usable code.
constexpr int TopNotJsonCode = -1;

// Where and how calls go; the convenience overloads build it from the host settings.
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
// The same with the host settings' endpoint and CA bundle, GTopSession and a shared client.
TTopAnswer CallTop(const QString &method, const QStringList &ownItems);

// The client the convenience calls share (cookies kept), made for the given settings; remade
// when the CA bundle changes.
net::THttpClient &TaobaoHttp(const host::TaobaoAppSettings &settings);
