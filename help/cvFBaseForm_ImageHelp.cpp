/*
 * Shows picture help in a tabbed dialog. ShowImageHelp fills a TFBaseForm_ImageHelp with up to
 * four PNG paths and captions, then runs it modally. The constructor builds four picture tabs and
 * a fixed custom-field tab, each a QLabel in a scroll area. Pictures are loaded only on the first
 * show, in FormShow, so the fields must be set before showing. Tabs whose path is blank are
 * hidden.
 */
#include "help/cvFBaseForm_ImageHelp.h"

#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// A picture at its own size, scrollable when the window is smaller.
QLabel *pictureTab(QTabWidget *pages, QWidget **sheet, const QString &name)
{
    auto *scroll = new QScrollArea(pages);
    scroll->setObjectName(name);
    scroll->setAlignment(Qt::AlignCenter);
    auto *image = new QLabel(scroll);
    image->setAlignment(Qt::AlignCenter);
    scroll->setWidget(image);
    // The label is stretched to the view but not below the picture's size, so large pictures
    // scroll and small ones sit centred.
    scroll->setWidgetResizable(true);
    *sheet = scroll;
    return image;
}

// Returns false and leaves the label untouched when the path is not a regular file or does not
// decode. Callers ignore the result, so a failed load just leaves an empty tab.
bool loadPicture(QLabel *image, const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    QPixmap pm;
    if (!pm.load(fi.absoluteFilePath()))
        return false;
    image->setPixmap(pm);
    return true;
}
} // namespace

TFBaseForm_ImageHelp::TFBaseForm_ImageHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FBaseForm_ImageHelp"));
    setWindowTitle(QStringLiteral("图解帮助"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("cxPageControl1"));
    // The four optional picture tabs take indexes 0 to 3 and the custom-field tab comes last at
    // index 4, so files[n] in FormShow matches tab n.
    for (int n = 0; n < 4; ++n) {
        m_images[n] = pictureTab(m_pages, &m_sheets[n], QStringLiteral("cxTabSheet%1").arg(n + 1));
        m_images[n]->setObjectName(QStringLiteral("Image%1").arg(n + 1));
        m_pages->addTab(m_sheets[n], QString());
    }
    ImageFieldSet = pictureTab(m_pages, &sheetFieldSet, QStringLiteral("sheetFieldSet"));
    ImageFieldSet->setObjectName(QStringLiteral("ImageFieldSet"));
    m_pages->addTab(sheetFieldSet, QStringLiteral("  自定义设置  "));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_pages);
    resize(1100, 760);
}

bool TFBaseForm_ImageHelp::hasPicture(int tab) const
{
    // Numbering here differs from tab indexes: 0 is the custom-field tab (index 4), and 1 to 4 are
    // indexes 0 to 3. Any other value gives false.
    const QLabel *image = tab == 0 ? ImageFieldSet : (tab >= 1 && tab <= 4 ? m_images[tab - 1] : nullptr);
    return image && !image->pixmap().isNull();
}

void TFBaseForm_ImageHelp::showEvent(QShowEvent *e)
{
    // FormShow runs on the first show only, so showing the window again keeps its pictures and
    // chosen tab.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(e);
}

void TFBaseForm_ImageHelp::FormShow()
{
    const host::TcvDMBase *dm = host::cvDMBase();
    if (dm) {
        host::SendHostMessage(dm->HostFormHandle, host::MSG_REPORT_SHOWN, 0, 0);
        // The window covers the host's work area, moved down 3 pixels and shortened by 3, so its
        // bottom edge stays on the work area's bottom.
        if (dm->WorkArea.isValid())
            setGeometry(dm->WorkArea.left(), dm->WorkArea.top() + 3, dm->WorkArea.width(), dm->WorkArea.height() - 3);
    }
    loadPicture(ImageFieldSet, QDir(HostDir()).filePath(QStringLiteral("Help/自定义字段设置.png")));
    const QString files[4] = {PngFile1, PngFile2, PngFile3, PngFile4};
    const QString captions[4] = {PngCaption1, PngCaption2, PngCaption3, PngCaption4};
    for (int n = 0; n < 4; ++n) {
        // A path of only spaces counts as unused: its tab is hidden and its caption ignored.
        const bool used = !files[n].trimmed().isEmpty();
        m_pages->setTabVisible(n, used);
        if (!used)
            continue;
        m_pages->setTabText(n, captions[n]);
        loadPicture(m_images[n], files[n].trimmed());
    }
    // Selects the first visible tab. With no files given, that is the custom-field tab at index 4.
    for (int n = 0; n < m_pages->count(); ++n)
        if (m_pages->isTabVisible(n)) {
            m_pages->setCurrentIndex(n);
            break;
        }
}

void ShowImageHelp(int typeId, const QString &file1, const QString &file2, const QString &file3, const QString &file4,
                   const QString &caption1, const QString &caption2, const QString &caption3, const QString &caption4)
{
    // The window lives on the stack and is freed when ExecModal returns.
    TFBaseForm_ImageHelp w;
    w.FTypeID = typeId;
    w.PngFile1 = file1;
    w.PngFile2 = file2;
    w.PngFile3 = file3;
    w.PngFile4 = file4;
    w.PngCaption1 = caption1;
    w.PngCaption2 = caption2;
    w.PngCaption3 = caption3;
    w.PngCaption4 = caption4;
    ui::ExecModal(w);
}

void ShowTaobaoOrderImageHelp()
{
    // Only the first slot is filled, so the other three tabs stay hidden.
    ShowImageHelp(0, QDir(HostDir()).filePath(QStringLiteral("Help/淘宝订单.png")), QString(), QString(), QString(),
                  QStringLiteral("  淘宝快递订单使用帮助  "), QString(), QString(), QString());
}
