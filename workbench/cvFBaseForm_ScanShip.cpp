#include "workbench/cvFBaseForm_ScanShip.h"

#include "platform/host/DataModuleBase.h"

#include "express/WaybillNo.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "taobao/cvTaobaoFun.h"
#include "widgets/ShowOutcome.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Colours a packer sees from across the table: green goes, orange and red stop.
QString styleOf(const QString &state)
{
    static const QHash<QString, QString> colours{
        {QStringLiteral("found"), QStringLiteral("#2e7d32")},   {QStringLiteral("duplicate"), QStringLiteral("#ef6c00")},
        {QStringLiteral("unknown"), QStringLiteral("#c62828")}, {QStringLiteral("closed"), QStringLiteral("#6a1b9a")},
        {QStringLiteral("shipped"), QStringLiteral("#455a64")}, {QStringLiteral("undone"), QStringLiteral("#1565c0")},
    };
    const QString background = colours.value(state, QStringLiteral("#eceff1"));
    const QString foreground = colours.contains(state) ? QStringLiteral("white") : QStringLiteral("#37474f");
    return QStringLiteral("QLabel{background:%1;color:%2;border-radius:6px;padding:18px;}").arg(background, foreground);
}

QString stateOf(TScanOutcome::Kind kind)
{
    switch (kind) {
    case TScanOutcome::Kind::Found: return QStringLiteral("found");
    case TScanOutcome::Kind::AlreadyScanned: return QStringLiteral("duplicate");
    case TScanOutcome::Kind::Unknown: return QStringLiteral("unknown");
    case TScanOutcome::Kind::Closed: return QStringLiteral("closed");
    case TScanOutcome::Kind::Shipped: return QStringLiteral("shipped");
    }
    return QStringLiteral("idle");
}

} // namespace

TFBaseForm_ScanShip::TFBaseForm_ScanShip(QWidget *parent, db::TUniConnection &conn, TTopCaller call, QString operatorName,
                                         TSellerCompany company, TDBFun dbFun)
    : QDialog(parent), m_conn(conn), m_call(std::move(call)), m_operator(std::move(operatorName)),
      m_company(std::move(company)), m_dbFun(std::move(dbFun))
{
    setObjectName(QStringLiteral("TFBaseForm_ScanShip"));
    setWindowTitle(QStringLiteral("扫描发货"));
    resize(820, 560);
    sound = [](TScanOutcome::Kind kind) {
        for (int i = kind == TScanOutcome::Kind::Found ? 1 : 3; i > 0; --i)
            QApplication::beep();
    };

    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("扫描快递单号（扫描枪输入单号后回车）　操作员：") + m_operator, this);
    layout->addWidget(hint);
    edt_scan = new QLineEdit(this);
    edt_scan->setObjectName(QStringLiteral("edt_scan"));
    QFont big = edt_scan->font();
    big.setPointSize(20);
    edt_scan->setFont(big);
    edt_scan->setPlaceholderText(QStringLiteral("快递单号"));
    layout->addWidget(edt_scan);

    lbl_feedback = new QLabel(this);
    lbl_feedback->setObjectName(QStringLiteral("lbl_feedback"));
    QFont huge = lbl_feedback->font();
    huge.setPointSize(26);
    huge.setBold(true);
    lbl_feedback->setFont(huge);
    lbl_feedback->setWordWrap(true);
    lbl_feedback->setAlignment(Qt::AlignCenter);
    lbl_feedback->setMinimumHeight(150);
    layout->addWidget(lbl_feedback);

    lbl_count = new QLabel(this);
    lbl_count->setObjectName(QStringLiteral("lbl_count"));
    QFont mid = lbl_count->font();
    mid.setPointSize(14);
    lbl_count->setFont(mid);
    layout->addWidget(lbl_count);

    lst_scans = new QListWidget(this);
    lst_scans->setObjectName(QStringLiteral("lst_scans"));
    lst_scans->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(lst_scans, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);   // the scanner's Enter always lands in the input line
        buttons->addWidget(b);
        return b;
    };
    btn_undo = button("btn_undo", QStringLiteral("撤销上次扫描 (F2)"));
    btn_confirm = button("btn_confirm", QStringLiteral("确认发货 (F9)"));
    buttons->addStretch(1);
    btn_close = button("btn_close", QStringLiteral("关闭"));
    layout->addLayout(buttons);

    connect(edt_scan, &QLineEdit::returnPressed, this, [this] { ui::RunAction([this] { scan(); }); });
    connect(btn_undo, &QPushButton::clicked, this, [this] { ui::RunAction([this] { undo(); }); });
    connect(btn_confirm, &QPushButton::clicked, this, [this] { ui::RunAction([this] { confirm(); }); });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *undoKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(undoKey, &QShortcut::activated, btn_undo, &QPushButton::click);
    auto *confirmKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(confirmKey, &QShortcut::activated, btn_confirm, &QPushButton::click);

    showFeedback(QStringLiteral("idle"), QStringLiteral("请扫描快递单号"));
    ui::RunAction([this] { refreshCount(); });
    edt_scan->setFocus();
}

void TFBaseForm_ScanShip::showFeedback(const QString &state, const QString &text)
{
    m_state = state;
    lbl_feedback->setProperty("state", state);
    lbl_feedback->setStyleSheet(styleOf(state));
    lbl_feedback->setText(text);
}

void TFBaseForm_ScanShip::refreshCount()
{
    m_count = ScannedParcelCount(m_conn, m_operator);
    lbl_count->setText(QStringLiteral("已扫描待发货：%1 个包裹").arg(m_count));
    btn_undo->setEnabled(!m_undo.isEmpty());
}

void TFBaseForm_ScanShip::scan()
{
    const QString number = edt_scan->text().trimmed();
    edt_scan->clear();
    edt_scan->setFocus();
    if (number.isEmpty())
        return;
    m_last = ScanParcel(m_conn, number, m_operator);
    if (m_last.kind == TScanOutcome::Kind::Found)
        m_undo << qMakePair(m_last.scanId, number);
    showFeedback(stateOf(m_last.kind), m_last.Text());
    lst_scans->insertItem(0, QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + m_last.Text());
    if (sound)
        sound(m_last.kind);
    refreshCount();
}

void TFBaseForm_ScanShip::undo()
{
    edt_scan->setFocus();
    if (m_undo.isEmpty())
        return;
    const auto last = m_undo.takeLast();
    if (UndoScan(m_conn, last.first)) {
        showFeedback(QStringLiteral("undone"), QStringLiteral("已撤销 ") + last.second);
        lst_scans->insertItem(0, QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + QStringLiteral("撤销 ") + last.second);
    } else {
        showFeedback(QStringLiteral("shipped"), QStringLiteral("不能撤销 ") + last.second + QStringLiteral("：已发货或已撤销"));
    }
    refreshCount();
}

void TFBaseForm_ScanShip::confirm()
{
    edt_scan->setFocus();
    const QList<TShipOrder> scanned = ScannedOrders(m_conn, m_operator);
    if (scanned.isEmpty()) {
        ui::ShowInfo(QStringLiteral("没有已扫描待发货的包裹"));
        return;
    }
    struct After {
        TFBaseForm_ScanShip *w;
        ~After()
        {
            w->setEnabled(true);
            w->edt_scan->setFocus();
            ui::RunAction([this] { w->refreshCount(); });
        }
    } after{this};
    const TOutcomeWith<QList<TShipOrder>> orders = CheckShipOrders(scanned, GTaoNick, [](const QString &tid, const QString &company, const QString &number) {
        return GetValidExpNO(*host::cvDMBase()->UniConnection1, tid, company, number);
    });
    ui::ShowOutcomeOrStop(orders.outcome);
    setEnabled(false);
    const TOutcomeWith<QString> contact = GetSenderContactID(m_call, m_company);
    ui::ShowOutcomeOrStop(contact.outcome);
    const TShipResult result = SendGoods(m_conn, m_dbFun, orders.value, contact.value, m_call, [this](const TShipProgress &p) {
        showFeedback(QStringLiteral("idle"), QStringLiteral("发货 %1 / %2").arg(p.order).arg(p.total));
        return true;
    });
    m_undo.clear();
    showFeedback(QStringLiteral("idle"), QStringLiteral("发货完成：成功 %1 单").arg(result.count(TShipLine::Outcome::Sent)));
    const QString summary = result.Summary();
    if (summary.isEmpty())
        return;
    if (result.failed)
        ui::ShowError(summary);
    else
        ui::ShowInfo(summary);
}
