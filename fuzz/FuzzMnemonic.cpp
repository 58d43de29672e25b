// Mnemonic codes of any name: at most 255 characters, quickly. The first byte chooses how the
// rest is read: as UTF-8, as raw UTF-16 (lone surrogates included), or as GBK bytes with
// option bits.
#include "common/IMCode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype n = qsizetype(size - 1);
    QString code;
    switch (data[0] % 3) {
    case 0:
        code = GetMnemonicCode(QString::fromUtf8(rest, n));
        break;
    case 1: {
        QString units(n / 2, Qt::Uninitialized);
        std::memcpy(units.data(), rest, size_t(n / 2) * 2);   // the bytes need not be aligned
        code = GetMnemonicCode(units);
        break;
    }
    default:
        code = NameToPinyin(QByteArray(rest, n), data[0] >> 2, 255);
    }
    if (code.size() > 255)
        std::abort();
    return 0;
}
