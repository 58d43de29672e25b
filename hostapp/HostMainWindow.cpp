/*
 * A main window whose work area, and the window itself, are registered as handles and passed to
 * the plug-in's bill service so the plug-in can place its workbench in that area. Whether a
 * workbench is open is asked of the plug-in each time (CMD_IS_OPEN) rather than remembered. A
 * start page offering the same three actions as the File menu is hidden while a workbench is open
 * and shown otherwise; an event filter on the work area re-checks this whenever a child comes or
 * goes. Plug-in messages arrive as HostMessageEvent and are recorded in the requests list before
 * they are answered. Closing the window first asks the workbench to close, and the close may be
 * put off until the plug-in sends MSG_CLOSE_WORKBENCH.
 */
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
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace hostapp {

HostMainWindow::HostMainWindow(host::TcvDMBase &dm, PluginLoader &plugin, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_plugin(plugin)
{
    resize(1280, 800);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("workArea"));
    auto *lay = new QVBoxLayout(m_area);
    lay->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_area);
    // Both handles are given back in the destructor. The main handle is also stored in the data
    // module as HostFormHandle.
    m_mainHandle = host::RegisterWindow(this);
    m_areaHandle = host::RegisterWindow(m_area);
    m_dm.HostFormHandle = m_mainHandle;

    auto *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("淘宝订单(&T)"), this, [this] { openWorkbench(); });
    file->addAction(QStringLiteral("公司信息(&C)"), this, [this] { editCompany(); });
    file->addAction(QStringLiteral("系统设置(&S)"), this, [this] { editSettings(); });
    file->addSeparator();
    file->addAction(QStringLiteral("退出(&X)"), this, [this] { close(); });

    // The start page: what the host offers while no workbench fills the work area.
    m_start = new QWidget(m_area);
    m_start->setObjectName(QStringLiteral("startPage"));
    auto *sl = new QVBoxLayout(m_start);
    sl->addStretch(2);
    auto *title = new QLabel(QStringLiteral("淘宝订单管理"), m_start);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    sl->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("订单工作台已关闭。请选择要打开的功能："), m_start);
    hint->setAlignment(Qt::AlignCenter);
    sl->addWidget(hint);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each start-page button gets a standard style icon, a fixed minimum size and a click
    // connected to the given slot. The lambda captures the local layout by reference, so it is
    // only used inside this constructor.
    auto button = [&](const QString &name, const QString &text, QStyle::StandardPixmap icon, auto slot) {
        auto *b = new QPushButton(style()->standardIcon(icon), text, m_start);
        b->setObjectName(name);
        b->setMinimumSize(150, 56);
        b->setIconSize(QSize(24, 24));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("btnStartWorkbench"), QStringLiteral("淘宝订单"), QStyle::SP_FileDialogDetailedView,
           [this] { openWorkbench(); });
    button(QStringLiteral("btnStartCompany"), QStringLiteral("公司信息"), QStyle::SP_DirHomeIcon, [this] { editCompany(); });
    button(QStringLiteral("btnStartSettings"), QStringLiteral("系统设置"), QStyle::SP_FileDialogContentsView,
           [this] { editSettings(); });
    buttons->addStretch(1);
    sl->addLayout(buttons);
    m_startInfo = new QLabel(m_start);
    m_startInfo->setAlignment(Qt::AlignCenter);
    m_startInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sl->addSpacing(16);
    sl->addWidget(m_startInfo);
    sl->addStretch(3);
    lay->addWidget(m_start);
    // From here on, any child added to or removed from the work area queues a start-page update.
    m_area->installEventFilter(this);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    // Fills the title, the status line and the start-page text before the run's demo flag is
    // known; main calls setDemo again with the real flag.
    setDemo(false);
}

QString HostMainWindow::databaseText() const
{
    // DBType 1 shows the SQLite file joined to the home folder, for example home /h and file
    // vuziv.db give /h/vuziv.db. An absolute file name stays as it is. Any other DBType shows the
    // server host and database name.
    return m_dm.DBType == 1
        ? QStringLiteral("数据库：内置 SQLite（%1）").arg(QDir(m_dm.HomeDir).filePath(m_dm.Settings.database.sqliteFile))
        : QStringLiteral("数据库：MariaDB %1/%2").arg(m_dm.Settings.database.host, m_dm.Settings.database.name);
}

void HostMainWindow::setDemo(bool demo)
{
    const QString demoText = QStringLiteral("演示模式：连接本机的淘宝模拟服务");
    m_demo = demo;
    updateTitle();
    QString line = QStringLiteral("操作员：%1    %2").arg(m_dm.UserName, databaseText());
    // In demo mode the notice comes first on the status line, but on the start page it is added as
    // a third line.
    if (demo)
        line = demoText + QStringLiteral("    ") + line;
    m_status->setText(line);
    m_startInfo->setText(QStringLiteral("操作员：%1\n%2%3")
                             .arg(m_dm.UserName, databaseText(), demo ? QStringLiteral("\n") + demoText : QString()));
}

void HostMainWindow::updateStartPage()
{
    // Follows the plug-in's answer, so the start page also returns after a workbench closes that
    // the host did not close.
    m_start->setVisible(!workbenchOpen());
    updateTitle();
}

// The title names what fills the work area: the order workbench, or nothing on the start page.
void HostMainWindow::updateTitle()
{
    const QString what = workbenchOpen() ? QStringLiteral("进销存 - 淘宝订单") : QStringLiteral("进销存");
    // For example, an open workbench in demo mode gives "进销存 - 淘宝订单（演示）".
    setWindowTitle(m_demo ? what + QStringLiteral("（演示）") : what);
}

bool HostMainWindow::eventFilter(QObject *watched, QEvent *e)
{
    // A workbench that goes away by itself brings the start page back.
    if (watched == m_area && (e->type() == QEvent::ChildRemoved || e->type() == QEvent::ChildAdded))
        QTimer::singleShot(0, this, [this] { updateStartPage(); });
    // The event is never consumed here. The update above is queued with a zero timer, so it runs
    // after the child change has finished.
    return QMainWindow::eventFilter(watched, e);
}

HostMainWindow::~HostMainWindow()
{
    // Gives back the handles taken in the constructor, so neither handle outlives its widget.
    host::UnregisterWindow(m_mainHandle);
    host::UnregisterWindow(m_areaHandle);
}

bool HostMainWindow::workbenchOpen() const
{
    // With no service loaded, no workbench can be open. Otherwise only an answer of exactly 1
    // counts as open.
    return m_plugin.service() && m_plugin.service()->BillEdit(CMD_IS_OPEN, 0, 0, 0, 0, 0, 0, nullptr, 0) == 1;
}

void HostMainWindow::openWorkbench()
{
    if (!m_plugin.service())
        return;
    // The main handle is passed as uint32 and the work-area handle as an int. updateStartPage then
    // hides the start page only if the plug-in now reports the workbench open.
    m_plugin.service()->BillEdit(CMD_OPEN_WORKBENCH, std::uint32_t(m_mainHandle), m_areaHandle, 0, 0, 0, 0, nullptr, 0);
    updateStartPage();
}

bool HostMainWindow::closeWorkbench()
{
    // Without a service nothing can be open, so the close counts as done.
    if (!m_plugin.service())
        return true;
    // The plug-in's answer is kept for closeEvent, which compares it with CLOSE_AFTER_RUN_.
    // Success itself is judged by asking again whether a workbench is open, not by this answer.
    m_lastCloseAnswer =
        m_plugin.service()->BillEdit(CMD_CLOSE_WORKBENCH, std::uint32_t(m_mainHandle), m_areaHandle, 0, 0, 0, 0, nullptr, 0);
    const bool closed = !workbenchOpen();
    updateStartPage();
    return closed;
}

bool HostMainWindow::event(QEvent *e)
{
    // Every HostMessageEvent counts as handled and never reaches QMainWindow. WM_COPYDATA_ carries
    // a code in wParam and a text; other messages carry their numbers.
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
    // Requests are recorded before the quiet check, so tests see them even when nothing opens. For
    // example, code 3004 with text "10FFormID=5" is recorded as "3004:FFormID=5".
    m_requests << QStringLiteral("%1:%2").arg(code).arg(arg);
    if (m_quiet)
        return;
    // Each request runs inside ui::RunAction. Codes not listed do nothing beyond being recorded.
    ui::RunAction([&] {
        switch (code) {
        case host::REQ_COMPANY_EDITOR:
            editCompany();
            break;
        case host::REQ_OPEN_SALEOUT: {
            // The FFormID and FListID values are taken from the argument by RequestArg. The view
            // runs modally on the data module's first connection.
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
    // Plain messages are recorded with a "msg " prefix, which tells them apart from copy-data
    // requests.
    m_requests << QStringLiteral("msg %1:%2").arg(msg).arg(wParam);
    switch (msg) {
    case host::MSG_CLOSE_WORKBENCH:
        // A workbench that stopped its Taobao calls because this window was being closed asks
        // to go; the window then goes too.
        if (closeWorkbench() && m_closeAfterWorkbench)
            QTimer::singleShot(0, this, [this] { close(); });
        break;
    case host::MSG_OPEN_COMPANY:
        // Quiet mode suppresses only the modal editor; a close request is still acted on.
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
        // The company editor works on the host's first connection and is modal.
        CompanyEditor editor(*m_dm.UniConnection1, this);
        ui::ExecModal(editor);
    });
}

void HostMainWindow::editSettings()
{
    // The dialog starts from the settings held in the data module. Relative SQLite files are
    // resolved against the home folder.
    SettingsDialog dlg(m_dm.Settings, this, m_dm.HomeDir);
    if (ui::ExecModal(dlg) != QDialog::Accepted)
        return;
    const QString ini = QDir(m_dm.HomeDir).filePath(QStringLiteral("corv.ini"));
    // The dialog's values are merged with the file as it now stands and with this run's options by
    // SettingsToSave before writing.
    const host::HostSettings s = SettingsToSave(dlg.settings(), host::HostSettings::load(ini), m_run);
    if (!s.save(ini)) {
        ui::ShowError(QStringLiteral("无法保存设置文件 %1").arg(ini));
        return;
    }
    // The running connection is left untouched; the new settings are read only at the next start.
    ui::ShowInfo(QStringLiteral("设置已保存，重新启动程序后生效。"));
}

void HostMainWindow::changeEvent(QEvent *e)
{
    // The workbench is told when the host window gets the focus back.
    if (e->type() == QEvent::ActivationChange) {
        // Only a return to active after a recorded loss calls BillCursorFocus, and only once per
        // return. The call is made only while a workbench is open.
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
    // A workbench with Taobao calls running asks whether to stop them; when the user agrees it
    // closes once they have stopped, and this window with it.
    if (!closeWorkbench()) {
        // A still-open workbench keeps the window open. Only the CLOSE_AFTER_RUN_ answer marks the
        // window to close later, once MSG_CLOSE_WORKBENCH arrives; any other answer just leaves it
        // open.
        if (m_lastCloseAnswer == CLOSE_AFTER_RUN_)
            m_closeAfterWorkbench = true;
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace hostapp
