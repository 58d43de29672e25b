#pragma once
// The order list's picked rows read once into the selection value the transitions take.

#include "fulfilment/OrderSelection.h"

#include <QList>

class QTableView;

// The orders of the grid's rows, in the order given, as the list shows them.
OrderSelection ReadSelectedOrders(const QTableView *grid, const QList<int> &rows);
