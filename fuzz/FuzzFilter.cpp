// Record filters as a user or a caller may type them: a malformed one raises db::DbError,
// nothing else may happen.
#include "platform/db/RecordFilter.h"
#include "platform/db/UniQuery.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto node = db::RecordFilter::parse(text);
        if (!node)
            return 0;
        const db::RecordFilter::FieldLookup lookup = [](const QString &name, bool *found) {
            *found = !name.startsWith(QLatin1Char('x'));
            return name.size() % 2 ? QVariant(QStringLiteral("顺丰 SF-12")) : QVariant(12.5);
        };
        db::RecordFilter::matches(*node, lookup, false);
        db::RecordFilter::matches(*node, lookup, true);
    } catch (const db::DbError &) {
    }
    return 0;
}
