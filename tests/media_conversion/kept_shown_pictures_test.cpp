// What a fixture made once per build tree shows is read once per tree and kept: a kept reading
// is the file's own, every field alike and each time exact, where a picture stream is
// interlaced, where the sound has quiet runs and where a file has no sound at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/healthy_corpus.h"

namespace pelvor::test {
namespace kept_shown_pictures_test {

namespace fs = std::filesystem;

// Alike, NaN as NaN.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}

void ExpectSameReading(const ShownPictures& kept, const ShownPictures& fresh) {
    EXPECT_EQ(kept.opened, fresh.opened);
    EXPECT_EQ(kept.numbers, fresh.numbers);
    EXPECT_TRUE(Same(kept.times, fresh.times));
    EXPECT_EQ(kept.hashes, fresh.hashes);
    EXPECT_EQ(kept.field_hashes, fresh.field_hashes);
    EXPECT_EQ(kept.pixel_format, fresh.pixel_format);
    EXPECT_EQ(kept.interlaced, fresh.interlaced);
    EXPECT_TRUE(Same(kept.quiet_runs, fresh.quiet_runs));
    const double kept_values[] = {kept.sound_start,    kept.sound_end,     kept.sound_packets_start,
                                  kept.display_aspect, kept.sound_seconds, kept.first_heard,
                                  kept.last_heard};
    const double fresh_values[] = {
        fresh.sound_start,   fresh.sound_end,   fresh.sound_packets_start, fresh.display_aspect,
        fresh.sound_seconds, fresh.first_heard, fresh.last_heard};
    for (std::size_t i = 0; i < std::size(kept_values); ++i)
        EXPECT_TRUE(Same(kept_values[i], fresh_values[i])) << "field " << i;
}

// A corpus row's file.
fs::path CorpusFileOf(const std::string& name) {
    for (const CorpusSource& source : HealthyCorpus())
        if (source.name == name) return CorpusFile(source);
    return {};
}

// Pictures without sound, made once per build tree as the fixtures are.
fs::path SilentClip() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "kept-shown-pictures-1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v ffv1",
                  where / "silent.mkv");
        std::ofstream(where / "complete") << "1\n";
    });
    return root / "silent.mkv";
}

TEST(KeptShownPictures, AreWhatTheFileShows) {
    MakeHealthyCorpus();
    const ScratchFolder folder;
    bool interlaced = false, quiet_runs = false, silent = false;
    for (const fs::path& file :
         {CorpusFileOf("avi_dv_pal_pcm"), CorpusFileOf("mkv_concat_joined"), SilentClip()}) {
        SCOPED_TRACE(file);
        // Outside the build tree a file is read afresh.
        const fs::path copy = folder / file.filename();
        fs::copy_file(file, copy);
        const ShownPictures fresh = ReadShownPictures(copy);
        ASSERT_TRUE(fresh.opened);
        // The first reading of the fixture may keep it; the second reads what was kept.
        ReadShownPictures(file);
        ExpectSameReading(ReadShownPictures(file), fresh);
        interlaced |= fresh.interlaced;
        quiet_runs |= !fresh.quiet_runs.empty();
        silent |= std::isnan(fresh.sound_start);
    }
    EXPECT_TRUE(interlaced && quiet_runs && silent) << "a kind of reading left unchecked";
}

} // namespace kept_shown_pictures_test
} // namespace pelvor::test
