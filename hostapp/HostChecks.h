#pragma once
// The host's rules that need no window: what a company record must hold, which settings a
// save writes, the texts of start-up failures, the daily log and the one-host-per-home lock.

#include "platform/host/HostSettings.h"
#include "platform/ui/Dialogs.h"

#include <QLockFile>
#include <QString>

#include <memory>

namespace hostapp {

struct CompanyFields {
    QString name, tel, mobile, postCode;
};
// The first fault of a company record as the message the user sees, or an empty text. A name
// is required; telephone, mobile and postcode may be empty but must be well-formed when given.
QString CheckCompany(const CompanyFields &f);

// Addresses given on the command line are for that run only (the demo's stand-in, its CA):
// a value still equal to the run's value is written as it stands in the file.
struct RunOptions {
    QString restEndpoint, oauthHost, caBundle, redirectUri;
};
host::HostSettings ApplyRunOptions(host::HostSettings s, const RunOptions &run);
host::HostSettings SettingsToSave(host::HostSettings edited, const host::HostSettings &onFile, const RunOptions &run);

// "无法打开数据库" first, the driver's own text as the detail.
QString DatabaseOpenMessage(const QString &driverText);
// What is wrong with a connection that failed, in the user's words, from the database's own
// text: the user name or password, a database the server does not have, a server that cannot
// be reached; any other failure as "数据库拒绝了连接". The database's text follows on a line of
// its own ("服务器的答复：...").
QString ConnectionFailureText(const QString &driverText);

// The interactive dialogs service of the host, which also writes every error and warning the
// user is shown into the daily log: no failure of the host or the plug-in goes unlogged.
class LoggingDialogs : public ui::DialogService {
public:
    LoggingDialogs(QString home, std::shared_ptr<ui::DialogService> shown)
        : m_home(std::move(home)), m_shown(std::move(shown)) {}
    void message(ui::MsgKind kind, const QString &text, const QString &title) override;
    bool question(const QString &text, const QString &title) override { return m_shown->question(text, title); }
    int execModal(QDialog &dialog) override { return m_shown->execModal(dialog); }

private:
    QString m_home;
    std::shared_ptr<ui::DialogService> m_shown;
};

// Takes the home folder's lock; nullptr and *why (naming the other process) when another host
// has it. A lock left by a process that died is taken over.
std::unique_ptr<QLockFile> LockHome(const QString &home, QString *why);

} // namespace hostapp
