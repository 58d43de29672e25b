#pragma once
// Scripted answers for the waybill report window's modal steps, and a PDF read back as text:
// shared by the window tests and the end-to-end test.

#include "expressprint/cvFBaseForm_ExpressReport.h"

#include "platform/ui/Dialogs.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

namespace testing_express {

// The text of a PDF in reading order (pdftotext -raw).
inline QString PdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The shown report window: what the screen would do on showing it.
inline ui::ScriptedDialogs::ModalDriver ShowForm()
{
    return [](QDialog &d) {
        auto *form = qobject_cast<TFBaseForm_ExpressReport *>(&d);
        EXPECT_NE(form, nullptr);
        if (form)
            form->FormShow();
        return int(QDialog::Rejected);
    };
}

// The print dialog answered with "print to file".
inline ui::ScriptedDialogs::ModalDriver PrintTo(const QString &pdf)
{
    return [pdf](QDialog &d) {
        auto *pd = qobject_cast<QPrintDialog *>(&d);
        EXPECT_NE(pd, nullptr);
        if (!pd)
            return int(QDialog::Rejected);
        pd->printer()->setOutputFormat(QPrinter::PdfFormat);
        pd->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
}

} // namespace testing_express
