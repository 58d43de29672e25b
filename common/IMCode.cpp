#include "common/IMCode.h"

#include <iconv.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr int kTrailsPerLead = kTrailLast - kTrailFirst + 1;   // 191

// Row 0xA2: numbered symbols, by trail byte from 0xA1. Roman numerals, numbers with a full stop,
// parenthesised numbers, circled numbers, parenthesised ideographic numbers, capital Roman
// numerals; gaps give nothing.
QString rowA2(int trail)
{
    auto number = [](int n) { return QString::number(n); };
    if (trail >= 0xA1 && trail <= 0xAA) return number(trail - 0xA1 + 1);
    if (trail >= 0xB1 && trail <= 0xC4) return number(trail - 0xB1 + 1);
    if (trail >= 0xC5 && trail <= 0xD8) return number(trail - 0xC5 + 1);
    if (trail >= 0xD9 && trail <= 0xE2) return number(trail - 0xD9 + 1);
    if (trail >= 0xE5 && trail <= 0xEE) return number(trail - 0xE5 + 1);
    if (trail >= 0xF1 && trail <= 0xFC) return number(trail - 0xF1 + 1);
    return QString();
}

// Row 0xA6: Latin renderings of the 24 Greek letters, capitals and small letters alike.
const char *const kGreek[24] = {"A", "B", "G", "D", "E", "Z", "E", "TH", "I", "K", "L", "M",
                                "N", "X", "O", "P", "R", "S", "T", "U", "PH", "KH", "PS", "O"};

bool isAsciiAlnum(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One double-byte code; pieces are appended to out.
void appendDoubleByte(QString &out, int lead, int trail, int options)
{
    const bool mark = options & pyMarkUnknown;
    if (lead == 0xA2) {
        if (trail > 0xA0)
            out += rowA2(trail);
        else if (mark)
            out += QLatin1Char('?');
        return;
    }
    if (lead == 0xA3) {
        // Full-width ASCII: keeps its case.
        const int c = trail - 0x80;
        if (trail >= 0xA1 && trail <= 0xFE && ((options & pyKeepAll) || isAsciiAlnum(c)))
            out += QLatin1Char(char(c));
        return;
    }
    if (lead == 0xA6) {
        if (trail >= 0xA1 && trail <= 0xB8)
            out += QLatin1String(kGreek[trail - 0xA1]);
        else if (trail >= 0xC1 && trail <= 0xD8)
            out += QLatin1String(kGreek[trail - 0xC1]);
        else if (mark)
            out += QLatin1Char('?');
        return;
    }
    int syllable = 0;
    if (lead <= kLeadLast && trail <= kTrailLast)
        syllable = imcode::CodeTable[(lead - kLeadFirst) * kTrailsPerLead + (trail - kTrailFirst)];
    if (syllable <= 0 || syllable > imcode::SyllableCount) {
        if (mark)
            out += QLatin1Char('?');
        return;
    }
    const char *name = imcode::Syllables[syllable];
    if (options & pyFullSyllable)
        out += QLatin1String(name).toString().toUpper();
    else
        out += QLatin1Char(char(name[0] - 'a' + 'A'));
}

} // namespace

QString NameToPinyin(const QByteArray &gbk, int options, int maxLength)
{
    if (options < 0 || maxLength <= 0)
        return QString();
    QString out;
    out.reserve(gbk.size());
    const auto *p = reinterpret_cast<const unsigned char *>(gbk.constData());
    const qsizetype n = gbk.size();
    for (qsizetype i = 0; i < n;) {
        const int b = p[i];
        if (b >= kLeadFirst && i + 1 < n && p[i + 1] >= kTrailFirst) {
            appendDoubleByte(out, b, p[i + 1], options);
            i += 2;
            continue;
        }
        // A single byte. Lone lead bytes are never kept: they are not text on their own.
        if (b < 0x80 && ((options & pyKeepAll) || isAsciiAlnum(b)))
            out += QLatin1Char(char(b >= 'a' && b <= 'z' ? b - 32 : b));
        ++i;
    }
    if (out.size() > maxLength)
        out.truncate(maxLength);
    return out;
}

namespace {

// The GBK code of one character of the Basic Multilingual Plane outside ASCII: 0 when not yet
// looked up, kNoGbk when GBK has none, else the byte (below 0x100) or lead * 256 + trail.
constexpr quint16 kNoGbk = 0xFFFF;

quint16 lookUpGbk(char16_t c)
{
    struct Converter {
        iconv_t cd = iconv_open("GBK", "UTF-8");
        ~Converter() { if (cd != iconv_t(-1)) iconv_close(cd); }
    };
    thread_local Converter conv;
    if (conv.cd == iconv_t(-1))
        return kNoGbk;
    const QByteArray utf8 = QString(QChar(c)).toUtf8();
    char buf[8];
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *dst = buf;
    size_t outLeft = sizeof buf;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conv.cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) || inLeft != 0)
        return kNoGbk;
    const auto *b = reinterpret_cast<const unsigned char *>(buf);
    const size_t n = size_t(dst - buf);
    if (n == 1)
        return b[0];
    if (n == 2)
        return quint16(b[0] << 8 | b[1]);
    return kNoGbk;
}

} // namespace

QByteArray ToGBK(const QString &text)
{
    // Each character is converted once per thread and remembered: a restart of the converter
    // after a character GBK lacks costs far more than the conversion, and names repeat their
    // characters.
    thread_local std::vector<quint16> cache(0x10000, 0);
    QByteArray out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;   // beyond the BMP: GBK has none of these
        quint16 code = QChar::isSurrogate(c) ? kNoGbk : cache[c];
        if (code == 0)
            code = cache[c] = lookUpGbk(c);
        if (code == kNoGbk) {
            out += '?';
        } else if (code < 0x100) {
            out += char(code);
        } else {
            out += char(code >> 8);
            out += char(code & 0xFF);
        }
    }
    return out;
}

QString GetMnemonicCode(const QString &name)
{
    // Converted a slice at a time until the code is full: a long name costs what the first
    // 255 characters of its code need.
    constexpr int kMaxCode = 255;
    constexpr qsizetype kSlice = 512;
    QString code;
    for (qsizetype at = 0; at < name.size() && code.size() < kMaxCode;) {
        qsizetype len = std::min(kSlice, name.size() - at);
        if (at + len < name.size() && name[at + len - 1].isHighSurrogate())
            ++len;   // keep a pair together
        code += NameToPinyin(ToGBK(name.mid(at, len)), pyMarkUnknown, kMaxCode - int(code.size()));
        at += len;
    }
    return code;
}
