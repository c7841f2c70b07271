// The implementations the lower layers call through seams, registered once at start-up
// (docs/architecture.md), and the Qt dispatcher for work handed to the user-interface thread.
#pragma once

#include "foundation/ui/qt_ui_dispatcher.h"

namespace pelvor {

class TStartupRegistrations {
public:
    TStartupRegistrations();
    // Puts the inline dispatcher back before the event loop goes away.
    ~TStartupRegistrations();
    TStartupRegistrations(const TStartupRegistrations&) = delete;
    TStartupRegistrations& operator=(const TStartupRegistrations&) = delete;

private:
    TQtUiDispatcher dispatcher_;
};

} // namespace pelvor
