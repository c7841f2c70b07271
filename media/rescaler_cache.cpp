/*
 * Lends out libswscale contexts and reuses them for repeated keys. Get_Cached_rescaler fetches the
 * process's cache from a mutex-guarded binding, and the cache searches by hash, then by full key,
 * creating a context on a miss. LoadScalerLibrary has to run first. Entries own their contexts, so
 * a returned pointer lasts only until its entry is evicted or deleted or the library is unloaded.
 * The mutex covers the binding alone, not work done through the cache pointer.
 */
#include "media/rescaler_cache.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libswscale/swscale.h>
}

#include "foundation/format.h"

namespace pelvor {
namespace {

struct ScalerBinding {
    std::mutex mutex;
    std::string status;
    std::unique_ptr<TRescaler_Cache> cache;
};

ScalerBinding& Scaler() {
    static ScalerBinding binding;
    return binding;
}

std::string ScalerVersionText() {
    const unsigned version = swscale_version();
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

} // namespace

void LoadScalerLibrary() {
    ScalerBinding& scaler = Scaler();
    const std::lock_guard lock(scaler.mutex);
    if (scaler.cache) return;
    scaler.status = "GNU swscale.dll (" + ScalerVersionText() + ")";
    scaler.cache = std::make_unique<TRescaler_Cache>();
}

// Destroying the cache destroys its entries, and each frees its context, so cache and context
// pointers obtained earlier become invalid. The status text stays as the last load wrote it.
void UnloadScalerLibrary() {
    ScalerBinding& scaler = Scaler();
    const std::lock_guard lock(scaler.mutex);
    scaler.cache.reset();
}

bool ScalerLibraryLoaded() {
    // RescalerCache takes the lock itself; the mutex is not recursive, so this must not be called
    // with it held.
    return RescalerCache() != nullptr;
}

std::string ScalerLibraryStatus() {
    ScalerBinding& scaler = Scaler();
    const std::lock_guard lock(scaler.mutex);
    return scaler.status;
}

TRescaler_Cache* RescalerCache() {
    ScalerBinding& scaler = Scaler();
    const std::lock_guard lock(scaler.mutex);
    return scaler.cache.get();
}

bool TRescaler_cache_record::SameKey(const TRescaler_cache_record& other) const {
    return srcW == other.srcW && srcH == other.srcH && srcFormat == other.srcFormat &&
           dstW == other.dstW && dstH == other.dstH && dstFormat == other.dstFormat &&
           flags == other.flags;
}

TRescaler_Cache_Entry::TRescaler_Cache_Entry(std::int32_t srcW, std::int32_t srcH,
                                             std::int32_t srcFormat, std::int32_t dstW,
                                             std::int32_t dstH, std::int32_t dstFormat,
                                             std::int32_t flags)
    : FRC{srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr}, FHash(HashOf(FRC)) {}

TRescaler_Cache_Entry::~TRescaler_Cache_Entry() {
    if (FRC.swsContext) sws_freeContext(FRC.swsContext);
}

// Different keys can share a hash, since xor ignores order: swapping width and height changes
// nothing. For 1920x1080 to 1280x720 with both formats and the flags 0, the sizes xor to 1128 and
// ~0 turns that into -1129. A format of 200 enters as -56.
std::int32_t TRescaler_Cache_Entry::HashOf(const TRescaler_cache_record& key) {
    const auto signed_byte = [](std::int32_t format) {
        return static_cast<std::int32_t>(static_cast<std::int8_t>(format));
    };
    return key.srcW ^ key.srcH ^ key.dstW ^ key.dstH ^ signed_byte(key.srcFormat) ^
           signed_byte(key.dstFormat) ^ ~key.flags;
}

bool TRescaler_Cache_Entry::Init() {
    if (!FRC.swsContext)
        FRC.swsContext =
            sws_getContext(FRC.srcW, FRC.srcH, AVPixelFormat(FRC.srcFormat), FRC.dstW, FRC.dstH,
                           AVPixelFormat(FRC.dstFormat), FRC.flags, nullptr, nullptr, nullptr);
    return FRC.swsContext != nullptr;
}

SwsContext* TRescaler_Cache_Entry::Context() {
    ++FUsage_Count;
    return FRC.swsContext;
}

TRescaler_Cache_Entry* TRescaler_Cache::GetCache(std::size_t index) const {
    return index < entries_.size() ? entries_[index].get() : nullptr;
}

// The binary search needs entries_ in ascending hash order, which whoever picks an index for
// Insert must preserve.
bool TRescaler_Cache::Find(std::int32_t hash, std::size_t& index) const {
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                        [](const std::unique_ptr<TRescaler_Cache_Entry>& e,
                                           std::int32_t h) { return e->Hash() < h; });
    index = static_cast<std::size_t>(first - entries_.begin());
    return first != entries_.end() && (*first)->Hash() == hash;
}

int TRescaler_Cache::IndexOf(std::int32_t hash) const {
    std::size_t index = 0;
    return Find(hash, index) ? static_cast<int>(index) : -1;
}

// Only hashes are compared here, not keys. When the hash is present, the entry passed in is
// destroyed on return together with its context.
std::size_t TRescaler_Cache::Add(std::unique_ptr<TRescaler_Cache_Entry> entry) {
    std::size_t index = 0;
    if (!Find(entry->Hash(), index)) Insert(index, std::move(entry));
    return index;
}

// An index beyond the end appends. The hash order is not checked.
void TRescaler_Cache::Insert(std::size_t index, std::unique_ptr<TRescaler_Cache_Entry> entry) {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, Count())),
                    std::move(entry));
}

void TRescaler_Cache::Delete(std::size_t index) {
    if (index < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TRescaler_Cache::EvictLeastUsed() {
    // Among equal counts the first entry goes, which is the one with the lowest hash. Erasing it
    // frees its context.
    const auto least =
        std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->UsageCount() < b->UsageCount();
        });
    if (least != entries_.end()) entries_.erase(least);
}

SwsContext* TRescaler_Cache::Get(const TRescaler_cache_record& key) {
    const std::int32_t hash = TRescaler_Cache_Entry::HashOf(key);
    std::size_t index = 0;
    Find(hash, index);
    // Find gives the start of the run of equal hashes; SameKey then picks the real match from that
    // run.
    for (; index < entries_.size() && entries_[index]->Hash() == hash; ++index)
        if (entries_[index]->Record().SameKey(key)) return entries_[index]->Context();

    // The context is made before anything is evicted, so a refused key changes nothing.
    auto entry = std::make_unique<TRescaler_Cache_Entry>(
        key.srcW, key.srcH, key.srcFormat, key.dstW, key.dstH, key.dstFormat, key.flags);
    if (!entry->Init())
        throw ERescalerInit(Format("Impossible to init rescaler for SrcH=%d, srcW=%d, SrcF=%d, "
                                   "DstH=%d, DstW=%d, DstF=%d, Flags=%.8x",
                                   key.srcH, key.srcW, key.srcFormat, key.dstH, key.dstW,
                                   key.dstFormat, static_cast<std::uint32_t>(key.flags)));
    // The test runs before the insertion, so the cache grows to 501 entries through this method,
    // and from then on each new key replaces one.
    if (Count() > kEvictionThreshold) EvictLeastUsed();
    // After the entries of equal hash, which the eviction may have moved up by one.
    Find(hash, index);
    while (index < entries_.size() && entries_[index]->Hash() == hash)
        ++index;
    // The reference stays valid after the move, because the vector holds pointers and the entry
    // itself does not change address.
    TRescaler_Cache_Entry& added = *entry;
    Insert(index, std::move(entry));
    // Context counts this first use, so a new entry starts at 1 rather than 0.
    return added.Context();
}

SwsContext* Get_Cached_rescaler(std::int32_t srcW, std::int32_t srcH, std::int32_t srcFormat,
                                std::int32_t dstW, std::int32_t dstH, std::int32_t dstFormat,
                                std::int32_t flags) {
    TRescaler_Cache* cache = RescalerCache();
    if (!cache) throw std::logic_error("The scaler is not loaded");
    return cache->Get({srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr});
}

} // namespace pelvor
