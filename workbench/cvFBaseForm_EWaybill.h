#pragma once
// "电子面单": takes electronic waybill numbers for the workbench's selected orders from one
// subscription (courier and branch) the user chooses (the last one used is chosen again), shows
// where the run is with a stop button and the branch's quantity the platform answers after it,
// gives numbers back (busy like a run: one call at a time), and prints the labels. The rules are
// in taobao/CainiaoWaybill; calls travel through the caller the workbench hands over (off the
// user-interface thread there).

#include "fulfilment/EWaybills.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFBaseForm_EWaybill : public QDialog {
    Q_OBJECT
public:
    TFBaseForm_EWaybill(QWidget *parent, const TDesk &desk, TTopCaller call, QStringList tids, TExpressSender shop);

    // Asks the platform for the subscriptions and fills the choice; a refusal is shown and the
    // choice stays empty.
    void LoadSubscriptions();
    const QList<TWaybillSubscription> &Subscriptions() const { return m_subs; }
    bool Running() const { return m_running; }
    const TEWaybillResult &LastResult() const { return m_result; }
    const QStringList &Tids() const { return m_tids; }   // the orders handed over, in the workbench's grid order

    // Prints (preview false) or previews the labels of the selected orders that hold a number;
    // the workbench sets it.
    std::function<void(const QStringList &tids, const QString &size, bool preview)> printLabels;

    QComboBox *cb_subscription = nullptr, *cb_labelSize = nullptr;
    QLabel *lbl_orders = nullptr, *lbl_progress = nullptr;
    QPushButton *btn_take = nullptr, *btn_stop = nullptr, *btn_cancelNo = nullptr, *btn_print = nullptr,
                *btn_preview = nullptr, *btn_close = nullptr;
    QPlainTextEdit *txt_result = nullptr;

protected:
    void reject() override;   // no closing while a run goes on

private:
    void take();
    void giveBack();
    void setRunning(bool running);
    // The branch's quantity as the platform answers it now, into the choice's captions.
    void refreshQuantity(const QString &cpCode);
    static QString subscriptionKey(const TWaybillSubscription &s);

    TDesk m_desk;   // its connection, and the user the express records are keyed by
    TTopCaller m_call;
    QStringList m_tids;
    TExpressSender m_shop;
    QList<TWaybillSubscription> m_subs;
    TEWaybillResult m_result;
    bool m_running = false;
    bool m_stop = false;
};
