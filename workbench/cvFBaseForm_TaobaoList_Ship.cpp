// Shipment to Taobao, order deletion and the receiver edit of the workbench.

#include "workbench/cvFBaseForm_TaobaoList.h"

void TFBaseForm_TaobaoList::btn_SendGoodClick()
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::btn_DelOrderClick()
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::Btn_ExpEditClick()
{
    notYetAvailable();
}
