/*
 * Opens help pages. ShowHelp turns a topic name into an .htm file in the Help folder under
 * HostDir, rejects names that are empty, missing or able to leave that folder, and shows the page
 * in one shared HelpWindow. That window is made on first use and reused on later calls.
 */
#include "help/HelpFile.h"

#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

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

// The window deletes itself when closed (WA_DeleteOnClose), which sets this pointer back to null,
// so the next ShowHelp builds a fresh one.
QPointer<HelpWindow> g_help;

} // namespace

bool ShowHelp(const QString &topic)
{
    // Example: topic " orders " gives <HostDir>/Help/orders.htm. The path is built first but only
    // opened after the checks below pass.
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
        // Without a data module the window has no owner and stands alone.
        if (dm)
            owner = host::WindowOf(dm->HostFormHandle);
        g_help = new HelpWindow(owner);
        g_help->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Relative links and images inside the page resolve against the page's own folder.
    g_help->browser->setSearchPaths({QFileInfo(page).absolutePath()});
    g_help->browser->setSource(QUrl::fromLocalFile(page));
    g_help->setWindowTitle(QStringLiteral("帮助 - ") + topic.trimmed());
    g_help->show();
    g_help->raise();
    return true;
}
