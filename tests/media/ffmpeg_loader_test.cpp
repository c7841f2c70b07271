/*
 * Checks the step that compares the running FFmpeg libraries' versions with those built for, and
 * what it logs, caches and undoes. A version source passed as the last argument replaces the real
 * query, so a test can fake one library's version and see which libraries were asked, in what
 * order. The loaded state belongs to the process, not to an object, so the fixture unloads before
 * and after each test. Messages are caught by a recording log and compared whole.
 */
#include "media/ffmpeg_loader.h"

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "tests/common/recording_log.h"

namespace pelvor {
namespace ffmpeg_loader_test {

class LoadFFmpegLibrariesTest : public ::testing::Test {
protected:
    // The cached answer of an earlier test would otherwise let a load succeed without asking the
    // version source.
    void SetUp() override { UnloadFFmpegLibraries(); }
    void TearDown() override { UnloadFFmpegLibraries(); }

    // The real versions, but `faked` reports `version`; every library asked is noted.
    FFmpegVersionSource FakedSource(FFmpegLibrary faked, unsigned version) {
        // The source keeps a pointer to the fixture, so it must not outlive the test. The lock is
        // needed because several threads may call it at once.
        return [this, faked, version](FFmpegLibrary library) {
            const std::lock_guard lock(asked_mutex_);
            asked_.push_back(library);
            return library == faked ? version : RunningFFmpegVersion(library);
        };
    }

    std::vector<FFmpegLibrary> Asked() {
        const std::lock_guard lock(asked_mutex_);
        return asked_;
    }

    test::RecordingLog log_;

private:
    std::mutex asked_mutex_;
    std::vector<FFmpegLibrary> asked_;
};

TEST_F(LoadFFmpegLibrariesTest, TheLinkedLibrariesFit) {
    EXPECT_FALSE(FFmpegLibrariesLoaded());
    EXPECT_TRUE(LoadFFmpegLibraries(true, true));
    EXPECT_TRUE(FFmpegLibrariesLoaded());
    // The empty log matters for the scaler: its misfit would leave the answer true and show only
    // as a warning.
    EXPECT_TRUE(log_.Lines().empty());
    EXPECT_TRUE(UnloadFFmpegLibraries());
    EXPECT_FALSE(FFmpegLibrariesLoaded());
}

// The cases differ in major (1 and 99), or keep the major with minor 0, so both a foreign major
// and an older minor count as misfits.
TEST_F(LoadFFmpegLibrariesTest, AMisfitLogsItsLibraryAndStopsTheCheck) {
    using enum FFmpegLibrary;
    struct Case {
        FFmpegLibrary library;
        unsigned running;
        // The libraries expected to be asked, in order, ending with the one that does not fit.
        std::vector<FFmpegLibrary> asked;
        const char* line;
    };
    // Built-for versions come from the headers; the faked ones are named in the texts.
    const Case cases[] = {
        {AvUtil,
         AV_VERSION_INT(LIBAVUTIL_VERSION_MAJOR, 0, 100),
         {AvUtil},
         "libavutil failed to load - version " AV_STRINGIFY(
             LIBAVUTIL_VERSION_MAJOR) ".0.100 found, built for " AV_STRINGIFY(LIBAVUTIL_VERSION)},
        {AvCodec,
         AV_VERSION_INT(1, 99, 100),
         {AvUtil, AvCodec},
         "libavcodec failed to load - version 1.99.100 found, built for " AV_STRINGIFY(
             LIBAVCODEC_VERSION)},
        {AvFormat,
         AV_VERSION_INT(99, 0, 100),
         {AvUtil, AvCodec, AvFormat},
         "libavformat failed to load - version 99.0.100 found, built for " AV_STRINGIFY(
             LIBAVFORMAT_VERSION)},
        {SwResample,
         AV_VERSION_INT(LIBSWRESAMPLE_VERSION_MAJOR, 0, 0),
         {AvUtil, AvCodec, AvFormat, SwResample},
         "libswresample failed to load - version " AV_STRINGIFY(
             LIBSWRESAMPLE_VERSION_MAJOR) ".0.0 found, built for " AV_STRINGIFY(LIBSWRESAMPLE_VERSION)},
    };
    // Nothing is unloaded between cases: a forced load after a failed one has to check again from
    // libavutil on.
    for (const Case& c : cases) {
        test::RecordingLog log;
        std::vector<FFmpegLibrary> asked;
        const auto source = [&](FFmpegLibrary library) {
            asked.push_back(library);
            return library == c.library ? c.running : RunningFFmpegVersion(library);
        };
        EXPECT_FALSE(LoadFFmpegLibraries(true, false, source)) << c.line;
        EXPECT_FALSE(FFmpegLibrariesLoaded());
        EXPECT_EQ(asked, c.asked) << c.line;
        EXPECT_EQ(log.Lines(), (std::vector<test::LoggedLine>{{LK_ERROR, c.line}}));
    }
}

TEST_F(LoadFFmpegLibrariesTest, ANewerMinorFits) {
    // One minor more adds 256 to the packed version, more than the micro of 0 can take away, so
    // this still counts as newer.
    EXPECT_TRUE(LoadFFmpegLibraries(
        true, false,
        FakedSource(FFmpegLibrary::AvCodec,
                    AV_VERSION_INT(LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR + 1, 0))));
}

TEST_F(LoadFFmpegLibrariesTest, AScalerMisfitOnlyWarns) {
    const unsigned old_scaler = AV_VERSION_INT(1, 0, 0);
    EXPECT_TRUE(LoadFFmpegLibraries(true, false, FakedSource(FFmpegLibrary::SwScale, old_scaler)));
    EXPECT_TRUE(log_.Lines().empty()); // not asked for the scaler
    // The libraries are loaded already, yet asking for the scaler checks it now, and its misfit
    // does not turn the answer false.
    EXPECT_TRUE(LoadFFmpegLibraries(true, true, FakedSource(FFmpegLibrary::SwScale, old_scaler)));
    EXPECT_TRUE(FFmpegLibrariesLoaded());
    EXPECT_EQ(log_.Lines(), (std::vector<test::LoggedLine>{
                                {LK_WARNING, "libswscale failed to load - version 1.0.0 found, "
                                             "built for " AV_STRINGIFY(LIBSWSCALE_VERSION)}}));
}

// A registration before the first load only records itself; nothing is checked.
TEST_F(LoadFFmpegLibrariesTest, WithoutForceNothingLoadsTheFirstTime) {
    // Version 0 would fail a check as well, so the false answer alone proves little; the empty
    // list shows that no check ran.
    EXPECT_FALSE(LoadFFmpegLibraries(false, false, FakedSource(FFmpegLibrary::AvUtil, 0)));
    EXPECT_TRUE(Asked().empty());
    EXPECT_TRUE(LoadFFmpegLibraries(true, false));
    // A check would fail on version 0, so true can only come from the load before.
    EXPECT_TRUE(LoadFFmpegLibraries(false, false, FakedSource(FFmpegLibrary::AvUtil, 0)));
    EXPECT_TRUE(Asked().empty()); // the answer is cached
}

TEST_F(LoadFFmpegLibrariesTest, EightThreadsShareOneCheck) {
    const FFmpegVersionSource counting = FakedSource(FFmpegLibrary::AvUtil, LIBAVUTIL_VERSION_INT);
    constexpr int kThreads = 8;
    // The latch holds every thread until all eight have arrived, so that their calls overlap.
    std::latch start(kThreads);
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            if (LoadFFmpegLibraries(true, false, counting)) ++loaded;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded, kThreads);
    using enum FFmpegLibrary;
    // One check asks four libraries; a check per thread would have left 32 entries.
    EXPECT_EQ(Asked(), (std::vector<FFmpegLibrary>{AvUtil, AvCodec, AvFormat, SwResample}));
    EXPECT_TRUE(log_.Lines().empty());
}

} // namespace ffmpeg_loader_test
} // namespace pelvor
