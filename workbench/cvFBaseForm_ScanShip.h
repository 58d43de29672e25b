#pragma once
// "扫描发货": the packing-table window. A barcode scanner types the waybill number (or the order
// number of the packing slip) and Enter into the input line; the parcel is found and marked
// scanned at once, and a big coloured line with a sound says what happened (found, scanned
// before, unknown number, closed or refunded, shipped, another seller's, number given back).
// The list shows this operator's scanned parcels still waiting, rebuilt from the stored marks, so
// a reopened window has them too; F2 takes back the scan of the selected row (the newest when
// none is selected). F9 says how many parcels will go and asks, then ships every scanned order
// the shipment's checks pass, in one batch, and names the rest in its summary. Scans made while
// the batch runs are queued and scanned when it ends. Rules: taobao/ParcelScan, taobao/Shipment.

#include "common/DBFun.h"
#include "fulfilment/ParcelScan.h"
#include "taobao/SellerAddress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TFBaseForm_ScanShip : public QDialog {
    Q_OBJECT
public:
    TFBaseForm_ScanShip(QWidget *parent, db::TUniConnection &conn, TTopCaller call, QString operatorName,
                        TSellerCompany company, TDBFun dbFun);

    // The state the feedback line shows: "idle", "found", "duplicate", "unknown", "closed",
    // "shipped", "other-seller", "cancelled", "undone", "shipping" (also the line's "state"
    // property).
    QString FeedbackState() const { return m_state; }
    // The whole feedback text (the line may show it shortened to its width).
    QString FeedbackText() const { return m_feedback; }
    int ScannedCount() const { return m_count; }
    const TScanOutcome &LastOutcome() const { return m_last; }
    // Scans waiting for the running shipment to end.
    const QStringList &QueuedScans() const { return m_queue; }

    // The sound of an outcome; QApplication::beep by default (once when found, three times
    // when not). Tests record it.
    std::function<void(TScanOutcome::Kind kind)> sound;

    QLineEdit *edt_scan = nullptr;
    QLabel *lbl_operator = nullptr, *lbl_feedback = nullptr, *lbl_count = nullptr;
    QTableWidget *tbl_scanned = nullptr;   // the scanned parcels still waiting, newest first
    QListWidget *lst_log = nullptr;        // what each scan said, newest first
    QPushButton *btn_undo = nullptr, *btn_confirm = nullptr, *btn_close = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scan();
    void scanOne(const QString &number);
    void scanQueued();
    void undo();
    void confirm();
    void setShipping(bool shipping);
    void showFeedback(const QString &state, const QString &text);
    void fitFeedback();
    void log(const QString &text);
    void refreshList();
    void showCount();

    db::TUniConnection &m_conn;
    TTopCaller m_call;
    QString m_operator;
    TSellerCompany m_company;
    TDBFun m_dbFun;
    QString m_state = QStringLiteral("idle");
    QString m_feedback;
    int m_count = 0;
    bool m_shipping = false;
    QStringList m_queue;
    TScanOutcome m_last;
    QList<TScannedParcel> m_parcels;   // what tbl_scanned shows, row by row
};
