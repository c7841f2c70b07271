// The rescaler cache over libswscale: keys of equal hash stay apart, a full cache evicts its
// least-used entry, a refused key changes nothing, and the cached contexts scale as contexts
// made directly with sws_getContext do.
#include "media/rescaler_cache.h"
#include "picture/core/av_owners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include "media/ffmpeg_loader.h"

namespace pelvor {
namespace rescaler_cache_test {

// Builds a lookup key. The values are positional and must follow the record's field order, source
// before destination. The last field, the context, stays null because a key only names what to
// make or find.
TRescaler_cache_record Key(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                           AVPixelFormat dstFormat, int flags = SWS_BILINEAR) {
    return {srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr};
}

// Where the cache holds an entry of `key`; -1 when it holds none.
int EntryOf(const TRescaler_Cache& cache, const TRescaler_cache_record& key) {
    // Compares whole keys instead of hashes, since two entries may share a hash and IndexOf
    // answers only the first of them.
    for (std::size_t i = 0; i < cache.Count(); ++i)
        if (cache.GetCache(i)->Record().SameKey(key)) return static_cast<int>(i);
    return -1;
}

// Equal neighbours count as ordered, because entries of equal hash may stand side by side. With
// fewer than two entries the loop does not run and the answer is true.
bool InHashOrder(const TRescaler_Cache& cache) {
    for (std::size_t i = 1; i < cache.Count(); ++i)
        if (cache.GetCache(i - 1)->Hash() > cache.GetCache(i)->Hash()) return false;
    return true;
}

TEST(RescalerCacheTest, HashXorsTheKeyWithFormatsAsSignedBytes) {
    struct Case {
        TRescaler_cache_record key;
        std::int32_t hash;
    };
    // The flags enter inverted. In the first case the two 720s cancel, 576 ^ 1280 is 1856, and
    // 1856 ^ ~4 gives -1861. In the second the two 8s cancel and the rest makes 49 ^ ~0, which is
    // -50.
    const Case cases[] = {
        {{720, 576, 0, 1280, 720, 0, 4, nullptr}, 720 ^ 576 ^ 1280 ^ 720 ^ ~4},
        {{16, 8, 3, 32, 8, 2, 0, nullptr}, 16 ^ 8 ^ 32 ^ 8 ^ 3 ^ 2 ^ ~0},
        // Formats above 127 count as negative bytes: 200 is -56, 300 is 44.
        {{1, 2, 200, 4, 8, 300, 1, nullptr}, 1 ^ 2 ^ 4 ^ 8 ^ -56 ^ 44 ^ ~1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRescaler_Cache_Entry::HashOf(c.key), c.hash) << c.key.srcFormat;
}

TEST(RescalerCacheTest, KeysOfEqualHashGetEntriesOfTheirOwn) {
    TRescaler_Cache cache;
    // The two keys swap source and destination sizes and agree in formats and flags. XOR ignores
    // order, so their hashes must be equal; the assertion below guards that premise.
    const auto down = Key(1280, 720, AV_PIX_FMT_YUV420P, 720, 576, AV_PIX_FMT_YUV420P);
    const auto up = Key(720, 576, AV_PIX_FMT_YUV420P, 1280, 720, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(TRescaler_Cache_Entry::HashOf(down), TRescaler_Cache_Entry::HashOf(up));

    SwsContext* downContext = cache.Get(down);
    SwsContext* upContext = cache.Get(up);
    ASSERT_NE(downContext, nullptr);
    ASSERT_NE(upContext, nullptr);
    EXPECT_NE(downContext, upContext);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Get(down), downContext);
    EXPECT_EQ(cache.Get(up), upContext);
    EXPECT_EQ(cache.Count(), 2u);
    // The Get that made the entry counts as a use, so two calls for this key give 2.
    EXPECT_EQ(cache.GetCache(EntryOf(cache, down))->UsageCount(), 2);

    // Add keeps one entry per hash; Find and IndexOf answer the first of them.
    const std::size_t index = cache.Add(std::make_unique<TRescaler_Cache_Entry>(
        up.srcW, up.srcH, up.srcFormat, up.dstW, up.dstH, up.dstFormat, up.flags));
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(static_cast<int>(index), cache.IndexOf(TRescaler_Cache_Entry::HashOf(up)));
    // Both entries share one hash, so the next number up belongs to neither.
    EXPECT_EQ(cache.IndexOf(TRescaler_Cache_Entry::HashOf(up) + 1), -1);
}

TEST(RescalerCacheTest, TheKeyAfterAFullCacheEvictsTheLeastUsedEntry) {
    TRescaler_Cache cache;
    // A full cache holds one entry more than the threshold; only the key after that forces an
    // eviction.
    constexpr int kFull = static_cast<int>(TRescaler_Cache::kEvictionThreshold) + 1;
    std::vector<TRescaler_cache_record> keys;
    // Only the destination width varies, so each key has a hash of its own.
    for (int i = 0; i < kFull; ++i)
        keys.push_back(Key(16, 16, AV_PIX_FMT_GRAY8, 8 + i, 8, AV_PIX_FMT_GRAY8));
    for (const auto& key : keys)
        cache.Get(key);
    ASSERT_EQ(cache.Count(), static_cast<std::size_t>(kFull));
    // Every key but one is used a second time.
    const std::size_t least = 321;
    // The skipped entry stays at one use while the others reach two, which leaves a single
    // candidate for eviction. Its index must be below kFull - 1, as the key after it is looked up
    // too.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i != least) cache.Get(keys[i]);

    // Height 9 keeps this key out of the list, but 8x9 hashes like the 9x8 of keys[1], so the
    // insertion also meets an entry of equal hash.
    const auto newcomer = Key(16, 16, AV_PIX_FMT_GRAY8, 8, 9, AV_PIX_FMT_GRAY8);
    ASSERT_NE(cache.Get(newcomer), nullptr);
    EXPECT_EQ(cache.Count(), static_cast<std::size_t>(kFull));
    EXPECT_EQ(EntryOf(cache, keys[least]), -1);
    EXPECT_NE(EntryOf(cache, newcomer), -1);
    EXPECT_NE(EntryOf(cache, keys[least + 1]), -1);
    EXPECT_TRUE(InHashOrder(cache));
}

// Also when full: the least-used entry is evicted only for a context that was made.
TEST(RescalerCacheTest, ARefusedKeyRaisesAndLeavesTheCacheAsItWas) {
    TRescaler_Cache cache;
    const auto kept = Key(32, 32, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_RGB24);
    SwsContext* context = cache.Get(kept);
    // The second use keeps this entry from being among the least used once the single-use keys
    // below fill the cache.
    cache.Get(kept);
    for (std::size_t i = 1; i <= TRescaler_Cache::kEvictionThreshold; ++i)
        cache.Get(Key(8, 8, AV_PIX_FMT_GRAY8, 8 + static_cast<int>(i), 8, AV_PIX_FMT_GRAY8));
    ASSERT_EQ(cache.Count(), TRescaler_Cache::kEvictionThreshold + 1);
    // Copies the records, context pointers included, so that the snapshot taken before the refusal
    // can be compared with the state after it.
    const auto records = [&cache] {
        std::vector<TRescaler_cache_record> held;
        for (std::size_t i = 0; i < cache.Count(); ++i)
            held.push_back(cache.GetCache(i)->Record());
        return held;
    };
    const std::vector<TRescaler_cache_record> before = records();

    const auto refused = Key(0, 0, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_RGB24, SWS_BICUBIC);
    try {
        cache.Get(refused);
        FAIL() << "no exception";
    } catch (const ERescalerInit& error) {
        // The formats and flags appear as FFmpeg's numbers: YUV420P is 0, RGB24 is 2 and
        // SWS_BICUBIC is 4, the last in eight hex digits.
        EXPECT_STREQ(error.what(), "Impossible to init rescaler for SrcH=0, srcW=0, SrcF=0, "
                                   "DstH=16, DstW=16, DstF=2, Flags=00000004");
    }
    const std::vector<TRescaler_cache_record> after = records();
    ASSERT_EQ(after.size(), before.size());
    // Comparing index by index also checks that the order did not change. The pointer test shows
    // that no context was remade under the same key.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i].SameKey(before[i]) && after[i].swsContext == before[i].swsContext);
    EXPECT_EQ(cache.Get(kept), context);
}

// A picture with a different value in every sample, so that any scaling difference shows.
std::vector<std::uint8_t> TestPicture(int width, int height, AVPixelFormat format,
                                      std::uint8_t* planes[4], int linesizes[4]) {
    // Alignment 1 leaves no padding between lines, so comparing whole buffers compares samples
    // only.
    const int size = av_image_get_buffer_size(format, width, height, 1);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    // The sum wraps at 256. The i / 13 term keeps the pattern from repeating every 256 bytes: byte
    // 0 is 0, while byte 256 is 1811 mod 256, or 19.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    // The plane pointers lead into the buffer's heap block, which returning the vector does not
    // move; they hold as long as the caller keeps the result.
    av_image_fill_arrays(planes, linesizes, buffer.data(), format, width, height, 1);
    return buffer;
}

std::vector<std::uint8_t> Scaled(SwsContext* context, const TRescaler_cache_record& key) {
    std::uint8_t* src[4];
    int srcLines[4];
    const auto source =
        TestPicture(key.srcW, key.srcH, AVPixelFormat(key.srcFormat), src, srcLines);
    std::uint8_t* dst[4];
    int dstLines[4];
    // The destination starts with the same pattern on each call, so bytes the scaler leaves
    // unwritten cannot differ between two runs.
    auto scaled = TestPicture(key.dstW, key.dstH, AVPixelFormat(key.dstFormat), dst, dstLines);
    sws_scale(context, src, srcLines, 0, key.srcH, dst, dstLines);
    return scaled;
}

TEST(RescalerCacheTest, CachedContextsScaleAsDirectOnes) {
    const TRescaler_cache_record keys[] = {
        Key(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24),
        Key(40, 30, AV_PIX_FMT_RGB24, 100, 70, AV_PIX_FMT_YUV422P, SWS_BICUBIC),
        Key(33, 17, AV_PIX_FMT_GRAY8, 33, 17, AV_PIX_FMT_BGRA, SWS_POINT),
    };
    TRescaler_Cache cache;
    for (const auto& key : keys) {
        // This context belongs to the loop pass and is freed at its end, while the one from Get
        // stays with the cache.
        const TSwsContextPtr direct(sws_getContext(key.srcW, key.srcH, AVPixelFormat(key.srcFormat),
                                                   key.dstW, key.dstH, AVPixelFormat(key.dstFormat),
                                                   key.flags, nullptr, nullptr, nullptr));
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(Scaled(cache.Get(key), key), Scaled(direct.get(), key)) << key.srcW;
    }
}

class ScalerBindingTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the process-wide library state does not leak into the
    // next test.
    void TearDown() override { UnloadFFmpegLibraries(); }
};

TEST_F(ScalerBindingTest, TheLoaderWithTheScalerMakesTheCacheAndUnloadingFreesIt) {
    // Earlier tests in the same process may have loaded the libraries, so the test first brings
    // them to a known state.
    UnloadFFmpegLibraries();
    EXPECT_FALSE(ScalerLibraryLoaded());
    EXPECT_THROW(Get_Cached_rescaler(16, 16, 0, 8, 8, 0, SWS_BILINEAR), std::logic_error);

    ASSERT_TRUE(LoadFFmpegLibraries(true, false));
    EXPECT_FALSE(ScalerLibraryLoaded()); // not asked for
    // The libraries are already loaded here, and a second call that asks for the scaler must still
    // add it.
    ASSERT_TRUE(LoadFFmpegLibraries(true, true));
    ASSERT_TRUE(ScalerLibraryLoaded());
    EXPECT_EQ(ScalerLibraryStatus(), "GNU swscale.dll (" AV_STRINGIFY(LIBSWSCALE_VERSION) ")");
    SwsContext* context = Get_Cached_rescaler(16, 16, AV_PIX_FMT_GRAY8, 8, 8, AV_PIX_FMT_GRAY8, 0);
    EXPECT_NE(context, nullptr);
    // The call that threw before loading left no entry behind, so the count is one.
    EXPECT_EQ(RescalerCache()->Count(), 1u);

    // The contexts go with the cache (LeakSanitizer sees any that stays).
    EXPECT_TRUE(UnloadFFmpegLibraries());
    EXPECT_FALSE(ScalerLibraryLoaded());
    EXPECT_EQ(RescalerCache(), nullptr);
}

TEST_F(ScalerBindingTest, TheCheckAloneBindsTheScalerOnlyWhenAsked) {
    UnloadFFmpegLibraries();
    EXPECT_TRUE(LoadFFmpegDlls(false));
    EXPECT_FALSE(ScalerLibraryLoaded());
    EXPECT_FALSE(FFmpegLibrariesLoaded());
    EXPECT_TRUE(LoadFFmpegDlls(true));
    EXPECT_TRUE(ScalerLibraryLoaded());
    // Binding through LoadFFmpegDlls does not count as loading the libraries, even with the scaler
    // bound.
    EXPECT_FALSE(FFmpegLibrariesLoaded());
}

} // namespace rescaler_cache_test
} // namespace pelvor
