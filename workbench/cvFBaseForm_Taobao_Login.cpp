#include "workbench/cvFBaseForm_Taobao_Login.h"

#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "taobao/TaobaoCalls.h"
#include "taobao/cvTaobaoFun.h"
#include "orders/SellerStore.h"
#include "workbench/TaobaoBrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const host::TaobaoAppSettings &appSettings() { return host::cvDMBase()->Settings.taobao; }
}

TFBaseForm_Taobao_Login::TFBaseForm_Taobao_Login(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FBaseForm_Taobao_Login"));
    setWindowTitle(QStringLiteral("淘宝登陆"));
    resize(900, 640);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    btn_exit = ToolBar1->addAction(QStringLiteral("退出"));
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    btn_relogin = ToolBar1->addAction(QStringLiteral("重新登陆"));
    btn_relogin->setObjectName(QStringLiteral("btn_relogin"));
    chk_remember = new QCheckBox(QStringLiteral("记住登陆"), this);
    chk_remember->setObjectName(QStringLiteral("chk_remember"));
    ToolBar1->addSeparator();
    ToolBar1->addWidget(chk_remember);
    // Ticked when a login is remembered, and unless the shop's last login chose not to remember:
    // a login again after an expired authorisation keeps the command line's downloads going.
    chk_remember->setChecked(!LoadRememberedToken(host::cvDMBase()->HomeDir).isEmpty()
                             || OpenSettings()->value(QStringLiteral("taobao/RememberLogin"), true).toBool());
    lay->addWidget(ToolBar1);
    lbl_hint = new QLabel(QStringLiteral("提示：只有成功登陆淘宝才能下载淘宝的订单，登陆成功后，下面会显示卖家的昵称等信息"), this);
    lbl_hint->setObjectName(QStringLiteral("lbl_hint"));
    lbl_hint->setWordWrap(true);
    lbl_result = new QLabel(QStringLiteral("卖家昵称："), this);
    lbl_result->setObjectName(QStringLiteral("lbl_result"));
    for (QLabel *l : {lbl_hint, lbl_result})
        l->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(lbl_hint);
    lay->addWidget(lbl_result);
    m_browser = TaobaoBrowserFactory()(this);
    lay->addWidget(m_browser->widget(), 1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { ui::RunAction([this] { TimerTick(); }); });
    connect(btn_exit, &QAction::triggered, this, &QDialog::reject);
    connect(btn_relogin, &QAction::triggered, this, [this] { ui::RunAction([this] { Relogin(); }); });
    start();
}

TFBaseForm_Taobao_Login::~TFBaseForm_Taobao_Login() = default;

void TFBaseForm_Taobao_Login::start()
{
    m_browser->Navigate(AuthorizeAddress(appSettings()));
    Timer1->start();
}

void TFBaseForm_Taobao_Login::Relogin()
{
    m_browser->ClearSession();
    // A remembered login is forgotten with the session.
    ForgetRememberedToken(host::cvDMBase()->HomeDir);
    GIsLogin = false;
    start();
}

void TFBaseForm_Taobao_Login::TimerTick()
{
    Timer1->stop();
    if (Busy())
        return;
    sRetURL = m_browser->CurrentAddress();
    const host::TaobaoAppSettings &s = appSettings();
    QStringList codes;
    const TRedirectScan scan = ScanRedirect(sRetURL, s.redirectUri, codes);
    if (scan == TRedirectScan::NotYet) {
        Timer1->start();
        return;
    }
    QPointer<TFBaseForm_Taobao_Login> self(this);
    for (const QString &code : codes) {
        const bool done = logIn(code);
        if (!self)
            return;
        if (done) {
            // Nothing more to do here: the shop goes on in the workbench.
            accept();
            return;
        }
    }
}

bool TFBaseForm_Taobao_Login::logIn(const QString &code)
{
    // Both calls of the login go off the user-interface thread on one client; 退出 stops them.
    const host::TaobaoAppSettings s = appSettings();
    auto calls = std::make_shared<TTaobaoCalls>(s, TCallWait::OffThread);
    m_calls = calls;
    btn_relogin->setEnabled(false);
    const QString shown = lbl_result->text();
    lbl_result->setText(QStringLiteral("正在登陆淘宝，请稍等......"));
    QPointer<TFBaseForm_Taobao_Login> self(this);
    struct Outcome {
        TTokenAnswer token;
        TTopAnswer seller;
    } outcome;
    {
        // However the calls end, the window takes the next login again.
        struct Done {
            QPointer<TFBaseForm_Taobao_Login> w;
            QString shown;
            ~Done()
            {
                if (!w)
                    return;
                w->m_calls.reset();
                w->btn_relogin->setEnabled(true);
                w->lbl_result->setText(shown);
            }
        } done{self, shown};
        try {
            outcome.token = calls->Run([s, code](net::THttpClient &http) { return RequestToken(s, http, code); });
            if (!self || calls->Cancelled())
                return false;
            if (outcome.token.ok) {
                // The seller of the new token, whatever token the shop used before.
                calls->SetToken(outcome.token.token);
                outcome.seller = calls->Send(QStringLiteral("taobao.user.seller.get"),
                                             {QStringLiteral("&fields=user_id,uid,nick,sex,location,created,last_visit,birthday,type,"
                                                             "alipay_account,alipay_no,email,vertical_market")});
            }
        } catch (const net::HttpError &e) {
            if (!self || e.cancelled())
                return false;
            GIsLogin = false;
            throw;
        }
    }
    if (!self)
        return false;

    if (!outcome.token.ok) {
        // No token: whatever was logged in before, this login did not succeed.
        GIsLogin = false;
        lbl_result->setText(QStringLiteral("登陆失败,未取得淘宝授权:") + outcome.token.Reason());
        return false;
    }
    // The seller's row is written here, on the user-interface thread's connection.
    const TSellerLookup seller = LookupSeller(*host::cvDMBase()->UniConnection1, true,
                                              [&](const QString &, const QStringList &) { return outcome.seller; });
    if (!seller.ok) {
        lbl_result->setText(QStringLiteral("登陆失败,未取得卖家信息"));
        ui::ShowInfo(seller.message);
        return false;
    }
    GTopSession = outcome.token.token;
    top_session = GTopSession;
    lbl_result->setText(seller.ResultLine());
    // The latest login decides whether a login is kept for the next start (its token replaces
    // the one remembered), and how the box starts next time.
    OpenSettings()->setValue(QStringLiteral("taobao/RememberLogin"), chk_remember->isChecked());
    if (chk_remember->isChecked())
        SaveRememberedLogin(host::cvDMBase()->HomeDir, GTopSession, seller.userId);
    else
        ForgetRememberedToken(host::cvDMBase()->HomeDir);
    if (onSellerStored)
        onSellerStored(seller.nick);
    return true;
}

void TFBaseForm_Taobao_Login::reject()
{
    if (m_calls)
        m_calls->Cancel();
    QDialog::reject();
}
