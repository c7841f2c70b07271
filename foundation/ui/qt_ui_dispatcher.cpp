#include "foundation/ui/qt_ui_dispatcher.h"

#include <QCoreApplication>

namespace pelvor {

void TQtUiDispatcher::Post(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an event loop there is no later: the work runs at once.
    if (!application) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace pelvor
