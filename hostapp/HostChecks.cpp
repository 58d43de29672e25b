/*
 * Holds the host's checks and texts that need no window. CheckCompany returns the first bad field
 * of a company record as a user message. ApplyRunOptions lays command-line addresses over the
 * settings for one run, and SettingsToSave takes them back out before a save, restoring the values
 * read from the file. ConnectionFailureText sorts a driver message into a few user-facing causes.
 * LoggingDialogs writes errors and warnings to the daily log before passing each call to the
 * wrapped service, and LockHome takes the home folder's lock file.
 */
#include "hostapp/HostChecks.h"

#include "platform/host/DailyLog.h"

#include <QDir>
#include <QRegularExpression>

namespace hostapp {

// Checks run in a fixed order (name, telephone, mobile, postcode) and the first failure returns.
// Every field is trimmed before matching, so a blank name counts as empty and " 0571-88886666 "
// passes the telephone pattern.
QString CheckCompany(const CompanyFields &f)
{
    // Landlines with or without the area code and an extension, and the 400/800 service lines.
    static const QRegularExpression tel(QStringLiteral("^((0\\d{2,3}[- ]?)?\\d{7,8}([-转]\\d{1,6})?|[48]00[- ]?\\d{3}[- ]?\\d{4})$"));
    // Eleven digits with a second digit from 3 to 9, for example 13812345678. The patterns are
    // static, so each is compiled once per process.
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    static const QRegularExpression postCode(QStringLiteral("^\\d{6}$"));
    if (f.name.trimmed().isEmpty())
        return QStringLiteral("请输入公司名称。");
    // An empty or blank optional field is skipped; only a value that was given must match its
    // pattern.
    if (!f.tel.trimmed().isEmpty() && !tel.match(f.tel.trimmed()).hasMatch())
        return QStringLiteral("电话号码格式不正确，例如：0571-88886666。");
    if (!f.mobile.trimmed().isEmpty() && !mobile.match(f.mobile.trimmed()).hasMatch())
        return QStringLiteral("手机号码应为以 1 开头的 11 位数字。");
    if (!f.postCode.trimmed().isEmpty() && !postCode.match(f.postCode.trimmed()).hasMatch())
        return QStringLiteral("邮政编码应为 6 位数字。");
    // An empty text means the record passed every check.
    return {};
}

// Works on a copy taken by value. An option overrides only when it is non-empty, so an option not
// given on the command line leaves the file's value in place.
host::HostSettings ApplyRunOptions(host::HostSettings s, const RunOptions &run)
{
    if (!run.restEndpoint.isEmpty())
        s.taobao.restEndpoint = run.restEndpoint;
    if (!run.oauthHost.isEmpty())
        s.taobao.oauthHost = run.oauthHost;
    if (!run.caBundle.isEmpty())
        s.taobao.caBundle = run.caBundle;
    if (!run.redirectUri.isEmpty())
        s.taobao.redirectUri = run.redirectUri;
    return s;
}

// Example: the file holds endpoint A, the run gave B, and the dialog still shows B, so keep writes
// A back. If the user typed C, C is saved. A value the user retyped to equal B is also written as
// A. An empty run option never touches its field.
host::HostSettings SettingsToSave(host::HostSettings edited, const host::HostSettings &onFile, const RunOptions &run)
{
    auto keep = [](QString &value, const QString &runValue, const QString &fileValue) {
        if (!runValue.isEmpty() && value == runValue)
            value = fileValue;
    };
    keep(edited.taobao.restEndpoint, run.restEndpoint, onFile.taobao.restEndpoint);
    keep(edited.taobao.oauthHost, run.oauthHost, onFile.taobao.oauthHost);
    keep(edited.taobao.caBundle, run.caBundle, onFile.taobao.caBundle);
    keep(edited.taobao.redirectUri, run.redirectUri, onFile.taobao.redirectUri);
    return edited;
}

// The fixed lead sentence comes first, then a blank line, then the driver's text unchanged as the
// detail.
QString DatabaseOpenMessage(const QString &driverText)
{
    return QStringLiteral("无法打开数据库，请检查数据库设置。\n\n详细信息：%1").arg(driverText);
}

// Each test is a case-insensitive substring search on the driver text, tried in order, and the
// first hit wins. A text holding both "Access denied" and "timed out" is therefore reported as a
// credentials failure.
QString ConnectionFailureText(const QString &driverText)
{
    const auto has = [&driverText](const char *words) { return driverText.contains(QLatin1String(words), Qt::CaseInsensitive); };
    QString what;
    if (has("Access denied"))
        what = QStringLiteral("用户名或密码不对，服务器拒绝登陆。");
    else if (has("Unknown database"))
        what = QStringLiteral("服务器上没有这个数据库，请检查数据库名。");
    else if (has("Can't connect") || has("Unknown server host") || has("Unknown MySQL server host") || has("Lost connection")
             || has("Connection refused") || has("timed out") || has("Network is unreachable") || has("No route to host"))
        what = QStringLiteral("连不上数据库服务器，请检查服务器地址、端口，以及服务器是否已启动。");
    else
        what = QStringLiteral("数据库拒绝了连接。");
    // The raw driver text is appended whether or not a cause was recognised.
    return what + QStringLiteral("\n服务器的答复：") + driverText;
}

// Only errors and warnings are logged, each prefixed by its kind. Every kind, information
// included, is then handed on to the wrapped service, so the log line is written before the
// message is shown.
void LoggingDialogs::message(ui::MsgKind kind, const QString &text, const QString &title)
{
    if (kind == ui::MsgKind::Error || kind == ui::MsgKind::Warning)
        host::WriteDailyLog(m_home, (kind == ui::MsgKind::Error ? QStringLiteral("错误：") : QStringLiteral("警告：")) + text);
    m_shown->message(kind, text, title);
}

// The lock file lives inside the home folder itself; tryLock(0) makes a single attempt without
// waiting.
std::unique_ptr<QLockFile> LockHome(const QString &home, QString *why)
{
    auto lock = std::make_unique<QLockFile>(QDir(home).filePath(QStringLiteral("vuziv-host.lock")));
    lock->setStaleLockTime(0);   // only a dead owner makes the lock stale, never its age
    if (lock->tryLock(0))
        return lock;
    // On failure, the owner details recorded in the lock file are read for the message. An empty
    // application name falls back to the program's own name.
    qint64 pid = 0;
    QString hostName, appName;
    lock->getLockInfo(&pid, &hostName, &appName);
    // A null why lets a caller ask only for the result.
    if (why)
        *why = QStringLiteral("另一个程序（%1，进程号 %2，计算机 %3）正在使用这个目录：\n%4\n\n"
                              "请先关闭它，或用 --home 指定另一个目录。")
                   .arg(appName.isEmpty() ? QStringLiteral("vuziv-host") : appName)
                   .arg(pid)
                   .arg(hostName, home);
    return nullptr;
}

} // namespace hostapp
