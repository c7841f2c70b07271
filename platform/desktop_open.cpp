/*
 * Passes a non-empty target to xdg-open as one argument of a detached process.
 */
#include "platform/desktop_open.h"

#include "platform/process.h"

namespace pelvor::platform {

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    return StartDetachedProcess({"xdg-open", target});
}

} // namespace pelvor::platform
