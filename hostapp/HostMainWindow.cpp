#include "hostapp/HostMainWindow.h"

#include "hostapp/HostDialogs.h"
#include "hostapp/SettingsDialog.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace hostapp {

HostMainWindow::HostMainWindow(host::TcvDMBase &dm, PluginLoader &plugin, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_plugin(plugin)
{
    setWindowTitle(QStringLiteral("进销存 - 淘宝订单"));
    resize(1280, 800);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("workArea"));
    auto *lay = new QVBoxLayout(m_area);
    lay->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_area);
    m_mainHandle = host::RegisterWindow(this);
    m_areaHandle = host::RegisterWindow(m_area);
    m_dm.HostFormHandle = m_mainHandle;

    auto *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("淘宝订单(&T)"), this, [this] { openWorkbench(); });
    file->addAction(QStringLiteral("公司信息(&C)"), this, [this] { editCompany(); });
    file->addAction(QStringLiteral("系统设置(&S)"), this, [this] { editSettings(); });
    file->addSeparator();
    file->addAction(QStringLiteral("退出(&X)"), this, [this] { close(); });

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    const QString dbText = m_dm.DBType == 1
        ? QStringLiteral("数据库：内置 SQLite（%1）").arg(QDir(m_dm.HomeDir).filePath(m_dm.Settings.database.sqliteFile))
        : QStringLiteral("数据库：MariaDB %1/%2").arg(m_dm.Settings.database.host, m_dm.Settings.database.name);
    m_status->setText(QStringLiteral("操作员：%1    %2").arg(m_dm.UserName, dbText));
}

HostMainWindow::~HostMainWindow()
{
    host::UnregisterWindow(m_mainHandle);
    host::UnregisterWindow(m_areaHandle);
}

bool HostMainWindow::workbenchOpen() const
{
    return m_plugin.service() && m_plugin.service()->BillEdit(CMD_IS_OPEN, 0, 0, 0, 0, 0, 0, nullptr, 0) == 1;
}

void HostMainWindow::openWorkbench()
{
    if (!m_plugin.service())
        return;
    m_plugin.service()->BillEdit(CMD_OPEN_WORKBENCH, std::uint32_t(m_mainHandle), m_areaHandle, 0, 0, 0, 0, nullptr, 0);
}

bool HostMainWindow::closeWorkbench()
{
    if (!m_plugin.service())
        return true;
    m_plugin.service()->BillEdit(CMD_CLOSE_WORKBENCH, std::uint32_t(m_mainHandle), m_areaHandle, 0, 0, 0, 0, nullptr, 0);
    return !workbenchOpen();
}

bool HostMainWindow::event(QEvent *e)
{
    if (e->type() == host::HostMessageEvent::eventType()) {
        auto *m = static_cast<host::HostMessageEvent *>(e);
        if (m->msg == host::WM_COPYDATA_)
            onCopyData(int(m->wParam), m->text());
        else
            onMessage(m->msg, m->wParam, m->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

void HostMainWindow::onCopyData(int code, const QString &text)
{
    // The text is the number 10 followed by the argument.
    const QString arg = text.startsWith(QLatin1String("10")) ? text.mid(2) : text;
    m_requests << QStringLiteral("%1:%2").arg(code).arg(arg);
    if (m_quiet)
        return;
    ui::RunAction([&] {
        switch (code) {
        case host::REQ_COMPANY_EDITOR:
            editCompany();
            break;
        case host::REQ_OPEN_SALEOUT: {
            SaleOutView view(*m_dm.UniConnection1, RequestArg(arg, QStringLiteral("FFormID")),
                             RequestArg(arg, QStringLiteral("FListID")), this);
            ui::ExecModal(view);
            break;
        }
        case host::REQ_OPEN_EXPRESS: {
            ExpressView view(*m_dm.UniConnection1, RequestArg(arg, QStringLiteral("FFormID")), this);
            ui::ExecModal(view);
            break;
        }
        default:
            break;
        }
    });
}

void HostMainWindow::onMessage(int msg, qintptr wParam, qintptr)
{
    m_requests << QStringLiteral("msg %1:%2").arg(msg).arg(wParam);
    switch (msg) {
    case host::MSG_CLOSE_WORKBENCH:
        closeWorkbench();
        break;
    case host::MSG_OPEN_COMPANY:
        if (!m_quiet)
            editCompany();
        break;
    case host::MSG_REPORT_SHOWN:
    default:
        break;
    }
}

void HostMainWindow::editCompany()
{
    ui::RunAction([&] {
        CompanyEditor editor(*m_dm.UniConnection1, this);
        ui::ExecModal(editor);
    });
}

void HostMainWindow::editSettings()
{
    SettingsDialog dlg(m_dm.Settings, this);
    if (ui::ExecModal(dlg) != QDialog::Accepted)
        return;
    const host::HostSettings s = dlg.settings();
    const QString ini = QDir(m_dm.HomeDir).filePath(QStringLiteral("corv.ini"));
    if (!s.save(ini)) {
        ui::ShowError(QStringLiteral("无法保存设置文件 %1").arg(ini));
        return;
    }
    ui::ShowInfo(QStringLiteral("设置已保存，重新启动程序后生效。"));
}

void HostMainWindow::changeEvent(QEvent *e)
{
    // The workbench is told when the host window gets the focus back.
    if (e->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) {
            m_wasInactive = true;
        } else if (m_wasInactive) {
            m_wasInactive = false;
            if (m_plugin.service() && workbenchOpen())
                m_plugin.service()->BillCursorFocus(std::uint32_t(m_mainHandle), m_areaHandle, 0, nullptr);
        }
    }
    QMainWindow::changeEvent(e);
}

void HostMainWindow::closeEvent(QCloseEvent *e)
{
    if (!closeWorkbench()) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace hostapp
