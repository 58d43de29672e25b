/*
 * Stores and restores the logged-in seller. LookupSeller writes a looked-up seller to t_taoUser
 * and sets the global login state, and RestoreRememberedLogin rebuilds that state from a saved
 * token and the stored row. Neither touches the globals until its database work has succeeded.
 */
#include "orders/SellerStore.h"

#include "common/DBFun.h"

TSellerLookup LookupSeller(db::TUniConnection &conn, bool tokenOk,
                           const std::function<TTopAnswer(const QString &, const QStringList &)> &call)
{
    TSellerLookup r = AskSeller(call);
    // A failed lookup returns before any write and leaves the globals as they were.
    if (!r.ok)
        return r;
    db::TUniQuery qry(&conn);
    if (OpenSQL(qry, QStringLiteral("select * from t_taoUser where user_id = ") + db::QuotedStr(r.userId)) < 0)
        throw db::DbError(QStringLiteral("t_taoUser cannot be read"));
    // An unknown user_id gets a new row; a known seller's row is edited in place.
    if (qry.IsEmpty())
        qry.Append();
    else
        qry.Edit();
    for (const auto &[column, value] : r.columns)
        qry.FieldByName(column).SetAsString(value);
    qry.Post();
    qry.Close();

    // The globals are set only after Post, so a write that throws leaves the previous login in
    // place.
    GIsLogin = tokenOk;
    GTaoUserID = r.userId;
    GTaoNick = r.nick;
    return r;
}

bool RestoreRememberedLogin(db::TUniConnection &conn, const QString &homeDir)
{
    const QString token = LoadRememberedToken(homeDir);
    if (token.isEmpty())
        return false;
    const QString userId = RememberedSeller(homeDir);
    QString nick;
    if (!userId.isEmpty()) {
        db::TUniQuery qry(&conn);
        const int found = OpenSQL(qry, QStringLiteral("select nick from t_taoUser where user_id = ") + db::QuotedStr(userId));
        // A seller row that could not be read is not "no nick": half a login would have every
        // shipment refused as another seller's. The desk logs in again instead.
        if (found < 0)
            return false;
        // A user id with no stored row (found == 0) or no remembered user id still restores the
        // login, with an empty nick.
        if (found > 0)
            nick = qry.FieldByName(QStringLiteral("nick")).AsString();
        qry.Close();
    }
    GTopSession = token;
    GIsLogin = true;
    GTaoUserID = userId;
    GTaoNick = nick;
    return true;
}
