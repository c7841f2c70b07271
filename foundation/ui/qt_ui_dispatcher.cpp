#include "foundation/ui/qt_ui_dispatcher.h"

#include <QCoreApplication>
#include <QThread>

namespace pelvor {

void TQtUiDispatcher::Post(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an event loop there is no later: the work runs at once.
    if (!application)
        work();
    else
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    signal_.Notify();
}

void TQtUiDispatcher::RunPendingUntil(const std::function<bool()>& finished) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        signal_.WaitUntil(finished);
        return;
    }
    // A post is an event, so the wait for more events ends with it.
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace pelvor
