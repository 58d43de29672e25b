/*
 * Builds a desk from the host data module's connection, database type and user.
 */
#include "widgets/HostDesk.h"

#include "platform/host/DataModuleBase.h"

TDesk HostDesk()
{
    host::TcvDMBase &dm = *host::cvDMBase();
    return TDesk{*dm.UniConnection1, dm.DBType, dm.UserID};
}
