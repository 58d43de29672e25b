/*
 * Thin wrappers over the host's services, plus a record label and a text splitter. The settings
 * file and the report folder are both found from the host's home directory.
 */
#include "common/cvPublicFun.h"

#include "platform/host/HostServices.h"

#include <QDir>

bool WriteSysLog(const QString &message, const QString &window) { return host::WriteSysLog(message, window); }

QString RecordLabel(db::TUniQuery &dataset)
{
    // The fields are checked in this order, so a record with both Fno and FID is labelled by Fno.
    if (db::TField *f = dataset.FindField(QStringLiteral("Fno")))
        return QStringLiteral("-FNO:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FName")))
        return QStringLiteral("-FName:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FID")))
        return QStringLiteral("-FID:") + f->AsString();
    return QString();
}

QString HostDir() { return host::HomeDir(); }

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QDir(HostDir()).filePath(QStringLiteral("corv.ini")), QSettings::IniFormat);
}

QString ReportDir() { return QDir(HostDir()).filePath(QStringLiteral("Reports")) + QLatin1Char('/'); }

void SplitText(const QString &text, QStringList &list, const QString &separator)
{
    list.clear();
    // An empty separator cannot split anything, so a non-blank text becomes a single piece.
    if (separator.isEmpty()) {
        if (!text.trimmed().isEmpty())
            list << text;
        return;
    }
    QString rest = text;
    int at;
    // Inner pieces are kept even when empty: "a,,b" split on "," gives "a", "" and "b". Only a
    // blank rest at the end is dropped.
    while ((at = rest.indexOf(separator)) >= 0) {
        list << rest.left(at);
        rest = rest.mid(at + separator.size());
    }
    if (!rest.trimmed().isEmpty())
        list << rest;
}
