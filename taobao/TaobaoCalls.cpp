/*
 * Carries every Taobao call of one run through one TTopRun and its HTTP client. Send refuses a
 * call while another is on its way, then either hands it to a replacement transport or builds a
 * TTopContext and runs CallTop in the caller's thread or through RunOffThread. Call wraps Send
 * with one retry after the session handler logs in again. Cancellation lives in the TTopRun, so
 * Progress and PageStored answer false once it is set.
 */
#include "taobao/TaobaoCalls.h"

#include "platform/host/TaobaoAppSettings.h"
#include "platform/net/HttpClient.h"

#include <stdexcept>

TTaobaoCalls::TTaobaoCalls(const host::TaobaoAppSettings &settings, TCallWait wait)
    : m_wait(wait), m_restEndpoint(settings.restEndpoint), m_run(std::make_unique<TTopRun>(settings.caBundle))
{
}

TTaobaoCalls::~TTaobaoCalls() = default;

void TTaobaoCalls::SetToken(const QString &token) { m_token = token; }
void TTaobaoCalls::SetTransport(TTopCaller transport) { m_transport = std::move(transport); }
void TTaobaoCalls::SetSessionHandler(TSessionHandler handler) { m_session = std::move(handler); }
void TTaobaoCalls::SetProgressHook(TProgressHook hook) { m_progress = std::move(hook); }

bool TTaobaoCalls::Progress(int done, int total, const QString &text)
{
    if (m_progress)
        m_progress(done, total, text);
    // The hook is still told after a cancel; only the answer changes.
    return !Cancelled();
}

void TTaobaoCalls::Cancel() { m_run->Cancel(); }
bool TTaobaoCalls::Cancelled() const { return m_run->Cancelled(); }

bool TTaobaoCalls::StoppableInFlight(const QString &method)
{
    return method == QLatin1String("taobao.trades.sold.get") || method == QLatin1String("taobao.trades.sold.increment.get")
           || method == QLatin1String("taobao.logistics.companies.get")
           || method == QLatin1String("taobao.user.seller.get");
}

net::THttpClient &TTaobaoCalls::client(bool stoppable)
{
    // The one shared client is marked stoppable or not before each use, so every call sets it
    // afresh.
    m_run->SetStoppable(stoppable);
    return m_run->http();
}

TTopAnswer TTaobaoCalls::Send(const QString &method, const QStringList &items)
{
    // While an off-thread call waits, the window's event loop runs and could start a second call;
    // this flag stops it.
    if (m_inCall)
        throw std::runtime_error(QStringLiteral("上一个淘宝请求尚未完成，请稍后再试").toStdString());
    m_inCall = true;
    // Done's destructor clears the flag on every way out, a throw included.
    struct Done {
        bool &inCall;
        ~Done() { inCall = false; }
    } done{m_inCall};
    // A replacement transport skips the token, the endpoint and the run's way of waiting.
    if (m_transport)
        return m_transport(method, items);
    TTopContext context;
    context.restEndpoint = m_restEndpoint;
    // GTopSession is read at each call, so a login during the run counts unless SetToken was used.
    context.accessToken = m_token ? *m_token : GTopSession;
    net::THttpClient &http = client(StoppableInFlight(method));
    // Capturing by reference holds because RunOffThread joins its worker before returning.
    auto call = [&context, &http, &method, &items] {
        TTopContext c = context;
        c.http = &http;
        return CallTop(c, method, items);
    };
    if (m_wait == TCallWait::InCaller)
        return call();
    return RunOffThread(call);
}

TTopAnswer TTaobaoCalls::Call(const QString &method, const QStringList &items)
{
    TTopAnswer answer = Send(method, items);
    if (!IsSessionError(answer))
        return answer;
    // The token is no good any more, whoever holds it.
    GIsLogin = false;
    if (m_session && m_session(answer)) {
        // Retried once only; a second session error clears the login again and raises.
        answer = Send(method, items);
        if (!IsSessionError(answer))
            return answer;
        GIsLogin = false;
    }
    throw TTopSessionError(SessionErrorText(answer));
}

TTopCaller TTaobaoCalls::Caller()
{
    // The lambda holds this, so the run must outlive every copy of it.
    return [this](const QString &method, const QStringList &items) { return Call(method, items); };
}

void TTaobaoCalls::DownloadStarts() { m_download = TDownloadProgress{}; }

bool TTaobaoCalls::PageStored(const TDownloadProgress &progress)
{
    m_download = progress;
    return Progress(progress.page, progress.pages, progress.Text());
}
