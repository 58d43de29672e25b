#pragma once
// The bill service interface between the host and the order plug-in. The layout is that of a
// reference-counted interface: three counting slots, then the five bill methods. Texts travel
// as NUL-terminated UTF-8 (a null pointer is an empty text).

#include <cstdint>

using HRESULT_ = std::int32_t;

struct TGUID {
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::uint8_t D4[8];
};

inline bool operator==(const TGUID &a, const TGUID &b)
{
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.D4[i] != b.D4[i])
            return false;
    return true;
}

// 00000000-0000-0000-C000-000000000046
constexpr TGUID IID_IUnknown_ = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The bill service is declared without an identifier of its own.
constexpr TGUID IID_IBillService = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr HRESULT_ S_OK_ = 0;
constexpr HRESULT_ S_FALSE_ = 1;
constexpr HRESULT_ E_NOINTERFACE_ = HRESULT_(0x80004002u);

struct IInterface_ {
    virtual HRESULT_ QueryInterface(const TGUID &iid, void **obj) = 0;
    virtual std::int32_t _AddRef() = 0;
    virtual std::int32_t _Release() = 0;
};

struct IBillService : IInterface_ {
    virtual HRESULT_ BillEdit(std::int32_t CmdIndex, std::uint32_t MainHandle, std::int32_t SheelHandle,
                              std::int32_t BillTypeID, std::int32_t OperationTypeID, std::int32_t BillID,
                              std::int32_t ParamTypeID, const char *ParamValue, std::int32_t ListID) = 0;
    virtual HRESULT_ BillDisplay(std::int32_t BillID, std::int32_t BillTypeID, std::int32_t OperationTypeID,
                                 const char *InFilter, std::int32_t ParamTypeID, const char *ParamValue) = 0;
    virtual HRESULT_ BillList(std::int32_t FormType, std::uint32_t MainHandle, std::int32_t SheelHandle,
                              std::int32_t BillTypeID) = 0;
    virtual HRESULT_ BillDetailList(std::int32_t FormType, std::uint32_t MainHandle, std::int32_t SheelHandle,
                                    std::int32_t BillTypeID, const char *InFilter) = 0;
    virtual HRESULT_ BillCursorFocus(std::uint32_t MainHandle, std::int32_t SheelHandle, std::int32_t BillTypeID,
                                     const char *BillGridTypeID) = 0;
};

// The one export of the plug-in library.
using TGetBillInts = IBillService *(*)();
constexpr const char *GetBillIntsName = "GetBillInts";

// Bill service commands.
enum : std::int32_t { CMD_OPEN_WORKBENCH = 1001, CMD_IS_OPEN = 1010, CMD_CLOSE_WORKBENCH = 1020 };
// CMD_CLOSE_WORKBENCH answers S_OK_ (closed), S_FALSE_ (stays open), or this: Taobao calls were
// running and the user chose to stop them; the workbench asks to be closed once they have.
constexpr HRESULT_ CLOSE_AFTER_RUN_ = 2;
