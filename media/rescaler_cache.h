// The scaler binding and a cache of libswscale contexts keyed by geometry, pixel formats and
// flags, for a caller that scales many pictures of a few shapes. libswscale is linked, so
// binding it only records its version and creates the cache; unbinding frees every context.
// The cache belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct SwsContext;

namespace pelvor {

class TRescaler_Cache;

// Creates the process's cache and records "GNU swscale.dll (<version>)"; does nothing when
// already loaded.
void LoadScalerLibrary();
// Frees the cache and every context in it; does nothing when not loaded.
void UnloadScalerLibrary();
bool ScalerLibraryLoaded();
// Empty until the first load.
std::string ScalerLibraryStatus();
// The process's cache; null while the scaler is not loaded.
TRescaler_Cache* RescalerCache();

struct TRescaler_cache_record {
    std::int32_t srcW = 0;
    std::int32_t srcH = 0;
    std::int32_t srcFormat = 0; // FFmpeg's AVPixelFormat numbers
    std::int32_t dstW = 0;
    std::int32_t dstH = 0;
    std::int32_t dstFormat = 0;
    std::int32_t flags = 0; // SWS_* flags
    SwsContext* swsContext = nullptr;

    bool SameKey(const TRescaler_cache_record& other) const;
};

class TRescaler_Cache_Entry {
public:
    TRescaler_Cache_Entry(std::int32_t srcW, std::int32_t srcH, std::int32_t srcFormat,
                          std::int32_t dstW, std::int32_t dstH, std::int32_t dstFormat,
                          std::int32_t flags);
    ~TRescaler_Cache_Entry();
    TRescaler_Cache_Entry(const TRescaler_Cache_Entry&) = delete;
    TRescaler_Cache_Entry& operator=(const TRescaler_Cache_Entry&) = delete;

    // Obtains the context unless it has one; false when libswscale refuses the key.
    bool Init();
    // The context; each call counts as one use.
    SwsContext* Context();

    const TRescaler_cache_record& Record() const { return FRC; }
    std::int32_t Hash() const { return FHash; }
    std::int32_t UsageCount() const { return FUsage_Count; }

    // The widths and heights, the formats as signed bytes and the inverted flags, xor-ed.
    static std::int32_t HashOf(const TRescaler_cache_record& key);

private:
    TRescaler_cache_record FRC;
    std::int32_t FHash;
    std::int32_t FUsage_Count = 0;
};

// Raised when libswscale refuses a key; the cache is left as it was.
class ERescalerInit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Entries in ascending hash order; entries of equal hash keep their insertion order.
class TRescaler_Cache {
public:
    // A new key evicts the least-used entry first once the cache holds more than this.
    static constexpr std::size_t kEvictionThreshold = 500;

    std::size_t Count() const { return entries_.size(); }
    TRescaler_Cache_Entry* GetCache(std::size_t index) const;

    // True when an entry has `hash`; `index` is the first such entry, else where one goes.
    bool Find(std::int32_t hash, std::size_t& index) const;
    // The first entry of `hash`, or -1.
    int IndexOf(std::int32_t hash) const;
    // Adds the entry unless one of its hash is there; answers the index of that hash.
    std::size_t Add(std::unique_ptr<TRescaler_Cache_Entry> entry);
    void Insert(std::size_t index, std::unique_ptr<TRescaler_Cache_Entry> entry);
    void Delete(std::size_t index);

    // The entry's context of the key, made (evicting the least-used entry of a full cache)
    // when there is none. Raises ERescalerInit when libswscale refuses the key.
    SwsContext* Get(const TRescaler_cache_record& key);

private:
    void EvictLeastUsed();

    std::vector<std::unique_ptr<TRescaler_Cache_Entry>> entries_;
};

// Get on the process's cache; raises std::logic_error while the scaler is not loaded.
SwsContext* Get_Cached_rescaler(std::int32_t srcW, std::int32_t srcH, std::int32_t srcFormat,
                                std::int32_t dstW, std::int32_t dstH, std::int32_t dstFormat,
                                std::int32_t flags);

} // namespace pelvor
