#pragma once
// The daily log of the home folder: log/yyyyMMdd.txt, one line an entry,
// "yyyy-MM-dd hh:mm:ss : text;". The host and the plug-in write the same file.

#include "platform/Export.h"

#include <QString>

namespace host {

// Appends one entry; line breaks in the text become blanks so that an entry stays one line.
// A log that cannot be written is skipped: logging never stops the work it records.
VUZ_PLATFORM_EXPORT void WriteDailyLog(const QString &homeDir, const QString &text);

} // namespace host
