#include "common/IMCode.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>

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

QByteArray ToGBK(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    if (utf8.isEmpty())
        return out;
    // One converter per thread, reset before each use: opening one costs more than converting.
    struct Converter {
        iconv_t cd = iconv_open("GBK", "UTF-8");
        ~Converter() { if (cd != iconv_t(-1)) iconv_close(cd); }
    };
    thread_local Converter conv;
    iconv_t cd = conv.cd;
    if (cd == iconv_t(-1))
        return out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(utf8.size() * 2 + 8);
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = utf8.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Not representable in GBK (or a broken sequence): one "?" for the whole character.
            size_t skip = 1;
            const auto lead = static_cast<unsigned char>(*in);
            if (lead >= 0xF0) skip = 4;
            else if (lead >= 0xE0) skip = 3;
            else if (lead >= 0xC0) skip = 2;
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            *dst++ = '?';
            --outLeft;
        } else {
            break;   // E2BIG cannot happen: GBK never needs more bytes than UTF-8 plus slack
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}

QString GetMnemonicCode(const QString &name)
{
    return NameToPinyin(ToGBK(name), pyMarkUnknown, 255);
}
