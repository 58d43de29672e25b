#pragma once
// The rules of the seller's authorisation: the authorisation address, the code in the
// redirect address, the token exchange, the seller lookup and the remembered token. The login
// window only watches its browser and shows what these answer; the seller's t_taoUser row is
// orders/SellerStore.

#include "taobao/cvTaobaoFun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace host { struct TaobaoAppSettings; }
namespace net { class THttpClient; }

QString AuthorizeAddress(const host::TaobaoAppSettings &settings);

enum class TRedirectScan {
    NotYet,     // not the redirect address, or no "code" in it: keep watching
    NoCode,     // the redirect holds "code" but no item named code: stop watching, no exchange
    Found,      // codes holds the code items' values in address order
};
TRedirectScan ScanRedirect(const QString &address, const QString &redirectUri, QStringList &codes);

// What the OAuth host's "/token" answered for a code.
struct TTokenAnswer {
    bool ok = false;
    QString token;     // the access token when ok
    QString text;      // the answer as received
    // Why there is no token, for the login window ("error_description", else the answer).
    QString Reason() const;
};
// POSTs the code to "/token" and reads the token; touches no login state, so it may run on
// any thread.
TTokenAnswer RequestToken(const host::TaobaoAppSettings &settings, net::THttpClient &http, const QString &code);
// RequestToken, then: on an answer with "access_token" the token becomes GTopSession and
// GIsLogin true; otherwise GIsLogin false. Answers whether it worked.
bool ExchangeToken(const host::TaobaoAppSettings &settings, net::THttpClient &http, const QString &code);

struct TSellerLookup {
    bool ok = false;
    QString message;    // the information box after a failure
    QString userId, nick, state, city;
    // The t_taoUser columns of the seller and their values, as answered.
    std::vector<std::pair<QString, QString>> columns;
    // The result line of the login window.
    QString ResultLine() const;
};
// Runs taobao.user.seller.get and reads the seller. A refused lookup clears GIsLogin and
// answers the message; the caller stores the seller and sets the login state.
TSellerLookup AskSeller(const std::function<TTopAnswer(const QString &, const QStringList &)> &call);

// The token a user chose to keep (file "taobao-token" in the home folder, owner-only).
QString RememberedTokenFile(const QString &homeDir);
bool SaveRememberedToken(const QString &homeDir, const QString &token);
// The remembered token; empty when there is none or the file is refused (see ReadTokenFile).
QString LoadRememberedToken(const QString &homeDir);
// A token read from a file: the text trimmed, or the refusal. Only a regular file is read (a
// device or a pipe never ends or blocks), and at most kMaxTokenFileBytes of it: a longer file
// is refused, never cut.
constexpr qint64 kMaxTokenFileBytes = 4096;
struct TTokenFile {
    QString token;
    QString error;   // empty when the file was read; a missing file names the path too
};
TTokenFile ReadTokenFile(const QString &path);

// Forgets the token and the seller kept with it.
void ForgetRememberedToken(const QString &homeDir);

// A remembered login: the token and the seller (user_id) it was given for, kept in
// "taobao-seller" next to the token file.
bool SaveRememberedLogin(const QString &homeDir, const QString &token, const QString &userId);
// The seller (user_id) kept with the remembered token; "" when none is.
QString RememberedSeller(const QString &homeDir);
