#include "plugin/UnitBillTBInts.h"
#include "common/DBFun.h"
#include "platform/ui/Action.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QPointer>

#include <exception>
#include <optional>

namespace {
// The library-wide workbench reference; a QPointer so that a window destroyed behind our back
// never leaves a dangling reference.
QPointer<TFBaseForm_TaobaoList> g_workbench;

// Even the log line must not throw past the boundary (an allocation can); if it cannot be
// written the failure code is all that is left.
void logEscaped(const char *call, std::optional<std::int32_t> command, const char *what) noexcept
{
    try {
        QString line = QString::fromLatin1(call);
        if (command)
            line += QLatin1Char(' ') + QString::number(*command);
        AppendDailyLog(line + QStringLiteral(": ") + QString::fromUtf8(what));
    } catch (...) {
    }
}

// Nothing crosses the plug-in boundary: the host was not built to receive our exceptions. What
// gets this far has already escaped every action runner, so nobody has seen it; the daily log,
// with the call and its command, is the only trace a shop can send us.
template <class F>
HRESULT_ guarded(const char *call, std::optional<std::int32_t> command, F &&f) noexcept
{
    try {
        return f();
    } catch (const std::exception &e) {
        logEscaped(call, command, e.what());
    } catch (...) {
        logEscaped(call, command, "unknown exception");
    }
    return S_FALSE_;
}

// Making and showing the workbench is the user's action of opening it: a failure is shown as
// the standard error message and the workbench stays closed.
HRESULT_ openWorkbench(std::uint32_t mainHandle, std::int32_t sheelHandle)
{
    if (g_workbench)
        return S_OK_;
    const bool opened = ui::RunAction([&] {
        auto *w = new TFBaseForm_TaobaoList(nullptr, sheelHandle);
        w->FMainHandle = mainHandle;
        g_workbench = w;
        w->show();
    });
    return opened ? S_OK_ : S_FALSE_;
}
} // namespace

IBillService *MakeBillService()
{
    IBillService *service = nullptr;
    guarded("GetBillInts", std::nullopt, [&]() -> HRESULT_ {
        service = TcvInterfacedObject::Create<TTBService>();
        service->_AddRef();   // the host's reference
        return S_OK_;
    });
    return service;
}

TFBaseForm_TaobaoList *CurrentWorkbench() { return g_workbench.data(); }

void *TTBService::GetInterface(const TGUID &iid)
{
    if (iid == IID_IUnknown_)
        return static_cast<IInterface_ *>(static_cast<IBillService *>(this));
    if (iid == IID_IBillService)
        return static_cast<IBillService *>(this);
    return nullptr;
}

HRESULT_ TTBService::BillEdit(std::int32_t CmdIndex, std::uint32_t MainHandle, std::int32_t SheelHandle, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t, const char *, std::int32_t)
{
    return guarded("BillEdit", CmdIndex, [&]() -> HRESULT_ {
        switch (CmdIndex) {
        case CMD_OPEN_WORKBENCH:
            return openWorkbench(MainHandle, SheelHandle);
        case CMD_IS_OPEN:
            return g_workbench ? 1 : 0;
        case CMD_CLOSE_WORKBENCH:
            if (g_workbench && g_workbench->qmClose()) {
                g_workbench = nullptr;
                return S_OK_;
            }
            return g_workbench && g_workbench->ClosingAfterRun() ? CLOSE_AFTER_RUN_ : S_FALSE_;
        default:
            return S_FALSE_;
        }
    });
}

HRESULT_ TTBService::BillDisplay(std::int32_t, std::int32_t, std::int32_t, const char *, std::int32_t, const char *)
{
    return S_OK_;
}

HRESULT_ TTBService::BillList(std::int32_t, std::uint32_t, std::int32_t, std::int32_t) { return S_OK_; }

HRESULT_ TTBService::BillDetailList(std::int32_t, std::uint32_t, std::int32_t, std::int32_t, const char *)
{
    return S_OK_;
}

HRESULT_ TTBService::BillCursorFocus(std::uint32_t, std::int32_t, std::int32_t, const char *)
{
    return guarded("BillCursorFocus", std::nullopt, [&]() -> HRESULT_ {
        if (g_workbench)
            g_workbench->SetCursorFocus();
        return S_OK_;
    });
}
