// The plug-in library's one export.
#include "plugin/UnitBillTBInts.h"

extern "C" __attribute__((visibility("default"))) IBillService *GetBillInts()
{
    return MakeBillService();
}
