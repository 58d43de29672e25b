// The host application: seeding its home, loading the plug-in, and answering its requests.
#include "tests/support/TestDb.h"
#include "../ui/InputEvents.h"

#include "hostapp/HostChecks.h"
#include "hostapp/HostDialogs.h"
#include "hostapp/HostHome.h"
#include "hostapp/HostMainWindow.h"
#include "hostapp/PluginLoader.h"
#include "hostapp/QtTranslations.h"
#include "hostapp/SettingsDialog.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Clock.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

using testing_support::HostFixture;

namespace {
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare the same in the checks below.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each TEST_P of this fixture gets the plug-in loaded from the build's plug-in path and a main
// window built over the base fixture's data module; the fixture is instantiated once per backend
// at the end of the file.
class HostTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // When the base fixture skipped or failed, SetUp stops here, so the plug-in is not loaded
        // and win stays null; TearDown checks for that.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The loader's error text is streamed, so a failed load says why rather than only failing.
        ASSERT_TRUE(plugin.load(QStringLiteral(VUZIV_PLUGIN_FILE))) << plugin.error().toStdString();
        win = std::make_unique<hostapp::HostMainWindow>(dm(), plugin);
    }
    // The order matters: the workbench is closed while the plug-in is still loaded, pending events
    // are handled, the window is destroyed, and only then is the plug-in released and the base
    // fixture torn down.
    void TearDown() override
    {
        if (win)
            win->closeWorkbench();
        QApplication::processEvents();
        win.reset();
        plugin.release();
        HostFixture::TearDown();
    }
    hostapp::PluginLoader plugin;
    std::unique_ptr<hostapp::HostMainWindow> win;
};
} // namespace

// SeedHome copies into the home each resource file the home lacks and returns the list of files it
// copied.
TEST(HostHome, SeedsMissingFilesAndKeepsTheUsers)
{
    QTemporaryDir res, home;
    writeFile(res.filePath(QStringLiteral("Reports/Express/template/template.grf")), "base");
    writeFile(res.filePath(QStringLiteral("Help/淘宝订单.htm")), "help");
    writeFile(res.filePath(QStringLiteral("loading.gif")), "gif");
    writeFile(home.filePath(QStringLiteral("Help/淘宝订单.htm")), "mine");

    const QStringList copied = hostapp::SeedHome(home.path(), res.path());
    // Three resource files, one of which the home already has, so exactly 2 are copied: the report
    // template and loading.gif.
    EXPECT_EQ(copied.size(), 2);
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("Help/淘宝订单.htm"))), QByteArray("mine"));
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("Reports/Express/template/template.grf"))), QByteArray("base"));
    // These folders are made even though no resource file lies in them.
    for (const char *dir : {"log", "Reports/Express/temp", "Reports/Bill", "Reports/BillBak"})
        EXPECT_TRUE(QDir(home.filePath(QLatin1String(dir))).exists()) << dir;
    // A second seeding finds nothing missing and copies nothing.
    EXPECT_TRUE(hostapp::SeedHome(home.path(), res.path()).isEmpty());

    // A home below a plain file cannot be made: a readable error, not a crash.
    writeFile(home.filePath(QStringLiteral("plain")), "x");
    // mkpath cannot make a folder below a regular file; SeedHome reports that as
    // std::runtime_error.
    EXPECT_THROW(hostapp::SeedHome(home.filePath(QStringLiteral("plain/home")), res.path()), std::runtime_error);
}

// The home holds buyers' data: the host makes it 0700 and its database files 0600 whatever the
// umask, and narrows a home that others may enter, saying so in the daily log.
TEST(HostHome, HomeAndDatabaseAreTheOwnersAlone)
{
    // The mode is masked with 07777 to drop the file-type bits and printed in octal, padded to
    // four digits; a folder whose st_mode is 040700 gives "0700".
    auto modeOf = [](const QString &path) {   // "0700"; "none" when there is no such file
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0
                   ? QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')).toStdString()
                   : std::string("none");
    };
    // umask is applied only in the child process; existing makes the loose home and database
    // beforehand so the narrowing path is taken.
    struct Case {
        const char *name;
        mode_t umask;
        bool existing;   // a home made 0755 beforehand, with a database file 0644
    };
    // Under umask 022 or 0 the defaults would leave the home readable or writable by others; every
    // case must still end with 0700 and 0600.
    for (const Case &c : {Case{"fresh", 022, false}, Case{"fresh, umask 0", 0, false}, Case{"fresh, umask 077", 077, false},
                          Case{"0755 with a 0644 database", 022, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        // The home path has a space and non-ASCII characters, so the mode checks go through
        // QFile::encodeName as the host's own path handling must.
        const QString home = top.filePath(QStringLiteral("桌面 A/vuziv"));
        const QString dbFile = QDir(home).filePath(QStringLiteral("vuziv.db"));
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(home));
            ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
            writeFile(dbFile, QByteArray());
            ASSERT_EQ(::chmod(QFile::encodeName(dbFile).constData(), 0644), 0);
        }
        auto initDb = [&] {
            QProcess p;
            const mode_t mask = c.umask;
            // setChildProcessModifier runs the lambda in the child before exec, so the umask
            // affects only vuziv-host and not the test process.
            p.setChildProcessModifier([mask] { ::umask(mask); });
            p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), {QStringLiteral("--home"), home, QStringLiteral("--init-db")});
            EXPECT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        };
        initDb();
        EXPECT_EQ(modeOf(home), "0700");
        // Listing with the vuziv.db* pattern and QDir::Hidden also catches any side files named
        // after the database, and each of them must be 0600 too.
        const QStringList dbFiles = QDir(home).entryList({QStringLiteral("vuziv.db*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(dbFiles.contains(QStringLiteral("vuziv.db"))) << dbFiles.join(QLatin1Char(' ')).toStdString();
        for (const QString &f : dbFiles)
            EXPECT_EQ(modeOf(QDir(home).filePath(f)), "0600") << f.toStdString();

        // The daily log names a home that was narrowed, once.
        auto narrowedLines = [&] {
            QStringList lines;
            for (const QString &log : QDir(QDir(home).filePath(QStringLiteral("log"))).entryList(QDir::Files))
                for (const QString &line : QString::fromUtf8(readFile(QDir(home).filePath(QStringLiteral("log/") + log))).split(QLatin1Char('\n')))
                    if (line.contains(QStringLiteral("仅本人可用")))
                        lines << line;
            return lines;
        };
        const QStringList lines = narrowedLines();
        // A fresh home is made 0700 from the start, so nothing is narrowed and no line is logged;
        // only the pre-made 0755 home gives one line.
        ASSERT_EQ(lines.size(), c.existing ? 1 : 0) << lines.join(QLatin1Char('\n')).toStdString();
        if (c.existing) {
            // The line names the home and both the old and the new mode.
            EXPECT_TRUE(lines[0].contains(home)) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral("0755"))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral("0700"))) << lines[0].toStdString();
        }
        // The second run finds the home already 0700, so no new line may be added: the notice is
        // written once.
        initDb();
        EXPECT_EQ(narrowedLines(), lines);
    }
}

TEST(HostHome, RequestArguments)
{
    // RequestArg reads a semicolon-separated key=value list and returns the value of the named key
    // as a number: "FFormID=12;FListID=3" with FListID gives 3.
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12;FListID=3"), QStringLiteral("FListID")), 3);
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12"), QStringLiteral("FFormID")), 12);
    // A key that is not in the text gives 0, the same as an explicit value of 0.
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12"), QStringLiteral("FListID")), 0);
}

TEST_P(HostTest, WorkbenchOpensInTheWorkAreaAndClosesOnItsExitRequest)
{
    // In demo mode the title carries the （演示） mark, with or without a workbench.
    win->setDemo(true);
    win->show();
    EXPECT_TRUE(win->startPage()->isVisible()) << "no workbench yet: the start page";
    EXPECT_EQ(win->windowTitle(), QStringLiteral("进销存（演示）"));
    win->openWorkbench();
    EXPECT_TRUE(win->workbenchOpen());
    EXPECT_FALSE(win->startPage()->isVisible());
    EXPECT_EQ(win->windowTitle(), QStringLiteral("进销存 - 淘宝订单（演示）"));
    // The exact object name is matched, and one hit shows that openWorkbench placed exactly one
    // workbench form in the work area.
    QList<QWidget *> inArea = win->workArea()->findChildren<QWidget *>(QStringLiteral("FBaseForm_TaobaoList"));
    ASSERT_EQ(inArea.size(), 1);
    auto *bar = inArea.first()->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    // The toolbar button for act_Close is clicked as a user would; the workbench answers with a
    // request that the host records in requests() as "msg 1035:3023".
    QTest::mouseClick(bar->widgetForAction(inArea.first()->findChild<QAction *>(QStringLiteral("act_Close"))), Qt::LeftButton);
    // Lets whatever the click posted be handled before the window's state is checked.
    QApplication::processEvents();
    EXPECT_FALSE(win->workbenchOpen());
    EXPECT_TRUE(win->requests().contains(QStringLiteral("msg 1035:3023")));
    EXPECT_TRUE(win->startPage()->isVisible()) << "after 退出 the start page offers the way back";
    EXPECT_EQ(win->windowTitle(), QStringLiteral("进销存（演示）")) << "the title no longer names the workbench";
    QTest::mouseClick(win->startPage()->findChild<QPushButton *>(QStringLiteral("btnStartWorkbench")), Qt::LeftButton);
    EXPECT_TRUE(win->workbenchOpen());
    EXPECT_EQ(win->windowTitle(), QStringLiteral("进销存 - 淘宝订单（演示）"));
    // Leaving demo mode retitles an open workbench at once.
    win->setDemo(false);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("进销存 - 淘宝订单"));
}

// Alt+F is the workbench's 查询(F) while the focus is in the workbench, and the host's 文件(F)
// menu on the start page.
TEST_P(HostTest, AltFSearchesInTheWorkbenchAndOpensTheFileMenuElsewhere)
{
    win->show();
    win->activateWindow();
    // Alt+F only reaches mnemonic and shortcut handling in an active window, so the test waits for
    // activation before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    win->openWorkbench();
    QWidget *bench = win->workArea()->findChild<QWidget *>(QStringLiteral("FBaseForm_TaobaoList"));
    ASSERT_NE(bench, nullptr);
    auto *search = bench->findChild<QPushButton *>(QStringLiteral("RzBitBtn1"));
    ASSERT_NE(search, nullptr);
    // The & before F makes Alt+F this button's mnemonic.
    ASSERT_EQ(search->text(), QStringLiteral("查询(&F)"));
    int searches = 0;
    // The button is the connection's context object, so the counter is disconnected when the
    // button goes.
    QObject::connect(search, &QPushButton::clicked, search, [&searches] { ++searches; });
    auto *box = bench->findChild<QLineEdit *>(QStringLiteral("edt_tid"));
    ASSERT_NE(box, nullptr);
    // The focus must be inside the workbench, here its order-number box, for Alt+F to be resolved
    // there and not by the host's menu bar.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_F, Qt::AltModifier);
    // The wait gives delayed handling, such as a menu popping up, time to happen before the
    // checks.
    QTest::qWait(300);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opened";
    // Alt+F must press the button without also typing an f into the box.
    EXPECT_TRUE(box->text().isEmpty()) << "the letter was typed: " << box->text().toStdString();
    QTest::keyClicks(box, QStringLiteral("ff"));
    // Only the Alt combination is taken; plain letters are still typed.
    EXPECT_EQ(box->text(), QStringLiteral("ff")) << "later letters are typed as usual";

    ASSERT_TRUE(win->closeWorkbench());
    QApplication::processEvents();
    QPushButton *start = win->startPage()->findChild<QPushButton *>(QStringLiteral("btnStartWorkbench"));
    start->setFocus();
    // With the workbench closed, Alt+F goes to the host's 文件(&F) menu and opens it as a popup.
    QTest::keyClick(start, Qt::Key_F, Qt::AltModifier);
    QTest::qWait(100);
    QWidget *popup = QApplication::activePopupWidget();
    EXPECT_NE(qobject_cast<QMenu *>(popup), nullptr) << "文件(F) opens on the start page";
    // The popup is closed so it does not linger into TearDown.
    if (popup)
        popup->close();
}

// The company editor checks what it saves and says that it saved.
TEST_P(HostTest, CompanyEditorChecksAndConfirms)
{
    // The script runs in place of the modal dialog and its return value is the dialog's result;
    // each refused press adds one message to dialogs().texts(), in the order checked after the
    // request.
    dialogs().expectModal([&](QDialog &d) {
        auto press = [&] { QTest::mouseClick(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton); };
        auto *name = d.findChild<QLineEdit *>(QStringLiteral("edtName"));
        auto *phone = d.findChild<QLineEdit *>(QStringLiteral("edtPhone"));
        // An empty name, then a 10-digit mobile number, are each refused on saving before the
        // regions are tried.
        name->clear();
        press();
        name->setText(QStringLiteral("好货小铺"));
        phone->setText(QStringLiteral("1380013800"));
        press();
        phone->setText(QStringLiteral("13800138000"));
        // Regions are typed: by a part of the name or by the pinyin initials; a text that names
        // one region is completed to it on leaving the box, one that names none or several is
        // refused on saving.
        const auto type = [](QComboBox *c, const QString &text) {
            QLineEdit *edit = c->lineEdit();
            edit->setFocus();
            edit->selectAll();
            testing_input::TypeText(edit, text);
            if (c->completer()->popup()->isVisible())
                QTest::keyClick(c->completer()->popup(), Qt::Key_Escape);
            QTest::keyClick(edit, Qt::Key_Tab);
            QApplication::processEvents();
        };
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        auto *province = d.findChild<QComboBox *>(QStringLiteral("cbProvince"));
        auto *city = d.findChild<QComboBox *>(QStringLiteral("cbCity"));
        auto *district = d.findChild<QComboBox *>(QStringLiteral("cbDistrict"));
        // No province matches 火星, so the following press is refused.
        type(province, QStringLiteral("火星"));
        press();
        // "zj" are pinyin initials naming one province, so leaving the box completes it.
        type(province, QStringLiteral("zj"));
        EXPECT_EQ(province->currentText(), QStringLiteral("浙江省"));
        // "hz" names two cities, so the text stays as typed and the following press is refused.
        type(city, QStringLiteral("hz"));   // 杭州 and 湖州
        EXPECT_EQ(city->currentText(), QStringLiteral("hz"));
        press();
        type(city, QStringLiteral("杭州"));
        EXPECT_EQ(city->currentText(), QStringLiteral("杭州市"));
        // The list opened by typing offers 西湖区 for "xh"; Enter takes it.
        QLineEdit *edit = district->lineEdit();
        edit->setFocus();
        testing_input::TypeText(edit, QStringLiteral("xh"));
        QAbstractItemView *offered = district->completer()->popup();
        EXPECT_TRUE(offered->isVisible());
        EXPECT_EQ(district->completer()->completionCount(), 1);
        // Down selects the single offered row and Return takes it.
        QTest::keyClick(offered, Qt::Key_Down);
        QTest::keyClick(offered, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(district->currentText(), QStringLiteral("西湖区"));
        press();
        // The result after the final successful Save is handed back as the modal result.
        return d.result();
    });
    win->setQuietRequests(false);
    // The texts are checked right after this call, so the host has run the modal script by the
    // time it returns.
    EXPECT_TRUE(host::SendHostMessage(win->mainHandle(), host::MSG_OPEN_COMPANY, host::REQ_COMPANY_EDITOR, 0));
    // The first entry is the dialog's own title marked [modal], followed by one message per press:
    // name, mobile, 火星, hz, then the confirmation.
    EXPECT_EQ(dialogs().texts(), (QStringList{QStringLiteral("[modal] 公司信息"), QStringLiteral("请输入公司名称。"),
                                              QStringLiteral("手机号码应为以 1 开头的 11 位数字。"),
                                              QStringLiteral("“火星”不在列表中，请从列表中选择。"),
                                              QStringLiteral("“hz”不在列表中，请从列表中选择。"), QStringLiteral("公司信息已保存。")}));
    db::TUniQuery q(&conn());
    // Ordering by FID descending picks the row saved last.
    q.SetSQL(QStringLiteral("select FName, FPhone, FProvinceID, FCityID, FDistrictID from t_comCompany order by FID desc limit 1"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("好货小铺"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FProvinceID")).AsInteger(), 330000);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FCityID")).AsInteger(), 330100);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FDistrictID")).AsInteger(), 330106);
}

// CheckCompany returns an empty string for valid fields, otherwise the message for the fault; the
// fields are name, telephone, mobile and postcode in that order, and empty optional fields pass.
TEST(HostChecks, CompanyRules)
{
    struct Case {
        hostapp::CompanyFields f;
        const char *fault;
    };
    const Case cases[] = {
        {{QStringLiteral("店"), {}, {}, {}}, ""},
        {{QStringLiteral("  "), {}, {}, {}}, "请输入公司名称。"},
        {{QStringLiteral("店"), QStringLiteral("0571-88886666"), QStringLiteral("13800138000"), QStringLiteral("310012")}, ""},
        {{QStringLiteral("店"), QStringLiteral("88886666-123"), {}, {}}, ""},
        {{QStringLiteral("店"), QStringLiteral("400-820-8820"), {}, {}}, ""},
        {{QStringLiteral("店"), QStringLiteral("0571-888"), {}, {}}, "电话号码格式不正确，例如：0571-88886666。"},
        {{QStringLiteral("店"), {}, QStringLiteral("23800138000"), {}}, "手机号码应为以 1 开头的 11 位数字。"},
        {{QStringLiteral("店"), {}, {}, QStringLiteral("31001")}, "邮政编码应为 6 位数字。"},
    };
    // The telephone and mobile are streamed on failure to tell the cases apart.
    for (const Case &c : cases)
        EXPECT_EQ(hostapp::CheckCompany(c.f), QString::fromUtf8(c.fault)) << c.f.tel.toStdString() << c.f.mobile.toStdString();
}

// Addresses of one run (the demo's stand-in) never reach the settings file.
TEST(HostChecks, RunOptionsAreNeverSaved)
{
    host::HostSettings onFile;
    onFile.taobao.caBundle = QStringLiteral("/etc/shop-ca.pem");
    const hostapp::RunOptions run{QStringLiteral("https://127.0.0.1:18443/router/rest?"), QStringLiteral("https://127.0.0.1:18443"),
                                  QStringLiteral("/tmp/demo/ca.pem"), QStringLiteral("https://127.0.0.1:18443/callback")};
    // ApplyRunOptions lays the run's options over the settings read from the file, including its
    // CA bundle.
    host::HostSettings edited = hostapp::ApplyRunOptions(onFile, run);
    EXPECT_EQ(edited.taobao.caBundle, run.caBundle);
    edited.userName = QStringLiteral("店长");
    edited.taobao.oauthHost = QStringLiteral("https://oauth.example.cn");   // changed in the dialog: kept
    // A field still holding the run's value is saved with the file's value, while oauthHost,
    // changed after the run options were applied, is saved as edited.
    const host::HostSettings saved = hostapp::SettingsToSave(edited, onFile, run);
    EXPECT_EQ(saved.userName, QStringLiteral("店长"));
    EXPECT_EQ(saved.taobao.oauthHost, QStringLiteral("https://oauth.example.cn"));
    EXPECT_EQ(saved.taobao.restEndpoint, onFile.taobao.restEndpoint);
    EXPECT_EQ(saved.taobao.redirectUri, onFile.taobao.redirectUri);
    EXPECT_EQ(saved.taobao.caBundle, QStringLiteral("/etc/shop-ca.pem"));
}

TEST(HostChecks, OneHostPerHomeAndErrorsLogged)
{
    QTemporaryDir home;
    QString why;
    // LockHome returns an owner object; the lock lasts while that object lives.
    auto first = hostapp::LockHome(home.path(), &why);
    ASSERT_TRUE(first);
    // A second lock on the same home is refused while the first lives, and why names the holder's
    // process ID, here this very process.
    EXPECT_FALSE(hostapp::LockHome(home.path(), &why));
    EXPECT_TRUE(why.contains(QString::number(QCoreApplication::applicationPid()))) << why.toStdString();
    // Dropping the owner frees the home.
    first.reset();
    EXPECT_TRUE(hostapp::LockHome(home.path(), &why)) << "free again once the first host has gone";

    // The clock is fixed so the log file's name and each line's time stamp are known in advance.
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0)));
    auto shown = std::make_shared<ui::ScriptedDialogs>();
    // Every message is passed on to the wrapped dialogs, so both are shown, but only the error is
    // written to the daily log, as "time : text;" followed by a newline.
    hostapp::LoggingDialogs logging(home.path(), shown);
    logging.message(ui::MsgKind::Error, hostapp::DatabaseOpenMessage(QStringLiteral("Access denied")), QString());
    logging.message(ui::MsgKind::Information, QStringLiteral("已保存"), QString());
    EXPECT_EQ(shown->seen().size(), 2u);
    EXPECT_EQ(QString::fromUtf8(readFile(home.filePath(QStringLiteral("log/20261213.txt")))),
              QStringLiteral("2026-12-13 08:30:00 : 错误：无法打开数据库，请检查数据库设置。  详细信息：Access denied;\n"));
}

TEST(HostCommandLine, HelpNeedsNoDisplay)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables and no platform chosen, a graphical start would fail, so --help
    // must print its text and exit 0 without one.
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(help.contains(QStringLiteral("--home"))) << help.toStdString();
    // The help text is in Chinese while its option names stay in English.
    EXPECT_TRUE(help.contains(QStringLiteral("主文件夹（设置、数据库、报表）。"))) << "the help speaks Chinese, its options stay English";
}

TEST_P(HostTest, AnswersBillExpressAndCompanyRequests)
{
    // Sale-out form 5 has two lines, FID 1 and 2; express record 9 is the one opened below.
    exec(QStringLiteral("insert into t_saleoutform(FID,FBillNo) values (5,'CHD20240300001')"));
    exec(QStringLiteral("insert into t_saleoutlist(FID,FFormID,FNumber) values (1,5,2)"));
    exec(QStringLiteral("insert into t_saleoutlist(FID,FFormID,FNumber) values (2,5,3)"));
    exec(QStringLiteral("insert into t_express(FID,FExpressNo) values (9,'SF3301')"));

    int selectedLine = -1, expressFields = 0;
    bool saleFound = false, expressFound = false;
    dialogs().expectModal([&](QDialog &d) {
        // The reference dynamic_cast throws if the dialog is of another kind, so the three scripts
        // must be queued in the order the requests are sent.
        auto &view = dynamic_cast<hostapp::SaleOutView &>(d);
        saleFound = view.found();
        auto *grid = view.findChild<QTableView *>(QStringLiteral("gridLines"));
        // value(0) yields an invalid index, row -1, when nothing is selected; FListID=2 is the
        // form's second line, so row 1 is expected.
        selectedLine = grid->selectionModel()->selectedRows().value(0).row();
        // The int cast gives every script the same return type as the one that returns d.result().
        return int(QDialog::Rejected);
    });
    dialogs().expectModal([&](QDialog &d) {
        auto &view = dynamic_cast<hostapp::ExpressView &>(d);
        expressFound = view.found();
        expressFields = view.findChildren<QLabel *>().size();
        return int(QDialog::Rejected);
    });
    dialogs().expectModal([&](QDialog &d) {
        auto &editor = dynamic_cast<hostapp::CompanyEditor &>(d);
        // The single quotes check that the name is stored exactly as typed.
        editor.findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("小店 'A'"));
        auto combos = editor.findChildren<QComboBox *>();
        // Index 0 and 1 rely on findChildren returning the province box before the city box.
        combos[0]->setCurrentIndex(combos[0]->findText(QStringLiteral("浙江省")));
        combos[1]->setCurrentIndex(combos[1]->findText(QStringLiteral("杭州市")));
        // save() is called directly, without the Save button.
        editor.save();
        return int(QDialog::Accepted);
    });

    EXPECT_TRUE(host::SendToHost(win->mainHandle(), host::REQ_OPEN_SALEOUT, QStringLiteral("FFormID=5;FListID=2")));
    EXPECT_TRUE(host::SendToHost(win->mainHandle(), host::REQ_OPEN_EXPRESS, QStringLiteral("FFormID=9")));
    EXPECT_TRUE(host::SendHostMessage(win->mainHandle(), host::MSG_OPEN_COMPANY, host::REQ_COMPANY_EDITOR, 0));
    // Each of the three queued scripts must have been used by one request.
    EXPECT_TRUE(dialogs().allAnswersUsed());
    EXPECT_TRUE(saleFound);
    EXPECT_EQ(selectedLine, 1);
    EXPECT_TRUE(expressFound);
    EXPECT_GT(expressFields, 4);
    // requests() records each request as code and argument text; the first one is the sale-out
    // request with its arguments as sent.
    EXPECT_EQ(win->requests().first(), QStringLiteral("3004:FFormID=5;FListID=2"));

    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FName, FProvinceID, FCityID from t_comCompany order by FID desc limit 1"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("小店 'A'"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FProvinceID")).AsInteger(), 330000);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FCityID")).AsInteger(), 330100);
}

// 查看快递: the record under Chinese captions, the operator by name, the date and the carriage
// charge as a shop writes them; no column names.
TEST_P(HostTest, ExpressViewReadsAsTheShopSpeaks)
{
    exec(QStringLiteral("insert into t_comUser(FID,FName) values (77,'王会计')"));
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo,FExpressName,FExpressNo,FSendName,FReceiveName,FReceiveAddr,"
                        "FBiller,FDate,FAmount,FNote) values (9,2,'T1','中通快递','788000000101','张店主','李四','杭州市文三路1号',77,"
                        "'2026-12-01',12.5,'易碎')"));
    // The view is built directly over the connection and record ID, without going through a host
    // request.
    hostapp::ExpressView view(conn(), 9);
    ASSERT_TRUE(view.found());
    QStringList shown;
    for (QLabel *l : view.findChildren<QLabel *>())
        shown << l->text();
    const QString all = shown.join(u'|');
    // No database column name may show through in any label.
    for (const char *raw : {"FID", "FFromType", "FBiller", "FExpressNo", "FAmount"})
        EXPECT_FALSE(all.contains(QLatin1String(raw))) << raw << " in " << all.toStdString();
    // Source type 2 with number T1 reads as 淘宝订单 T1, and the amount 12.5 is shown with two
    // decimals as 12.50.
    for (const char *text : {"快递公司：", "中通快递", "快递单号：", "788000000101", "来源：", "淘宝订单 T1", "制单人：", "王会计",
                             "日期：", "2026-12-01", "运费：", "12.50", "张店主", "李四", "杭州市文三路1号", "易碎"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " not in " << all.toStdString();
    // The label holds the user's name looked up from t_comUser, not the ID 77.
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("制单人"))->text(), QStringLiteral("王会计"));
}

// Qt's own texts come in Chinese: the standard buttons and the file dialog.
TEST(HostTranslations, StandardTextsAreChinese)
{
    // InstallQtChineseTranslations returns false when it cannot find Qt's Chinese translation
    // files.
    ASSERT_TRUE(hostapp::InstallQtChineseTranslations(*QCoreApplication::instance()))
        << "Qt's Chinese translations (qt6-translations-l10n) are missing";
    QMessageBox box(QMessageBox::Question, QStringLiteral("问"), QStringLiteral("继续?"), QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text(), no = box.button(QMessageBox::No)->text();
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    const QString ok = buttons.button(QDialogButtonBox::Ok)->text();
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    // A translated "Look in:" shows that the installed translators cover QFileDialog's texts too.
    const QString look = QCoreApplication::translate("QFileDialog", "Look in:");
    // Back to Qt's own words for the other tests of this program.
    QLocale::setDefault(QLocale::c());
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    // startsWith leaves room for anything that follows the word on the button.
    EXPECT_TRUE(yes.startsWith(QStringLiteral("是"))) << yes.toStdString();
    EXPECT_TRUE(no.startsWith(QStringLiteral("否"))) << no.toStdString();
    EXPECT_TRUE(ok.startsWith(QStringLiteral("确定"))) << ok.toStdString();
    EXPECT_NE(look, QStringLiteral("Look in:"));
}

// 系统设置: 测试连接 says how the connection went, in the database's words when it fails; 保存
// of a server that cannot be reached is refused and the window stays.
TEST(HostSettingsDialog, TestsTheConnectionAndSavesOnlyOneThatWorks)
{
    // The scoped dialogs record message texts instead of showing them.
    ui::ScopedDialogs dialogs;
    QTemporaryDir home;
    host::HostSettings s;
    s.database.kind = QStringLiteral("MariaDB");
    s.database.host = QStringLiteral("127.0.0.1");
    // Port 1 gives a server that cannot be reached.
    s.database.port = 1;
    s.database.name = QStringLiteral("shop");
    s.database.user = QStringLiteral("shop");
    hostapp::SettingsDialog dlg(s, nullptr, home.path());
    dlg.show();
    QTest::mouseClick(dlg.btnTestConnection, Qt::LeftButton);
    ASSERT_EQ(dialogs->texts().size(), 1u);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("无法连接数据库：\n连不上数据库服务器，请检查服务器地址、端口，以及服务器是否已启动。\n服务器的答复："))) << dialogs->texts()[0].toStdString();
    // The text must be longer than the fixed Chinese lead-in, so the database's own words follow
    // it.
    EXPECT_GT(dialogs->texts()[0].size(), 60) << "the database says why";
    QPushButton *save = dlg.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // Save with an unreachable server is refused: the dialog stays open and is not accepted, and a
    // second message explains why.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), int(QDialog::Accepted));
    ASSERT_EQ(dialogs->texts().size(), 2u);
    EXPECT_TRUE(dialogs->texts()[1].startsWith(QStringLiteral("无法连接数据库，设置未保存："))) << dialogs->texts()[1].toStdString();

    // The embedded database: the test works and 保存 closes.
    auto *kind = dlg.findChild<QComboBox *>(QStringLiteral("cbDbKind"));
    kind->setCurrentIndex(0);
    QTest::mouseClick(dlg.btnTestConnection, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts().last(), QStringLiteral("连接成功。"));
    // With a connection that works, Save accepts the dialog.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
}

// 测试连接 against the test server says in Chinese what is wrong, the server's words after.
TEST(HostSettingsDialog, ConnectionFailuresAreNamedInChinese)
{
    // The test server is described by its port and a password file; without them the test is
    // skipped, unless VUZIV_TEST_MARIADB is "required", in which case it fails.
    const QString port = qEnvironmentVariable("VUZIV_TEST_MARIADB_PORT");
    QFile pw(qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"));
    if (port.isEmpty() || !pw.open(QIODevice::ReadOnly)) {
        if (qEnvironmentVariable("VUZIV_TEST_MARIADB") == QStringLiteral("required"))
            FAIL() << "no MariaDB test server";
        GTEST_SKIP() << "no MariaDB test server";
    }
    // trimmed drops the line break at the end of the password file.
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    struct Case {
        QString password, database, said, server;
    } cases[] = {
        {QStringLiteral("wrong'+%&=#;\"😀"), QStringLiteral("mysql"), QStringLiteral("用户名或密码不对，服务器拒绝登陆。"), QStringLiteral("Access denied")},
        {password, QStringLiteral("no_such_shop"), QStringLiteral("服务器上没有这个数据库，请检查数据库名。"), QStringLiteral("Unknown database")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        // Fresh scoped dialogs for each case, so each case sees exactly one message.
        ui::ScopedDialogs dialogs;
        QTemporaryDir home;
        host::HostSettings s;
        s.database.kind = QStringLiteral("MariaDB");
        s.database.host = QStringLiteral("127.0.0.1");
        s.database.port = port.toInt();
        s.database.name = c.database;
        s.database.user = QStringLiteral("vuziv");
        s.database.password = c.password;
        hostapp::SettingsDialog dlg(s, nullptr, home.path());
        dlg.show();
        QTest::mouseClick(dlg.btnTestConnection, Qt::LeftButton);
        ASSERT_EQ(dialogs->texts().size(), 1u);
        const QString text = dialogs->texts()[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接数据库：\n") + c.said + QStringLiteral("\n服务器的答复："))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.server)) << text.toStdString();
    }
}

TEST(HostCommandLine, ListRefusesATabItDoesNotHave)
{
    QTemporaryDir home;
    QProcess p;
    p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"),
            {QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--tab"), QStringLiteral("待付款")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A tab the list command does not have ends with exit code 2 and the list of existing tabs on
    // stderr; stdout stays empty.
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("vuziv-host: 没有“待付款”这个页签，可用的页签：所有订单, 待发货, 已发货, 交易成功, 交易关闭")))
        << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(HostCommandLine, InitDbCreatesThenUpgradesAndReportsFailures)
{
    QTemporaryDir home;
    // stdout and stderr are read together, so each check below sees all that a run printed.
    auto run = [&](QString *out) {
        QProcess p;
        p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), {QStringLiteral("--home"), home.path(), QStringLiteral("--init-db")});
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(run(&out), 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("数据库已就绪：新建 "))) << out.toStdString();
    // The first run on an empty home creates tables, so its count is not 0.
    EXPECT_FALSE(out.contains(QStringLiteral("新建 0 张表")));
    EXPECT_EQ(run(&out), 0);
    // The second run finds everything in place and reports zero of each.
    EXPECT_TRUE(out.contains(QStringLiteral("数据库已就绪：新建 0 张表，新增 0 个字段，写入 0 行基础数据。"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("vuziv.db"))));

    // A server that is not there: a readable error and a failing exit code.
    writeFile(home.filePath(QStringLiteral("corv.ini")), "[Database]\nKind=MariaDB\nPort=1\n");
    // A database that cannot be readied gives exit code 1, unlike the 2 of a refused command line.
    EXPECT_EQ(run(&out), 1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("数据库未能就绪："))) << out.toStdString();
}

// The help says 登陆 as every window does.
TEST(HostHelp, SaysLoginAsTheWindowsDo)
{
    // The pages are read from the source tree; at least one must exist, and none may use 登录.
    const QDir help(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Help"));
    const QStringList pages = help.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    for (const QString &page : pages) {
        const QString text = QString::fromUtf8(readFile(help.filePath(page)));
        EXPECT_FALSE(text.contains(QStringLiteral("登录"))) << page.toStdString();
    }
}

TEST(HostPlugin, MissingLibraryIsReported)
{
    hostapp::PluginLoader loader;
    // A path that does not exist fails to load and leaves a non-empty error text.
    EXPECT_FALSE(loader.load(QStringLiteral("/nonexistent/libVuzIV.so")));
    EXPECT_FALSE(loader.error().isEmpty());
}

// Every TEST_P of HostTest runs once for each backend from Backends(), named by BackendName.
INSTANTIATE_TEST_SUITE_P(Host, HostTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
