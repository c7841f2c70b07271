// Whole images of small trees written at a pinned time, compared by their SHA-256 with the
// digests recorded from the writer: any change of a byte in any layout shows here. A
// deliberate change of the format records the new digests (print them with
// PELVOR_PRINT_IMAGE_DIGESTS=1) and says why in its commit.
#include <cstdlib>
#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include "foundation/startup_values.h"
#include "storage/file_cluster.h"
#include "storage/image_layout.h"
#include "storage/image_tree.h"
#include "storage_test_support.h"

namespace pelvor {
namespace image_digest_test {

using test::Bytes;

// Writes the high half of each byte first and uses lower-case digits, so 0xAF becomes "af". The
// recorded digests have the same form and can be compared as plain text.
std::string Sha256(const Bytes& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// The time of day is the same for all dates. A date that cannot be encoded fails the test at this
// point instead of showing up later as a puzzling digest.
TDateTime At(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime({year, month, day, 12, 34, 56, 0}, value));
    return value;
}

// Memory builds into a stream. The other two build to a file name and differ in the flag passed to
// BuildStructures.
enum class Output { Memory, SingleFile, SplitParts };

// The rows fill these members by position, so a new member or another order has to be matched in
// every row.
struct LayoutCase {
    const char* name;
    bool iso, joliet, udf;
    TUDF_Revision revision;
    bool cgms, fileVersion, isoLevel1;
    ECacheStrategy cache;
    Output output;
    const char* digest;
};

// Rows that differ only in their output carry the same digest, as bridge_udf102, bridge_file and
// bridge_split do: the way of writing must not change a byte. RebuildingGivesTheSameBytes picks
// rows 1 and 7 by index, so a row inserted before them changes what it tests.
const LayoutCase kLayouts[] = {
    {"iso_joliet", true, true, false, UDF_102, false, false, false, cache_all, Output::Memory,
     "f98a6ea9fba2a1c29e1985f00efe73bd70e644dd8d856b549b658fc3f60c3799"},
    {"bridge_udf102", true, true, true, UDF_102, false, false, false, cache_all, Output::Memory,
     "4aaa6ff50443dc4fd2faf6db81eff1b8dc7b5ba0931fe2ed8adad7308d8f49f4"},
    {"bridge_udf150", true, true, true, UDF_150, false, false, false, cache_all, Output::Memory,
     "62c29471dae7ba9a58857085360d12424b4ffc570730a1fb7c3940bc0729bf86"},
    {"bridge_udf200", true, true, true, UDF_200, false, false, false, cache_all, Output::Memory,
     "54a502990543ede041f8dab787fb1681769614cf47a425be587e3ffc4fd32c5e"},
    {"bridge_udf201", true, true, true, UDF_201, false, false, false, cache_all, Output::Memory,
     "30c111c1a5812b4952c26d5f9525dbc2d90397abf78cf88004f252b1ff0c3984"},
    {"iso_udf_cgms_level1", true, false, true, UDF_102, true, true, true, cache_all, Output::Memory,
     "cdcaca22069f71805debb586f454cb8c3653230333ab479d104d08e77cd8fb0d"},
    {"bridge_structures", true, true, true, UDF_102, false, false, false, cache_none,
     Output::Memory, "34f1cbb94f10a5a802a90f1401844a30706be1e9e2de532ba68dee441383484c"},
    {"udf250", false, false, true, UDF_250, false, false, false, cache_all, Output::Memory,
     "b1fa28af81cd935efaf74de113f3d61b9d0b3f1214b86996c2edfbc4af3b77d9"},
    {"udf260", false, false, true, UDF_260, false, false, false, cache_all, Output::Memory,
     "e1b70ee47c3e6fee335421864e47ac6aef5663a674ccaa7dd0abeab9a57b3ee3"},
    {"udf250_structures", false, false, true, UDF_250, false, false, false, cache_none,
     Output::Memory, "5955a79e7cf4cbb4e3b93ee700bf0190898d17c388dc2cbae8cc0bb3ebe014f1"},
    {"bridge_file", true, true, true, UDF_102, false, false, false, cache_all, Output::SingleFile,
     "4aaa6ff50443dc4fd2faf6db81eff1b8dc7b5ba0931fe2ed8adad7308d8f49f4"},
    {"bridge_split", true, true, true, UDF_102, false, false, false, cache_all, Output::SplitParts,
     "4aaa6ff50443dc4fd2faf6db81eff1b8dc7b5ba0931fe2ed8adad7308d8f49f4"},
    {"udf260_split", false, false, true, UDF_260, false, false, false, cache_all,
     Output::SplitParts, "e1b70ee47c3e6fee335421864e47ac6aef5663a674ccaa7dd0abeab9a57b3ee3"},
};

class ImageDigestTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    // The bias values are global and follow the machine's time zone. With both set to zero, the
    // times written to an image are the same everywhere.
    void SetUp() override {
        savedBiasMinutes_ = TimeZoneBiasMinutes;
        savedBiasDays_ = TimeZoneBiasDays;
        TimeZoneBiasMinutes = 0;
        TimeZoneBiasDays = 0;
    }
    // Restores the globals for the tests that run later in the same process.
    void TearDown() override {
        TimeZoneBiasMinutes = savedBiasMinutes_;
        TimeZoneBiasDays = savedBiasDays_;
    }

    // Supplies fixed times in place of those of the file just written, which would change with
    // each run. The three dates differ, so mixing up two of them in a layout would alter the
    // digest.
    TFindData Fd(const std::string& name, std::int64_t size, bool folder = false) {
        TFindData fd;
        fd.FileName = name;
        fd.Size = size;
        fd.Attributes = folder ? kFileAttributeDirectory : 0;
        fd.CreationTime = At(2019, 1, 1);
        fd.LastWriteTime = At(2021, 5, 5);
        fd.LastAccessTime = At(2022, 6, 7);
        return fd;
    }

    // The file on disk gets a neutral name and the entry gets the wanted one, so names in the
    // image need not be valid on the local file system. The counter also seeds the contents, which
    // makes files of equal size differ.
    void AddFile(TDirEntry& dir, const std::string& name, std::size_t size) {
        const std::string path = folder_.file("src" + std::to_string(counter_++));
        test::WriteFile(path, test::Pattern(size, static_cast<std::uint8_t>(counter_)));
        dir.AddFile(path, Fd(name, static_cast<std::int64_t>(size)));
    }

    // Files of many sizes, a nested folder, long and non-Latin names, names that clash in
    // ISO 9660, and a DVD-Video folder whose files sort by weight.
    void Fill(TImageTree& tree) {
        // Restarts the numbering so that a second build has the same contents. Without it, the
        // seeds would go on from the last build and the digests would differ.
        counter_ = 0;
        TDirEntry& root = tree.rootdir();
        // The sizes sit around the sector limits: nothing, one byte, exactly one sector of 2048,
        // and 4097 further down, one byte more than two sectors.
        AddFile(root, "empty.txt", 0);
        AddFile(root, "one.bin", 1);
        AddFile(root, "sector.bin", 2048);
        AddFile(root, "A long name with spaces and more than thirty-one characters.data", 5000);
        AddFile(root, "clash-1.txt", 10);
        AddFile(root, "clash+1.txt", 20);
        TDirEntry& sub = root.AddDir(Fd("Sub folder", 0, true));
        AddFile(sub, "\u00e9t\u00e9 \u65e5\u672c.txt", 300);
        TDirEntry& deeper = sub.AddDir(Fd("deeper", 0, true));
        AddFile(deeper, "leaf", 4097);
        TDirEntry& video = root.AddDir(Fd("VIDEO_TS", 0, true));
        for (const char* name : {"VTS_01_1.VOB", "VIDEO_TS.IFO", "VTS_01_0.IFO", "VIDEO_TS.BUP"})
            AddFile(video, name, 3000);
        root.AddDir(Fd("AUDIO_TS", 0, true));
    }

    Bytes Build(const LayoutCase& c) {
        TImageTree tree;
        tree.IncludeIso = c.iso;
        tree.IncludeJoliet = c.joliet;
        tree.IncludeUdf = c.udf;
        tree.UDF_Rev = c.revision;
        tree.IncludeCGMSInISO = c.cgms;
        tree.IncludeIsoFileVersion = c.fileVersion;
        tree.IsoLevel1 = c.isoLevel1;
        tree.CacheStrategy = c.cache;
        Fill(tree);
        tree.Volume().SetVolumeId("DIGEST");
        // The object has to be named: a temporary would be gone at the end of this statement and
        // the build would use the current time.
        const PinnedImageBuildTime pinned(At(2024, 2, 29));
        if (c.output == Output::Memory) {
            test::MemoryStream out;
            EXPECT_TRUE(tree.BuildStructures(out));
            return out.data();
        }
        const std::string target = folder_.file("out.iso");
        EXPECT_TRUE(tree.BuildStructures(target, c.output == Output::SingleFile));
        // The file at the target is the only one read back, so the digest covers the whole image
        // only if no further part was written.
        EXPECT_FALSE(std::filesystem::exists(SpannedPartName(target, 1)));
        return test::ReadFile(target);
    }

    test::ScratchFolder folder_;
    int counter_ = 0;
    std::int32_t savedBiasMinutes_ = 0;
    double savedBiasDays_ = 0;
};

TEST_P(ImageDigestTest, ImageBytesAreUnchanged) {
    const LayoutCase& c = GetParam();
    const Bytes image = Build(c);
    ASSERT_FALSE(image.empty());
    const std::string digest = Sha256(image);
    // Setting the variable to any value prints the name, the size in sectors and the digest. The
    // comparison still runs afterwards, so an outdated digest fails the test even while the new
    // one is printed.
    if (std::getenv("PELVOR_PRINT_IMAGE_DIGESTS"))
        std::printf("%s %zu %s\n", c.name, image.size() / 2048, digest.c_str());
    EXPECT_EQ(digest, c.digest) << c.name;
}

// The same tree built twice at the same time gives the same bytes: nothing of the machine
// or of the previous build leaks into an image.
TEST_F(ImageDigestTest, RebuildingGivesTheSameBytes) {
    // One layout with all three file systems and one with UDF alone.
    for (const LayoutCase& c : {kLayouts[1], kLayouts[7]}) {
        const Bytes first = Build(c);
        EXPECT_EQ(Sha256(Build(c)), Sha256(first)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageDigestTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the rows and use just letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace image_digest_test
} // namespace pelvor
