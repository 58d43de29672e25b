#pragma once
// The host's main window: a work area for the plug-in's workbench, a menu, and the answers to
// the plug-in's requests.

#include "hostapp/HostChecks.h"
#include "hostapp/PluginLoader.h"
#include "platform/host/DataModuleBase.h"

#include <QMainWindow>
#include <QStringList>

class QLabel;

namespace hostapp {

class HostMainWindow : public QMainWindow {
    Q_OBJECT
public:
    HostMainWindow(host::TcvDMBase &dm, PluginLoader &plugin, QWidget *parent = nullptr);
    ~HostMainWindow() override;

    int mainHandle() const { return m_mainHandle; }
    int workAreaHandle() const { return m_areaHandle; }
    QWidget *workArea() const { return m_area; }

    void openWorkbench();
    // Asks the plug-in to close the workbench; true when none is open afterwards.
    bool closeWorkbench();
    // True after a close of this window was put off until the workbench's Taobao calls stop.
    bool closingAfterRun() const { return m_closeAfterWorkbench; }
    bool workbenchOpen() const;
    // Requests seen from the plug-in, newest last ("3004:FFormID=5" style), for the status line.
    const QStringList &requests() const { return m_requests; }

    // Set by tests: answer requests without opening modal windows.
    void setQuietRequests(bool quiet) { m_quiet = quiet; }
    // Addresses given for this run only: never written into the settings file.
    void setRunOptions(const RunOptions &run) { m_run = run; }
    // A run against the local Taobao stand-in says so in the title and the status bar.
    void setDemo(bool demo);
    // The start page, shown in the work area while no workbench is open.
    QWidget *startPage() const { return m_start; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void onCopyData(int code, const QString &text);
    void onMessage(int msg, qintptr wParam, qintptr lParam);
    void editCompany();
    void editSettings();
    void updateStartPage();
    QString databaseText() const;

    host::TcvDMBase &m_dm;
    PluginLoader &m_plugin;
    QWidget *m_area = nullptr;
    int m_mainHandle = 0;
    int m_areaHandle = 0;
    QLabel *m_status = nullptr;
    QStringList m_requests;
    bool m_quiet = false;
    bool m_demo = false;
    void updateTitle();
    RunOptions m_run;
    QWidget *m_start = nullptr;
    QLabel *m_startInfo = nullptr;
    bool m_wasInactive = false;
    bool m_closeAfterWorkbench = false;
    int m_lastCloseAnswer = 0;
};

} // namespace hostapp
