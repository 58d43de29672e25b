#include "platform/ui/Clock.h"

namespace ui {

namespace {
QDateTime &fixed()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Now() { return fixed().isValid() ? fixed() : QDateTime::currentDateTime(); }
QDate Today() { return Now().date(); }
void SetFixedNow(const QDateTime &moment) { fixed() = moment; }

ScopedNow::ScopedNow(const QDateTime &moment) : m_previous(fixed()) { fixed() = moment; }
ScopedNow::~ScopedNow() { fixed() = m_previous; }

} // namespace ui
