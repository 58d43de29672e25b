// Sale-out bills made from orders and their printing.

#include "workbench/cvFBaseForm_TaobaoList.h"

void TFBaseForm_TaobaoList::act_CreateSaleOutClick()
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::act_SaleOutViewClick()
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::act_billprintClick(bool)
{
    notYetAvailable();
}
