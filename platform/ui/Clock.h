#pragma once
// The one source of "now". Tests set a fixed moment; everything that names dates (log files,
// date shortcuts, month keys) reads it from here.

#include "platform/Export.h"

#include <QDateTime>

namespace ui {

VUZ_PLATFORM_EXPORT QDateTime Now();
VUZ_PLATFORM_EXPORT QDate Today();
// Fixes "now" at the given moment; an invalid moment returns to the real clock.
VUZ_PLATFORM_EXPORT void SetFixedNow(const QDateTime &moment);

// Fixes "now" for the life of the guard and returns to the clock that was in force before.
class VUZ_PLATFORM_EXPORT ScopedNow {
public:
    explicit ScopedNow(const QDateTime &moment);
    ~ScopedNow();
    ScopedNow(const ScopedNow &) = delete;
    ScopedNow &operator=(const ScopedNow &) = delete;

private:
    QDateTime m_previous;   // invalid: the real clock
};

} // namespace ui
