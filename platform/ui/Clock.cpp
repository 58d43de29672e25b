#include "platform/ui/Clock.h"

#include <mutex>

namespace ui {

namespace {
// Read by work on other threads too (the workbench's sync), while a test moves it.
std::mutex &lock()
{
    static std::mutex m;
    return m;
}
QDateTime &fixed()
{
    static QDateTime moment;
    return moment;
}
QDateTime exchange(const QDateTime &moment)
{
    const std::lock_guard guard(lock());
    QDateTime before = fixed();
    fixed() = moment;
    return before;
}
} // namespace

QDateTime Now()
{
    {
        const std::lock_guard guard(lock());
        if (fixed().isValid())
            return fixed();
    }
    return QDateTime::currentDateTime();
}
QDate Today() { return Now().date(); }
void SetFixedNow(const QDateTime &moment) { exchange(moment); }

ScopedNow::ScopedNow(const QDateTime &moment) : m_previous(exchange(moment)) {}
ScopedNow::~ScopedNow() { exchange(m_previous); }

} // namespace ui
