// Pictures of the order workbench for the help page and for checking the layout: every status
// tab, the download dialog, the download panel with its progress, the list after a sync that
// brought a refund, a closed trade and a changed address (marked, with the sync's status), and
// the login window, taken from the screen (run it under Xvfb). The home folder must hold
// downloaded trades; the stand-in's changes are asked for over its /change form.
//   workbench-shots HOME OUTDIR REST_ENDPOINT OAUTH_HOST CA_BUNDLE TOKEN

#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/GridBinder.h"
#include "platform/ui/Dialogs.h"
#include "taobao/TaobaoCalls.h"
#include "Shots.h"
#include "workbench/cvFBaseForm_TaobaoList.h"
#include "workbench/cvFBaseForm_TaobaoList_OrderFilter.h"
#include <QRadioButton>
#include <QPushButton>
#include "workbench/cvFBaseForm_Taobao_Login.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace {


void shot(const QString &name, QWidget *w) { shots::Grab(name, w, 300); }

// Message boxes are recorded, modal windows shown for a moment and pictured.
class ShotDialogs : public ui::InteractiveDialogs {
public:
    void message(ui::MsgKind, const QString &text, const QString &) override { std::printf("message: %s\n", qPrintable(text)); }
    int execModal(QDialog &d) override
    {
        d.show();
        shot(QStringLiteral("download-dialog.png"), &d);
        auto &f = dynamic_cast<TFBaseForm_TaobaoList_OrderFilter &>(d);
        f.rzRB_Trade->setChecked(true);
        f.btnSave->click();
        return d.result();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 7) {
        std::fprintf(stderr, "usage: workbench-shots HOME OUTDIR REST_ENDPOINT OAUTH_HOST CA_BUNDLE TOKEN\n");
        return 2;
    }
    shots::OutDir() = a[2];
    QDir().mkpath(shots::OutDir());
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    host::HostSettings s = host::HostSettings::load(QDir(a[1]).filePath(QStringLiteral("corv.ini")));
    s.taobao.restEndpoint = a[3];
    s.taobao.oauthHost = a[4];
    s.taobao.redirectUri = a[4] + QStringLiteral("/callback");
    s.taobao.caBundle = a[5];
    host::OpenHostDatabase(dm, a[1], s);
    GTopSession = a[6];
    GIsLogin = true;
    auto previous = ui::installDialogs(std::make_shared<ShotDialogs>());
    {
        TFBaseForm_TaobaoList w(nullptr, 0);
        w.setWindowTitle(QStringLiteral("淘宝订单"));
        w.resize(1360, 860);
        w.move(0, 0);
        w.show();
        shots::Settle(800);
        for (int tab = 0; tab < w.rzpg_top->count(); ++tab) {
            w.rzpg_top->setCurrentIndex(tab);
            shot(QStringLiteral("workbench-tab%1.png").arg(tab), &w);
        }
        // The download panel while page 2 of 2 is on its way.
        // The calls go out in this thread, so the picture shows the panel as the call leaves.
        TTaobaoCalls run(s.taobao, TCallWait::InCaller);
        int calls = 0;
        w.topCall = [&](const QString &m, const QStringList &items) {
            if (m == QStringLiteral("taobao.trades.sold.get") && ++calls == 2)
                shot(QStringLiteral("download-panel.png"), &w);
            return run.Send(m, items);
        };
        w.act_OtherDownOrder();
        shot(QStringLiteral("workbench-after-download.png"), &w);

        // The scheduled sync: a first turn sets the sync point, the stand-in changes a few
        // trades, 立即同步 brings them in, and the list marks them.
        w.topCall = nullptr;
        auto turn = [&w] {
            const int before = w.syncSchedule().Turns();
            w.btn_syncNow->click();
            QElapsedTimer t;
            t.start();
            while ((w.syncSchedule().Turns() == before || w.SyncRunning()) && t.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
        };
        turn();
        w.rzpg_top->setCurrentIndex(0);
        // Trades waiting for shipment, every other one of the first eight.
        QStringList tids;
        for (int r = 0; tids.size() < 8 && r < w.grdOrder->model()->rowCount(); ++r)
            if (ui::CellByName(w.grdOrder, r, QStringLiteral("R1_status")).toString() == QStringLiteral("待发货"))
                tids << ui::CellByName(w.grdOrder, r, QStringLiteral("R1_tid")).toString();
        net::HttpOptions o;
        o.caBundle = s.taobao.caBundle;
        net::THttpClient http(o);
        const QUrl rest(s.taobao.restEndpoint);
        const QString base = rest.scheme() + QStringLiteral("://") + rest.authority();
        const QStringList kinds = {QStringLiteral("refund_asked"), QStringLiteral("address"), QStringLiteral("close"),
                                   QStringLiteral("refund_asked")};
        for (int i = 0; i < kinds.size() && 2 * i < tids.size(); ++i) {
            net::FormFields form{{QStringLiteral("tid"), tids[2 * i]}, {QStringLiteral("kind"), kinds[i]}};
            if (kinds[i] == QStringLiteral("address"))
                form << qMakePair(QStringLiteral("receiver_address"), QStringLiteral("文一西路 969 号 淘宝城 3 号楼"));
            http.Post(base + QStringLiteral("/change"), form);
        }
        QThread::msleep(1100);   // the changes' second ends before the next turn's window
        turn();
        if (tids.size() > 2)
            w.grdOrder->selectRow(2);
        shots::Settle(300);
        shot(QStringLiteral("workbench-synced.png"), &w);
        w.close();
    }
    {
        TFBaseForm_Taobao_Login login(nullptr);
        login.move(0, 0);
        login.show();
        shots::Settle(4000);
        shot(QStringLiteral("login.png"), &login);
    }
    ui::installDialogs(previous);
    host::SetDMBase(nullptr);
    return 0;
}
