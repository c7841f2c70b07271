/*
 * Implements what processing stages share: name, position in the owning chain, enabled flag,
 * statistics and configuration text. Name and position are computed from the owner's list on
 * demand, so they change when stages are moved. Where both locks are needed, the list lock comes
 * first; it is recursive, so these methods can call each other while holding it.
 */
#include "foundation/filters/filter_base.h"

#include "foundation/filters/filter_chain.h"
#include "foundation/persistent_text.h"

namespace pelvor {
namespace {

// The owner's list lock when there is an owner.
std::unique_lock<std::recursive_mutex> LockOwner(const Tfilter_chain* owner) {
    // Without an owner the lock holds no mutex and releases nothing.
    return owner ? owner->LockList() : std::unique_lock<std::recursive_mutex>();
}

} // namespace

// "Tcompressor_filter" becomes "compressor". A "t" left in front goes too, so "Ttone_filter" gives
// "one". The empty name is handled apart because substr(1) would throw on it.
std::string FilterNameStem(std::string_view class_name) {
    std::string stem(class_name.empty() ? class_name : class_name.substr(1));
    // Class names are ASCII identifiers.
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (const std::size_t at = stem.find("_filter"); at != std::string::npos) stem.erase(at, 7);
    if (!stem.empty() && stem.front() == 't') stem.erase(0, 1);
    return stem;
}

const PropertyTable& Tfilter_base::Table() {
    static const PropertyTable table("Tfilter_base", {});
    return table;
}

std::string Tfilter_base::friendly_name() const {
    return "filter." + FilterNameStem(ClassName()) + "#" + std::to_string(class_index());
}

int Tfilter_base::index() const {
    if (!Fowner) return -1;
    auto lock = Fowner->LockList();
    return Fowner->IndexOf(this);
}

void Tfilter_base::set_index(int position) {
    if (!Fowner) return;
    auto lock = Fowner->LockList();
    auto& list = Fowner->Flist;
    const int own = Fowner->IndexOf(this);
    if (own < 0) return;
    if (position < 0 || position >= static_cast<int>(list.size()))
        throw std::out_of_range("filter index out of range");
    // Only the list's pointers change places; pointers to the stages themselves stay valid.
    std::swap(list[static_cast<std::size_t>(own)], list[static_cast<std::size_t>(position)]);
}

int Tfilter_base::class_index() const {
    if (!Fowner) return 0;
    auto lock = Fowner->LockList();
    int count = 0;
    for (const auto& other : Fowner->Flist) {
        const Tfilter_base* filter = other.get();
        if (filter == this) break;
        // typeid compares the dynamic types, so a stage derived from this class is not counted.
        if (typeid(*filter) == typeid(*this)) ++count;
    }
    return count;
}

void Tfilter_base::SetEnabled(bool enabled) {
    std::lock_guard lock(FLock);
    FEnabled = enabled;
}

std::string Tfilter_base::config() const {
    auto list_lock = LockOwner(Fowner);
    std::string text = friendly_name();
    // FLock is not recursive: code run under it must not call SetEnabled, stats or Reset on this
    // stage.
    std::lock_guard lock(FLock);
    return text + PersistentToText(*this);
}

bool Tfilter_base::set_config(std::string_view text) {
    auto list_lock = LockOwner(Fowner);
    std::lock_guard lock(FLock);
    return TextToPersistent(*this, text);
}

TFilterStats Tfilter_base::stats() const {
    std::lock_guard lock(FLock);
    return {FStats, FTicks};
}

void Tfilter_base::Reset() {
    std::lock_guard lock(FLock);
    FStats = {};
    FTicks = 0;
}

} // namespace pelvor
