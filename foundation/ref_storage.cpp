#include "foundation/ref_storage.h"

#include <algorithm>

namespace pelvor {

void TRefStorage::AddRef(std::type_index Cl, void* ob, TRefChangeEvent OnChange) {
    std::lock_guard lock(lock_);
    const auto found = std::ranges::find(records_, Cl, &TRefRecord::aClass);
    if (found == records_.end()) {
        records_.push_front({Cl, ob, std::move(OnChange)});
        return;
    }
    found->aObject = ob;
    found->aChangeProc = std::move(OnChange);
}

bool TRefStorage::findRef(std::type_index Cl, void*& ob) const {
    std::lock_guard lock(lock_);
    const auto found = std::ranges::find(records_, Cl, &TRefRecord::aClass);
    if (found == records_.end()) return false;
    ob = found->aObject;
    return true;
}

void TRefStorage::RemoveRef(std::type_index Cl) {
    std::lock_guard lock(lock_);
    records_.remove_if([&](const TRefRecord& record) { return record.aClass == Cl; });
}

void TRefStorage::Clear() {
    std::lock_guard lock(lock_);
    records_.clear();
}

void TRefStorage::NotifyChange(const void* From) const {
    std::lock_guard lock(lock_);
    // A change event may add or remove registrations on this thread (the lock is
    // re-entrant), so the walk runs over a copy of the list.
    const std::list<TRefRecord> snapshot = records_;
    for (const TRefRecord& record : snapshot)
        if (record.aChangeProc) record.aChangeProc(From, record.aObject);
}

} // namespace pelvor
