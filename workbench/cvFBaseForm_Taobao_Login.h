#pragma once
// The seller's authorisation: Taobao's page in the embedded browser, a 500 ms watch of the
// browser's address until it reaches the redirect address, then the token exchange and the
// seller lookup (taobao/cvTaobaoLogin).

#include <QDialog>
#include <functional>
#include <memory>

class ITaobaoBrowser;
class TTaobaoCalls;
class QCheckBox;
class QLabel;
class QTimer;
class QToolBar;
class QAction;

class TFBaseForm_Taobao_Login : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_Taobao_Login(QWidget *owner);
    ~TFBaseForm_Taobao_Login() override;

    QString sRetURL;       // the last address read from the browser
    QString top_session;   // the access token

    QToolBar *ToolBar1 = nullptr;
    QAction *btn_exit = nullptr, *btn_relogin = nullptr;
    QLabel *lbl_hint = nullptr, *lbl_result = nullptr;
    QCheckBox *chk_remember = nullptr;
    QTimer *Timer1 = nullptr;
    ITaobaoBrowser *browser() const { return m_browser.get(); }

    // Told when a seller was stored (the workbench's refreshSeller).
    std::function<void(const QString &nick)> onSellerStored;

    void Relogin();       // "重新登陆"
    void TimerTick();
    // True while the token exchange and the seller lookup run (off the user-interface thread).
    bool Busy() const { return m_calls != nullptr; }

    // Closing stops a login in flight.
    void reject() override;

private:
    void start();
    // The token exchange and the seller lookup for one code; true when both succeeded.
    bool logIn(const QString &code);
    std::unique_ptr<ITaobaoBrowser> m_browser;
    std::shared_ptr<TTaobaoCalls> m_calls;   // the login's calls
};
