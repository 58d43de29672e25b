#pragma once
// One run of Taobao calls: a download with its logistics refresh, a shipment, a login, a
// command-line download. Every place that talks to Taobao goes through it, so that
//
// - the run has one HTTP client (one connection and TLS session), made with the run from the
//   host settings' endpoint and CA bundle, and the token is GTopSession at each call (a login in
//   the middle of a run counts at once) unless the run was given its own;
// - each call is put in the common call form (CallTop) and waited for in the run's way: in the
//   caller's thread (the command line, tools), or on a thread of its own while a local event
//   loop keeps the windows painted, the result handed back on the calling thread (the windows:
//   every database write stays on the user-interface thread's connection);
// - a cancel, from any thread, stops a read in flight and ends the download after the page it
//   stored last; a call that changes something at Taobao is always answered (a send stopped on
//   its way would leave its outcome unknown), and its caller stops before the next one;
// - an answer saying the seller's authorisation is gone (IsSessionError) is handled in one
//   place: the login state is cleared, the run's session handler may log in again (the window
//   opens the login), and the same call is made once more with the new token; otherwise the run
//   ends with TTopSessionError (the command line's exit code 3).
//
// No widgets: Qt Core threads only.

#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoTrades.h"  // TDownloadProgress

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace host { struct TaobaoAppSettings; }
namespace net { class THttpClient; }

// One Taobao call as the rule code makes it (the method and its own items).
using TTopCaller = std::function<TTopAnswer(const QString &method, const QStringList &items)>;

// Runs work on a thread of its own while a local event loop keeps the caller's windows painted
// and their cancel buttons live; the result, or what the work raised, comes back on the calling
// thread. The work must not touch a widget: the window that started it may be asked to go while
// it runs, so whoever calls this checks afterwards that its window is still there.
template <class Work>
auto RunOffThread(Work work) -> decltype(work())
{
    using Result = decltype(work());
    std::optional<Result> result;
    std::exception_ptr failure;
    QThread *worker = QThread::create([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The thread may already be done: the loop would then wait for a signal that has gone by.
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// How the calls of a run are waited for.
enum class TCallWait {
    InCaller,    // the caller's thread makes the call (command line, tools, rule tests)
    OffThread,   // a thread of its own, the caller's event loop running meanwhile (windows)
};

class TTaobaoCalls {
public:
    // The run's client is made here, with the settings' CA bundle; the endpoint is read here too.
    TTaobaoCalls(const host::TaobaoAppSettings &settings, TCallWait wait);
    ~TTaobaoCalls();
    TTaobaoCalls(const TTaobaoCalls &) = delete;
    TTaobaoCalls &operator=(const TTaobaoCalls &) = delete;

    // The token of every following call instead of GTopSession (the command line's token file,
    // a login's fresh token).
    void SetToken(const QString &token);
    // Replaces the HTTP part of each call (tests, screenshot programs): it gets the method and
    // its items and is called on the caller's thread, whatever the run's way of waiting.
    void SetTransport(TTopCaller transport);

    // Told of an answer refusing the seller's authorisation (on the caller's thread). True: the
    // seller logged in again, so the call is made once more with the new token. False ends the
    // run with TTopSessionError saying why; the handler may also raise its own.
    using TSessionHandler = std::function<bool(const TTopAnswer &refused)>;
    void SetSessionHandler(TSessionHandler handler);

    // Told where the run stands (on the caller's thread): done of total and a line saying it.
    using TProgressHook = std::function<void(int done, int total, const QString &text)>;
    void SetProgressHook(TProgressHook hook);
    // Tells the hook; answers false once the run was cancelled, so the caller stops there.
    bool Progress(int done, int total, const QString &text);

    // From any thread: a read in flight stops (net::HttpError of kind Cancelled), a call that
    // writes is answered, Progress answers false from now on.
    void Cancel();
    bool Cancelled() const;

    // One call as sent and answered, session errors included. Raises net::HttpError for a
    // transport failure. One call at a time: a call made while another is on its way (a window's
    // event loop runs meanwhile) is refused with std::runtime_error, nothing sent.
    TTopAnswer Send(const QString &method, const QStringList &items);
    // Send, with an answer refusing the authorisation handled as described above.
    TTopAnswer Call(const QString &method, const QStringList &items);
    // Call, as the rule code takes it. The caller keeps the run alive while it is used.
    TTopCaller Caller();

    // Other work over the run's client (the login's token exchange), waited for in the run's way.
    // A cancel stops it in flight.
    template <class Work>
    auto Run(Work work) -> decltype(work(std::declval<net::THttpClient &>()))
    {
        net::THttpClient &http = client(true);
        if (m_wait == TCallWait::InCaller)
            return work(http);
        return RunOffThread([&http, &work] { return work(http); });
    }

    // A download over this run (orders/TradeStore) starts: nothing stored yet.
    void DownloadStarts();
    // A download's page stored: remembered as where the download stands, and told to the progress
    // hook as page of pages and its text. Answers Progress (false once cancelled).
    bool PageStored(const TDownloadProgress &progress);
    // Where the last download stands: the page it stored last (nothing before the first page).
    const TDownloadProgress &DownloadProgress() const { return m_download; }

    // Whether a cancel may stop this method's call in flight: reads only.
    static bool StoppableInFlight(const QString &method);

private:
    net::THttpClient &client(bool stoppable);

    TCallWait m_wait;
    QString m_restEndpoint;
    std::optional<QString> m_token;
    TTopCaller m_transport;
    TSessionHandler m_session;
    TProgressHook m_progress;
    TDownloadProgress m_download;
    std::unique_ptr<TTopRun> m_run;
    bool m_inCall = false;
};
