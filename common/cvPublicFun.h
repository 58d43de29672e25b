#pragma once
// Services several windows share: the operation log, the settings file, the report folder and
// splitting texts. The help pages are opened by help/HelpFile.h.

#include "platform/db/UniQuery.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// Writes an operation into t_syslog (nothing with the embedded SQLite database): the host's
// system log, platform/host/HostServices.h.
bool WriteSysLog(const QString &message, const QString &window);
// "-FNO:", "-FName:" or "-FID:" with the value of the first of those fields the record has.
QString RecordLabel(db::TUniQuery &dataset);
// The settings file corv.ini of the host's directory; the caller owns it.
std::unique_ptr<QSettings> OpenSettings();
// The report folder: the host's directory, "Reports" and a separator.
QString ReportDir();
// The host's directory (platform/host/HostServices.h).
QString HostDir();
// Splits a text at each separator; a blank rest after the last separator is not added.
void SplitText(const QString &text, QStringList &list, const QString &separator);
