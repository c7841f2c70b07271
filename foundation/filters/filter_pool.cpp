/*
 * Keeps an append-only list of stage classes under a mutex and creates stages from it by name;
 * nothing is removed, so an index once returned stays valid.
 */
#include "foundation/filters/filter_pool.h"

namespace pelvor {

int Tfilter_pool::register_filter(const TFilterClass& filter_class) {
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < classes_.size(); ++i)
        if (*classes_[i]->type == *filter_class.type) return static_cast<int>(i);
    // Only the address is stored, so the description must stay alive as long as the pool uses it.
    classes_.push_back(&filter_class);
    return static_cast<int>(classes_.size() - 1);
}

bool Tfilter_pool::find_filter(std::string_view name, const TFilterClass*& filter_class) const {
    std::lock_guard lock(lock_);
    for (const TFilterClass* candidate : classes_) {
        if (candidate->name == name) {
            filter_class = candidate;
            return true;
        }
    }
    filter_class = nullptr;
    return false;
}

std::unique_ptr<Tfilter_base> Tfilter_pool::create_filter(std::string_view name) const {
    const TFilterClass* filter_class = nullptr;
    if (!find_filter(name, filter_class)) return nullptr;
    // find_filter has released the lock by now, so a stage's constructor may itself call the pool.
    return filter_class->create();
}

} // namespace pelvor
