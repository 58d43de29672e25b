#pragma once
// Proof that the desks of a two-process test met: each desk prints the moments its units of work
// began and ended on one clock all processes of the machine share (CLOCK_MONOTONIC here, or the
// wall clock in milliseconds, the same for both desks of a test), keyed by the rows they worked
// on; the test counts the units of one desk that were open while a unit of the other desk on the
// same rows was. A race test that found none did not race and fails.
//
//   desk:  std::printf("%s\n", SpanLine(key, from, to).constData());
//   test:  EXPECT_GT(Overlapping(SpansOf(outA), SpansOf(outB)), 0);

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

namespace testing_support {

// Microseconds on the clock every process of the machine shares.
inline qint64 SharedClockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One unit of work of a desk: when it began and ended, and the rows it worked on (empty: any).
struct Span {
    qint64 from = 0, to = 0;
    QString key;
    Span() = default;
    Span(qint64 begun, qint64 ended, QString rows = QString()) : from(begun), to(ended), key(std::move(rows)) {}
};

// "span KEY FROM TO": one output line of a desk (the key without blanks).
inline QByteArray SpanLine(const QString &key, qint64 from, qint64 to)
{
    return QStringLiteral("span %1 %2 %3").arg(key).arg(from).arg(to).toUtf8();
}

// The spans among a desk's output lines; the other lines are left in `rest` when given.
inline QList<Span> SpansOf(const QStringList &lines, QStringList *rest = nullptr)
{
    QList<Span> spans;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 4 && f[0] == QLatin1String("span"))
            spans.push_back({f[2].toLongLong(), f[3].toLongLong(), f[1]});
        else if (rest)
            rest->push_back(line);
    }
    return spans;
}

// How many units of desk a were open while a unit of desk b on the same rows was: both desks
// inside at once.
inline int Overlapping(const QList<Span> &a, const QList<Span> &b)
{
    int n = 0;
    for (const Span &x : a)
        for (const Span &y : b)
            if ((x.key.isEmpty() || y.key.isEmpty() || x.key == y.key) && x.from < y.to && y.from < x.to) {
                ++n;
                break;
            }
    return n;
}

} // namespace testing_support
