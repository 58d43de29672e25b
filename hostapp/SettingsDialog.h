#pragma once
// Edits the host settings: database connection, user, Taobao application.

#include "platform/host/HostSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace hostapp {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const host::HostSettings &settings, QWidget *parent = nullptr);
    host::HostSettings settings() const;

private:
    host::HostSettings m_base;
    QComboBox *m_kind;
    QStackedWidget *m_dbPages;
    QLineEdit *m_sqliteFile, *m_host, *m_socket, *m_name, *m_user, *m_password;
    QSpinBox *m_port, *m_userId;
    QLineEdit *m_userName;
    QLineEdit *m_appKey, *m_appSecret, *m_oauthHost, *m_rest, *m_redirect, *m_caBundle;
};

} // namespace hostapp
