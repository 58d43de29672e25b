#pragma once
// Running the user's actions: "stop the calling action" is throw Abort{}; the runner ends such
// an action silently and turns any other exception into the standard error message. Nothing
// escapes a runner.

#include "platform/Export.h"

#include <QString>

#include <functional>

namespace ui {

struct Abort {};

// Runs an action. Returns true when it ran to its end, false when it was aborted or failed.
VUZ_PLATFORM_EXPORT bool RunAction(const std::function<void()> &action);

// The standard error message: one error box with the text.
VUZ_PLATFORM_EXPORT void ShowStandardError(const QString &text);

// Shows the hourglass cursor for the life of the guard (nests).
class VUZ_PLATFORM_EXPORT BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace ui
