/*
 * Formats a double through a picture string. sections splits the format into positive, negative
 * and zero parts at unquoted semicolons. parse reduces one part to a Picture, and render writes an
 * absolute value through that Picture. FormatFloat handles non-finite values and an empty format
 * first. It then uses the positive section's decimals to decide whether the value shows as zero,
 * and picks the section that writes it.
 */
#include "platform/ui/FormatFloat.h"

#include <QStringList>

#include <cmath>

namespace ui {

namespace {

// Splits at ";" outside quotes.
QStringList sections(const QString &format)
{
    // Starting with one empty section means an empty format, or one that begins with ";", still
    // has a parts[0]. Quote characters are kept so that parse can still recognise the literals.
    QStringList out{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out.last() += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            out.last() += c;
        } else if (c == QLatin1Char(';')) {
            out << QString();
        } else {
            out.last() += c;
        }
    }
    return out;
}

struct Picture {
    QString prefix, suffix;   // literal text around the digits
    int minInt = 0;           // '0's before the point
    int minDec = 0;           // '0's after the point
    int maxDec = 0;           // '0's and '#'s after the point
    bool grouping = false;
    bool hasDigits = false;
};

Picture parse(const QString &section)
{
    Picture p;
    bool afterPoint = false;
    bool seenDigit = false;
    QChar quote;
    QString literal;   // literal text since the last placeholder
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        // Only the first "." is the point, and later ones become literal text. A "," is counted as
        // a digit position but turns on grouping only before the point.
        if (placeholder || (c == QLatin1Char('.') && !afterPoint) || c == QLatin1Char(',')) {
            // Literal text before the first digit position becomes the prefix, and text between
            // positions is dropped. For example "$#,##0.00 kg" gives prefix "$", minInt 1, maxDec
            // 2, minDec 2, grouping on and suffix " kg".
            if (!seenDigit)
                p.prefix += literal;
            literal.clear();
            seenDigit = true;
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (c == QLatin1Char(','))
                p.grouping = p.grouping || !afterPoint;
            else if (afterPoint) {
                ++p.maxDec;
                if (c == QLatin1Char('0'))
                    p.minDec = p.maxDec;
            } else if (c == QLatin1Char('0')) {
                ++p.minInt;
            }
            p.hasDigits = p.hasDigits || placeholder;
        } else {
            literal += c;
        }
    }
    // Text with no digit position is all prefix.
    if (seenDigit)
        p.suffix = literal;
    else
        p.prefix = literal;
    return p;
}

QString render(const Picture &p, double magnitude)
{
    // A section with no "0" or "#" shows only its literal text, whatever the value.
    if (!p.hasDigits)
        return p.prefix + p.suffix;
    // Tracing "#,##0.0#" with 1234.5: this gives "1234.50", the trailing zero is chopped down to
    // minDec 1, and grouping makes "1,234.5".
    QString digits = QString::number(magnitude, 'f', p.maxDec);
    QString intPart = digits, decPart;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        intPart = digits.left(point);
        decPart = digits.mid(point + 1);
    }
    while (decPart.size() > p.minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // With no leading "0", "#.##" writes 0.25 as ".25".
    if (intPart == QLatin1String("0") && p.minInt == 0)
        intPart.clear();
    while (intPart.size() < p.minInt)
        intPart.prepend(QLatin1Char('0'));
    if (p.grouping) {
        // Commas go in from the right every three digits, so "1234567" gets one at 4, then at 1,
        // giving "1,234,567".
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString out = p.prefix + intPart;
    if (!decPart.isEmpty())
        out += QLatin1Char('.') + decPart;
    if (intPart.isEmpty() && decPart.isEmpty())
        out += QLatin1Char('0');   // "#.##" of 0 still shows a digit
    return out + p.suffix;
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList parts = sections(format);
    const Picture positive = parse(parts[0]);
    const double rounded = std::abs(value);
    // Whether the value shows as zero picks the section: -0.0000001 with two decimals is zero.
    const QString shown = QString::number(rounded, 'f', positive.maxDec);
    // The value shows as zero when its rounded text holds only "0" and ".".
    const bool zero = shown.count(QLatin1Char('0')) + shown.count(QLatin1Char('.')) == shown.size();
    if (zero && parts.size() > 2 && !parts[2].isEmpty())
        return render(parse(parts[2]), 0);
    // A value that rounds to zero never gets a sign, so -0.001 with "0.00" shows "0.00". A
    // negative section receives only the magnitude and writes its own sign.
    if (value < 0 && !zero) {
        if (parts.size() > 1 && !parts[1].isEmpty())
            return render(parse(parts[1]), rounded);
        return QLatin1Char('-') + render(positive, rounded);
    }
    return render(positive, rounded);
}

} // namespace ui
