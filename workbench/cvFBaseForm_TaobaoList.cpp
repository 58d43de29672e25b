#include "workbench/cvFBaseForm_TaobaoList.h"

#include "help/HelpFile.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Action.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// Everything the workbench shows and does goes through the host's connection; without it the
// window could only fail at every step, so it is not made at all.
const host::TcvDMBase &hostDataModule()
{
    const host::TcvDMBase *dm = host::cvDMBase();
    if (!dm || !dm->UniConnection1 || !dm->UniConnection1->Connected())
        throw std::runtime_error("The host database is not connected; the order workbench cannot open.");
    return *dm;
}
} // namespace

TFBaseForm_TaobaoList::TFBaseForm_TaobaoList(QWidget *owner, int sheelHandle) : TFBaseForm(owner, sheelHandle)
{
    hostDataModule();
    setObjectName(QStringLiteral("FBaseForm_TaobaoList"));
    FBillCaption = QStringLiteral("淘宝订单");
    setWindowTitle(FBillCaption);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    lay->addWidget(m_toolbar);

    act_TaoShop = addAction_(QStringLiteral("act_TaoShop"), QStringLiteral("店铺设置"));
    act_OtherDownOrder = addAction_(QStringLiteral("act_OtherDownOrder"), QStringLiteral("订单下载"));
    act_ExpView = addAction_(QStringLiteral("act_ExpView"), QStringLiteral("查看快递"));
    act_designer = addAction_(QStringLiteral("act_designer"), QStringLiteral("快递模板设计"));
    act_CreateSaleOut = addAction_(QStringLiteral("act_CreateSaleOut"), QStringLiteral("生成发货单"));
    act_billprint = addAction_(QStringLiteral("act_billprint"), QStringLiteral("出货单打印"));
    act_billPreview = addAction_(QStringLiteral("act_billPreview"), QStringLiteral("出货单预览"));
    act_SaleOutView = addAction_(QStringLiteral("act_SaleOutView"), QStringLiteral("查看出货单"));
    act_help = addAction_(QStringLiteral("act_help"), QStringLiteral("帮助"), QStringLiteral("帮助(F1)"));
    act_Close = addAction_(QStringLiteral("act_Close"), QStringLiteral("退出"), QStringLiteral("退出(Ctrl + Q)"));
    act_help->setShortcut(QKeySequence(Qt::Key_F1));
    act_Close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (QAction *a : {act_help, act_Close})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(act_help, &QAction::triggered, this, [] { ui::RunAction([] { ShowHelp(QStringLiteral("淘宝订单")); }); });
    connect(act_Close, &QAction::triggered, this, [this] {
        ui::RunAction([this] { host::PostHostMessage(int(FMainHandle), host::MSG_CLOSE_WORKBENCH, 3023, 0); });
    });

    m_placeholder = new QLabel(QStringLiteral("淘宝订单"), this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_placeholder, 1);
}

TFBaseForm_TaobaoList::~TFBaseForm_TaobaoList() = default;

QAction *TFBaseForm_TaobaoList::addAction_(const QString &name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    m_toolbar->addAction(a);
    addAction(a);
    return a;
}

// The opening runs inside the show event: an exception must not unwind through Qt's event
// dispatch, so the opening is an action of its own and a failure is the standard error message.
void TFBaseForm_TaobaoList::Loaded()
{
    ui::RunAction([this] {
        const host::TcvDMBase &dm = hostDataModule();
        InitDBFun(dm.DBType, GDbFun);
        // The embedded database keeps no sale-out bills of its own.
        if (dm.DBType == 1) {
            act_CreateSaleOut->setVisible(false);
            act_SaleOutView->setVisible(false);
        }
    });
}

void TFBaseForm_TaobaoList::SetCursorFocus()
{
    ++m_focusCount;
    setFocus();
}
