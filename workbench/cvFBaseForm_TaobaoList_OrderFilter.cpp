/*
 * A dialog that asks which trades the download fetches: a creation window, a trade status and a
 * seller account. The constructor builds the widgets and sets the defaults. The first show fills
 * the seller box and the dates from the stored seller records. "确定更新" turns the checked choices
 * into Status_Type, start_created and end_created and closes with accept. The caller sets Seller
 * and qryshop before showing it and reads the results, with Seller, once it is accepted.
 */
#include "workbench/cvFBaseForm_TaobaoList_OrderFilter.h"

#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"
#include "widgets/FillCombo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The pickers show seconds, the same layout that TakeChoices writes for the end of the window.
QDateTimeEdit *picker(const char *name, QWidget *parent)
{
    auto *p = new QDateTimeEdit(parent);
    p->setObjectName(QLatin1String(name));
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    p->setCalendarPopup(true);
    return p;
}
QRadioButton *radio(const char *name, const QString &caption, QWidget *parent)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}
} // namespace

TFBaseForm_TaobaoList_OrderFilter::TFBaseForm_TaobaoList_OrderFilter(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FBaseForm_TaobaoList_OrderFilter"));
    setWindowTitle(QStringLiteral("更多订单下载"));
    auto *lay = new QVBoxLayout(this);

    auto *time = new QGroupBox(QStringLiteral("订单时间"), this);
    auto *tg = new QGridLayout(time);
    // Radio buttons are exclusive among siblings with the same parent, so the time radios and the
    // state radios below form two separate groups, each with exactly one checked.
    rzRB_LastGetDate = radio("rzRB_LastGetDate", QStringLiteral("从上次更新时间   "), time);
    rzRB_CustomDate = radio("rzRB_CustomDate", QStringLiteral("自定义更新时间   "), time);
    rzRB_AllDate = radio("rzRB_AllDate", QStringLiteral("全部更新（近三个月内所有订单）  "), time);
    edt_Last_GetDate = picker("edt_Last_GetDate", time);
    edt_LastEndDate = picker("edt_LastEndDate", time);
    edt_BeginDate = picker("edt_BeginDate", time);
    edt_EndDate = picker("edt_EndDate", time);
    tg->addWidget(rzRB_LastGetDate, 0, 0);
    tg->addWidget(edt_Last_GetDate, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("到  "), time), 0, 2);
    tg->addWidget(edt_LastEndDate, 0, 3);
    tg->addWidget(rzRB_CustomDate, 1, 0);
    tg->addWidget(edt_BeginDate, 1, 1);
    tg->addWidget(new QLabel(QStringLiteral("到  "), time), 1, 2);
    tg->addWidget(edt_EndDate, 1, 3);
    tg->addWidget(rzRB_AllDate, 2, 0, 1, 4);
    rzRB_LastGetDate->setChecked(true);
    lay->addWidget(time);

    auto *state = new QGroupBox(QStringLiteral("订单状态"), this);
    auto *sg = new QGridLayout(state);
    rzRB_Trade = radio("rzRB_Trade", QStringLiteral("所有交易"), state);
    rzRB_SendGoods = radio("rzRB_SendGoods", QStringLiteral("等待卖家发货（买家已付款）"), state);
    rzRB_BuyerPay = radio("rzRB_BuyerPay", QStringLiteral("等待买家付款"), state);
    rzRB_Finished = radio("rzRB_Finished", QStringLiteral("交易成功"), state);
    rzRB_Closed = radio("rzRB_Closed", QStringLiteral("交易关闭"), state);
    sg->addWidget(rzRB_Trade, 0, 0);
    sg->addWidget(rzRB_SendGoods, 0, 1);
    sg->addWidget(rzRB_BuyerPay, 1, 0);
    sg->addWidget(rzRB_Finished, 1, 1);
    sg->addWidget(rzRB_Closed, 2, 0);
    rzRB_SendGoods->setChecked(true);
    lay->addWidget(state);

    auto *shop = new QGroupBox(QStringLiteral("店铺账号"), this);
    auto *hg = new QHBoxLayout(shop);
    cb_seller = new QComboBox(shop);
    cb_seller->setObjectName(QStringLiteral("cb_seller"));
    cb_seller->setMinimumWidth(200);
    hg->addWidget(new QLabel(QStringLiteral("店铺账号："), shop));
    hg->addWidget(cb_seller, 1);
    lay->addWidget(shop);

    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("确定更新"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    // TakeChoices runs before accept, so the results are filled by the time the caller's exec
    // returns. "取消" rejects and leaves them as they were.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        TakeChoices();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFBaseForm_TaobaoList_OrderFilter::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The filling runs only on the first show, so showing the dialog again keeps what the user
    // picked.
    if (!m_prepared)
        ui::RunAction([this] { prepare(); });
}

// The seller box is filled from qryshop, and the caller's Seller is selected unless it is "全部". A
// Seller missing from the list gets index -1 from findText, which leaves the box with no selection
// and the nick empty. The last download date of that nick then seeds the "从上次更新时间" picker.
void TFBaseForm_TaobaoList_OrderFilter::prepare()
{
    m_prepared = true;
    const QDateTime now = ui::Now();
    if (qryshop) {
        FillCombo(cb_seller, QStringLiteral("FName"), *qryshop);
        if (qryshop->Active() && !qryshop->IsEmpty())
            cb_seller->setCurrentIndex(0);
    }
    if (Seller != QStringLiteral("全部"))
        cb_seller->setCurrentIndex(cb_seller->findText(Seller));
    edt_BeginDate->setDateTime(now.addDays(-1));
    edt_EndDate->setDateTime(now);
    QString nick;
    if (qryshop && qryshop->Active() && qryshop->Locate(QStringLiteral("FName"), cb_seller->currentText()))
        nick = qryshop->FieldByName(QStringLiteral("FName")).AsString();
    // The nick is quoted like every other value.
    sSQL = QStringLiteral("select * from t_taouser where nick =") + db::QuotedStr(nick);
    db::TUniQuery &shared = *host::cvDMBase()->SharedQuery;
    // When the lookup opens no record, the date stays empty.
    const QString last = OpenSQL(shared, sSQL) > 0 ? VarAsStr(shared.FieldByName(QStringLiteral("Last_GetDate")).Value()).trimmed()
                                                   : QString();
    QDateTime lastDate = QDateTime::fromString(last, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A stored value that does not parse as a full timestamp is read from its first ten characters
    // as a date at midnight.
    if (!lastDate.isValid())
        lastDate = QDateTime(QDate::fromString(last.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    // An empty or unreadable date falls back to three months before now, the same span as "全部更新".
    edt_Last_GetDate->setDateTime(last.isEmpty() || !lastDate.isValid() ? now.addMonths(-3) : lastDate);
    edt_LastEndDate->setDateTime(now);
}

void TFBaseForm_TaobaoList_OrderFilter::TakeChoices()
{
    // The start of the window is cut to the start of its day: a start picked at 15:30 fetches from
    // 00:00 of that day. The end keeps its full time.
    const QString day = QStringLiteral("yyyy-MM-dd 00:00:00");
    const QString full = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (rzRB_LastGetDate->isChecked()) {
        start_created = edt_Last_GetDate->dateTime().toString(day);
        end_created = edt_LastEndDate->dateTime().toString(full);
    } else if (rzRB_CustomDate->isChecked()) {
        start_created = edt_BeginDate->dateTime().toString(day);
        end_created = edt_EndDate->dateTime().toString(full);
    } else {
        const QDateTime now = ui::Now();
        start_created = now.addMonths(-3).toString(day);
        end_created = now.toString(full);
    }
    // The checked status radio picks the status string that goes with the download. One of them is
    // always checked, because the group starts with one and exclusive radios cannot be unchecked.
    if (rzRB_Trade->isChecked())
        Status_Type = QStringLiteral("ALL_WAIT_PAY");
    else if (rzRB_SendGoods->isChecked())
        Status_Type = QStringLiteral("WAIT_SELLER_SEND_GOODS");
    else if (rzRB_BuyerPay->isChecked())
        Status_Type = QStringLiteral("WAIT_BUYER_PAY");
    else if (rzRB_Finished->isChecked())
        Status_Type = QStringLiteral("TRADE_FINISHED");
    else if (rzRB_Closed->isChecked())
        Status_Type = QStringLiteral("TRADE_CLOSED");
    // This is empty when the seller box has no selection.
    Seller = cb_seller->currentText();
}
