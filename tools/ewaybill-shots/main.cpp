// Pictures of the electronic waybill window (its subscription list open, then a finished run; the
// refusals of a misbehaving waybill service, a typed number left alone, a give-back on its way), a
// label preview, and the scan window in each feedback state, taken from the screen (run it under
// Xvfb). Everything runs on a fresh SQLite home against the Taobao stand-in it starts itself.
//   ewaybill-shots OUTDIR

#include "../../tests/taobao/FakeTaobaoServer.h"

#include "common/DBFun.h"
#include "platform/db/Schema.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostSettings.h"
#include "platform/ui/Dialogs.h"
#include "Shots.h"
#include "taobao/TaobaoCalls.h"
#include "workbench/EWaybillLabels.h"
#include "workbench/cvFBaseForm_EWaybill.h"
#include "workbench/cvFBaseForm_ScanShip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "taobao/cvTaobaoFun.h"

#include <cstdio>

namespace {

// Passed to SetToken on each TTaobaoCalls runner in this file; nothing here reads its content.
const QString kToken = QStringLiteral("6201demo0seller0one0000000000000000000001");

// Runs on the host's SharedQuery, so host::SetDMBase must already have been called. A failed
// statement throws std::runtime_error carrying its text, and main does not catch it, so a broken
// seed ends the run instead of picturing a half-filled database.
void exec(const QString &sql)
{
    if (!ExecSQL(*host::cvDMBase()->SharedQuery, sql))
        throw std::runtime_error(("statement failed: " + sql).toStdString());
}

// Modal windows are shown, pictured and closed; boxes are printed.
class ShotDialogs : public ui::DialogService {
public:
    // Messages are only printed, so no box ever waits for a click in the middle of the scripted
    // input.
    void message(ui::MsgKind, const QString &text, const QString &) override { std::printf("message: %s\n", qPrintable(text)); }
    // With questionShot empty, the answer is Yes and no window appears. Otherwise a real box is
    // shown, pictured together with its parent window, and answered No.
    bool question(const QString &text, const QString &) override
    {
        std::printf("question: %s\n", qPrintable(text));
        if (questionShot.isEmpty())
            return true;
        // The question over its window, pictured and answered No.
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        // Plain text, so a question that quotes scanned input is shown as typed rather than as
        // rich text.
        box.setTextFormat(Qt::PlainText);
        box.show();
        // Gives the window system time to map and paint the box before it is grabbed.
        shots::Settle(500);
        QRect area = box.frameGeometry();
        // With no active window the box has no parent, and the picture covers the box alone.
        if (box.parentWidget())
            area = area.united(box.parentWidget()->frameGeometry());
        shots::Grab(questionShot, area);
        // Cleared so only one question is pictured; later questions take the silent Yes path
        // above.
        questionShot.clear();
        return false;
    }
    // Empty means the next question is answered Yes without a window. main sets it just before the
    // first F9.
    QString questionShot;   // set: the next question is pictured
    // Every modal dialog passed to this service is saved under this one file name and rejected, so
    // a second modal would replace the first picture.
    int execModal(QDialog &d) override
    {
        d.show();
        shots::Settle(800);
        shots::Grab(QStringLiteral("ewaybill-label-preview.png"), &d);
        return QDialog::Rejected;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ewaybill-shots OUTDIR\n");
        return 2;
    }
    // OutDir() returns a reference that Grab uses for every file written below.
    shots::OutDir() = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(shots::OutDir());

    // Deleted with its contents when main returns, so each run starts from an empty database.
    QTemporaryDir home;
    host::TcvDMBase dm;
    // Must precede exec and the forms, which reach the connection through host::cvDMBase().
    host::SetDMBase(&dm);
    dm.HomeDir = home.path();
    dm.DBType = 1;
    dm.UserName = QStringLiteral("包装台1");
    db::ConnectionParams p;
    p.database = home.filePath(QStringLiteral("shots.db"));
    dm.UniConnection1->Open(p);
    // Creates the tables that all the inserts below write to.
    db::ApplySchema(*dm.UniConnection1);
    // One .grf per size from EWaybillLabelSizes is copied into the home, so the label preview can
    // find its template there.
    QDir(home.path()).mkpath(QStringLiteral("Reports/Express/labels"));
    for (const QString &size : EWaybillLabelSizes())
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/labels/") + size + QStringLiteral(".grf"),
                    home.filePath(QStringLiteral("Reports/Express/labels/") + size + QStringLiteral(".grf")));
    // The shared pointer is kept so questionShot can be set later, once the scan window is open.
    const auto dialogs = std::make_shared<ShotDialogs>();
    ui::installDialogs(dialogs);

    // Indexed by the same i as the order loop, one name and one address row per order.
    const char *names[] = {"李丽", "王芳", "张伟", "刘洋", "陈静", "杨帆"};
    const char *places[][4] = {{"湖北省", "武汉市", "武昌区", "建设北路588号19栋870室"}, {"广东省", "深圳市", "南山区", "科技园南区高新南七道18号"},
                               {"北京市", "北京市", "朝阳区", "望京街道阜通东大街6号"},   {"上海市", "上海市", "浦东新区", "张江路1000弄5号"},
                               {"四川省", "成都市", "武侯区", "天府大道北段1700号"},     {"浙江省", "宁波市", "鄞州区", "天童南路588号"}};
    QStringList tids;
    for (int i = 0; i < 6; ++i) {
        // For example, i = 0 gives 3981204557002122900 and i = 1 gives 3981204557002122901. The
        // cancelled-number row and the queued scan below use these exact strings.
        const QString tid = QStringLiteral("398120455700212%1").arg(2900 + i);
        tids << tid;
        // Every order waits to be sent (FIsSendGood 0), so the waybill window has numbers to take
        // for it.
        exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,receiver_name,receiver_mobile,"
                            "receiver_state,receiver_city,receiver_district,receiver_address) values('%1','博士软件旗舰店',"
                            "'WAIT_SELLER_SEND_GOODS',0,0,'%2','1380000%3','%4','%5','%6','%7')")
                 .arg(tid, QString::fromUtf8(names[i]), QString::number(1000 + i), QString::fromUtf8(places[i][0]),
                      QString::fromUtf8(places[i][1]), QString::fromUtf8(places[i][2]), QString::fromUtf8(places[i][3])));
        // Only the sixth order (i == 5) has a refund waiting, and the scan window later pictures
        // it as scan-refunded.
        exec(QStringLiteral("insert into t_taoOrderList(tid,oid,title,num,refund_status) values('%1','%10','进销存管理系统 网络版 5 用户',1,'%2')")
                 .arg(tid, i == 5 ? QStringLiteral("WAIT_SELLER_AGREE") : QStringLiteral("NO_REFUND")));
    }
    // Courier rows that the waybill and scan windows can name.
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递',''),"
                        "('101','YTO','圆通速递',''),('102','YUNDA','韵达快递',''),('505','SF','顺丰速运','')"));

    // Started with no fault options, so the first window sees ordinary answers.
    testing_taobao::FakeTaobaoServer server(nullptr, {});
    host::TaobaoAppSettings taobao;
    taobao.restEndpoint = server.restEndpoint();
    TTaobaoCalls run(taobao, TCallWait::InCaller);
    run.SetToken(kToken);
    // A callable taking a method name and items. The wrappers further down forward to it after
    // doing their own work.
    const TTopCaller call = run.Caller();
    const TExpressSender shop{QStringLiteral("王建国"), QStringLiteral("博士软件旗舰店"),
                              QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1205 室"), QStringLiteral("310012"),
                              QStringLiteral("0571-88123456"), QStringLiteral("13905712345")};

    {
        TFBaseForm_EWaybill w(nullptr, TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, call, tids, shop);
        // The preview click below ends here. Any modal dialog it opens through the dialog service
        // is pictured and rejected by ShotDialogs::execModal.
        w.printLabels = [&](const QStringList &selected, const QString &size, bool preview) {
            PrintEWaybillLabels(&w, *dm.UniConnection1, selected, shop, size, preview);
        };
        // Loaded before showing, so the combo already has entries when its popup opens.
        w.LoadSubscriptions();
        w.move(40, 40);
        w.show();
        shots::Settle(500);
        w.cb_subscription->showPopup();
        // The popup is a window of its own, so the picture covers the union of both frames.
        shots::Grab(QStringLiteral("ewaybill-choice.png"), w.frameGeometry().united(w.cb_subscription->view()->window()->frameGeometry()));
        w.cb_subscription->hidePopup();
        // Takes numbers for all six orders. The scan block later reads them back through
        // FindEWaybill.
        QTest::mouseClick(w.btn_take, Qt::LeftButton);
        shots::Grab(QStringLiteral("ewaybill-taken.png"), &w);
        QTest::mouseClick(w.btn_preview, Qt::LeftButton);
    }

    {
        // The refusals, against a stand-in misbehaving: a branch without a sending address, a
        // number answered with HTML around it; an order with a typed number; a give-back busy.
        QStringList more;
        for (int i = 0; i < 3; ++i) {
            // Gives 398120455700213100 to 398120455700213102, so they do not clash with the first
            // six.
            const QString tid = QStringLiteral("398120455700213%1").arg(100 + i);
            more << tid;
            exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,receiver_name,receiver_mobile,"
                                "receiver_state,receiver_city,receiver_district,receiver_address) values('%1','博士软件旗舰店',"
                                "'WAIT_SELLER_SEND_GOODS',0,0,'%2','13900001111','江苏省','南京市','玄武区','中山路%3号')")
                     .arg(tid, QString::fromUtf8(names[i]), QString::number(100 + i)));
            exec(QStringLiteral("insert into t_taoOrderList(tid,oid,title,num,refund_status) values('%1','%10','进销存管理系统 单机版',1,'NO_REFUND')")
                     .arg(tid));
        }
        // The third extra order already has a typed number. It is the one the window is expected
        // to leave as it is.
        exec(QStringLiteral("update t_taoorderform set FExpress_Name='中通快递',FExpress_No='751000000088' where tid='%1'").arg(more[2]));
        // A second server, each --waybill-fault naming one misbehaviour. The first server keeps
        // answering normally for the later blocks.
        testing_taobao::FakeTaobaoServer odd(nullptr, {QStringLiteral("--waybill-fault"), QStringLiteral("branch-no-address"),
                                                       QStringLiteral("--waybill-fault"), QStringLiteral("code-html")});
        host::TaobaoAppSettings oddSettings;
        oddSettings.restEndpoint = odd.restEndpoint();
        TTaobaoCalls oddRun(oddSettings, TCallWait::InCaller);
        oddRun.SetToken(kToken);
        const TTopCaller oddCall = oddRun.Caller();
        TFBaseForm_EWaybill w(nullptr, TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, oddCall, more, shop);
        w.LoadSubscriptions();
        w.move(40, 40);
        w.show();
        shots::Settle(500);
        // Index 1 is the choice pictured as having no sending address.
        w.cb_subscription->setCurrentIndex(1);
        w.cb_subscription->showPopup();
        shots::Grab(QStringLiteral("ewaybill-choice-no-address.png"),
                    w.frameGeometry().united(w.cb_subscription->view()->window()->frameGeometry()));
        w.cb_subscription->hidePopup();
        QTest::mouseClick(w.btn_take, Qt::LeftButton);
        shots::Grab(QStringLiteral("ewaybill-refused-no-address.png"), &w);
        // Back to index 0, whose take runs into the number wrapped in HTML.
        w.cb_subscription->setCurrentIndex(0);
        QTest::mouseClick(w.btn_take, Qt::LeftButton);
        shots::Grab(QStringLiteral("ewaybill-refused-answer.png"), &w);
    }
    {
        // 取消面单号 while the first give-back is on its way: every other button is off.
        TFBaseForm_EWaybill *shown = nullptr;
        bool grabbed = false;
        // Grabs the form on the first cancel call, before it is forwarded, while the window still
        // shows the give-back in progress. shown guards the moment before the form exists, and
        // grabbed keeps the picture to one.
        const TTopCaller slow = [&](const QString &m, const QStringList &items) {
            if (m == QStringLiteral("cainiao.waybill.ii.cancel") && shown && !grabbed) {
                grabbed = true;
                shots::Grab(QStringLiteral("ewaybill-giving-back.png"), shown);
            }
            return call(m, items);
        };
        // Only tids[3], whose number was taken in the first window.
        TFBaseForm_EWaybill w(nullptr, TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, slow, {tids[3]}, shop);
        shown = &w;
        w.LoadSubscriptions();
        w.move(40, 40);
        w.show();
        shots::Settle(500);
        QTest::mouseClick(w.btn_cancelNo, Qt::LeftButton);
        shots::Grab(QStringLiteral("ewaybill-given-back.png"), &w);
    }

    {
        // Closes tids[4], so scanning its number gives the scan-closed picture.
        exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED' where tid='%1'").arg(tids[4]));
        // A parcel of the shop's second seller on the same database, a number given back, and a
        // parcel shipped before it was scanned here.
        exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,receiver_name,receiver_state,"
                            "receiver_city,FExpress_Name,FExpress_No) values('3981204557002122906','小桥茶叶铺','WAIT_SELLER_SEND_GOODS',"
                            "0,0,'周涛','福建省','福州市','中通快递','75312345678901')"));
        // A second waybill row for 3981204557002122901 (tids[1]) with state 0. Its code
        // 75399887766554 is scanned for scan-cancelled.
        exec(QStringLiteral("insert into t_ewaybill(tid,cp_code,waybill_code,state) values('3981204557002122901','ZTO','75399887766554',0)"));
        GTaoNick = QStringLiteral("博士软件旗舰店");
        // Order 2122907 with number 75312345670007 is one of the two codes typed while the batch
        // waits.
        exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FIsSendGood,FIsMoreSend,receiver_name,receiver_state,"
                            "receiver_city,FExpress_Name,FExpress_No) values('3981204557002122907','博士软件旗舰店','WAIT_SELLER_SEND_GOODS',"
                            "0,0,'孙悦','江苏省','南京市','中通快递','75312345670007')"));
        TSellerCompany company{QStringLiteral("王建国"), QStringLiteral("文三路 478 号华星时代广场 A 座 1205 室"), QStringLiteral("310012"),
                               QStringLiteral("0571-88123456"), QStringLiteral("13905712345"), QStringLiteral("浙江省"),
                               QStringLiteral("杭州市"), QStringLiteral("西湖区")};
        TDBFun fun;
        InitDBFun(1, fun);
        // The batch's first status check is slow: two parcels are scanned meanwhile and queued.
        TFBaseForm_ScanShip *scanning = nullptr;
        bool queueDuringRun = false;
        // The flag is cleared before typing, so any trade.get the typed scans cause does not queue
        // again. The two codes go in while the first status call is still pending, and the queued
        // state is pictured before the call is forwarded.
        const TTopCaller slowCall = [&](const QString &method, const QStringList &items) {
            if (queueDuringRun && method == QLatin1String("taobao.trade.get")) {
                queueDuringRun = false;
                for (const QString &code : {QStringLiteral("75312345670007"), QStringLiteral("3981204557002122900")}) {
                    QTest::keyClicks(scanning->edt_scan, code);
                    QTest::keyClick(scanning->edt_scan, Qt::Key_Return);
                }
                shots::Grab(QStringLiteral("scan-shipping-queued.png"), scanning);
            }
            return call(method, items);
        };
        TFBaseForm_ScanShip w(nullptr, *dm.UniConnection1, slowCall, dm.UserName, company, fun);
        scanning = &w;
        // A no-op, so feedback sounds do not play during the run.
        w.sound = [](TScanOutcome::Kind) {};
        w.move(40, 40);
        w.show();
        w.activateWindow();   // its keys F2 and F9 work in the active window
        if (!QTest::qWaitForWindowActive(&w))
            std::fprintf(stderr, "the scan window did not become active\n");
        shots::Settle(500);
        shots::Grab(QStringLiteral("scan-idle.png"), &w);
        // The waybill code recorded for tids[i] by the first window.
        auto number = [&](int i) {
            TEWaybillRecord r;
            FindEWaybill(*dm.UniConnection1, tids[i], &r);
            return r.waybillCode;
        };
        // Focuses the field, types the code and presses Return. A null file scans without taking a
        // picture.
        const auto scan = [&](const QString &code, const char *file) {
            w.edt_scan->setFocus();
            QTest::keyClicks(w.edt_scan, code);
            QTest::keyClick(w.edt_scan, Qt::Key_Return);
            if (file)
                shots::Grab(QLatin1String(file), &w);
        };
        scan(number(0), "scan-found.png");
        // An order number rather than a waybill code, pictured as found by order.
        scan(tids[1], "scan-found-by-order.png");
        scan(number(2), nullptr);
        // number(0) was already scanned first, so this pictures the duplicate state.
        scan(number(0), "scan-duplicate.png");
        scan(QStringLiteral("7599999999"), "scan-unknown.png");
        scan(number(4), "scan-closed.png");
        scan(number(5), "scan-refunded.png");
        scan(QStringLiteral("75312345678901"), "scan-other-seller.png");
        scan(QStringLiteral("75399887766554"), "scan-cancelled.png");
        // tids[3] is marked shipped only now, so its scan gives the scan-shipped picture.
        exec(QStringLiteral("update t_taoorderform set FIsSendGood=1,status='WAIT_BUYER_CONFIRM_GOODS' where tid='%1'").arg(tids[3]));
        scan(number(3), "scan-shipped.png");
        // Markup followed by 300 digits, pictured to show how the window displays such input.
        const QString markup = QStringLiteral("<b style=\"color:green\">OK</b>") + QString(300, u'8');
        scan(markup, "scan-long-markup.png");
        // A row picked with the mouse, then F2.
        const QRect row = w.tbl_scanned->visualRect(w.tbl_scanned->model()->index(1, 1));
        QTest::mouseClick(w.tbl_scanned->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        shots::Grab(QStringLiteral("scan-row-picked.png"), &w);
        QTest::keyClick(w.edt_scan, Qt::Key_F2);
        shots::Grab(QStringLiteral("scan-undone.png"), &w);
        // number(1) is scanned again after the undo, so it is back in the list for the batch.
        scan(number(1), nullptr);
        // The first F9's question is pictured and answered No, so that batch does not run.
        dialogs->questionShot = QStringLiteral("scan-ship-question.png");
        QTest::keyClick(w.edt_scan, Qt::Key_F9);
        // Set only after the declined F9. The second F9 gets Yes because questionShot was cleared,
        // and its first taobao.trade.get triggers the queueing.
        queueDuringRun = true;
        w.activateWindow();   // back from the question box
        if (!QTest::qWaitForWindowActive(&w))
            std::fprintf(stderr, "the scan window did not become active\n");
        QTest::keyClick(w.edt_scan, Qt::Key_F9);
        shots::Grab(QStringLiteral("scan-after-batch.png"), &w);
    }
    // Locals are destroyed in reverse order: the windows, the servers, then home and its files.
    return 0;
}
