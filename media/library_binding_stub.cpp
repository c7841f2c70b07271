/*
 * Keeps one process-wide handle behind a mutex; both public calls reach it through the same
 * function-local static, built on first use.
 */
#include "media/library_binding_stub.h"

#include <dlfcn.h>

#include <mutex>

namespace pelvor {
namespace {

struct OptionalLibraryBinding {
    std::mutex mutex;
    void* handle = nullptr;
    void* first_entry = nullptr;
    void* second_entry = nullptr;

    bool Release() {
        const std::lock_guard lock(mutex);
        if (!handle) return true;
        const bool released = dlclose(handle) == 0;
        // Cleared even when dlclose fails, so a handle is closed at most once and the next call
        // answers true.
        handle = first_entry = second_entry = nullptr;
        return released;
    }
    ~OptionalLibraryBinding() { Release(); }
};

OptionalLibraryBinding& OptionalLibrary() {
    static OptionalLibraryBinding binding;
    return binding;
}

} // namespace

bool library_loaded() {
    OptionalLibraryBinding& binding = OptionalLibrary();
    const std::lock_guard lock(binding.mutex);
    return binding.handle != nullptr;
}

bool unload_library() {
    return OptionalLibrary().Release();
}

} // namespace pelvor
