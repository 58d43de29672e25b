#pragma once
// The order workbench: the plug-in's main window inside the host.

#include "common/DBFun.h"
#include "platform/host/BaseForm.h"

#include <QHash>
#include <cstdint>

class QAction;
class QToolBar;
class QLabel;

class TFBaseForm_TaobaoList : public TFBaseForm {
    Q_OBJECT
public:
    TFBaseForm_TaobaoList(QWidget *owner, int sheelHandle);
    ~TFBaseForm_TaobaoList() override;

    // Called by the host through the bill service when the workbench gets the focus back.
    void SetCursorFocus();

    std::uint32_t FMainHandle = 0;
    QString FBillCaption;
    TDBFun GDbFun;

    QAction *act_TaoShop = nullptr;
    QAction *act_OtherDownOrder = nullptr;
    QAction *act_ExpView = nullptr;
    QAction *act_designer = nullptr;
    QAction *act_CreateSaleOut = nullptr;
    QAction *act_billprint = nullptr;
    QAction *act_billPreview = nullptr;
    QAction *act_SaleOutView = nullptr;
    QAction *act_help = nullptr;
    QAction *act_Close = nullptr;
    QToolBar *toolBar() const { return m_toolbar; }
    int focusCount() const { return m_focusCount; }

protected:
    void Loaded() override;

private:
    QAction *addAction_(const QString &name, const QString &caption, const QString &hint = QString());
    QToolBar *m_toolbar = nullptr;
    QLabel *m_placeholder = nullptr;
    int m_focusCount = 0;
};
