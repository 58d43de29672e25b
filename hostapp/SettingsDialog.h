#pragma once
// Edits the host settings: database connection, user, Taobao application.

#include "platform/host/HostSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace hostapp {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // homeDir resolves a SQLite file named without a folder, as the host does.
    SettingsDialog(const host::HostSettings &settings, QWidget *parent = nullptr, const QString &homeDir = QString());
    host::HostSettings settings() const;
    // Opens a connection with the settings as they stand; empty when it worked, else the
    // database's own words.
    QString tryConnection() const;
    // 测试连接: tries the connection and says how it went.
    void testConnection();
    // 保存 tries a server connection first and stays open, saying why, when it fails.
    void accept() override;

    QPushButton *btnTestConnection = nullptr;

private:
    host::HostSettings m_base;
    QString m_homeDir;
    QComboBox *m_kind;
    QStackedWidget *m_dbPages;
    QLineEdit *m_sqliteFile, *m_host, *m_socket, *m_name, *m_user, *m_password;
    QSpinBox *m_port, *m_userId;
    QLineEdit *m_userName;
    QLineEdit *m_appKey, *m_appSecret, *m_oauthHost, *m_rest, *m_redirect, *m_caBundle;
};

} // namespace hostapp
