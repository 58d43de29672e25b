// Waybill printing, the express records and the waybill template designer of the workbench.

#include "workbench/cvFBaseForm_TaobaoList.h"

void TFBaseForm_TaobaoList::act_ExpViewClick()
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::btn_printClick(bool)
{
    notYetAvailable();
}

void TFBaseForm_TaobaoList::act_designerClick()
{
    notYetAvailable();
}
