#pragma once
// "扫描发货": the packing-table window. A barcode scanner types the waybill number and Enter into
// the input line; the parcel is found and marked scanned at once, and a big coloured line with a
// sound says what happened (found, scanned before, unknown number, closed or refunded, shipped).
// F2 takes the last scan back; F9 confirms shipment of every parcel this operator scanned, in one
// batch through the shipment rules, with their summary. Rules: taobao/ParcelScan, taobao/Shipment.

#include "common/DBFun.h"
#include "taobao/ParcelScan.h"
#include "taobao/SellerAddress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFBaseForm_ScanShip : public QDialog {
    Q_OBJECT
public:
    TFBaseForm_ScanShip(QWidget *parent, db::TUniConnection &conn, TTopCaller call, QString operatorName,
                        TSellerCompany company, TDBFun dbFun);

    // The state the feedback line shows: "idle", "found", "duplicate", "unknown", "closed",
    // "shipped", "undone" (also the line's "state" property).
    QString FeedbackState() const { return m_state; }
    int ScannedCount() const { return m_count; }
    const TScanOutcome &LastOutcome() const { return m_last; }

    // The sound of an outcome; QApplication::beep by default (once when found, three times
    // when not). Tests record it.
    std::function<void(TScanOutcome::Kind kind)> sound;

    QLineEdit *edt_scan = nullptr;
    QLabel *lbl_feedback = nullptr, *lbl_count = nullptr;
    QListWidget *lst_scans = nullptr;
    QPushButton *btn_undo = nullptr, *btn_confirm = nullptr, *btn_close = nullptr;

private:
    void scan();
    void undo();
    void confirm();
    void showFeedback(const QString &state, const QString &text);
    void refreshCount();

    db::TUniConnection &m_conn;
    TTopCaller m_call;
    QString m_operator;
    TSellerCompany m_company;
    TDBFun m_dbFun;
    QString m_state = QStringLiteral("idle");
    int m_count = 0;
    TScanOutcome m_last;
    QList<QPair<qlonglong, QString>> m_undo;   // this session's marks (id, number), newest last
};
