#pragma once
// "更多订单下载": which trades the download fetches — a status and a creation window — and for
// which seller account. It reads the seller's last download date and talks to nobody else.

#include "platform/db/UniQuery.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QPushButton;
class QRadioButton;

class TFBaseForm_TaobaoList_OrderFilter : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_TaobaoList_OrderFilter(QWidget *owner);

    // Set by the caller before showing.
    QString Seller;
    db::TUniQuery *qryshop = nullptr;   // the workbench's seller list; not owned
    // Results after "确定更新".
    QString Status_Type, start_created, end_created;
    QString sSQL;

    QRadioButton *rzRB_LastGetDate, *rzRB_CustomDate, *rzRB_AllDate;
    QDateTimeEdit *edt_Last_GetDate, *edt_LastEndDate, *edt_BeginDate, *edt_EndDate;
    QRadioButton *rzRB_Trade, *rzRB_SendGoods, *rzRB_BuyerPay, *rzRB_Finished, *rzRB_Closed;
    QComboBox *cb_seller;
    QPushButton *btnSave, *btnCancel;

    // The choices turned into the results (what "确定更新" does before closing).
    void TakeChoices();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_prepared = false;
    void prepare();
};
