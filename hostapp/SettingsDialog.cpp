/*
 * A three-tab settings dialog (database, operator, Taobao) whose fields start from the given
 * settings. settings() copies the base settings and overwrites each edited field, so any field the
 * dialog does not show is kept. The database kind combo switches a stacked page: index 0 is SQLite
 * and index 1 is a server. tryConnection opens and closes a connection of its own with the edited
 * values. testConnection reports its result, and accept requires it to succeed for the server kind
 * before the dialog closes as accepted.
 */
#include "hostapp/SettingsDialog.h"
#include "hostapp/HostChecks.h"

#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hostapp {

namespace {
// Builds a named line edit with the given text and a minimum width of 320.
QLineEdit *edit(const QString &name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setMinimumWidth(320);
    return e;
}
} // namespace

SettingsDialog::SettingsDialog(const host::HostSettings &s, QWidget *parent, const QString &homeDir)
    : QDialog(parent), m_base(s), m_homeDir(homeDir)
{
    setWindowTitle(QStringLiteral("系统设置"));
    auto *tabs = new QTabWidget(this);

    // Database
    auto *dbPage = new QWidget;
    auto *dbLay = new QVBoxLayout(dbPage);
    auto *kindForm = new QFormLayout;
    // The item data, "SQLite" or "MariaDB", is what settings() stores as database.kind.
    m_kind = new QComboBox(dbPage);
    m_kind->setObjectName(QStringLiteral("cbDbKind"));
    m_kind->addItem(QStringLiteral("内置数据库 (SQLite)"), QStringLiteral("SQLite"));
    m_kind->addItem(QStringLiteral("MariaDB / MySQL 服务器"), QStringLiteral("MariaDB"));
    kindForm->addRow(QStringLiteral("数据库类型："), m_kind);
    dbLay->addLayout(kindForm);
    m_dbPages = new QStackedWidget(dbPage);
    auto *sqlitePage = new QWidget;
    auto *sqliteForm = new QFormLayout(sqlitePage);
    m_sqliteFile = edit(QStringLiteral("edtSqliteFile"), s.database.sqliteFile, sqlitePage);
    sqliteForm->addRow(QStringLiteral("数据库文件："), m_sqliteFile);
    auto *serverPage = new QWidget;
    auto *serverForm = new QFormLayout(serverPage);
    m_host = edit(QStringLiteral("edtHost"), s.database.host, serverPage);
    m_port = new QSpinBox(serverPage);
    // A stored port outside 1 to 65535 is clamped by the spin box, and the clamped value is what
    // gets saved.
    m_port->setRange(1, 65535);
    m_port->setValue(s.database.port);
    m_socket = edit(QStringLiteral("edtSocket"), s.database.socket, serverPage);
    m_name = edit(QStringLiteral("edtDbName"), s.database.name, serverPage);
    m_user = edit(QStringLiteral("edtDbUser"), s.database.user, serverPage);
    // The password is shown masked. Unlike the other fields, settings() does not trim it, so
    // leading or trailing spaces are kept.
    m_password = edit(QStringLiteral("edtDbPassword"), s.database.password, serverPage);
    m_password->setEchoMode(QLineEdit::Password);
    serverForm->addRow(QStringLiteral("服务器："), m_host);
    serverForm->addRow(QStringLiteral("端口："), m_port);
    serverForm->addRow(QStringLiteral("套接字（可选）："), m_socket);
    serverForm->addRow(QStringLiteral("数据库名："), m_name);
    serverForm->addRow(QStringLiteral("用户名："), m_user);
    serverForm->addRow(QStringLiteral("密码："), m_password);
    m_dbPages->addWidget(sqlitePage);
    m_dbPages->addWidget(serverPage);
    dbLay->addWidget(m_dbPages);
    btnTestConnection = new QPushButton(QStringLiteral("测试连接"), dbPage);
    btnTestConnection->setObjectName(QStringLiteral("btnTestConnection"));
    auto *testRow = new QHBoxLayout;
    testRow->addStretch();
    testRow->addWidget(btnTestConnection);
    dbLay->addLayout(testRow);
    dbLay->addStretch();
    // The test runs inside ui::RunAction with the values as they stand, saved or not.
    connect(btnTestConnection, &QPushButton::clicked, this, [this] { ui::RunAction([this] { testConnection(); }); });
    connect(m_kind, &QComboBox::currentIndexChanged, m_dbPages, &QStackedWidget::setCurrentIndex);
    // dbType() 1 selects the SQLite page; any other type selects the server page.
    m_kind->setCurrentIndex(s.database.dbType() == 1 ? 0 : 1);
    // Sets the page directly as well, because setting an index the combo already has emits no
    // change signal.
    m_dbPages->setCurrentIndex(m_kind->currentIndex());
    tabs->addTab(dbPage, QStringLiteral("数据库"));

    // User
    auto *userPage = new QWidget;
    auto *userForm = new QFormLayout(userPage);
    m_userId = new QSpinBox(userPage);
    // A stored operator number of 0 shows as 1 and is saved as 1.
    m_userId->setRange(1, 1000000);
    m_userId->setValue(s.userId);
    m_userName = edit(QStringLiteral("edtUserName"), s.userName, userPage);
    userForm->addRow(QStringLiteral("操作员编号："), m_userId);
    userForm->addRow(QStringLiteral("操作员名称："), m_userName);
    tabs->addTab(userPage, QStringLiteral("操作员"));

    // Taobao
    auto *taoPage = new QWidget;
    auto *taoForm = new QFormLayout(taoPage);
    m_appKey = edit(QStringLiteral("edtAppKey"), s.taobao.appKey, taoPage);
    m_appSecret = edit(QStringLiteral("edtAppSecret"), s.taobao.appSecret, taoPage);
    m_appSecret->setEchoMode(QLineEdit::Password);
    m_oauthHost = edit(QStringLiteral("edtOAuthHost"), s.taobao.oauthHost, taoPage);
    m_rest = edit(QStringLiteral("edtRestEndpoint"), s.taobao.restEndpoint, taoPage);
    m_redirect = edit(QStringLiteral("edtRedirectUri"), s.taobao.redirectUri, taoPage);
    m_caBundle = edit(QStringLiteral("edtCABundle"), s.taobao.caBundle, taoPage);
    // An empty field is saved as an empty caBundle.
    m_caBundle->setPlaceholderText(QStringLiteral("留空使用系统证书"));
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caBundle);
    auto *browse = new QPushButton(QStringLiteral("浏览..."), taoPage);
    caRow->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] {
        // A cancelled file dialog answers an empty name, and the field is left as it was.
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("CA 证书"), QString(),
                                                       QStringLiteral("证书 (*.pem *.crt);;所有文件 (*)"));
        if (!f.isEmpty())
            m_caBundle->setText(f);
    });
    taoForm->addRow(QStringLiteral("应用 Key："), m_appKey);
    taoForm->addRow(QStringLiteral("应用密钥："), m_appSecret);
    taoForm->addRow(QStringLiteral("授权地址："), m_oauthHost);
    taoForm->addRow(QStringLiteral("接口地址："), m_rest);
    taoForm->addRow(QStringLiteral("回调地址："), m_redirect);
    taoForm->addRow(QStringLiteral("CA 证书："), caRow);
    tabs->addTab(taoPage, QStringLiteral("淘宝"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connecting to QDialog::accept still calls the overridden accept, so 保存 runs the server
    // check.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(tabs);
    lay->addWidget(buttons);
}

QString SettingsDialog::tryConnection() const
{
    // A connection of its own: the host's connection stays as it is.
    try {
        // The busy cursor lasts until the function returns or throws.
        ui::BusyCursor busy;
        db::TUniConnection conn;
        // Passing the home folder lets a SQLite file named without a folder be resolved as the
        // host does.
        conn.Open(settings().database.connectionParams(m_homeDir));
        conn.Close();
        return QString();
    } catch (const std::exception &e) {
        // Any std::exception becomes readable failure text. An empty answer means success, so
        // callers test isEmpty().
        return ConnectionFailureText(QString::fromUtf8(e.what()));
    }
}

void SettingsDialog::testConnection()
{
    const QString failure = tryConnection();
    if (failure.isEmpty())
        ui::ShowInfo(QStringLiteral("连接成功。"));
    else
        ui::ShowWarning(QStringLiteral("无法连接数据库：\n") + failure);
}

void SettingsDialog::accept()
{
    // A server that cannot be reached is not saved unnoticed: the next start would fail on it.
    if (settings().database.dbType() != 1) {
        const QString failure = tryConnection();
        if (!failure.isEmpty()) {
            ui::ShowWarning(QStringLiteral("无法连接数据库，设置未保存：\n") + failure);
            return;
        }
    }
    QDialog::accept();
}

host::HostSettings SettingsDialog::settings() const
{
    host::HostSettings s = m_base;
    // Reads the combo's item data, not its shown text.
    s.database.kind = m_kind->currentData().toString();
    s.database.sqliteFile = m_sqliteFile->text().trimmed();
    s.database.host = m_host->text().trimmed();
    s.database.port = m_port->value();
    s.database.socket = m_socket->text().trimmed();
    s.database.name = m_name->text().trimmed();
    s.database.user = m_user->text().trimmed();
    s.database.password = m_password->text();
    s.userId = m_userId->value();
    s.userName = m_userName->text().trimmed();
    s.taobao.appKey = m_appKey->text().trimmed();
    s.taobao.appSecret = m_appSecret->text().trimmed();
    s.taobao.oauthHost = m_oauthHost->text().trimmed();
    s.taobao.restEndpoint = m_rest->text().trimmed();
    s.taobao.redirectUri = m_redirect->text().trimmed();
    s.taobao.caBundle = m_caBundle->text().trimmed();
    return s;
}

} // namespace hostapp
