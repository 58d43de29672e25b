#pragma once
// Services several windows share: the operation log, help pages, the settings file, the report
// folder and splitting texts.

#include "platform/db/UniQuery.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// Writes an operation into t_syslog (nothing with the embedded SQLite database).
bool WriteSysLog(const QString &message, const QString &window);
// "-FNO:", "-FName:" or "-FID:" with the value of the first of those fields the record has.
QString RecordLabel(db::TUniQuery &dataset);
// Opens the help page of a topic; shows "没有找到对应的帮助文档" when there is none.
bool ShowHelp(const QString &topic);
// The settings file corv.ini of the host's directory; the caller owns it.
std::unique_ptr<QSettings> OpenSettings();
// The report folder: the host's directory, "Reports" and a separator.
QString ReportDir();
// The host's directory.
QString HostDir();
// Splits a text at each separator; a blank rest after the last separator is not added.
void SplitText(const QString &text, QStringList &list, const QString &separator);
