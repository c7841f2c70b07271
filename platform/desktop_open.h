// Hands a document, folder or link to the desktop's preferred application (xdg-open).
#pragma once

#include <string>

namespace pelvor::platform {

// True when the opener started. The opener runs on its own, since some desktops keep it
// running until the application it started ends.
bool OpenWithDesktop(const std::string& target);

} // namespace pelvor::platform
