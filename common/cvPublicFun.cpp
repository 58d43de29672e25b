#include "common/cvPublicFun.h"
#include "common/DBFun.h"

#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

bool WriteSysLog(const QString &message, const QString &window)
{
    host::TcvDMBase *dm = host::cvDMBase();
    if (dm->DBType == 1)
        return true;
    const QString sql = QStringLiteral("insert into t_syslog(FDateTime,FUserId,FHostName,FIpAddr,FMsgCont,FWindow)  values(now(),")
        + QString::number(dm->UserID) + QLatin1Char(',') + db::QuotedStr(dm->HostName) + QLatin1Char(',')
        + db::QuotedStr(dm->IPAddr) + QLatin1Char(',') + db::QuotedStr(message) + QLatin1Char(',')
        + db::QuotedStr(window) + QLatin1Char(')');
    return ExecSQL(*dm->SharedQuery, sql);
}

QString RecordLabel(db::TUniQuery &dataset)
{
    if (db::TField *f = dataset.FindField(QStringLiteral("Fno")))
        return QStringLiteral("-FNO:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FName")))
        return QStringLiteral("-FName:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FID")))
        return QStringLiteral("-FID:") + f->AsString();
    return QString();
}

QString HostDir()
{
    const host::TcvDMBase *dm = host::cvDMBase();
    return dm && !dm->HomeDir.isEmpty() ? dm->HomeDir : QDir::currentPath();
}

namespace {

// One help window for the whole library: a browser over the pages of the Help folder.
class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget *owner) : QDialog(owner)
    {
        setWindowTitle(QStringLiteral("帮助"));
        resize(760, 560);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        browser = new QTextBrowser(this);
        browser->setOpenExternalLinks(false);
        browser->setOpenLinks(true);
        lay->addWidget(browser);
    }
    QTextBrowser *browser;
};

QPointer<HelpWindow> g_help;

} // namespace

bool ShowHelp(const QString &topic)
{
    const QString page = QDir(HostDir()).filePath(QStringLiteral("Help/") + topic.trimmed() + QStringLiteral(".htm"));
    // A topic is a page name, never a path out of the help folder.
    if (topic.trimmed().isEmpty() || topic.contains(QLatin1Char('/')) || topic.contains(QStringLiteral(".."))
        || !QFile::exists(page)) {
        ui::ShowWarning(QStringLiteral("没有找到对应的帮助文档"));
        return false;
    }
    if (!g_help) {
        const host::TcvDMBase *dm = host::cvDMBase();
        QWidget *owner = nullptr;
        if (dm)
            owner = host::WindowOf(dm->HostFormHandle);
        g_help = new HelpWindow(owner);
        g_help->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_help->browser->setSearchPaths({QFileInfo(page).absolutePath()});
    g_help->browser->setSource(QUrl::fromLocalFile(page));
    g_help->setWindowTitle(QStringLiteral("帮助 - ") + topic.trimmed());
    g_help->show();
    g_help->raise();
    return true;
}

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QDir(HostDir()).filePath(QStringLiteral("corv.ini")), QSettings::IniFormat);
}

QString ReportDir() { return QDir(HostDir()).filePath(QStringLiteral("Reports")) + QLatin1Char('/'); }

void SplitText(const QString &text, QStringList &list, const QString &separator)
{
    list.clear();
    if (separator.isEmpty()) {
        if (!text.trimmed().isEmpty())
            list << text;
        return;
    }
    QString rest = text;
    int at;
    while ((at = rest.indexOf(separator)) >= 0) {
        list << rest.left(at);
        rest = rest.mid(at + separator.size());
    }
    if (!rest.trimmed().isEmpty())
        list << rest;
}
