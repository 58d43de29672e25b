#include "workbench/cvFBaseForm_Taobao_Login.h"

#include "platform/host/DataModuleBase.h"
#include "platform/host/HostSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoLogin.h"
#include "workbench/TaobaoBrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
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
    sRetURL = m_browser->CurrentAddress();
    const host::TaobaoAppSettings &s = appSettings();
    QStringList codes;
    const TRedirectScan scan = ScanRedirect(sRetURL, s.redirectUri, codes);
    if (scan == TRedirectScan::NotYet) {
        Timer1->start();
        return;
    }
    for (const QString &code : codes) {
        net::HttpOptions o;
        o.caBundle = s.caBundle;
        net::THttpClient http(o);
        const bool tokenOk = ExchangeToken(s, http, code);
        if (tokenOk)
            top_session = GTopSession;
        const TSellerLookup seller = LookupSeller(tokenOk, [&](const QString &m, const QStringList &items) {
            TTopContext c;
            c.restEndpoint = s.restEndpoint;
            c.accessToken = GTopSession;
            c.http = &http;
            return CallTop(c, m, items);
        });
        if (!seller.ok) {
            ui::ShowInfo(seller.message);
            continue;
        }
        lbl_result->setText(seller.ResultLine());
        if (tokenOk && chk_remember->isChecked())
            SaveRememberedToken(host::cvDMBase()->HomeDir, GTopSession);
        if (onSellerStored)
            onSellerStored(seller.nick);
    }
}
