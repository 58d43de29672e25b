#pragma once
// The seller who logged in, as the shop keeps it: one t_taoUser row per user_id, written by the
// lookup of a login and read back when a remembered login is restored.

#include "taobao/cvTaobaoLogin.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace db { class TUniConnection; }

// Runs taobao.user.seller.get (AskSeller) and stores the seller in t_taoUser (one row per
// user_id) on conn. A failed token exchange never counts as logged in, whatever the lookup
// answers: tokenOk is what ExchangeToken answered. A failed lookup is no login either (the seller
// is unknown). Raises db::DbError when the seller's row cannot be read.
TSellerLookup LookupSeller(db::TUniConnection &conn, bool tokenOk,
                           const std::function<TTopAnswer(const QString &, const QStringList &)> &call);

// Makes a remembered login the current one (GTopSession, GIsLogin, GTaoUserID and GTaoNick from
// the seller's t_taoUser row, read on conn). Answers false, changing nothing, when none is kept
// or the seller's row could not be read (the log has the statement).
bool RestoreRememberedLogin(db::TUniConnection &conn, const QString &homeDir);
