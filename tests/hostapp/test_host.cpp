// The host application: seeding its home, loading the plug-in, and answering its requests.
#include "tests/support/TestDb.h"

#include "hostapp/HostDialogs.h"
#include "hostapp/HostHome.h"
#include "hostapp/HostMainWindow.h"
#include "hostapp/PluginLoader.h"
#include "platform/host/HostWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

using testing_support::HostFixture;

namespace {
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HostTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(plugin.load(QStringLiteral(VUZIV_PLUGIN_FILE))) << plugin.error().toStdString();
        win = std::make_unique<hostapp::HostMainWindow>(dm(), plugin);
    }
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

TEST(HostHome, SeedsMissingFilesAndKeepsTheUsers)
{
    QTemporaryDir res, home;
    writeFile(res.filePath(QStringLiteral("Reports/Express/template/template.grf")), "base");
    writeFile(res.filePath(QStringLiteral("Help/淘宝订单.htm")), "help");
    writeFile(res.filePath(QStringLiteral("loading.gif")), "gif");
    writeFile(home.filePath(QStringLiteral("Help/淘宝订单.htm")), "mine");

    const QStringList copied = hostapp::SeedHome(home.path(), res.path());
    EXPECT_EQ(copied.size(), 2);
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("Help/淘宝订单.htm"))), QByteArray("mine"));
    EXPECT_EQ(readFile(home.filePath(QStringLiteral("Reports/Express/template/template.grf"))), QByteArray("base"));
    for (const char *dir : {"log", "Reports/Express/temp", "Reports/Bill", "Reports/BillBak"})
        EXPECT_TRUE(QDir(home.filePath(QLatin1String(dir))).exists()) << dir;
    EXPECT_TRUE(hostapp::SeedHome(home.path(), res.path()).isEmpty());

    // A home below a plain file cannot be made: a readable error, not a crash.
    writeFile(home.filePath(QStringLiteral("plain")), "x");
    EXPECT_THROW(hostapp::SeedHome(home.filePath(QStringLiteral("plain/home")), res.path()), std::runtime_error);
}

TEST(HostHome, RequestArguments)
{
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12;FListID=3"), QStringLiteral("FListID")), 3);
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12"), QStringLiteral("FFormID")), 12);
    EXPECT_EQ(hostapp::RequestArg(QStringLiteral("FFormID=12"), QStringLiteral("FListID")), 0);
}

TEST_P(HostTest, WorkbenchOpensInTheWorkAreaAndClosesOnItsExitRequest)
{
    win->openWorkbench();
    EXPECT_TRUE(win->workbenchOpen());
    QList<QWidget *> inArea = win->workArea()->findChildren<QWidget *>(QStringLiteral("FBaseForm_TaobaoList"));
    ASSERT_EQ(inArea.size(), 1);
    inArea.first()->findChild<QAction *>(QStringLiteral("act_Close"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(win->workbenchOpen());
    EXPECT_TRUE(win->requests().contains(QStringLiteral("msg 1035:3023")));
}

TEST_P(HostTest, AnswersBillExpressAndCompanyRequests)
{
    exec(QStringLiteral("insert into t_saleoutform(FID,FBillNo) values (5,'CHD20240300001')"));
    exec(QStringLiteral("insert into t_saleoutlist(FID,FFormID,FNumber) values (1,5,2)"));
    exec(QStringLiteral("insert into t_saleoutlist(FID,FFormID,FNumber) values (2,5,3)"));
    exec(QStringLiteral("insert into t_express(FID,FExpressNo) values (9,'SF3301')"));

    int selectedLine = -1, expressFields = 0;
    bool saleFound = false, expressFound = false;
    dialogs().expectModal([&](QDialog &d) {
        auto &view = dynamic_cast<hostapp::SaleOutView &>(d);
        saleFound = view.found();
        auto *grid = view.findChild<QTableView *>(QStringLiteral("gridLines"));
        selectedLine = grid->selectionModel()->selectedRows().value(0).row();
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
        editor.findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("小店 'A'"));
        auto combos = editor.findChildren<QComboBox *>();
        combos[0]->setCurrentIndex(combos[0]->findText(QStringLiteral("浙江省")));
        combos[1]->setCurrentIndex(combos[1]->findText(QStringLiteral("杭州市")));
        editor.save();
        return int(QDialog::Accepted);
    });

    EXPECT_TRUE(host::SendToHost(win->mainHandle(), host::REQ_OPEN_SALEOUT, QStringLiteral("FFormID=5;FListID=2")));
    EXPECT_TRUE(host::SendToHost(win->mainHandle(), host::REQ_OPEN_EXPRESS, QStringLiteral("FFormID=9")));
    EXPECT_TRUE(host::SendHostMessage(win->mainHandle(), host::MSG_OPEN_COMPANY, host::REQ_COMPANY_EDITOR, 0));
    EXPECT_TRUE(dialogs().allAnswersUsed());
    EXPECT_TRUE(saleFound);
    EXPECT_EQ(selectedLine, 1);
    EXPECT_TRUE(expressFound);
    EXPECT_GT(expressFields, 4);
    EXPECT_EQ(win->requests().first(), QStringLiteral("3004:FFormID=5;FListID=2"));

    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FName, FProvinceID, FCityID from t_comCompany order by FID desc limit 1"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("小店 'A'"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FProvinceID")).AsInteger(), 330000);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FCityID")).AsInteger(), 330100);
}

TEST(HostCommandLine, InitDbCreatesThenUpgradesAndReportsFailures)
{
    QTemporaryDir home;
    auto run = [&](QString *out) {
        QProcess p;
        p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), {QStringLiteral("--home"), home.path(), QStringLiteral("--init-db")});
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(run(&out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tables created"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral(" 0 tables created")));
    EXPECT_EQ(run(&out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("0 tables created, 0 columns added, 0 rows seeded"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("vuziv.db"))));

    // A server that is not there: a readable error and a failing exit code.
    writeFile(home.filePath(QStringLiteral("corv.ini")), "[Database]\nKind=MariaDB\nPort=1\n");
    EXPECT_EQ(run(&out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Cannot open the database"))) << out.toStdString();
}

TEST(HostPlugin, MissingLibraryIsReported)
{
    hostapp::PluginLoader loader;
    EXPECT_FALSE(loader.load(QStringLiteral("/nonexistent/libVuzIV.so")));
    EXPECT_FALSE(loader.error().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Host, HostTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
