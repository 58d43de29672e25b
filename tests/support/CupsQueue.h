#pragma once
// The PDF printer queue that tools/test.sh starts (tools/cups-server.sh): a real CUPS server
// whose default queue hands each job to the cups-pdf backend, which writes it as a PDF file into
// VUZIV_TEST_CUPS_OUT. Clients find the server through CUPS_SERVER. When the script says the
// queue is there (VUZIV_TEST_CUPS=required), a test that cannot use it fails instead of skipping.

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

namespace testing_support {

struct CupsQueue {
    QString outDir;   // where cups-pdf writes the jobs
    QSet<QString> before;

    // Empty with *why set when there is no queue to print to.
    static bool Available(QString *why)
    {
        const QString out = qEnvironmentVariable("VUZIV_TEST_CUPS_OUT");
        if (out.isEmpty() || qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
            *why = QStringLiteral("no CUPS queue (tools/test.sh starts one as root: tools/cups-server.sh)");
            return false;
        }
        if (!QFileInfo(out).isDir()) {
            *why = QStringLiteral("the cups-pdf folder %1 is missing").arg(out);
            return false;
        }
        return true;
    }
    static bool Required() { return qEnvironmentVariable("VUZIV_TEST_CUPS") == QLatin1String("required"); }

    CupsQueue() : outDir(qEnvironmentVariable("VUZIV_TEST_CUPS_OUT")) { before = files(); }

    QSet<QString> files() const
    {
        const QStringList names = QDir(outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }

    // The start of the file name cups-pdf gives a job of that title: letters, digits and ".-+"
    // kept, a byte beyond ASCII as "_" and its octal code, anything else as "_", leading "_" cut.
    static QString FileNameOf(const QString &title)
    {
        QString name;
        for (const char ch : title.toUtf8()) {
            const auto b = static_cast<unsigned char>(ch);
            if (b >= 0x80)
                name += QStringLiteral("_%1").arg(b, 3, 8, QLatin1Char('0'));
            else if (QChar::isLetterOrNumber(b) || b == '.' || b == '-' || b == '+')
                name += QChar(b);
            else
                name += QLatin1Char('_');
        }
        while (name.startsWith(QLatin1Char('_')))
            name.remove(0, 1);
        return name;
    }

    // The PDF of the next job of that title the queue finished: a file that was not there when
    // this object was made (or at the last call), once its size stays the same; empty after the
    // time-out. cups-pdf spoils the end of a long name: the first characters are compared.
    QString NextJob(const QString &title, int timeoutMs = 90000)
    {
        const QString prefix = FileNameOf(title).left(10);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QSet<QString> now = files();
            for (const QString &name : std::as_const(now)) {
                if (before.contains(name) || !name.startsWith(prefix))
                    continue;
                const QString path = QDir(outDir).filePath(name);
                qint64 size = -1;
                // cups-pdf writes the file under its final name: done when the size settles and
                // the file reads as a PDF.
                for (int i = 0; i < 100 && !deadline.hasExpired(); ++i) {
                    const qint64 s = QFileInfo(path).size();
                    if (s > 0 && s == size && PageCount(path) > 0) {
                        before.insert(name);
                        return path;
                    }
                    size = s;
                    QThread::msleep(200);
                }
            }
            QThread::msleep(200);
        }
        return QString();
    }

    static QString PdfInfo(const QString &path, int page = 1)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                            QString::number(page), path});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static int PageCount(const QString &path)
    {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(PdfInfo(path));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // The size of a page in millimetres, as pdfinfo reads it (width first, as the page shows).
    static QSizeF PageSizeMm(const QString &path, int page = 1)
    {
        const QString info = PdfInfo(path, page);
        const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(page)).match(info);
        if (!m.hasMatch())
            return {};
        const auto rot = QRegularExpression(QStringLiteral("Page\\s+%1 rot:\\s+(\\d+)").arg(page)).match(info);
        const bool turned = rot.hasMatch() && rot.captured(1).toInt() % 180 == 90;
        const double mmPerPt = 25.4 / 72.0;
        const QSizeF size(m.captured(1).toDouble() * mmPerPt, m.captured(2).toDouble() * mmPerPt);
        return turned ? size.transposed() : size;
    }
};

} // namespace testing_support

// Skips the test (or fails it, when the queue was promised) without a CUPS queue.
#define VUZ_REQUIRE_CUPS()                                                                          \
    do {                                                                                            \
        QString why_;                                                                               \
        if (!testing_support::CupsQueue::Available(&why_)) {                                        \
            if (testing_support::CupsQueue::Required())                                             \
                FAIL() << why_.toStdString();                                                       \
            GTEST_SKIP() << why_.toStdString();                                                     \
        }                                                                                           \
    } while (0)
