// Pictures of the workbench's shipment to Taobao (the progress panel and the summary box), the
// question of 删除订单 and the receiver panel while it is edited, taken from the screen (run it
// under Xvfb). The home folder must hold downloaded trades of the sample shop waiting for
// shipment; the program gives three of them a courier and a number first.
//   ship-shots HOME OUTDIR REST_ENDPOINT CA_BUNDLE TOKEN

#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "taobao/TaobaoCalls.h"
#include "orders/LogisticsCache.h"
#include "Shots.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace {

QWidget *g_window = nullptr;

// The window and whatever box stands over it.
void shot(const QString &name, QWidget *box = nullptr)
{
    shots::Settle(300);
    QRect r = g_window->frameGeometry();
    if (box)
        r = r.united(box->frameGeometry());
    shots::Grab(name, r, 0);
}

// The real boxes, pictured once they are up and then closed (a question closed is "No").
class ShotDialogs : public ui::InteractiveDialogs {
public:
    QString next;   // the file name of the next box's picture; empty: no picture
    void message(ui::MsgKind kind, const QString &text, const QString &title) override
    {
        std::printf("message: %s\n", qPrintable(text));
        closeSoon();
        InteractiveDialogs::message(kind, text, title);
    }
    bool question(const QString &text, const QString &title) override
    {
        std::printf("question: %s\n", qPrintable(text));
        closeSoon();
        return InteractiveDialogs::question(text, title);
    }

private:
    void closeSoon()
    {
        const QString name = std::exchange(next, QString());
        QTimer::singleShot(500, [name] {
            QWidget *box = QApplication::activeModalWidget();
            if (!name.isEmpty())
                shot(name, box);
            if (box)
                box->close();
        });
    }
};

void exec(const QString &sql)
{
    if (!ExecSQL(*host::cvDMBase()->SharedQuery, sql))
        throw std::runtime_error(("statement failed: " + sql).toStdString());
}

// Selects the rows of the given trades in the order grid.
void selectTrades(TFBaseForm_TaobaoList &w, const QStringList &tids)
{
    QTableView *grid = w.grdOrder;
    grid->clearSelection();
    bool first = true;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (!tids.contains(ui::CellByName(grid, r, QStringLiteral("R1_tid")).toString()))
            continue;
        const QModelIndex at = grid->model()->index(r, 0);
        if (first)
            grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        grid->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6) {
        std::fprintf(stderr, "usage: ship-shots HOME OUTDIR REST_ENDPOINT CA_BUNDLE TOKEN\n");
        return 2;
    }
    shots::OutDir() = a[2];
    QDir().mkpath(shots::OutDir());
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    host::HostSettings s = host::HostSettings::load(QDir(a[1]).filePath(QStringLiteral("corv.ini")));
    s.taobao.restEndpoint = a[3];
    s.taobao.caBundle = a[4];
    host::OpenHostDatabase(dm, a[1], s);
    GTopSession = a[5];
    GIsLogin = true;
    GTaoNick = QStringLiteral("博士软件旗舰店");
    auto dialogs = std::make_shared<ShotDialogs>();
    auto previous = ui::installDialogs(dialogs);

    int sends = 0;
    std::function<void()> duringSecondSend;
    // The calls go out in this thread, so the picture shows the panel as the second send leaves.
    TTaobaoCalls run(s.taobao, TCallWait::InCaller);
    auto call = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send") && ++sends == 2 && duringSecondSend)
            duringSecondSend();
        return run.Send(m, items);
    };
    int rc = 0;
    try {
        TDBFun fun;
        InitDBFun(dm.DBType, fun);
        RefreshLogisticsCompanies(*dm.UniConnection1, fun, call);
        // Three of the oldest waiting trades get a courier and a number; the second a courier
        // Taobao does not know, which it refuses.
        db::TUniQuery q(dm.UniConnection1);
        OpenSQL(q, QStringLiteral("select tid from t_taoorderform where status='WAIT_SELLER_SEND_GOODS' and ifnull(FIsSendGood,0)=0 "
                                  "and seller_nick='博士软件旗舰店' order by created limit 3"));
        QStringList tids;
        for (q.First(); !q.Eof(); q.Next())
            tids << q.FieldByName(QStringLiteral("tid")).AsString();
        if (tids.size() < 3)
            throw std::runtime_error("the home holds fewer than three trades waiting for shipment");
        const QStringList couriers = {QStringLiteral("顺丰速运"), QStringLiteral("城东同城快递"), QStringLiteral("顺丰速运")};
        const QStringList numbers = {QStringLiteral("SF1402857361029"), QStringLiteral("DT20261201007"), QStringLiteral("SF1402857361030")};
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("update t_taoorderform set FExpress_Name=") + db::QuotedStr(couriers[i]) + QStringLiteral(",FExpress_No=")
                 + db::QuotedStr(numbers[i]) + QStringLiteral(" where tid=") + db::QuotedStr(tids[i]));

        TFBaseForm_TaobaoList w(nullptr, 0);
        g_window = &w;
        w.setWindowTitle(QStringLiteral("淘宝订单"));
        w.resize(1360, 860);
        w.move(0, 0);
        w.show();
        shots::Settle(800);
        w.topCall = call;

        // 淘宝发货 of the three: the panel during the second send, then the summary.
        w.edt_tid->clear();
        w.act_search();
        selectTrades(w, tids);
        shots::Settle(200);
        duringSecondSend = [] { shot(QStringLiteral("ship-progress.png")); };
        dialogs->next = QStringLiteral("ship-summary.png");
        w.btn_SendGood->click();
        duringSecondSend = nullptr;

        // 删除订单 of two trades: the question (answered No).
        w.act_search();
        QStringList two;
        for (int r = 0; r < 2 && r < w.grdOrder->model()->rowCount(); ++r)
            two << ui::CellByName(w.grdOrder, r, QStringLiteral("R1_tid")).toString();
        selectTrades(w, two);
        dialogs->next = QStringLiteral("ship-delete-question.png");
        w.btn_DelOrder->click();

        // The receiver panel while it is edited.
        selectTrades(w, {two.value(0)});
        shots::Settle(200);
        w.Btn_ExpEdit->click();
        w.edt_receiver_address->setText(w.edt_receiver_address->text() + QStringLiteral("（放快递柜）"));
        w.edt_FExpress_Note->setPlainText(QStringLiteral("下午三点后送达，先电话联系"));
        w.edt_receiver_address->setFocus();
        shot(QStringLiteral("ship-receiver-edit.png"));
        // 保存 writes the panel into the order and shows it read-only again.
        w.Btn_ExpEdit->click();
        OpenSQL(q, QStringLiteral("select receiver_address,FExpress_Note from t_taoorderform where tid=") + db::QuotedStr(two.value(0)));
        std::printf("saved: %s | %s | %s\n", qPrintable(q.FieldByName(QStringLiteral("receiver_address")).AsString()),
                    qPrintable(q.FieldByName(QStringLiteral("FExpress_Note")).AsString()),
                    w.edt_receiver_address->isReadOnly() ? "read-only" : "writable");
        w.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ship-shots: %s\n", e.what());
        rc = 1;
    }
    ui::installDialogs(previous);
    host::SetDMBase(nullptr);
    return rc;
}
