#pragma once
// Mnemonic codes (助记码) of names: the pinyin initials of the Chinese characters of a name,
// upper-cased, with Latin letters and digits kept. Base records that the plug-in creates by
// itself (clients, employees, units, products, express companies) get their code from here.

#include <QByteArray>
#include <QString>

// Option bits of NameToPinyin.
enum TPinyinOption : int {
    pyFullSyllable = 1,   // whole syllables instead of their first letters
    pyMarkUnknown = 2,    // "?" for a double-byte code without a syllable
    pyKeepAll = 4,        // keep every single-byte and full-width character, not only letters and digits
};

// The mnemonic code of a name: NameToPinyin of its GBK bytes with pyMarkUnknown, at most 255
// characters. Characters that GBK cannot represent count as punctuation and are dropped.
QString GetMnemonicCode(const QString &name);

// Converts GBK text. A negative options value gives the empty text; the result is cut to
// maxLength characters.
QString NameToPinyin(const QByteArray &gbk, int options, int maxLength);

// The name in GBK, with "?" for each character GBK cannot represent.
QByteArray ToGBK(const QString &text);

namespace imcode {
// Generated tables (IMCodeTable.cpp).
extern const int SyllableCount;
extern const char *const Syllables[];        // [0] is "", then 1..SyllableCount
extern const unsigned short CodeTable[24066];  // (lead - 0x81) * 191 + (trail - 0x40)
} // namespace imcode
