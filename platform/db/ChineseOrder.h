#pragma once
// The order expression that sorts a text column the Chinese way on either database: by the GBK
// code, which puts the common characters in the order of their pinyin, letters without case.
// "<column> collate GBK" on SQLite (a collation every connection opened by TUniConnection has),
// else "convert(<column> using gbk)".

#include "platform/Export.h"

#include <QString>

namespace db {

VUZ_PLATFORM_EXPORT QString ChineseOrder(const QString &column, bool sqlite);

} // namespace db
