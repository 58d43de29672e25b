// The plug-in boundary as the host sees it: the library is loaded with dlopen and driven only
// through GetBillInts and the bill service.
#include "tests/support/TestDb.h"

#include "platform/host/BaseForm.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Clock.h"
#include "plugin/IBillService.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <dlfcn.h>

#include <stdexcept>

using testing_support::HostFixture;

namespace {

// Records what the host's main window receives.
class FakeHostWindow : public QWidget {
public:
    QStringList received;
    bool event(QEvent *e) override
    {
        if (e->type() == host::HostMessageEvent::eventType()) {
            auto *m = static_cast<host::HostMessageEvent *>(e);
            received << QStringLiteral("%1/%2/%3").arg(m->msg).arg(m->wParam).arg(m->text());
            return true;
        }
        return QWidget::event(e);
    }
};

// A host whose message boxes cannot be shown (no screen, a broken service): the one way a
// failure gets past the action runner and reaches the bill service's own guard.
class BrokenDialogs : public ui::DialogService {
public:
    void message(ui::MsgKind, const QString &, const QString &) override { throw std::runtime_error("no screen"); }
    bool question(const QString &, const QString &) override { throw std::runtime_error("no screen"); }
    int execModal(QDialog &) override { throw std::runtime_error("no screen"); }
};

// Refuses every close request.
class RefuseClose : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        return false;
    }
};

class BillServiceTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_lib = dlopen(VUZIV_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
        getBillInts = reinterpret_cast<TGetBillInts>(dlsym(m_lib, GetBillIntsName));
        ASSERT_NE(getBillInts, nullptr);
        area = new QWidget;
        new QVBoxLayout(area);
        mainA = new FakeHostWindow;
        mainB = new FakeHostWindow;
        areaHandle = host::RegisterWindow(area);
        handleA = host::RegisterWindow(mainA);
        handleB = host::RegisterWindow(mainB);
    }
    void TearDown() override
    {
        delete area;
        delete mainA;
        delete mainB;
        QApplication::processEvents();
        HostFixture::TearDown();
    }
    HRESULT_ edit(IBillService *s, int cmd, int mainHandle = 0)
    {
        return s->BillEdit(cmd, std::uint32_t(mainHandle), areaHandle, 3004, 0, 0, 0, "ignored", 0);
    }
    QList<TFBaseForm *> workbenches() const { return area->findChildren<TFBaseForm *>(); }

    void *m_lib = nullptr;
    TGetBillInts getBillInts = nullptr;
    QWidget *area = nullptr;
    FakeHostWindow *mainA = nullptr, *mainB = nullptr;
    int areaHandle = 0, handleA = 0, handleB = 0;
};

} // namespace

TEST_P(BillServiceTest, OpenAskCloseSequence)
{
    IBillService *s = getBillInts();
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0);
    s->BillCursorFocus(0, 0, 0, nullptr);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0) << "a focus call with nothing open opens nothing";
    EXPECT_EQ(edit(s, CMD_CLOSE_WORKBENCH), S_FALSE_) << "nothing to close";

    EXPECT_EQ(edit(s, CMD_OPEN_WORKBENCH, handleA), 0);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 1);
    ASSERT_EQ(workbenches().size(), 1);
    EXPECT_EQ(workbenches().first()->windowTitle(), QStringLiteral("淘宝订单"));
    EXPECT_FALSE(workbenches().first()->isHidden());

    // A second open makes no second window and keeps the first main handle.
    EXPECT_EQ(edit(s, CMD_OPEN_WORKBENCH, handleB), 0);
    ASSERT_EQ(workbenches().size(), 1);

    // The host hands the focus back to the workbench, away from its own field.
    auto *hostField = new QLineEdit(area);
    hostField->setFocus();
    ASSERT_EQ(area->focusWidget(), hostField);
    s->BillCursorFocus(0, 0, 0, nullptr);
    EXPECT_EQ(area->focusWidget(), workbenches().first());
    auto *quit = workbenches().first()->findChild<QAction *>(QStringLiteral("act_Close"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    QApplication::processEvents();
    EXPECT_EQ(mainA->received, QStringList{QStringLiteral("1035/3023/")});
    EXPECT_TRUE(mainB->received.isEmpty());
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 1) << "the exit action only asks the host";

    EXPECT_EQ(edit(s, CMD_CLOSE_WORKBENCH), 0);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(workbenches().isEmpty());

    EXPECT_EQ(edit(s, CMD_OPEN_WORKBENCH, handleB), 0) << "a new window after a close";
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 1);
    EXPECT_EQ(edit(s, CMD_CLOSE_WORKBENCH), 0);
    EXPECT_EQ(edit(s, 4711), S_FALSE_);
    EXPECT_EQ(s->_Release(), 0);
}

TEST_P(BillServiceTest, RefusedCloseKeepsTheWorkbench)
{
    IBillService *s = getBillInts();
    edit(s, CMD_OPEN_WORKBENCH, handleA);
    ASSERT_EQ(workbenches().size(), 1);
    RefuseClose refuse;
    workbenches().first()->installEventFilter(&refuse);
    EXPECT_NE(edit(s, CMD_CLOSE_WORKBENCH), 0);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 1);
    workbenches().first()->removeEventFilter(&refuse);
    EXPECT_EQ(edit(s, CMD_CLOSE_WORKBENCH), 0);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0);
    s->_Release();
}

TEST_P(BillServiceTest, ServicesShareTheOneWorkbenchAndCountReferences)
{
    IBillService *a = getBillInts();
    IBillService *b = getBillInts();
    ASSERT_NE(a, b);
    edit(a, CMD_OPEN_WORKBENCH, handleA);
    EXPECT_EQ(edit(b, CMD_IS_OPEN), 1);
    edit(b, CMD_OPEN_WORKBENCH, handleB);
    EXPECT_EQ(workbenches().size(), 1);
    EXPECT_EQ(edit(b, CMD_CLOSE_WORKBENCH), 0);
    EXPECT_EQ(edit(a, CMD_IS_OPEN), 0);

    EXPECT_EQ(a->_AddRef(), 2);
    void *unk = nullptr;
    EXPECT_EQ(a->QueryInterface(IID_IUnknown_, &unk), S_OK_);
    EXPECT_NE(unk, nullptr);
    void *none = reinterpret_cast<void *>(1);
    const TGUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(a->QueryInterface(other, &none), E_NOINTERFACE_);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(static_cast<IInterface_ *>(unk)->_Release(), 2);
    EXPECT_EQ(a->_Release(), 1);
    EXPECT_EQ(a->_Release(), 0);
    // The other service is untouched by the first one's end.
    EXPECT_EQ(edit(b, CMD_IS_OPEN), 0);
    EXPECT_EQ(b->_Release(), 0);
}

// Opening is the user's action: a failure is the standard error message, the workbench stays
// closed and the host hears the failure code instead of an exception.
TEST_P(BillServiceTest, FailedOpeningIsTheStandardErrorMessage)
{
    IBillService *s = getBillInts();
    conn().Close();
    EXPECT_EQ(edit(s, CMD_OPEN_WORKBENCH, handleA), S_FALSE_);
    ASSERT_EQ(dialogs().seen().size(), 1u);
    EXPECT_EQ(dialogs().seen()[0].kind, ui::MsgKind::Error);
    EXPECT_TRUE(dialogs().seen()[0].text.contains(QStringLiteral("not connected"))) << dialogs().seen()[0].text.toStdString();
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0);
    EXPECT_TRUE(workbenches().isEmpty());
    s->_Release();
}

// What escapes even the action runner stops at the boundary: the host gets the failure code,
// the daily log names the call, and the service goes on answering.
TEST_P(BillServiceTest, EscapedFailureIsLoggedWithItsCommandAndAnswered)
{
    IBillService *s = getBillInts();
    ui::SetFixedNow(QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12)));
    auto broken = ui::installDialogs(std::make_shared<BrokenDialogs>());
    conn().Close();
    const HRESULT_ answer = edit(s, CMD_OPEN_WORKBENCH, handleA);
    ui::installDialogs(broken);
    ui::SetFixedNow({});

    EXPECT_EQ(answer, S_FALSE_);
    EXPECT_EQ(edit(s, CMD_IS_OPEN), 0);
    QFile log(QDir(home()).filePath(QStringLiteral("log/20261212.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), QStringLiteral("2026-12-12 10:11:12 : BillEdit 1001: no screen;\n"));
    s->_Release();
}

TEST(PluginLibrary, ExportsOnlyGetBillInts)
{
    // The dynamic symbol table of the library, as the loader sees it.
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(VUZIV_PLUGIN_FILE)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList names;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char(' '), -1);
    EXPECT_EQ(names, QStringList{QStringLiteral("GetBillInts")});
}

INSTANTIATE_TEST_SUITE_P(Plugin, BillServiceTest, ::testing::Values(std::string("sqlite")), testing_support::BackendName);
