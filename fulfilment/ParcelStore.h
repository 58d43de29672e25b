#pragma once
// The store of a parcel: the orders shipped together under one waybill number (a merged parcel's
// trades share FExpress_BillNo and FIsMoreSend=1; an order shipped alone is its own parcel).
// One object speaks the dialect of the parcel's statements (the row lock where the server locks
// rows for a reader; SQLite's writer holds the whole file) and runs them with bound values.
// The parcel's key and what the buyer or Taobao did to its trades are read here and nowhere
// else.

#include "platform/db/UniQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The key of the parcel an order belongs to: the parcel's FExpress_BillNo for an order of a
// merged parcel, else the order's tid. merged, when given, says which of the two it is.
QString ParcelKey(const QString &tid, const QVariant &isMoreSend, const QString &expressBillNo, bool *merged = nullptr);
// The same for the current row of a query with the columns tid, FIsMoreSend, FExpress_BillNo.
QString ParcelKey(db::TUniQuery &row, bool *merged = nullptr);

class ParcelStore {
public:
    explicit ParcelStore(db::TUniConnection &conn) : m_conn(conn) {}
    db::TUniConnection &Connection() const { return m_conn; }

    // Appended to a select that takes rows it will write in this unit of work.
    QString LockRows() const;

    // A select with bound values; rows by column name (lower case). Raises db::DbError.
    QList<QVariantMap> Select(const QString &sql, const QVariantList &values = {}) const;
    // A statement without rows; answers the rows it changed. Raises db::DbError.
    int Execute(const QString &sql, const QVariantList &values = {}) const;
    // "?,?,?" for a list of n bound values.
    static QString Marks(qsizetype n);

private:
    db::TUniConnection &m_conn;
};

// What the buyer or Taobao did that stops a parcel from being printed, numbered, scanned or
// shipped: a trade closed, a refund asked for, agreed or paid back, or the receiver's address
// changed at Taobao since the order was downloaded (FAddrChanged; the receiver panel's save
// takes the new address in and clears it).
struct ParcelHold {
    enum class Kind { None, Closed, Refund, AddressChanged };
    Kind kind = Kind::None;
    QString tid;       // the order that holds it back
    QString reason;    // "交易已关闭", "退款中", "已退款", "买家已修改收货地址"
    bool held() const { return kind != Kind::None; }
    // The reason, and for a changed address what to do: take a new number when the parcel holds
    // one (its routing is the old address's), else check the address and save it.
    QString Reason(bool numbered = false) const;
    // "订单号:<tid> " and the reason.
    QString Text(bool numbered = false) const;
};
// Refund states of an order line that stop its parcel: asked for, goods on their way back, or
// paid back.
bool RefundStopsParcel(const QString &refundStatus);
// The first hold among the orders (in the order given); none when nothing holds them back.
// Raises db::DbError when the orders cannot be read.
ParcelHold ReadParcelHold(const ParcelStore &store, const QStringList &tids);
// Every order held back among tids, by tid (the strongest reason of each: closed, refund, address).
QHash<QString, ParcelHold> ReadParcelHolds(const ParcelStore &store, const QStringList &tids);
