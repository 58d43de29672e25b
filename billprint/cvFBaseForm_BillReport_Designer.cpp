/*
 * Dialog that loads a bill template file into a report designer and saves it back. The opener sets
 * the template path and file name before showing it. The first show runs FormShow once, which
 * binds the designer to GridppReportMain, loads the file and reloads the view. Saving copies the
 * untouched file into the backup folder unless a copy already exists, then writes the edits over
 * the template; success closes with Accepted, which the print window answers by reloading.
 */
#include "billprint/cvFBaseForm_BillReport_Designer.h"

#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/report/GRDesigner.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

TFBaseForm_BillReport_Designer::TFBaseForm_BillReport_Designer(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFBaseForm_BillReport_Designer"));
    setWindowTitle(QStringLiteral("模板设计"));
    resize(1100, 760);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    act_Post = ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存"));
    act_Post->setObjectName(QStringLiteral("act_Post"));
    act_Close = ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出"));
    act_Close->setObjectName(QStringLiteral("act_Close"));
    lbl_hint = new QLabel(QStringLiteral("提示：请不要删除系统默认的项目，否则将无法打印当前模板   "), this);
    lbl_hint->setStyleSheet(QStringLiteral("color: #c00000; padding-left: 12px;"));
    ToolBar1->addWidget(lbl_hint);
    lay->addWidget(ToolBar1);
    GRDesigner1 = new report::TGRDesigner(this);
    GRDesigner1->setObjectName(QStringLiteral("GRDesigner1"));
    lay->addWidget(GRDesigner1, 1);
    connect(act_Post, &QAction::triggered, this, [this] { ui::RunAction([this] { act_PostExecute(); }); });
    connect(act_Close, &QAction::triggered, this, [this] { ui::RunAction([this] { act_CloseExecute(); }); });
}

// GridppReportMain is a member and is destroyed before the QDialog base deletes the child
// designer, so the designer is detached from it first.
TFBaseForm_BillReport_Designer::~TFBaseForm_BillReport_Designer() { GRDesigner1->SetReport(nullptr); }

void TFBaseForm_BillReport_Designer::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A show event comes with every reshow; the flag limits loading to the first one.
    if (m_shown)
        return;
    m_shown = true;
    ui::RunAction([this] { FormShow(); });
}

void TFBaseForm_BillReport_Designer::FormShow()
{
    const host::TcvDMBase &dm = *host::cvDMBase();
    host::SendHostMessage(FMainHandle, host::MSG_REPORT_SHOWN, 0, 0);
    if (!dm.WorkArea.isEmpty())
        setGeometry(dm.WorkArea);
    GRDesigner1->SetReport(&GridppReportMain);
    GridppReportMain.LoadFromFile(FTemplaceDirFileName);
    GRDesigner1->Reload();
}

void TFBaseForm_BillReport_Designer::act_PostExecute()
{
    // An empty FTempDir falls back to "BillBak", the folder the print window restores from.
    if (FTempDir.isEmpty())
        FTempDir = QStringLiteral("BillBak");
    const QString folder = ReportDir() + FTempDir;
    const QString backup = folder + QLatin1Char('/') + FTemplaceFileName;
    // The first save keeps the template as it came; later saves leave that copy alone.
    if (!QFile::exists(backup)) {
        QDir().mkpath(folder);
        QFile::copy(FTemplaceDirFileName, backup);
    }
    // The designer gets focus and then Post moves its edits into GridppReportMain; only after that
    // is the report written over the template.
    GRDesigner1->setFocus();
    GRDesigner1->Post();
    // On a failed write the dialog stays open, and the backup made above stays in place.
    if (!GridppReportMain.SaveToFile(FTemplaceDirFileName)) {
        ui::ShowError(QStringLiteral("模板保存失败：") + FTemplaceDirFileName);
        return;
    }
    ui::ShowInfo(QStringLiteral("修改保存成功"));
    accept();
}

void TFBaseForm_BillReport_Designer::act_CloseExecute() { reject(); }
