#pragma once
// Network calls of the windows run on a thread of their own while a local event loop keeps the
// windows painted and the cancel buttons live. The work must not touch a widget: it gets copies
// and shared objects (a TTopRun), since the window that started it may be asked to go while it
// runs. Whoever calls this must check afterwards that its window is still there (QPointer).

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <optional>
#include <utility>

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
