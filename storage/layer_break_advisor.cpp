/*
 * Holds one process-wide advisor factory behind a mutex; registration replaces it, and creation
 * calls a copy of it.
 */
#include "storage/layer_break_advisor.h"

#include <mutex>

namespace pelvor {
namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

TLayerBreakAdvisorFactory& Factory() {
    static TLayerBreakAdvisorFactory factory;
    return factory;
}

} // namespace

void RegisterLayerBreakAdvisorFactory(TLayerBreakAdvisorFactory factory) {
    const std::lock_guard<std::mutex> guard(FactoryLock());
    Factory() = std::move(factory);
}

std::unique_ptr<ILayerBreakAdvisor> CreateLayerBreakAdvisor(const TDirEntry& folder) {
    TLayerBreakAdvisorFactory factory;
    {
        const std::lock_guard<std::mutex> guard(FactoryLock());
        // Copied so that the factory runs outside the lock and may itself call either function
        // without a deadlock.
        factory = Factory();
    }
    return factory ? factory(folder) : nullptr;
}

} // namespace pelvor
