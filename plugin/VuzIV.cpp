// The plug-in library's one export.
#include "plugin/UnitBillTBInts.h"

extern "C" __attribute__((visibility("default"))) IBillService *GetBillInts()
{
    IBillService *service = TcvInterfacedObject::Create<TTBService>();
    service->_AddRef();   // the host's reference
    return service;
}
