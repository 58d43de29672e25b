#include "plugin/UnitBillTBInts.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QPointer>

#include <exception>

namespace {
// The library-wide workbench reference; a QPointer so that a window destroyed behind our back
// never leaves a dangling reference.
QPointer<TFBaseForm_TaobaoList> g_workbench;

// Nothing crosses the plug-in boundary.
template <class F>
HRESULT_ guarded(F &&f)
{
    try {
        return f();
    } catch (const std::exception &) {
        return S_FALSE_;
    } catch (...) {
        return S_FALSE_;
    }
}
} // namespace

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
    return guarded([&]() -> HRESULT_ {
        switch (CmdIndex) {
        case CMD_OPEN_WORKBENCH:
            if (!g_workbench) {
                auto *w = new TFBaseForm_TaobaoList(nullptr, SheelHandle);
                w->FMainHandle = MainHandle;
                g_workbench = w;
                w->show();
            }
            return S_OK_;
        case CMD_IS_OPEN:
            return g_workbench ? 1 : 0;
        case CMD_CLOSE_WORKBENCH:
            if (g_workbench && g_workbench->qmClose()) {
                g_workbench = nullptr;
                return S_OK_;
            }
            return S_FALSE_;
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
    return guarded([&]() -> HRESULT_ {
        if (g_workbench)
            g_workbench->SetCursorFocus();
        return S_OK_;
    });
}
