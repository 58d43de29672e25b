#pragma once
// What the host lends rule code beside the connection or desk its caller hands it: the host's
// home folder and the system log. Both are the host's own, not a desk's, so rule libraries take
// them here and never reach for the host's data module (DataModuleBase.h), which is the windows'
// side.

#include "platform/Export.h"

#include <QString>

namespace host {

// The host's home folder (corv.ini, log/, Reports/, Help/); the working directory while the host
// has set none up.
VUZ_PLATFORM_EXPORT QString HomeDir();

// Writes an operation into t_syslog with the desk's user, host name and address, on the host's
// shared query; nothing with the embedded SQLite database (answers true). A statement that
// fails goes to the daily log, marks the transaction it ran in as failed and answers false.
VUZ_PLATFORM_EXPORT bool WriteSysLog(const QString &message, const QString &window);

} // namespace host
