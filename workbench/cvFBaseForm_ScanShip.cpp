/*
 * The packing-table scan window. Each number a scanner types and ends with Enter goes to
 * ScanParcel, and its outcome is shown as a coloured line, logged, sounded and followed by a
 * rebuild of the waiting list from the stored marks. F9 checks every scanned order on its own and
 * sends the ones that pass through SendGoods in one batch while m_shipping is set. Scans made
 * during the batch wait in m_queue and scanQueued replays them in order once it ends. While
 * shipping, undo, confirm, close and the table are disabled, and reject and closeEvent refuse to
 * close the window.
 */
#include "workbench/cvFBaseForm_ScanShip.h"

#include "express/WaybillNo.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "taobao/cvTaobaoFun.h"
#include "widgets/ShowOutcome.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTextBoundaryFinder>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Colours a packer sees from across the table: green goes, orange and red stop.
QString styleOf(const QString &state)
{
    // Keys are the state strings that stateOf, undo and confirm pass to showFeedback.
    static const QHash<QString, QString> colours{
        {QStringLiteral("found"), QStringLiteral("#2e7d32")},   {QStringLiteral("duplicate"), QStringLiteral("#ef6c00")},
        {QStringLiteral("unknown"), QStringLiteral("#c62828")}, {QStringLiteral("closed"), QStringLiteral("#6a1b9a")},
        {QStringLiteral("shipped"), QStringLiteral("#455a64")}, {QStringLiteral("undone"), QStringLiteral("#1565c0")},
        {QStringLiteral("other-seller"), QStringLiteral("#ad1457")}, {QStringLiteral("cancelled"), QStringLiteral("#4e342e")},
        {QStringLiteral("shipping"), QStringLiteral("#00695c")},
    };
    // Any state not in the table, such as "idle", gets a light grey background with dark text,
    // while every listed state gets white text on its own colour.
    const QString background = colours.value(state, QStringLiteral("#eceff1"));
    const QString foreground = colours.contains(state) ? QStringLiteral("white") : QStringLiteral("#37474f");
    return QStringLiteral("QLabel{background:%1;color:%2;border-radius:6px;padding:18px;}").arg(background, foreground);
}

// Only scan outcomes are mapped here; "undone" and "shipping" are set directly by undo and
// confirm, and a value outside the listed kinds falls back to "idle".
QString stateOf(TScanOutcome::Kind kind)
{
    switch (kind) {
    case TScanOutcome::Kind::Found: return QStringLiteral("found");
    case TScanOutcome::Kind::AlreadyScanned: return QStringLiteral("duplicate");
    case TScanOutcome::Kind::Unknown: return QStringLiteral("unknown");
    case TScanOutcome::Kind::Closed: return QStringLiteral("closed");
    case TScanOutcome::Kind::Shipped: return QStringLiteral("shipped");
    case TScanOutcome::Kind::OtherSeller: return QStringLiteral("other-seller");
    case TScanOutcome::Kind::Cancelled: return QStringLiteral("cancelled");
    }
    return QStringLiteral("idle");
}

// The two trailing spaces separate the time from the log text, as in "14:03:07  排队 123".
QString timeOfDay() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")); }

} // namespace


TFBaseForm_ScanShip::TFBaseForm_ScanShip(QWidget *parent, db::TUniConnection &conn, TTopCaller call, QString operatorName,
                                         TSellerCompany company, TDBFun dbFun)
    : QDialog(parent), m_conn(conn), m_call(std::move(call)), m_operator(std::move(operatorName)),
      m_company(std::move(company)), m_dbFun(std::move(dbFun))
{
    setObjectName(QStringLiteral("TFBaseForm_ScanShip"));
    setWindowTitle(QStringLiteral("扫描发货"));
    resize(900, 600);
    // The loop starts at 1 for Found and at 3 for every other kind, so a problem scan beeps three
    // times.
    sound = [](TScanOutcome::Kind kind) {
        for (int i = kind == TScanOutcome::Kind::Found ? 1 : 3; i > 0; --i)
            QApplication::beep();
    };

    // Every text here shows data (numbers, names) as it is: plain text, never markup.
    auto plainLabel = [this](const QString &text = QString()) {
        auto *l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto *layout = new QVBoxLayout(this);
    lbl_operator = plainLabel(QStringLiteral("扫描快递单号或订单号（扫描枪输入后回车）　操作员：") + m_operator);
    lbl_operator->setObjectName(QStringLiteral("lbl_operator"));
    // With an ignored horizontal policy, a long operator name cannot widen the window.
    lbl_operator->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lbl_operator);
    edt_scan = new QLineEdit(this);
    edt_scan->setObjectName(QStringLiteral("edt_scan"));
    QFont big = edt_scan->font();
    big.setPointSize(20);
    edt_scan->setFont(big);
    edt_scan->setPlaceholderText(QStringLiteral("快递单号 / 订单号"));
    layout->addWidget(edt_scan);

    lbl_feedback = plainLabel();
    lbl_feedback->setObjectName(QStringLiteral("lbl_feedback"));
    QFont huge = lbl_feedback->font();
    huge.setPointSize(26);
    huge.setBold(true);
    lbl_feedback->setFont(huge);
    lbl_feedback->setWordWrap(true);
    lbl_feedback->setAlignment(Qt::AlignCenter);
    lbl_feedback->setMinimumHeight(150);
    // The window's width is the packer's, not the scanned text's: a long text is shortened.
    lbl_feedback->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Resizes of this label reach eventFilter, which shortens the text again for the new width.
    lbl_feedback->installEventFilter(this);
    layout->addWidget(lbl_feedback);

    lbl_count = plainLabel();
    lbl_count->setObjectName(QStringLiteral("lbl_count"));
    QFont mid = lbl_count->font();
    mid.setPointSize(14);
    lbl_count->setFont(mid);
    layout->addWidget(lbl_count);

    auto *lists = new QHBoxLayout;
    // The five columns match the five cells that refreshList builds for each parcel.
    tbl_scanned = new QTableWidget(0, 5, this);
    tbl_scanned->setObjectName(QStringLiteral("tbl_scanned"));
    tbl_scanned->setHorizontalHeaderLabels(
        {QStringLiteral("扫描时间"), QStringLiteral("快递单号"), QStringLiteral("快递公司"), QStringLiteral("收货人"), QStringLiteral("订单号")});
    tbl_scanned->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_scanned->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl_scanned->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_scanned->setFocusPolicy(Qt::NoFocus);   // a click picks a row; the scanner keeps typing into the line
    tbl_scanned->verticalHeader()->hide();
    tbl_scanned->horizontalHeader()->setStretchLastSection(true);
    tbl_scanned->setColumnWidth(0, 70);
    tbl_scanned->setColumnWidth(1, 140);
    tbl_scanned->setColumnWidth(2, 80);
    tbl_scanned->setColumnWidth(3, 70);
    lists->addWidget(tbl_scanned, 3);
    lst_log = new QListWidget(this);
    lst_log->setObjectName(QStringLiteral("lst_log"));
    lst_log->setFocusPolicy(Qt::NoFocus);
    lst_log->setTextElideMode(Qt::ElideMiddle);
    lists->addWidget(lst_log, 2);
    layout->addLayout(lists, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, no button becomes the dialog's default, so the scanner's Enter
        // cannot press one.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);   // the scanner's Enter always lands in the input line
        buttons->addWidget(b);
        return b;
    };
    btn_undo = button("btn_undo", QStringLiteral("撤销扫描 (F2)"));
    btn_undo->setToolTip(QStringLiteral("撤销列表中选中的包裹的扫描；没有选中时撤销最近一次扫描"));
    btn_confirm = button("btn_confirm", QStringLiteral("确认发货 (F9)"));
    buttons->addStretch(1);
    btn_close = button("btn_close", QStringLiteral("关闭"));
    layout->addLayout(buttons);

    connect(edt_scan, &QLineEdit::returnPressed, this, [this] { ui::RunAction([this] { scan(); }); });
    connect(btn_undo, &QPushButton::clicked, this, [this] { ui::RunAction([this] { undo(); }); });
    connect(btn_confirm, &QPushButton::clicked, this, [this] { ui::RunAction([this] { confirm(); }); });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *undoKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // QAbstractButton::click does nothing on a disabled button, so F2 and F9 obey the enabled
    // states set by showCount and setShipping.
    connect(undoKey, &QShortcut::activated, btn_undo, &QPushButton::click);
    auto *confirmKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(confirmKey, &QShortcut::activated, btn_confirm, &QPushButton::click);

    showFeedback(QStringLiteral("idle"), QStringLiteral("请扫描快递单号"));
    // The list comes from the stored marks, so scans from an earlier opening of the window show at
    // once.
    ui::RunAction([this] { refreshList(); });
    edt_scan->setFocus();
}

void TFBaseForm_ScanShip::showFeedback(const QString &state, const QString &text)
{
    m_state = state;
    m_feedback = text;
    // The property mirrors the state so it can be read off the label as well as through
    // FeedbackState.
    lbl_feedback->setProperty("state", state);
    lbl_feedback->setStyleSheet(styleOf(state));
    fitFeedback();
}

// Shortens in its middle every run of the text that cannot be broken and is wider than the line
// (a long number, not a sentence: Chinese breaks between its characters), so that word wrap holds
// the rest and nothing pushes the window wider.
void TFBaseForm_ScanShip::fitFeedback()
{
    // At least 80 pixels, with 8 taken off for the padding; a contents width of 50 still yields
    // 80.
    const int width = qMax(80, lbl_feedback->contentsRect().width() - 8);
    const QFontMetrics metrics(lbl_feedback->font());
    // Line boundaries split the text into runs that cannot be broken, such as a whole waybill
    // number.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, m_feedback);
    QString shown;
    qsizetype from = 0;
    // Each run between two boundaries is measured alone, so a short word is never elided together
    // with a long number.
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        QString run = m_feedback.mid(from, at - from);
        // A number wider than the width is cut in its middle with an ellipsis, keeping its start
        // and end readable.
        if (metrics.horizontalAdvance(run) > width)
            run = metrics.elidedText(run, Qt::ElideMiddle, width);
        shown += run;
        from = at;
    }
    // Anything after the last boundary found is appended as it stands.
    lbl_feedback->setText(shown + m_feedback.mid(from));
}

bool TFBaseForm_ScanShip::eventFilter(QObject *watched, QEvent *event)
{
    // The text is fitted again from the whole m_feedback, never from the shortened text the label
    // holds.
    if (watched == lbl_feedback && event->type() == QEvent::Resize)
        fitFeedback();
    return QDialog::eventFilter(watched, event);
}

void TFBaseForm_ScanShip::log(const QString &text)
{
    // Row 0 is the newest, so the latest message stays on top.
    lst_log->insertItem(0, timeOfDay() + text);
}

// The list and the count from the stored marks: what this operator scanned and did not ship yet.
void TFBaseForm_ScanShip::refreshList()
{
    // Row n of the table shows m_parcels[n]; undo relies on this to find the parcel of a selected
    // row.
    m_parcels = ScannedParcels(m_conn, m_operator);
    // The count is of parcels, not orders: one parcel can carry several order numbers, joined with
    // "、" in the last column.
    m_count = int(m_parcels.size());
    tbl_scanned->clearContents();
    tbl_scanned->setRowCount(int(m_parcels.size()));
    for (int row = 0; row < m_parcels.size(); ++row) {
        const TScannedParcel &p = m_parcels[row];
        const QStringList cells{p.scannedAt.toString(QStringLiteral("HH:mm:ss")), p.number, p.company, p.receiver,
                                p.tids.join(QStringLiteral("、"))};
        for (int c = 0; c < cells.size(); ++c)
            tbl_scanned->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    showCount();
}

void TFBaseForm_ScanShip::showCount()
{
    QString count = QStringLiteral("已扫描待发货：%1 个包裹").arg(m_count);
    if (m_shipping)
        count += QStringLiteral("　正在发货，已排队 %1 个单号（发货结束后扫描）").arg(m_queue.size());
    lbl_count->setText(count);
    // Undo is possible only when a parcel is waiting and no batch is running.
    btn_undo->setEnabled(!m_shipping && m_count > 0);
}

void TFBaseForm_ScanShip::scan()
{
    const QString number = edt_scan->text().trimmed();
    // The line is cleared and focused before the scan runs, so the next scan starts empty even if
    // this one fails.
    edt_scan->clear();
    edt_scan->setFocus();
    // An empty Enter, or one of spaces only, is ignored.
    if (number.isEmpty())
        return;
    // A batch is on its way to Taobao: the scan waits for it instead of being lost.
    if (m_shipping) {
        m_queue << number;
        log(QStringLiteral("排队 ") + number);
        showCount();
        return;
    }
    scanOne(number);
}

void TFBaseForm_ScanShip::scanOne(const QString &number)
{
    // The scan is marked under this operator and the current seller nick; its kind decides the
    // colour and the sound.
    m_last = ScanParcel(m_conn, number, m_operator, GTaoNick);
    const QString text = m_last.Text();
    showFeedback(stateOf(m_last.kind), text);
    log(text);
    if (sound)
        sound(m_last.kind);
    // The list is rebuilt after every scan, which also updates the count.
    refreshList();
}

void TFBaseForm_ScanShip::scanQueued()
{
    while (!m_queue.isEmpty()) {
        // The number leaves the queue before it is scanned, so a scan that fails is not tried
        // again.
        const QString number = m_queue.takeFirst();
        ui::RunAction([&] { scanOne(number); });
    }
}

void TFBaseForm_ScanShip::undo()
{
    edt_scan->setFocus();
    // Nothing to undo while a batch runs or when no parcel is waiting.
    if (m_shipping || m_parcels.isEmpty())
        return;
    const QModelIndexList picked = tbl_scanned->selectionModel()->selectedRows();
    // Without a selection this takes row 0, the newest parcel.
    const TScannedParcel parcel = m_parcels.value(picked.isEmpty() ? 0 : picked.first().row());
    // When UndoScan refuses, the line turns to the "shipped" colour and says the parcel has
    // shipped or was already undone.
    if (UndoScan(m_conn, parcel.scanId)) {
        showFeedback(QStringLiteral("undone"), QStringLiteral("已撤销 ") + parcel.number);
        log(QStringLiteral("撤销 ") + parcel.number);
    } else {
        showFeedback(QStringLiteral("shipped"), QStringLiteral("不能撤销 ") + parcel.number + QStringLiteral("：已发货或已撤销"));
    }
    // With the selection cleared, the next F2 without a pick goes to the newest parcel again.
    tbl_scanned->clearSelection();
    refreshList();
}

void TFBaseForm_ScanShip::setShipping(bool shipping)
{
    m_shipping = shipping;
    // The input line stays live: what is scanned meanwhile is queued.
    for (QWidget *w : {static_cast<QWidget *>(btn_undo), static_cast<QWidget *>(btn_confirm), static_cast<QWidget *>(btn_close),
                       static_cast<QWidget *>(tbl_scanned)})
        w->setEnabled(!shipping);
    edt_scan->setFocus();
}

void TFBaseForm_ScanShip::reject()
{
    // Not while a batch is on its way: its summary and the queued scans are still to come.
    if (m_shipping)
        return;
    QDialog::reject();
}

void TFBaseForm_ScanShip::closeEvent(QCloseEvent *event)
{
    // The window's own close button is refused during a batch, just as Esc and 关闭 are in reject.
    if (m_shipping) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFBaseForm_ScanShip::confirm()
{
    edt_scan->setFocus();
    if (m_shipping)
        return;
    // The orders come from the stored marks, not from m_parcels, so they reflect the database at
    // the moment of confirming.
    const QList<TShipOrder> scanned = ScannedOrders(m_conn, m_operator);
    if (scanned.isEmpty()) {
        ui::ShowInfo(QStringLiteral("没有已扫描待发货的包裹"));
        return;
    }
    const int parcels = ScannedParcelCount(m_conn, m_operator);
    // Parcels and orders are counted apart: 3 parcels can hold 4 orders.
    if (!ui::AskYesNo(QStringLiteral("将向淘宝发货 %1 个包裹（%2 个订单），确定发货吗？").arg(parcels).arg(scanned.size())))
        return;

    // Each order is checked on its own: one that cannot go is named, the others still go.
    QList<TShipOrder> orders;
    QString refused;
    for (const TShipOrder &order : scanned) {
        const TOutcomeWith<TShipOrder> checked = CheckShipOrder(order, GTaoNick, [this](const QString &tid, const QString &company, const QString &number) {
            return GetValidExpNO(m_conn, tid, company, number);
        });
        // Orders that pass join the batch; the others add their reason to refused.
        if (checked.done())
            orders << checked.value;
        else
            refused += checked.outcome.text + QStringLiteral("\n\r");
    }
    // When no order passes, only the refusals are shown and nothing is sent.
    if (orders.isEmpty()) {
        ui::ShowWarning(refused);
        return;
    }

    // After's destructor runs on every exit past this point, including an exception from the
    // contact lookup or SendGoods. It clears the shipping state, replays the queue and rebuilds
    // the list. On the normal path shipping is already off, so only the rebuild runs again.
    struct After {
        TFBaseForm_ScanShip *w;
        ~After()
        {
            if (w->m_shipping) {
                w->setShipping(false);
                w->scanQueued();
            }
            ui::RunAction([this] { w->refreshList(); });
        }
    } after{this};
    setShipping(true);
    showFeedback(QStringLiteral("shipping"), QStringLiteral("正在发货…"));
    showCount();
    const TOutcomeWith<QString> contact = GetSenderContactID(m_call, m_company);
    ui::ShowOutcomeOrStop(contact.outcome);
    // The progress callback always returns true and shows each step, as in "发货 2 / 5".
    const TShipResult result = SendGoods(m_conn, m_dbFun, orders, contact.value, m_call, [this](const TShipProgress &p) {
        showFeedback(QStringLiteral("shipping"), QStringLiteral("发货 %1 / %2").arg(p.order).arg(p.total));
        return true;
    });
    // Only lines with the Sent outcome are counted as successes.
    showFeedback(QStringLiteral("idle"), QStringLiteral("发货完成：成功 %1 单").arg(result.count(TShipLine::Outcome::Sent)));
    // What was scanned meanwhile is scanned now, before the summary box takes the keys.
    setShipping(false);
    scanQueued();
    refreshList();
    const QString summary = result.Summary() + refused;
    // With no summary and no refusals, no box is shown.
    if (summary.isEmpty())
        return;
    // A failure shows an error box; with no failure but some refusals, a warning; otherwise an
    // information box.
    if (result.failed)
        ui::ShowError(summary);
    else if (!refused.isEmpty())
        ui::ShowWarning(summary);
    else
        ui::ShowInfo(summary);
}
