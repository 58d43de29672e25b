// Taobao answers: parsing, then every way the plug-in reads a value (paths, arrays, printing,
// the error code). A crash, a hang or a printed value that does not parse again is a fault.
#include "taobao/cvJSONSuper.h"
#include "taobao/cvTaobaoFun.h"

#include <cstdint>
#include <cstdlib>

namespace {

void walk(const TSuperObject &v, int depth)
{
    const QString text = v.AsString();
    if (v.DataType() == TSuperType::stObject || v.DataType() == TSuperType::stArray) {
        // What Format prints of a container is JSON that reads back (the orders of a trade go
        // round this way).
        if (!ParseString(text))
            std::abort();
    }
    if (depth > 600)   // deeper than the parser accepts
        std::abort();
    if (const TSuperArray items = v.AsArray()) {
        for (int i = 0; i < items.Length(); ++i)
            walk(items[i], depth + 1);
    } else if (v.DataType() == TSuperType::stObject) {
        for (const auto &member : v.json()->items()) {
            // A path is split at dots and the empty path is the value itself.
            if (!member.key().empty() && member.key().find('.') == std::string::npos)
                walk(v.OUtf8(member.key()), depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TSuperObject answer = ParseString(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!answer)
        return 0;
    GetErrorCode(answer);
    answer.Format("%%|%error_response.code%|%trades_sold_get_response.trades%|%");
    walk(answer, 0);
    return 0;
}
