/*
 * Appends one timestamped line to the home folder's log file for the current day, and creates the
 * log folder first when needed.
 */
#include "platform/host/DailyLog.h"

#include "platform/ui/Clock.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace host {

void WriteDailyLog(const QString &homeDir, const QString &text)
{
    // The time is read once, so the file's date and the line's stamp always agree, even across
    // midnight.
    const QDateTime now = ui::Now();
    QDir dir(homeDir);
    dir.mkpath(QStringLiteral("log"));
    QFile f(dir.filePath(QStringLiteral("log/") + now.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream out(&f);
    out << now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << " : " << line << ";\n";
}

} // namespace host
