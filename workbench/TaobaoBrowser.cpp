#include "workbench/TaobaoBrowser.h"

#include "platform/host/DataModuleBase.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Chromium does not know the stand-in's demo CA: a chain that verifies against the configured
// bundle (signatures and host name, by the TLS library) is accepted, anything else refused.
// The bundle joins the process's default TLS configuration, which nothing else here uses
// (Taobao calls go through libcurl with the bundle of their own).
bool trustedByBundle(const QList<QSslCertificate> &chain, const QString &host, const QString &caBundle)
{
    if (caBundle.isEmpty() || chain.isEmpty())
        return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(QSslCertificate::fromPath(caBundle));
    QSslConfiguration::setDefaultConfiguration(conf);
    return QSslCertificate::verify(chain, host).isEmpty();
}

class WebEngineBrowser : public ITaobaoBrowser {
public:
    WebEngineBrowser(QWidget *parent, const QString &caBundle) : m_view(new QWebEngineView(parent))
    {
        m_view->setObjectName(QStringLiteral("WebBrowser1"));
        QObject::connect(m_view->page(), &QWebEnginePage::certificateError, m_view,
                         [caBundle](const QWebEngineCertificateError &error) {
                             auto e = error;
                             if (trustedByBundle(e.certificateChain(), e.url().host(), caBundle))
                                 e.acceptCertificate();
                             else
                                 e.rejectCertificate();
                         });
    }
    ~WebEngineBrowser() override
    {
        // A view without a parent window is ours to free.
        if (m_view && !m_view->parent())
            m_view->deleteLater();
    }
    QWidget *widget() override { return m_view; }
    void Navigate(const QString &address) override { m_view->setUrl(QUrl(address)); }
    QString CurrentAddress() const override { return m_view->url().toString(QUrl::FullyEncoded); }
    void ClearSession() override
    {
        QWebEngineProfile *p = m_view->page()->profile();
        p->cookieStore()->deleteAllCookies();
        p->clearHttpCache();
        p->clearAllVisitedLinks();
    }

private:
    QPointer<QWebEngineView> m_view;
};

} // namespace

TBrowserFactory &TaobaoBrowserFactory()
{
    static TBrowserFactory factory = [](QWidget *parent) {
        const host::TcvDMBase *dm = host::cvDMBase();
        return MakeWebEngineBrowser(parent, dm ? dm->Settings.taobao.caBundle : QString());
    };
    return factory;
}

std::unique_ptr<ITaobaoBrowser> MakeWebEngineBrowser(QWidget *parent, const QString &caBundle)
{
    return std::make_unique<WebEngineBrowser>(parent, caBundle);
}
