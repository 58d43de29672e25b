// Pictures of waybill printing for the help page and for checking the layout: the waybill bar
// of the workbench on 待发货 with a company and numbers, the preview of a three-parcel run, and
// the template designer over a scanned blank form. Run it under Xvfb; it makes its own host
// home with a shop, its orders and the courier templates.
//   express-shots OUTDIR

#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"
#include "expressprint/cvFBaseForm_Designer.h"
#include "expressprint/cvFBaseForm_ExpressReport.h"

#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostSettings.h"
#include "platform/report/GRDesigner.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "Shots.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {


// All three pictures pass the same third argument to Grab through this helper.
void shot(const QString &name, QWidget *w) { shots::Grab(name, w, 400); }

// Only messages and questions are replaced: messages are printed and every question is answered
// No. Other dialogs keep the InteractiveDialogs behaviour.
class ShotDialogs : public ui::InteractiveDialogs {
public:
    void message(ui::MsgKind, const QString &text, const QString &) override { std::printf("message: %s\n", qPrintable(text)); }
    bool question(const QString &text, const QString &) override
    {
        std::printf("question: %s\n", qPrintable(text));
        return false;
    }
};

// Mirrors the file layout under from into to. For example, from/Express/a.grf becomes
// to/Express/a.grf, and parent directories are created first. QFile::copy does not overwrite a
// file that already exists.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + f.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(f, target);
    }
}

// Opens a fresh query on UniConnection1 for each statement. A failure is printed to stderr and the
// run goes on.
void exec(const QString &sql)
{
    db::TUniQuery q(host::cvDMBase()->UniConnection1);
    if (!ExecSQL(q, sql))
        std::fprintf(stderr, "failed: %s\n", qPrintable(sql));
}

// A blank courier form as it comes off a flatbed scanner: off-white paper with a little grain,
// printed frames and captions in a faded red, slightly rotated.
QByteArray ScannedForm(double widthCm, double lengthCm)
{
    // 40 px per cm, so a 23 cm wide form becomes 920 px.
    const double dpcm = 40;   // about 100 dpi
    QImage img(int(widthCm * dpcm), int(lengthCm * dpcm), QImage::Format_RGB32);
    img.fill(QColor(246, 243, 236));
    // A fixed seed, so the grain, and with it each picture, is the same on every run.
    QRandomGenerator rng(7);
    // About one grain pixel per 12 (positions may repeat), in shades 225 to 244 with a little less
    // blue.
    for (int i = 0; i < img.width() * img.height() / 12; ++i) {
        const int x = int(rng.bounded(img.width())), y = int(rng.bounded(img.height()));
        const int g = 225 + int(rng.bounded(20));
        img.setPixelColor(x, y, QColor(g, g - 2, g - 8));
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotates 0.35 degrees about the image centre rather than the corner.
    p.translate(img.width() / 2.0, img.height() / 2.0);
    p.rotate(0.35);
    p.translate(-img.width() / 2.0, -img.height() / 2.0);
    const QColor ink(196, 70, 70, 200);
    p.setPen(QPen(ink, 2));
    const auto cm = [dpcm](double v) { return v * dpcm; };
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(int(cm(0.32)));
    p.setFont(f);
    // Two columns with 0.5 cm at each side and 0.4 cm between them: 0.5 + col + 0.4 + col + 0.5 =
    // width. A 23 cm form gives col = 10.8.
    const double col = (widthCm - 1.4) / 2;
    for (int side = 0; side < 2; ++side) {
        const double left = side == 0 ? 0.5 : 0.9 + col;
        p.drawRect(QRectF(cm(left), cm(2.0), cm(col), cm(lengthCm * 0.5)));
        // Each caption starts 2.6 cm left of its column's right edge.
        p.drawText(QPointF(cm(left + col - 2.6), cm(2.55)), side == 0 ? QStringLiteral("寄件人信息栏") : QStringLiteral("收件人信息栏"));
        for (double y : {2.8, 3.75, 4.45, 7.6})
            p.drawLine(QPointF(cm(left), cm(y)), QPointF(cm(left + col), cm(y)));
    }
    // The lower boxes start 0.3 cm below the upper ones (2.0 + 0.5·length) and stop 0.4 cm above
    // the bottom edge.
    const double top = 2.3 + lengthCm * 0.5;
    p.drawRect(QRectF(cm(0.5), cm(top), cm(col), cm(lengthCm - top - 0.4)));
    p.drawRect(QRectF(cm(0.9 + col), cm(top), cm(col), cm(lengthCm - top - 0.4)));
    p.drawText(QPointF(cm(col - 2.6), cm(top + 0.5)), QStringLiteral("内件品名"));
    p.drawText(QPointF(cm(0.9 + 2 * col - 2.2), cm(top + 0.5)), QStringLiteral("签收栏"));
    p.drawText(QPointF(cm(6.6), cm(1.0)), QStringLiteral("第一联  寄件人存根"));
    // Painting is finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // JPEG at quality 80 in memory, as the bytes SetBackImage takes.
    img.save(&buf, "JPG", 80);
    return bytes;
}

void fillShop()
{
    // Emptied first, so the shop is the single company row, FID 1.
    exec(QStringLiteral("delete from t_comCompany"));
    exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values(1,"
                        "'杭州西子茶叶小铺','浙江省杭州市西湖区文三路90号东部软件园3号楼','310012','张晓峰','0571-88886666',"
                        "'13805718888')"));
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values"
                        "('500','ZTO','中通快递',''),('101','YTO','圆通速递',''),('100','STO','申通快递',''),"
                        "('102','YUNDA','韵达快递',''),('505','SF','顺丰速运',''),('2','EMS','EMS','')"));
    // printed goes to FIsPrint. Only the first three orders have a courier and a number, and only
    // the first two count as printed.
    struct Order {
        const char *buyer, *name, *state, *city, *district, *address, *mobile, *company, *number;
        int printed;
    };
    const Order orders[] = {
        {"小鱼儿2019", "李晓梅", "广东省", "深圳市", "南山区", "科技园南区高新南七道18号", "13912345678", "中通快递", "788123456701", 1},
        {"tb_陈先生", "陈建国", "江苏省", "南京市", "鼓楼区", "中山北路105号金茂大厦1206室", "13770551234", "中通快递", "788123456702", 1},
        {"爱喝茶的猫", "王芳", "上海", "上海市", "浦东新区", "张杨路500号时代广场18楼", "13601798765", "中通快递", "788123456703", 0},
        {"北方的狼", "赵志强", "北京", "北京市", "朝阳区", "建国路88号SOHO现代城5号楼2203", "13801012345", "", "", 0},
        {"春暖花开", "孙丽华", "四川省", "成都市", "武侯区", "人民南路四段27号", "13808201234", "", "", 0},
        {"老茶客", "周海涛", "湖北省", "武汉市", "洪山区", "珞喻路1037号华中科技大学南三舍", "13986071234", "", "", 0},
    };
    const QString today = ui::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    int fid = 0;
    for (const Order &o : orders) {
        ++fid;
        // FID 1 gives tid 3981204557000001, the FID padded to five digits.
        const QString tid = QStringLiteral("39812045570%1").arg(fid, 5, 10, QLatin1Char('0'));
        // Text values go through db::QuotedStr. FExpress_BillNo repeats the tid, and all orders
        // share one zip.
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,seller_nick,buyer_nick,created,pay_time,status,num,price,"
                            "total_fee,post_fee,payment,receiver_name,receiver_mobile,receiver_phone,receiver_state,"
                            "receiver_city,receiver_district,receiver_zip,receiver_address,FExpress_No,FExpress_Name,"
                            "FExpress_BillNo,FIsMoreSend,FIsPrint,FIsSendGood,FExpress_Note) values(")
             + QString::number(fid) + u',' + db::QuotedStr(tid) + QStringLiteral(",'西子茶叶小铺',")
             + db::QuotedStr(QString::fromUtf8(o.buyer)) + u',' + db::QuotedStr(today) + u',' + db::QuotedStr(today)
             + QStringLiteral(",'WAIT_SELLER_SEND_GOODS',2,'68.00','136.00','10.00','146.00',")
             + db::QuotedStr(QString::fromUtf8(o.name)) + u',' + db::QuotedStr(QString::fromUtf8(o.mobile)) + QStringLiteral(",'',")
             + db::QuotedStr(QString::fromUtf8(o.state)) + u',' + db::QuotedStr(QString::fromUtf8(o.city)) + u','
             + db::QuotedStr(QString::fromUtf8(o.district)) + QStringLiteral(",'518057',")
             + db::QuotedStr(QString::fromUtf8(o.address)) + u',' + db::QuotedStr(QString::fromUtf8(o.number)) + u','
             + db::QuotedStr(QString::fromUtf8(o.company)) + u',' + db::QuotedStr(tid) + QStringLiteral(",0,")
             + QString::number(o.printed) + QStringLiteral(",0,'明前龙井 250g ×2，易碎请轻放')"));
        // Two lines per order with FIDs fid·10 + line (11, 12, 21, ...) and oid tid + line.
        int line = 0;
        for (const char *title : {"西湖龙井 明前特级 250g 礼盒装", "手工青瓷品茗杯 两只装"}) {
            ++line;
            exec(QStringLiteral("insert into t_taoorderlist(FID,tid,oid,title,sku_properties_name,num,price,total_fee,"
                                "adjust_fee,discount_fee,payment,status) values(")
                 + QString::number(fid * 10 + line) + u',' + db::QuotedStr(tid) + u','
                 + db::QuotedStr(tid + QString::number(line)) + u',' + db::QuotedStr(QString::fromUtf8(title))
                 + (line == 1 ? QStringLiteral(",'规格:250g',1,'98.00','98.00','0.00','0.00','98.00'")
                              : QStringLiteral(",'颜色:梅子青',1,'38.00','38.00','0.00','0.00','38.00'"))
                 + QStringLiteral(",'WAIT_SELLER_SEND_GOODS')"));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Exactly one argument after the program name.
    if (a.size() != 2) {
        std::fprintf(stderr, "usage: express-shots OUTDIR\n");
        return 2;
    }
    shots::OutDir() = a[1];
    QDir().mkpath(shots::OutDir());
    QTemporaryDir home;
    // The templates and the loading image are copied into the fresh home, so the windows read them
    // from there.
    copyTree(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports"), home.filePath(QStringLiteral("Reports")));
    QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home.filePath(QStringLiteral("loading.gif")));
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    const host::HostSettings s = host::HostSettings::load(home.filePath(QStringLiteral("corv.ini")));
    host::OpenHostDatabase(dm, home.path(), s);
    // A fixed work area, so window layout does not depend on the screen the run gets.
    dm.WorkArea = QRect(0, 0, 1366, 860);
    // The previous service is kept and put back before exit.
    auto previous = ui::installDialogs(std::make_shared<ShotDialogs>());
    fillShop();

    // 中通快递's template: the ready-made form over a scan of the blank form.
    const QString company = QStringLiteral("中通快递");
    {
        report::TGridppReport t;
        t.LoadFromFile(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/starters/中通.grf"));
        // The scan is sized from the template's design paper, passed as the cm arguments
        // ScannedForm expects.
        t.SetBackImage(ScannedForm(t.DesignPaperWidth(), t.DesignPaperLength()));
        // Saved where the windows below look up the courier's template.
        t.SaveToFile(ExpressTemplatePath(company));
    }

    {
        TFBaseForm_TaobaoList w(nullptr, 0);
        w.setWindowTitle(QStringLiteral("淘宝订单"));
        w.resize(1360, 860);
        w.move(0, 0);
        w.show();
        shots::Settle(800);
        // The second page of rzpg_top, where the waybill bar is pictured.
        w.rzpg_top->setCurrentIndex(1);
        shots::Settle(300);
        w.edt_FExpressName->setCurrentIndex(w.edt_FExpressName->findText(company));
        // Row 2 is meant to be the third order, whose number 788123456703 is typed into edt_expno
        // below.
        w.grdOrder->setCurrentIndex(w.grdOrder->model()->index(2, 0));
        shots::Settle(300);
        for (int row : {3, 4})
            w.grdOrder->selectionModel()->select(w.grdOrder->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shots::Settle(300);
        w.edt_expno->setText(QStringLiteral("788123456703"));
        shot(QStringLiteral("express-waybill-bar.png"), &w);
        w.close();
    }

    {
        // The run of the three selected orders: the last two numbered after the first.
        db::TUniQuery q(dm.UniConnection1);
        // Order 3 has a number; orders 4 and 5 have none.
        OpenSQL(q, QStringLiteral("select * from t_taoorderform where FID in (3,4,5) order by FID"));
        const TExpressSender sender = LoadPrintCompany(*dm.UniConnection1);
        QString data;
        int n = 0;
        // Each record gets its own waybill item: n = 0, 1, 2 gives 788123456703, 788123456704 and
        // 788123456705.
        for (q.First(); !q.Eof(); q.Next())
            data += BuildOrderPrintRecord(q, sender) + kPrintItemSeparator + kWaybillNoItem
                    + QStringLiteral("=78812345670%1").arg(3 + n++) + kPrintRecordEnd;
        TFBaseForm_ExpressReport form;
        form.FPrintOrPreview = 2;
        form.ReportName = company;
        // SplitPrintData turns the joined string into the form's list of records.
        form.DataList = TExpressComposite::SplitPrintData(data);
        form.show();
        shots::Settle(1200);
        shot(QStringLiteral("express-preview.png"), &form);
        form.close();
    }

    {
        TFBaseForm_Designer form;
        // Opens the template saved above with the scanned background.
        form.GRF = company;
        form.setWindowTitle(company + QStringLiteral("-报表模板设计"));
        form.show();
        shots::Settle(1200);
        // If the field exists, it is selected so the picture shows a selected control. Otherwise
        // the picture is taken without a selection.
        if (report::TReportControl *c = form.GRDesigner1->WorkReport()->ControlByName(QStringLiteral("fld_收件人地址")))
            form.GRDesigner1->Select(c);
        shot(QStringLiteral("express-designer.png"), &form);
        // Runs after the picture, so it does not show in it.
        form.btn_PreviewClick();
    }
    // The dialog service is restored and the host pointer cleared while dm still exists, before it
    // goes out of scope.
    ui::installDialogs(previous);
    host::SetDMBase(nullptr);
    return 0;
}
