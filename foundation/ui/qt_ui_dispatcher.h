// The user-interface dispatcher over Qt's event loop: posted work runs on the thread of the
// application object, in the order posted.
#pragma once

#include "foundation/ui_dispatcher.h"

namespace pelvor {

class TQtUiDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override;
    // On the application's thread the event loop runs meanwhile; another thread just waits.
    void RunPendingUntil(const std::function<bool()>& finished) override;

private:
    TPostSignal signal_;
};

} // namespace pelvor
