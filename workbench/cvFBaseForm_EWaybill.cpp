/*
 * Takes electronic waybill numbers for the selected trades and cancels them again.
 * LoadSubscriptions fills the courier and branch picker from the platform's subscriptions and
 * picks the one stored in settings. take() hands one request with that subscription, the shop and
 * the tids to TakeEWaybills, shows progress per parcel, then shows a tally and a summary.
 * giveBack() cancels the stored numbers one parcel at a time. Both runs share m_running and
 * m_stop: setRunning disables every other control while a run goes, and Stop only sets the flag
 * that is checked between parcels.
 */
#include "workbench/cvFBaseForm_EWaybill.h"

#include "common/cvPublicFun.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

// Builds the picker, the order count, the buttons with the label size choice, the progress line
// and a read-only result box. The subscriptions are not loaded here, so the picker stays empty
// until LoadSubscriptions runs.
TFBaseForm_EWaybill::TFBaseForm_EWaybill(QWidget *parent, const TDesk &desk, TTopCaller call, QStringList tids,
                                         TExpressSender shop)
    : QDialog(parent), m_desk(desk), m_call(std::move(call)), m_tids(std::move(tids)), m_shop(std::move(shop))
{
    setObjectName(QStringLiteral("TFBaseForm_EWaybill"));
    setWindowTitle(QStringLiteral("电子面单"));
    resize(720, 460);
    auto *layout = new QVBoxLayout(this);

    auto *choice = new QHBoxLayout;
    auto *lbl = new QLabel(QStringLiteral("快递公司和网点:"), this);
    cb_subscription = new QComboBox(this);
    cb_subscription->setObjectName(QStringLiteral("cb_subscription"));
    cb_subscription->setMinimumWidth(520);
    lbl->setBuddy(cb_subscription);
    choice->addWidget(lbl);
    choice->addWidget(cb_subscription, 1);
    layout->addLayout(choice);

    // The count is of the tids given, not of parcels: three trades shipped together count as three
    // here but get one number.
    lbl_orders = new QLabel(QStringLiteral("已选 %1 个订单：合并出货的订单共用一个面单号，已有电子面单的订单不再取号。").arg(m_tids.size()), this);
    lbl_orders->setObjectName(QStringLiteral("lbl_orders"));
    layout->addWidget(lbl_orders);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, no button becomes the default button when it has focus, so Enter
        // does not press it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btn_take = button("btn_take", QStringLiteral("取号"));
    btn_stop = button("btn_stop", QStringLiteral("停止"));
    btn_cancelNo = button("btn_cancelNo", QStringLiteral("取消面单号"));
    btn_preview = button("btn_preview", QStringLiteral("预览面单"));
    btn_print = button("btn_print", QStringLiteral("打印面单"));
    cb_labelSize = new QComboBox(this);
    cb_labelSize->setObjectName(QStringLiteral("cb_labelSize"));
    // printLabels receives the item data as the size, not the shown text.
    cb_labelSize->addItem(QStringLiteral("76×130 mm"), QStringLiteral("76x130"));
    cb_labelSize->addItem(QStringLiteral("100×180 mm"), QStringLiteral("100x180"));
    buttons->addWidget(cb_labelSize);
    buttons->addStretch(1);
    btn_close = button("btn_close", QStringLiteral("关闭"));
    layout->addLayout(buttons);

    lbl_progress = new QLabel(this);
    lbl_progress->setObjectName(QStringLiteral("lbl_progress"));
    layout->addWidget(lbl_progress);
    txt_result = new QPlainTextEdit(this);
    txt_result->setObjectName(QStringLiteral("txt_result"));
    txt_result->setReadOnly(true);
    layout->addWidget(txt_result, 1);

    // Stop only means something during a run; setRunning switches it on and off from here on.
    btn_stop->setEnabled(false);
    connect(btn_take, &QPushButton::clicked, this, [this] { ui::RunAction([this] { take(); }); });
    // The run looks at the flag before each parcel; the call in progress finishes first.
    connect(btn_stop, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(btn_cancelNo, &QPushButton::clicked, this, [this] { ui::RunAction([this] { giveBack(); }); });
    connect(btn_preview, &QPushButton::clicked, this, [this] {
        ui::RunAction([this] {
            if (printLabels)
                printLabels(m_tids, cb_labelSize->currentData().toString(), true);
        });
    });
    connect(btn_print, &QPushButton::clicked, this, [this] {
        ui::RunAction([this] {
            if (printLabels)
                printLabels(m_tids, cb_labelSize->currentData().toString(), false);
        });
    });
    // Closes through reject, which the override below ignores while a run is going.
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
}

// The picker and list are emptied first, so a failed query leaves nothing stale. The picker's rows
// keep the order of m_subs, so an index in one is an index in the other.
void TFBaseForm_EWaybill::LoadSubscriptions()
{
    cb_subscription->clear();
    m_subs.clear();
    try {
        m_subs = SearchWaybillSubscriptions(m_desk.conn, m_call);
    } catch (const TWaybillError &e) {
        ui::ShowError(QStringLiteral("查询电子面单订购关系失败：") + e.message());
        return;
    }
    for (const TWaybillSubscription &s : m_subs)
        cb_subscription->addItem(s.Caption());
    if (m_subs.isEmpty()) {
        lbl_progress->setText(QStringLiteral("没有开通电子面单服务的快递公司"));
        return;
    }
    // The courier, branch and sending address used last time, while it is still offered.
    const QString last = OpenSettings()->value(QStringLiteral("EWaybill/LastSubscription")).toString();
    // There is no break, so if several subscriptions share the key the last one is chosen; with no
    // match the picker keeps its current row.
    for (int i = 0; i < m_subs.size(); ++i)
        if (subscriptionKey(m_subs[i]) == last)
            cb_subscription->setCurrentIndex(i);
}

// Joins the courier code, branch code and address text with '|', so the same courier at another
// branch or address counts as a different choice.
QString TFBaseForm_EWaybill::subscriptionKey(const TWaybillSubscription &s)
{
    return s.cpCode + u'|' + s.branch.branchCode + u'|' + s.address.Text();
}

void TFBaseForm_EWaybill::refreshQuantity(const QString &cpCode)
{
    // What the platform says is left now; the choice keeps its place.
    QList<TWaybillBranch> branches;
    try {
        branches = SearchWaybillBranches(m_call, cpCode);
    } catch (const std::exception &) {
        return;   // the old figure stays; the run's outcome is what matters here
    }
    // Matches on both courier and branch code; the rows of other couriers keep their figures.
    for (int i = 0; i < m_subs.size(); ++i) {
        for (const TWaybillBranch &b : branches) {
            if (m_subs[i].cpCode == b.cpCode && m_subs[i].branch.branchCode == b.branchCode) {
                m_subs[i].branch.quantity = b.quantity;
                cb_subscription->setItemText(i, m_subs[i].Caption());
            }
        }
    }
}

void TFBaseForm_EWaybill::setRunning(bool running)
{
    m_running = running;
    btn_take->setEnabled(!running);
    btn_cancelNo->setEnabled(!running);
    btn_print->setEnabled(!running);
    btn_preview->setEnabled(!running);
    btn_close->setEnabled(!running);
    cb_subscription->setEnabled(!running);
    btn_stop->setEnabled(running);
}

// Escape also comes here, so the dialog cannot close while a number is being taken or cancelled.
void TFBaseForm_EWaybill::reject()
{
    if (!m_running)
        QDialog::reject();
}

void TFBaseForm_EWaybill::take()
{
    // Guards against a second run starting while one is in progress.
    if (m_running)
        return;
    const int at = cb_subscription->currentIndex();
    if (at < 0 || at >= m_subs.size()) {
        ui::ShowInfo(QStringLiteral("请选择快递公司和网点"));
        // The message is shown before ui::Abort is thrown, and nothing has been started at that
        // point.
        throw ui::Abort{};
    }
    TEWaybillRequest request;
    request.subscription = m_subs[at];
    // The choice is stored before the run, so it is kept even if the run fails.
    OpenSettings()->setValue(QStringLiteral("EWaybill/LastSubscription"), subscriptionKey(request.subscription));
    request.shop = m_shop;
    request.tids = m_tids;

    // The guard is made before setRunning(true) and clears the busy state on every way out,
    // including an exception from TakeEWaybills.
    const auto running = qScopeGuard([this] { setRunning(false); });
    m_stop = false;
    setRunning(true);
    lbl_progress->setText(QStringLiteral("正在取号，请稍等......"));
    txt_result->clear();
    // The callback is called per parcel; it returns false after Stop, which tells TakeEWaybills to
    // end the run.
    m_result = TakeEWaybills(m_desk, m_call, request, [this](const TEWaybillProgress &p) {
        lbl_progress->setText(QStringLiteral("取号 %1 / %2").arg(p.parcel).arg(p.total));
        return !m_stop;
    });
    using O = TEWaybillLine::Outcome;
    // The branch count is only asked for again when numbers were taken. `left` is read after the
    // refresh, so a failed refresh shows the old figure.
    if (m_result.numbersTaken > 0)
        refreshQuantity(request.subscription.cpCode);
    const qlonglong left = m_subs[at].branch.quantity;
    // Numbers now on their parcels (a number answered but refused is no number taken).
    QSet<QString> taken;
    for (const TEWaybillLine &l : m_result.lines)
        if (l.outcome == O::Taken)
            taken.insert(l.waybillCode);
    lbl_progress->setText(QStringLiteral("取号 %1 个，补打 %2 单，失败 %3 单，网点余量 %4")
                              .arg(taken.size())
                              .arg(m_result.count(O::Kept))
                              .arg(m_result.count(O::Refused) + m_result.count(O::NotSaved) + m_result.count(O::Unknown))
                              .arg(left < 0 ? QStringLiteral("未知") : QString::number(left)));
    txt_result->setPlainText(m_result.Summary());
    // The error box comes after the summary is filled in, so the result lines are already there
    // behind it.
    if (m_result.failed)
        ui::ShowError(m_result.stopReason);
}

void TFBaseForm_EWaybill::giveBack()
{
    if (m_running)
        return;
    if (!ui::AskYesNo(QStringLiteral("取消后面单号作废，订单可以重新取号。确定取消选中订单的电子面单吗?")))
        return;
    // Busy like a run: while a cancel is on its way nothing else may call the platform.
    const auto running = qScopeGuard([this] { setRunning(false); });
    m_stop = false;
    setRunning(true);
    lbl_progress->setText(QStringLiteral("正在取消面单号，请稍等......"));
    QStringList lines;
    QSet<QString> parcels;
    int done = 0;
    // The trades are handled in order, and the stop flag is checked before each one.
    for (const QString &tid : m_tids) {
        if (m_stop) {
            lines << QStringLiteral("已停止，其余订单的面单号未取消");
            break;
        }
        TEWaybillRecord r;
        // Trades without a stored waybill are skipped. So are later trades of a parcel already
        // handled, because merged trades share one number and one cancel covers them.
        if (!FindEWaybill(m_desk.conn, tid, &r) || parcels.contains(r.parcel))
            continue;
        parcels.insert(r.parcel);
        // An empty answer means the cancel went through; any other text is shown as that trade's
        // line.
        const QString refusal = CancelEWaybill(m_desk.conn, m_call, tid);
        if (refusal.isEmpty()) {
            ++done;
            lines << QStringLiteral("订单号:") + tid + QStringLiteral(" 面单号") + r.waybillCode + QStringLiteral("已取消");
        } else {
            lines << refusal;
        }
    }
    // parcels is empty when no selected trade had a record, or when Stop came before the first
    // trade.
    if (parcels.isEmpty())
        lines << QStringLiteral("选中的订单没有电子面单");
    lbl_progress->setText(QStringLiteral("已取消 %1 个面单号").arg(done));
    txt_result->setPlainText(lines.join(u'\n'));
}
