// A day of the demo shop walked by mouse and keyboard: the order workbench on a fresh SQLite
// home, the sample shop served by the Taobao stand-in over HTTPS, and every step done with
// input events on the real windows (clicks on toolbar buttons, tabs, titles, grid rows with
// Ctrl and Shift, items clicked in open drop-down lists, typed numbers, the boxes answered by
// their buttons). Each step checks what the shop would see and prints one line; the first step
// that fails ends the walk with its name and exit code 1.
//   shop-walk [OUTDIR]      OUTDIR: a picture of every step (run under Xvfb)

#include "common/DBFun.h"
#include "billprint/cvFBaseForm_BillReport_Multi.h"
#include "expressprint/cvFBaseForm_ExpressReport.h"
#include "hostapp/HostHome.h"
#include "hostapp/QtTranslations.h"
#include "platform/db/UniQuery.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "taobao/TaobaoCalls.h"
#include "taobao/cvTaobaoFun.h"
#include "orders/SellerStore.h"
#include "../../tests/taobao/FakeTaobaoServer.h"
#include "workbench/cvFBaseForm_TaobaoList.h"
#include "workbench/cvFBaseForm_TaobaoList_OrderFilter.h"

#include "Input.h"
#include "Shots.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>

namespace {

// The demo seller's session token. main puts it into GTopSession before LookupSeller, and the walk
// stops before the workbench opens unless that lookup leaves GTaoNick equal to kSeller.
constexpr const char *kToken = "6201demo0seller0one0000000000000000000001";
// The nick the login must yield and that the first row of the sorted waiting list must carry; main
// also writes it as the company name that the waybills use as sender.
const QString kSeller = QStringLiteral("博士软件旗舰店");
// The courier picked by mouse in the drop-down. main copies a report template to
// Reports/Express/中通快递.grf, and the preview step requires the report window's ReportName to equal
// this text.
const QString kCourier = QStringLiteral("中通快递");
const QString kWaybill = QStringLiteral("751812345678");   // a 中通快递 number: 7518 and eight digits

// Thrown by Expect and Stored. Walk::step catches any std::exception, so a StepFailed and any
// other exception from a step body end the step the same way.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of `what` is printed after the step's name on the FAIL line, so callers put what was
// actually seen into it.
void Expect(bool ok, const QString &what)
{
    if (!ok)
        throw StepFailed(what.toStdString());
}

// Checks `done` before the first wait, so a condition that already holds returns at once.
// Otherwise it polls every 20 ms through qWait, which keeps events, timers and the Walk's box
// watcher running. It answers false once more than `ms` has passed; for example, 5000 ms allows
// about 250 polls.
bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The host's main window as far as the workbench needs it: 退出 asks it to close the workbench,
// and the workbench is told when its window gets the focus back (after a box, a dialog), as
// the host tells it.
class HostStandIn : public QWidget {
public:
    // A QPointer, so the filter and the queued close see null instead of a dangling pointer once
    // the workbench is destroyed.
    QPointer<TFBaseForm_TaobaoList> workbench;
    bool closeAsked = false;

    // Must be called before the workbench is first activated, so the filter sees every
    // ActivationChange from the start.
    void watch(TFBaseForm_TaobaoList *w)
    {
        workbench = w;
        w->installEventFilter(this);
    }

protected:
    // Calls SetCursorFocus only on an activation that follows a deactivation, such as after a box
    // or dialog closes. The first activation after show does nothing because wasInactive starts
    // false. It returns false, so the workbench still handles every event itself.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == workbench && e->type() == QEvent::ActivationChange) {
            if (!workbench->isActiveWindow()) {
                wasInactive = true;
            } else if (wasInactive) {
                wasInactive = false;
                workbench->SetCursorFocus();
            }
        }
        return false;
    }

    // Every event of HostMessageEvent's type is accepted, but only MSG_CLOSE_WORKBENCH acts. The
    // close is queued with singleShot(0), so it runs from the event loop and not inside the
    // workbench's own 退出 handling. The workbench is the timer's context object, so the call is
    // dropped if the window is already gone.
    bool event(QEvent *e) override
    {
        if (e->type() == host::HostMessageEvent::eventType()) {
            auto *m = static_cast<host::HostMessageEvent *>(e);
            if (m->msg == host::MSG_CLOSE_WORKBENCH) {
                // The 退出 step requires this flag as well as the hidden window, so closing must go
                // through the host.
                closeAsked = true;
                if (workbench)
                    QTimer::singleShot(0, workbench, [w = workbench] { w->close(); });
            }
            return true;
        }
        return QWidget::event(e);
    }

private:
    // True from the moment the workbench loses activation until it gets it back.
    bool wasInactive = false;
};

// Runs the steps one at a time and answers modal windows. A step queues handlers with whenBox
// before the action that opens a box, and onTick pops them in order from inside the box's own
// event loop. A box nobody queued is dealt with in onTick: a message is recorded and clicked away,
// a question is answered No and fails the step, and any other window is closed and fails it.
class Walk {
public:
    // The watcher timer starts here and lives as long as the Walk, so it already runs when the
    // first step begins.
    Walk(TFBaseForm_TaobaoList &window, bool pictures) : w(window), pictures(pictures)
    {
        // Boxes are answered here, from inside their own event loop: by the handler the step
        // queued, or, for a message nobody expected, recorded and closed with its button.
        watch.setInterval(100);
        // The timeout lambda captures `this`, so the Walk must stay in place while the timer runs;
        // the timer is a member and stops with it.
        QObject::connect(&watch, &QTimer::timeout, [this] { onTick(); });
        watch.start();
    }

    // Runs one step; false when it failed (already printed).
    bool step(const QString &name, const std::function<QString()> &body)
    {
        // Counts every step run, including a failing one, and supplies the two-digit number used
        // in both the printed line and the picture names.
        ++number;
        stepName = name;
        // Per-step state is reset so that a box failure, message text or picture suffix from an
        // earlier step does not carry into this one.
        boxFailure.clear();
        messages.clear();
        shotNo = 0;
        QString seen;
        try {
            seen = body();
            // A short event pass before the checks lets work queued by the body's last action run
            // first.
            QTest::qWait(50);
            // The box failure is checked first because a handler that threw has already been
            // popped, so the script check alone would pass.
            Expect(boxFailure.isEmpty(), boxFailure);
            // A handler left in the queue means the step expected a window that never opened.
            Expect(script.empty(), QStringLiteral("an expected window did not come up"));
        } catch (const std::exception &e) {
            // Leftover handlers are dropped so they cannot answer a later box; RunWalk stops at
            // the first false anyway.
            script.clear();
            std::printf("FAIL %02d %s: %s\n", number, qPrintable(name), e.what());
            if (!messages.isEmpty())
                std::printf("     boxes: %s\n", qPrintable(messages.join(QStringLiteral(" | ")).replace(u'\n', u' ')));
            // Each line is flushed as it is printed because the ten-minute timeout ends the
            // process with std::_Exit, which does not flush stdio buffers.
            std::fflush(stdout);
            return false;
        }
        std::printf("ok   %02d %s: %s\n", number, qPrintable(name), qPrintable(seen));
        if (!messages.isEmpty())
            std::printf("     boxes: %s\n", qPrintable(messages.join(QStringLiteral(" | ")).replace(u'\n', u' ')));
        std::fflush(stdout);
        return true;
    }

    // The workbench, and the box over it when there is one.
    void shot(const QString &what, QWidget *box = nullptr)
    {
        // Without an OUTDIR even the settling pause is skipped, so a walk without pictures spends
        // no time on it.
        if (!pictures)
            return;
        // The frames are read once the window manager has framed a new window.
        shots::Settle(400);
        // The picture covers the union of the window's and the box's frames, so a box reaching
        // past the workbench is pictured whole; grab then clips the result to the screen.
        QRect r = w.frameGeometry();
        if (box)
            r = r.united(box->frameGeometry());
        grab(what, r);
    }
    // A window of its own (the help).
    void shotAlone(const QString &what, QWidget *window)
    {
        if (!pictures)
            return;
        // A freshly shown top-level window gets a longer pause than a box, so that its frame is
        // read after it has been placed.
        shots::Settle(600);
        grab(what, window->frameGeometry());
    }

    // The handler of the next window that comes up modal.
    void whenBox(std::function<void(QWidget *)> handler) { script.push_back(std::move(handler)); }

    // Holds only the texts of boxes nobody queued. In the download step, for instance, the dialog
    // is answered by its handler, and the one recorded text is the summary box that follows.
    QStringList messages;   // the texts of the message boxes seen in this step

private:
    // walk-05-saved.png, walk-05a-... for a step's further pictures.
    void grab(const QString &what, const QRect &r)
    {
        // The first picture of a step has no suffix, the second 'a' and the third 'b'. For
        // example, step 5 with shotNo 0 gives walk-05-saved.png, and with shotNo 1 gives
        // walk-05a-….
        const QString suffix = shotNo > 0 ? QString(QChar(u'a' + shotNo - 1)) : QString();
        ++shotNo;
        // Only what is on the screen: a frame pushed above its top is not pictured as black.
        const QRect onScreen = r & QApplication::primaryScreen()->geometry();
        shots::Grab(QStringLiteral("walk-%1%2-%3.png").arg(number, 2, 10, QLatin1Char('0')).arg(suffix, what), onScreen, 0);
    }

    // Does nothing when there is no modal window, when it is hidden or kept off the screen, or
    // while a handler is still running. Clicks process events, so the timer can fire again in a
    // nested loop; busyInBox keeps that tick from handling the same box twice.
    void onTick()
    {
        QWidget *box = QApplication::activeModalWidget();
        // A window kept off the screen (direct 打印's report window) is nothing the shop sees.
        if (!box || !box->isVisible() || box->testAttribute(Qt::WA_DontShowOnScreen) || busyInBox)
            return;
        busyInBox = true;
        // The handler may close and delete the box. The guard then becomes null, so the catch
        // closes only a box that still exists.
        QPointer<QWidget> guard(box);
        if (!script.empty()) {
            // The handler is moved out and popped before it runs, so a modal window it opens
            // itself gets the next queued handler.
            auto handler = std::move(script.front());
            script.pop_front();
            try {
                shots::Settle(200);
                handler(box);
            } catch (const std::exception &e) {
                boxFailure = QString::fromUtf8(e.what());
                if (guard)
                    guard->close();
            }
        } else if (auto *m = qobject_cast<QMessageBox *>(box)) {
            messages << m->text();
            // A box with a No button counts as a question and gets No; any other box counts as a
            // message and gets its first button, whatever that button's role.
            const bool isQuestion = m->button(QMessageBox::No) != nullptr;
            if (isQuestion)
                boxFailure = QStringLiteral("a question nobody expected: ") + m->text();
            shot(isQuestion ? QStringLiteral("unexpected-question") : QStringLiteral("message"), m);
            QAbstractButton *b = isQuestion ? m->button(QMessageBox::No) : m->buttons().value(0);
            if (b)
                walk::Click(b);
        } else {
            // A window of any other kind is closed without a button click, and the step fails with
            // its title.
            boxFailure = QStringLiteral("a window nobody expected: ") + box->windowTitle();
            box->close();
        }
        busyInBox = false;
    }

    // The workbench being walked; it must outlive the Walk.
    TFBaseForm_TaobaoList &w;
    bool pictures;
    int number = 0;
    int shotNo = 0;
    QString stepName;
    QString boxFailure;
    // Handlers in first-in, first-out order, one per expected modal window.
    std::deque<std::function<void(QWidget *)>> script;
    QTimer watch;
    // Guards onTick against re-entry while a handler or a button click is running.
    bool busyInBox = false;
};

// The value under the named column of a grid row, as text.
QString Cell(QTableView *grid, int row, const char *column) { return ui::CellByName(grid, row, QLatin1String(column)).toString(); }

// A whole column from top to bottom in the grid's current row order, so after a title click it
// shows the sorted order.
QStringList Column(QTableView *grid, const char *column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << Cell(grid, r, column);
    return out;
}

QString Stored(const QString &sql)
{
    db::TUniQuery q(host::cvDMBase()->UniConnection1);
    if (OpenSQL(q, sql) < 0)
        throw StepFailed(("query failed: " + sql).toStdString());
    return q.IsEmpty() ? QStringLiteral("<none>") : q.Value(0).toString();
}

// `field` is inserted into the SQL unquoted, so it must be a column name; the tid is quoted.
QString Order(const QString &tid, const char *field)
{
    return Stored(QStringLiteral("select %1 from t_taoorderform where tid=%2").arg(QLatin1String(field), db::QuotedStr(tid)));
}

// One-based row numbers joined by commas, as a user counts rows; for example, rows {0,2} print as
// "1,3".
QString Rows(const QList<int> &rows)
{
    QStringList t;
    for (int r : rows)
        t << QString::number(r + 1);
    return t.join(u',');
}

// Clicks the button of a message box, as the user does.
// pdfinfo's reading of a PDF: its pages, and the first page's size in millimetres.
QString PdfInfo(const QString &pdf)
{
    // Asks pdfinfo about page 1 only; its Pages line still gives the document's total. If pdfinfo
    // fails or prints nothing within 30 s, the text is empty, which PdfPages reads as 0 and
    // PdfPageMm as an empty size.
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
int PdfPages(const QString &pdf)
{
    // The print step takes a new file only once this answers more than 0.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(PdfInfo(pdf));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
QSizeF PdfPageMm(const QString &pdf)
{
    // Points are converted at 72 per inch and 25.4 mm per inch; for example, 360 × 652 pt gives
    // about 127.0 × 230.0 mm.
    const auto m = QRegularExpression(QStringLiteral("size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(PdfInfo(pdf));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) * (25.4 / 72) : QSizeF();
}

// Fails the step, through the handler's exception, when the box is not a QMessageBox or has no
// such button. For Ok it falls back to the box's first button, so a single button with another
// role still counts.
void ClickBoxButton(QWidget *box, QMessageBox::StandardButton which)
{
    auto *m = qobject_cast<QMessageBox *>(box);
    Expect(m, QStringLiteral("a message box was expected, came: ") + box->windowTitle());
    QAbstractButton *b = m->button(which);
    if (!b && which == QMessageBox::Ok)
        b = m->buttons().value(0);
    Expect(b, QStringLiteral("the box has no such button: ") + m->text());
    walk::Click(b);
}

// The steps share firstTid, which the courier step sets and every later step uses, so they must
// run in this order; the walk returns 1 at the first step that fails.
int RunWalk(TFBaseForm_TaobaoList &w, HostStandIn &host, bool pictures)
{
    Walk walk(w, pictures);
    QTableView *grid = w.grdOrder;
    // The tid of the order whose courier and number are saved by mouse and keyboard; later steps
    // follow it through printing, shipment and the bill.
    QString firstTid;

    // Each entry pairs a step name with its body; the text a body returns is printed after "ok".
    const QList<std::pair<QString, std::function<QString()>>> steps = {
        {QStringLiteral("打开淘宝订单"), [&] {
             Expect(w.isVisible(), QStringLiteral("the workbench is not shown"));
             // Later steps use tab indices 0, 1 and 2 for 所有订单, 待发货 and 已发货.
             Expect(w.rzpg_top->count() == 5, QStringLiteral("five status tabs expected"));
             walk.shot(QStringLiteral("open"));
             return QStringLiteral("%1 个标签, 当前 %2").arg(w.rzpg_top->count()).arg(w.rzpg_top->tabText(w.rzpg_top->currentIndex()).trimmed());
         }},
        {QStringLiteral("订单下载"), [&] {
             // Queued before the click because the dialog is modal: the click does not return
             // until the dialog closes, so only the watcher can answer it.
             walk.whenBox([&](QWidget *box) {
                 auto *f = dynamic_cast<TFBaseForm_TaobaoList_OrderFilter *>(box);
                 Expect(f, QStringLiteral("the download dialog did not come up: ") + box->windowTitle());
                 // Both radio buttons are clicked at their circles and then checked, so a click
                 // that did not take fails here rather than later as a wrong download.
                 walk::ClickRadio(f->rzRB_AllDate);
                 walk::ClickRadio(f->rzRB_Trade);
                 Expect(f->rzRB_AllDate->isChecked() && f->rzRB_Trade->isChecked(), QStringLiteral("the choices did not take"));
                 walk.shot(QStringLiteral("download-dialog"), f);
                 walk::Click(f->btnSave);
             });
             Expect(walk::ClickAction(w.ToolBar1, w.act_OtherDownOrder_), QStringLiteral("no 订单下载 button"));
             // The workbench reports Busy() until the download ends; the wait allows up to two
             // minutes.
             Expect(WaitFor([&] { return !w.Busy(); }, 120000), QStringLiteral("the download did not end"));
             QTest::qWait(300);
             const int stored = Stored(QStringLiteral("select count(*) from t_taoorderform")).toInt();
             Expect(stored > 0, QStringLiteral("no trade was stored"));
             // The home is fresh, so every stored trade is new. The single recorded message must
             // therefore report that count; for example, 12 stored gives "新增订单12条".
             Expect(walk.messages.size() == 1 && walk.messages[0].contains(QStringLiteral("新增订单%1条").arg(stored)),
                    QStringLiteral("the download said: ") + walk.messages.join(u'|'));
             // The list shows the stored trades of the tab the window opened on.
             const QString tab = w.rzpg_top->tabText(w.rzpg_top->currentIndex()).trimmed();
             // On tab 1 (待发货) only waiting trades are expected in the list; on any other tab, all
             // stored trades.
             const int shown = w.rzpg_top->currentIndex() == 1 ? Stored(QStringLiteral("select count(*) from t_taoorderform where status='WAIT_SELLER_SEND_GOODS'")).toInt()
                                                             : stored;
             Expect(grid->model()->rowCount() == shown,
                    QStringLiteral("%1 lists %2 rows of %3").arg(tab).arg(grid->model()->rowCount()).arg(shown));
             walk.shot(QStringLiteral("downloaded"));
             return QStringLiteral("%1 笔交易存入; %2 列表 %3 行, 页脚 \"%4\"").arg(stored).arg(tab).arg(grid->model()->rowCount()).arg(w.orderBinder->footerText(QStringLiteral("R1_tid")));
         }},
        {QStringLiteral("所有订单与待发货标签"), [&] {
             walk::ClickTab(w.rzpg_top, 0);
             Expect(w.rzpg_top->currentIndex() == 0, QStringLiteral("所有订单 did not open"));
             const int all = grid->model()->rowCount();
             Expect(all == Stored(QStringLiteral("select count(*) from t_taoorderform")).toInt(), QStringLiteral("所有订单 lists %1 rows").arg(all));
             // The waybill bar must be hidden on 所有订单 and shown once 待发货 is open.
             Expect(!w.gb_print->isVisible(), QStringLiteral("the waybill bar shows on 所有订单"));
             walk::ClickTab(w.rzpg_top, 1);
             Expect(w.rzpg_top->currentIndex() == 1, QStringLiteral("the tab did not change"));
             Expect(w.gb_print->isVisible(), QStringLiteral("the waybill bar is not shown"));
             const int waiting = Stored(QStringLiteral("select count(*) from t_taoorderform where status='WAIT_SELLER_SEND_GOODS'")).toInt();
             Expect(grid->model()->rowCount() == waiting,
                    QStringLiteral("%1 rows, %2 trades wait").arg(grid->model()->rowCount()).arg(waiting));
             QStringList states = Column(grid, "R1_status");
             // After duplicates are removed exactly one status may remain, so every row on 待发货
             // must share it.
             states.removeDuplicates();
             Expect(states.size() == 1, QStringLiteral("statuses shown: ") + states.join(u','));
             walk.shot(QStringLiteral("waiting"));
             return QStringLiteral("所有订单 %1 行; 待发货 %2 行, 交易状态 \"%3\"").arg(all).arg(waiting).arg(states.value(0));
         }},
        {QStringLiteral("单击标题排序"), [&] {
             // The expected order is plain string order from std::sort, compared with the grid's
             // order after each title click.
             const int col = ui::ColumnByName(grid, QStringLiteral("R1_tid"));
             walk::ClickTitle(grid, col);
             QStringList up = Column(grid, "R1_tid"), sorted = up;
             std::sort(sorted.begin(), sorted.end());
             Expect(up == sorted, QStringLiteral("not ascending after the first click"));
             walk::ClickTitle(grid, col);
             const QStringList down = Column(grid, "R1_tid");
             // The second click must give exactly the reverse of the first.
             std::reverse(sorted.begin(), sorted.end());
             Expect(down == sorted, QStringLiteral("not descending after the second click"));
             walk.shot(QStringLiteral("sorted"));
             return QStringLiteral("订单号 升序 %1…, 再点降序 %2…").arg(up.value(0), down.value(0));
         }},
        {QStringLiteral("选快递公司并保存单号"), [&] {
             // After the descending sort, row 0 holds the highest tid; it becomes firstTid for
             // every later step.
             walk::ClickRow(grid, 0);
             firstTid = Cell(grid, 0, "R1_tid");
             Expect(Cell(grid, 0, "R1_seller_nick") == kSeller, QStringLiteral("the first order is not the demo seller's"));
             QComboBox *picker = w.edt_FExpressName;
             Expect(walk::OpenPopup(picker), QStringLiteral("the courier list did not open"));
             // The item is clicked inside the open list; the picture frames the list's own
             // top-level window, which stands outside the workbench.
             const QString clicked = walk::ClickInOpenPopup(picker, kCourier, [&] { walk.shot(QStringLiteral("picker-open"), picker->view()->window()); });
             Expect(clicked.isEmpty(), clicked);
             QTest::qWait(50);
             Expect(picker->currentText() == kCourier, QStringLiteral("the picker shows \"%1\"").arg(picker->currentText()));
             walk::Click(w.edt_expno);
             // Ctrl+A before typing replaces whatever number the field already held.
             QTest::keyClick(w.edt_expno, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(w.edt_expno, kWaybill);
             Expect(w.edt_expno->text() == kWaybill, QStringLiteral("typed: ") + w.edt_expno->text());
             walk::Click(w.btn_save);
             QTest::qWait(100);
             // Any message box during the save fails the step.
             Expect(walk.messages.isEmpty(), QStringLiteral("the save said: ") + walk.messages.join(u'|'));
             Expect(Order(firstTid, "FExpress_Name") == kCourier, QStringLiteral("stored company: ") + Order(firstTid, "FExpress_Name"));
             Expect(Order(firstTid, "FExpress_No") == kWaybill, QStringLiteral("stored number: ") + Order(firstTid, "FExpress_No"));
             // The picker must still show the courier after the save.
             Expect(picker->currentText() == kCourier, QStringLiteral("after the save the picker shows ") + picker->currentText());
             walk.shot(QStringLiteral("saved"));
             return QStringLiteral("订单 %1: %2 %3 已存").arg(firstTid, kCourier, kWaybill);
         }},
        {QStringLiteral("Shift 选择第 1–4 行"), [&] {
             const int row = Column(grid, "R1_tid").indexOf(firstTid);
             // The Shift range below starts at row 0, so the saved order must still be there.
             Expect(row == 0, QStringLiteral("the saved order moved to row %1").arg(row + 1));
             walk::ClickRow(grid, 0);
             // A click on row 0 and a Shift-click on row 3 must select rows 0 to 3, printed as
             // "1,2,3,4".
             walk::ClickRow(grid, 3, Qt::ShiftModifier);
             const QList<int> sel = walk::SelectedRows(grid);
             Expect(sel == (QList<int>{0, 1, 2, 3}), QStringLiteral("selected rows: ") + Rows(sel));
             walk.shot(QStringLiteral("shift-selection"));
             return QStringLiteral("选中 %1 行").arg(Rows(sel));
         }},
        {QStringLiteral("预览快递单"), [&] {
             QString company;
             // Stays -1 unless the handler runs, so a window that never came up fails the record
             // check below.
             qsizetype records = -1;
             walk.whenBox([&](QWidget *box) {
                 auto *report = qobject_cast<TFBaseForm_ExpressReport *>(box);
                 Expect(report, QStringLiteral("the waybill window did not come up: ") + box->windowTitle());
                 // The report window gets a longer pause before its fields are read and it is
                 // pictured.
                 shots::Settle(1500);
                 company = report->ReportName;
                 records = report->DataList.size();
                 walk.shot(QStringLiteral("waybill-preview"), report);
                 Expect(walk::ClickAction(report->ToolBar1, report->act_Close), QStringLiteral("no 关闭 button on the waybill window"));
             });
             walk::Click(w.btn_preview);
             QTest::qWait(200);
             // The preview must hold one record for each of the four rows selected in the Shift
             // step.
             Expect(company == kCourier && records == 4, QStringLiteral("the preview held %1 records of \"%2\"").arg(records).arg(company));
             // Previewing must leave the typed number untouched.
             Expect(Order(firstTid, "FExpress_No") == kWaybill, QStringLiteral("the preview changed the first number"));
             return QStringLiteral("快递打印: %1, 4 张").arg(kCourier);
         }},
        {QStringLiteral("打印快递单到打印机"), [&] {
             // The printer queue of tools/cups-server.sh (tools/test.sh starts it as root).
             const QString out = qEnvironmentVariable("VUZIV_TEST_CUPS_OUT");
             // Without a queue configured, the step returns this line and counts as ok.
             if (out.isEmpty() || qEnvironmentVariableIsEmpty("CUPS_SERVER"))
                 return QStringLiteral("跳过：没有打印队列（CUPS_SERVER、VUZIV_TEST_CUPS_OUT 未设置）");
             // PDF names present before printing, so only a file that appears afterwards counts.
             const QStringList before = QDir(out).entryList({QStringLiteral("*.pdf")}, QDir::Files);
             const QList<int> picked = walk::SelectedRows(grid);
             Expect(picked == (QList<int>{0, 1, 2, 3}), QStringLiteral("selected before printing: ") + Rows(picked));
             QString printer;
             walk.whenBox([&](QWidget *box) {
                 auto *dialog = qobject_cast<QPrintDialog *>(box);
                 Expect(dialog, QStringLiteral("no print dialog: ") + box->windowTitle());
                 printer = dialog->printer()->printerName();
                 walk.shot(QStringLiteral("print-dialog"), dialog);
                 auto *buttons = dialog->findChild<QDialogButtonBox *>();
                 Expect(buttons, QStringLiteral("no buttons on the print dialog"));
                 walk::Click(buttons->button(QDialogButtonBox::Ok));
             });
             walk::Click(w.btn_print);
             QString pdf;
             // Polls for up to 90 s for a new PDF that pdfinfo can read; if several appear, the
             // last one listed wins.
             Expect(WaitFor([&] {
                        for (const QString &f : QDir(out).entryList({QStringLiteral("*.pdf")}, QDir::Files))
                            if (!before.contains(f) && PdfPages(QDir(out).filePath(f)) > 0)
                                pdf = QDir(out).filePath(f);
                        return !pdf.isEmpty();
                    }, 90000),
                    QStringLiteral("the queue wrote no PDF"));
             const QSizeF page = PdfPageMm(pdf);
             // Compared regardless of orientation: each side must be within 1.5 mm of 127 and 230
             // mm. For example, a 229.6 × 127.3 page passes.
             const double shortSide = std::min(page.width(), page.height()), longSide = std::max(page.width(), page.height());
             Expect(std::abs(shortSide - 127) < 1.5 && std::abs(longSide - 230) < 1.5,
                    QStringLiteral("the waybill came out on %1 × %2 mm").arg(page.width(), 0, 'f', 1).arg(page.height(), 0, 'f', 1));
             // One page for each of the four selected orders.
             Expect(PdfPages(pdf) == 4, QStringLiteral("%1 pages").arg(PdfPages(pdf)));
             // Printing must mark firstTid as printed.
             Expect(Order(firstTid, "FIsPrint") == QStringLiteral("1"), QStringLiteral("not marked printed"));
             // Printing must leave the selection as it was.
             Expect(walk::SelectedRows(grid) == picked, QStringLiteral("selected after printing: ") + Rows(walk::SelectedRows(grid)));
             return QStringLiteral("打印机 %1: 4 页 %2 × %3 mm; 仍选中第 1–4 行").arg(printer).arg(longSide, 0, 'f', 0).arg(shortSide, 0, 'f', 0);
         }},
        {QStringLiteral("Ctrl 单击与 Ctrl+A"), [&] {
             walk::ClickRow(grid, 0);
             // Ctrl toggles single rows: a click on row 0 and a Ctrl-click on row 2 give {0,2},
             // and a second Ctrl-click on row 2 gives {0}.
             walk::ClickRow(grid, 2, Qt::ControlModifier);
             QList<int> sel = walk::SelectedRows(grid);
             Expect(sel == (QList<int>{0, 2}), QStringLiteral("after Ctrl+click: ") + Rows(sel));
             walk::ClickRow(grid, 2, Qt::ControlModifier);
             sel = walk::SelectedRows(grid);
             Expect(sel == (QList<int>{0}), QStringLiteral("after the second Ctrl+click: ") + Rows(sel));
             // Ctrl+A reaches the grid only when it has the focus.
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
             sel = walk::SelectedRows(grid);
             Expect(sel.size() == grid->model()->rowCount(), QStringLiteral("Ctrl+A selected %1 of %2").arg(sel.size()).arg(grid->model()->rowCount()));
             walk.shot(QStringLiteral("select-all"));
             return QStringLiteral("Ctrl 单击 1,3 → 1; Ctrl+A 选中 %1 行").arg(sel.size());
         }},
        {QStringLiteral("淘宝发货"), [&] {
             // The 已填写 filter is chosen in the open list, and RzBitBtn1 then reloads the list with
             // it.
             const QString picked = walk::PickWithMouse(w.cb_expno, QStringLiteral("已填写"));
             Expect(picked.isEmpty(), picked);
             walk::Click(w.RzBitBtn1);
             // The first order's number was typed; printing numbered the other three it printed.
             const QStringList numbered = Column(grid, "R1_tid");
             // Exactly four trades are expected: the one typed by hand plus the three other
             // printed ones.
             Expect(numbered.size() == 4 && numbered.contains(firstTid), QStringLiteral("已填写 lists: ") + numbered.join(u','));
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
             QString summary;
             // The summary box is queued before the click so that the watcher answers it with Ok.
             walk.whenBox([&](QWidget *box) {
                 auto *m = qobject_cast<QMessageBox *>(box);
                 Expect(m, QStringLiteral("no summary box"));
                 summary = m->text();
                 walk.shot(QStringLiteral("ship-summary"), m);
                 ClickBoxButton(m, QMessageBox::Ok);
             });
             walk::Click(w.btn_SendGood);
             // Shipping ends when Busy() turns false; the wait allows up to one minute.
             Expect(WaitFor([&] { return !w.Busy(); }, 60000), QStringLiteral("the shipment did not end"));
             QTest::qWait(200);
             Expect(Order(firstTid, "FIsSendGood") == QStringLiteral("1"), QStringLiteral("not marked shipped"));
             // The shipped trade must move to WAIT_BUYER_CONFIRM_GOODS, which takes it out of 待发货.
             Expect(Order(firstTid, "status") == QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"), QStringLiteral("status ") + Order(firstTid, "status"));
             // All four listed trades were shipped, so the filtered 待发货 list must be empty, with
             // no rows left selected.
             Expect(grid->model()->rowCount() == 0, QStringLiteral("the shipped order is still in 待发货"));
             Expect(walk::SelectedRows(grid).isEmpty(), QStringLiteral("selected after the shipment: ") + Rows(walk::SelectedRows(grid)));
             return QStringLiteral("\"%1\"; %2 等 4 笔 → WAIT_BUYER_CONFIRM_GOODS; 无选中行").arg(summary.simplified(), firstTid);
         }},
        {QStringLiteral("已发货标签"), [&] {
             // Tab 2 (已发货) must list firstTid with the number typed earlier.
             walk::ClickTab(w.rzpg_top, 2);
             Expect(w.rzpg_top->currentIndex() == 2, QStringLiteral("the tab did not change"));
             const int row = Column(grid, "R1_tid").indexOf(firstTid);
             Expect(row >= 0, QStringLiteral("the shipped order is not in 已发货"));
             walk::ClickRow(grid, row);
             Expect(Cell(grid, row, "R1_FExpress_No") == kWaybill, QStringLiteral("its number shows as ") + Cell(grid, row, "R1_FExpress_No"));
             walk.shot(QStringLiteral("shipped"));
             return QStringLiteral("%1 行; %2 状态 \"%3\"").arg(grid->model()->rowCount()).arg(firstTid, Cell(grid, row, "R1_status"));
         }},
        {QStringLiteral("出货单预览"), [&] {
             // On the embedded database the bill is printed from the order itself.
             QString title;
             // Stays -1 unless the bill window's handler runs.
             int billId = -1;
             walk.whenBox([&](QWidget *box) {
                 auto *report = qobject_cast<TFBaseForm_BillReport_Mulit *>(box);
                 Expect(report, QStringLiteral("the bill window did not come up: ") + box->windowTitle());
                 shots::Settle(1500);
                 title = report->windowTitle();
                 billId = report->FBillID;
                 walk.shot(QStringLiteral("bill-preview"), report);
                 Expect(walk::ClickAction(report->ToolBar1, report->act_Close), QStringLiteral("no 关闭 button on the bill window"));
             });
             Expect(walk::ClickAction(w.ToolBar1, w.act_billPreview), QStringLiteral("no 出货单预览 button"));
             QTest::qWait(200);
             // The bill window's FBillID must be the stored FID of firstTid.
             Expect(billId == Order(firstTid, "FID").toInt(), QStringLiteral("the bill window showed order id %1").arg(billId));
             return QStringLiteral("\"%1\", 订单 %2").arg(title, firstTid);
         }},
        {QStringLiteral("删除订单 答否"), [&] {
             QString text;
             // Queued before the click; the handler answers No.
             walk.whenBox([&](QWidget *box) {
                 auto *m = qobject_cast<QMessageBox *>(box);
                 Expect(m, QStringLiteral("no question"));
                 text = m->text();
                 walk.shot(QStringLiteral("delete-question"), m);
                 ClickBoxButton(m, QMessageBox::No);
             });
             // The waybill bar with its 删除订单 belongs to 待发货.
             walk::ClickTab(w.rzpg_top, 1);
             // Another filter choice is picked, and RzBitBtn1 reloads 待发货 with it so that there
             // are rows to delete.
             const QString picked = walk::PickWithMouse(w.cb_expno, QStringLiteral("快递单号"));
             Expect(picked.isEmpty(), picked);
             walk::Click(w.RzBitBtn1);
             // At least two rows are needed for the two-order question.
             Expect(grid->model()->rowCount() > 1, QStringLiteral("nothing to delete"));
             walk::ClickRow(grid, 0);
             walk::ClickRow(grid, 1, Qt::ControlModifier);
             // The two tids are read before 删除订单 so that their survival can be checked afterwards.
             const QString a = Cell(grid, 0, "R1_tid"), b = Cell(grid, 1, "R1_tid");
             walk::Click(w.btn_DelOrder);
             QTest::qWait(200);
             Expect(!text.isEmpty(), QStringLiteral("no question came"));
             Expect(Order(a, "tid") == a && Order(b, "tid") == b, QStringLiteral("an order went although the answer was No"));
             // The question must name the count "2 个订单" and both tids.
             Expect(text.contains(QStringLiteral("2 个订单")) && text.contains(a) && text.contains(b), QStringLiteral("the question: ") + text);
             // Answering 否 must leave both rows selected.
             Expect(walk::SelectedRows(grid) == (QList<int>{0, 1}), QStringLiteral("selected after 否: ") + Rows(walk::SelectedRows(grid)));
             return QStringLiteral("\"%1\" → 否, 两笔仍在, 仍选中").arg(text.simplified());
         }},
        {QStringLiteral("删除订单 答是"), [&] {
             const int before = grid->model()->rowCount();
             walk::ClickRow(grid, 1);
             // Only row 1 is selected; its tid must appear in the question and then be gone from
             // the database.
             const QString gone = Cell(grid, 1, "R1_tid");
             walk.whenBox([&](QWidget *box) {
                 auto *m = qobject_cast<QMessageBox *>(box);
                 Expect(m, QStringLiteral("no question"));
                 Expect(m->text().contains(gone), QStringLiteral("the question: ") + m->text());
                 ClickBoxButton(m, QMessageBox::Yes);
             });
             walk::Click(w.btn_DelOrder);
             QTest::qWait(200);
             Expect(Order(gone, "tid") == QStringLiteral("<none>"), QStringLiteral("the order is still stored"));
             // The list must lose exactly one row, and nothing may stay selected.
             Expect(grid->model()->rowCount() == before - 1, QStringLiteral("%1 rows after the deletion").arg(grid->model()->rowCount()));
             Expect(walk::SelectedRows(grid).isEmpty(), QStringLiteral("selected after the deletion: ") + Rows(walk::SelectedRows(grid)));
             return QStringLiteral("订单 %1 已删除; 无选中行").arg(gone);
         }},
        {QStringLiteral("F1 帮助"), [&] {
             // F1 is sent to the grid after the workbench is active and the grid has the focus;
             // the activation wait's result is ignored, and the help check decides.
             w.activateWindow();
             (void)QTest::qWaitForWindowActive(&w);
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_F1);
             QWidget *help = nullptr;
             // Looks among top-level windows for a visible one whose title starts with 帮助, polling
             // for up to five seconds; the last match wins.
             WaitFor([&] {
                 for (QWidget *t : QApplication::topLevelWidgets())
                     if (t->isVisible() && t->windowTitle().startsWith(QStringLiteral("帮助")))
                         help = t;
                 return help != nullptr;
             }, 5000);
             Expect(help, QStringLiteral("no help window"));
             const QString title = help->windowTitle();
             walk.shotAlone(QStringLiteral("help"), help);
             // The help window is closed so that it does not stand over the workbench at 退出.
             help->close();
             return QStringLiteral("\"%1\"").arg(title);
         }},
        {QStringLiteral("退出"), [&] {
             // 退出 must both hide the workbench within five seconds and have gone through the
             // host's close message.
             Expect(walk::ClickAction(w.ToolBar1, w.act_Close), QStringLiteral("no 退出 button"));
             Expect(WaitFor([&] { return !w.isVisible(); }, 5000), QStringLiteral("the workbench stayed open"));
             Expect(host.closeAsked, QStringLiteral("the host was not asked"));
             return QStringLiteral("工作台已关闭");
         }},
    };
    // The first failing step stops the walk; the remaining steps do not run.
    for (const auto &s : steps)
        if (!walk.step(s.first, s.second))
            return 1;
    std::printf("the walk ended: %d steps\n", int(steps.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Installs the Chinese Qt translations, so standard dialog buttons show in the language of the
    // workbench.
    hostapp::InstallQtChineseTranslations(app);
    const QStringList a = app.arguments();
    // Zero or one argument is accepted; one means pictures are taken into that folder.
    if (a.size() > 2) {
        std::fprintf(stderr, "usage: shop-walk [OUTDIR]\n");
        return 2;
    }
    const bool pictures = a.size() == 2;
    if (pictures) {
        shots::OutDir() = a[1];
        QDir().mkpath(shots::OutDir());
    }
    // No walk runs for ever: a box the script does not answer ends it.
    QTimer::singleShot(10 * 60 * 1000, [] {
        std::fprintf(stderr, "shop-walk: timed out\n");
        // std::_Exit ends the process at once, without destructors or flushing stdio buffers; step
        // lines are flushed as they are printed.
        std::_Exit(1);
    });

    int rc = 1;
    try {
        // Declared before the server that keeps a pointer to it, so it is destroyed after the
        // server.
        const testing_taobao::TestCA ca;
        testing_taobao::FakeTaobaoServer::Config config;
        config.ca = &ca;
        config.fixedDates = false;   // the demo's dates move up to today, as tools/run.sh --demo shows them
        testing_taobao::FakeTaobaoServer shop(config);

        // Declared before the data module, so the home folder is removed only after the data
        // module has been destroyed.
        QTemporaryDir home;
        // The fresh home is filled from the resources folder, including the corv.ini read below.
        hostapp::SeedHome(home.path(), QStringLiteral(VUZIV_SOURCE_DIR "/resources"));
        // The shop designed its 中通快递 waybill from the starter once.
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/starters/中通.grf"),
                    home.filePath(QStringLiteral("Reports/Express/中通快递.grf")));
        // Registered as the global data module that helpers such as Stored reach through
        // host::cvDMBase().
        host::TcvDMBase dm;
        host::SetDMBase(&dm);
        // The host's work area, where the report windows open.
        dm.WorkArea = QApplication::primaryScreen()->availableGeometry();
        host::HostSettings s = host::HostSettings::load(home.filePath(QStringLiteral("corv.ini")));
        // All Taobao calls, sign-in and the callback point at the local server, and HTTPS is
        // checked against the test CA's bundle.
        s.taobao.restEndpoint = shop.restEndpoint();
        s.taobao.oauthHost = shop.baseUrl();
        s.taobao.redirectUri = shop.baseUrl() + QStringLiteral("/callback");
        s.taobao.caBundle = ca.caFile();
        host::OpenHostDatabase(dm, home.path(), s);
        // The shop's company profile as the host's 公司信息 keeps it: the sender of the waybills.
        {
            db::TUniQuery q(dm.UniConnection1);
            // ExecSQL answers false on failure, which ends the run before any step.
            if (!ExecSQL(q, QStringLiteral("update t_comCompany set FName='博士软件旗舰店',FAddress='杭州市西湖区文三路478号华星时代广场A座1205室',"
                                           "FPostCode='310012',FContactMan='王建国',FTel='0571-88123456',FPhone='13905712345'")))
                throw std::runtime_error("the company profile could not be written");
        }

        // Logged in with the demo seller's token: the seller looked up and stored as a login does.
        GTopSession = QString::fromLatin1(kToken);
        GIsLogin = true;
        {
            // Calls are made in the calling thread, so LookupSeller returns with the answer; the
            // check then reads GTaoNick as the lookup left it.
            TTaobaoCalls calls(s.taobao, TCallWait::InCaller);
            const TSellerLookup seller = LookupSeller(*dm.UniConnection1, true,
                                                       [&](const QString &m, const QStringList &items) { return calls.Send(m, items); });
            if (!seller.ok || GTaoNick != kSeller)
                throw std::runtime_error(("the demo login failed: " + seller.message).toStdString());
        }
        // Real interactive dialogs, so boxes come up as modal windows that the Walk answers; the
        // previous dialogs are put back after the walk.
        auto previous = ui::installDialogs(std::make_shared<ui::InteractiveDialogs>());
        {
            HostStandIn hostWindow;
            const int handle = host::RegisterWindow(&hostWindow);
            TFBaseForm_TaobaoList w(nullptr, 0);
            w.FMainHandle = std::uint32_t(handle);
            hostWindow.watch(&w);
            w.setWindowTitle(QStringLiteral("淘宝订单"));
            w.resize(1360, 860);
            w.move(0, 0);
            w.show();
            w.activateWindow();
            (void)QTest::qWaitForWindowExposed(&w);
            shots::Settle(800);
            rc = RunWalk(w, hostWindow, pictures);
            host::UnregisterWindow(handle);
        }
        ui::installDialogs(previous);
        host::SetDMBase(nullptr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "shop-walk: %s\n", e.what());
        rc = 1;
    }
    // 0 only when every step passed; 1 for a failed step or a setup error.
    return rc;
}
