#pragma once
// The bill service: the host's only door into the plug-in. Every service object drives the one
// library-wide workbench.

#include "plugin/cvCallDLL.h"

class TFBaseForm_TaobaoList;

class TTBService : public TcvInterfacedObject, public IBillService {
public:
    HRESULT_ QueryInterface(const TGUID &iid, void **obj) override { return TcvInterfacedObject::QueryInterface(iid, obj); }
    std::int32_t _AddRef() override { return TcvInterfacedObject::_AddRef(); }
    std::int32_t _Release() override { return TcvInterfacedObject::_Release(); }

    HRESULT_ BillEdit(std::int32_t CmdIndex, std::uint32_t MainHandle, std::int32_t SheelHandle, std::int32_t BillTypeID,
                      std::int32_t OperationTypeID, std::int32_t BillID, std::int32_t ParamTypeID,
                      const char *ParamValue, std::int32_t ListID) override;
    HRESULT_ BillDisplay(std::int32_t BillID, std::int32_t BillTypeID, std::int32_t OperationTypeID,
                         const char *InFilter, std::int32_t ParamTypeID, const char *ParamValue) override;
    HRESULT_ BillList(std::int32_t FormType, std::uint32_t MainHandle, std::int32_t SheelHandle,
                      std::int32_t BillTypeID) override;
    HRESULT_ BillDetailList(std::int32_t FormType, std::uint32_t MainHandle, std::int32_t SheelHandle,
                            std::int32_t BillTypeID, const char *InFilter) override;
    HRESULT_ BillCursorFocus(std::uint32_t MainHandle, std::int32_t SheelHandle, std::int32_t BillTypeID,
                             const char *BillGridTypeID) override;

protected:
    void *GetInterface(const TGUID &iid) override;
};

// A new bill service holding the host's reference, or nullptr (logged) when it cannot be made.
IBillService *MakeBillService();

// The one open workbench of the library, or nullptr.
TFBaseForm_TaobaoList *CurrentWorkbench();
