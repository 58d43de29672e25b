#pragma once
// Batch stock of batch-managed products (t_comProducts.FIsBatchNo = 1): per storehouse, product,
// batch number and dates. Inbound bills add to their lines' batches; outbound bills draw from
// the batch a line names, then from the oldest batches, and record every draw in
// t_comProductOutBatchNo so that it can be given back. Only the database types that keep
// batches (DBType 3 and 4) do anything; for the others every operation answers true.
//
// Batches are read with a row lock before they are drawn from, so two workstations selling
// from one batch at once cannot both take the same stock. Every function runs on the connection
// of the desk it is given, and the desk's database type decides whether batches are kept.

#include "common/Desk.h"

#include <QString>
#include <QVariant>

bool AddBatchStock(const TDesk &desk, const QString &head, const QString &lines, int id, int sign, const QString &store, const QString &product,
                   const QString &where, const QString &qty, const QString &amount);
bool AddBatchStockOneTable(const TDesk &desk, const QString &table, int id, int sign, const QString &store, const QString &product,
                           const QString &where, const QString &qty, const QString &amount);
// sign -1 draws the bill's quantities from batches; +1 gives back what the bill drew.
bool AllocateOutBatches(const TDesk &desk, int billType, const QString &head, const QString &lines, const QString &id, int sign, const QString &store,
                        const QString &product, const QString &where, const QString &qty);

// One row of a bill that draws from batches.
struct TBatchDrawRow {
    int billTypeID = 0;
    int billID = 0;
    int listID = 0;
    QString billNo;
    QVariant billDate;
    int storehouseID = 0;
    int productID = 0;
    double number = 0;   // base units
    QString batchNo1;
    QVariant kfDate;
    int kfPeriod = 0;
    QVariant periodDate;
};
// Books a quantity no batch could cover on the row's own batch, which goes negative by it.
bool BookBatchShortfall(const TDesk &desk, const TBatchDrawRow &row, double quantity);
