/*
 * Keeps one shared adapter for the process behind a mutex; both are function-local statics built
 * on first use, so a call during another unit's static initialisation finds them ready.
 */
#include <mutex>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {
namespace {

std::mutex& AdapterLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IInputFileAdapter>& Adapter() {
    static std::shared_ptr<IInputFileAdapter> adapter;
    return adapter;
}

} // namespace

void RegisterInputFileAdapter(std::shared_ptr<IInputFileAdapter> adapter) {
    std::lock_guard guard(AdapterLock());
    Adapter() = std::move(adapter);
}

std::shared_ptr<IInputFileAdapter> InputFileAdapter() {
    std::lock_guard guard(AdapterLock());
    return Adapter();
}

} // namespace pelvor
