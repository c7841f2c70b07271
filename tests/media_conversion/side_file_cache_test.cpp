// The side file that keeps a file's measured timeline is a cache: a conversion after the file
// was probed (which measures a sound file, or one whose length is estimated, and saves its
// sections beside it) writes exactly what the same conversion writes of the file never
// probed, for every input that once broke the system and for every healthy kind of file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/input/media_probe.h"
#include "media/input/section_side_file.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/packet_span.h"
#include "tests/media_conversion/healthy_corpus.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor {
namespace side_file_cache_test {

namespace fs = std::filesystem;

struct Conversion {
    const char* name;
    const char* video;
    const char* audio;
};
// Copied where the codecs fit Matroska, else encoded small: every file takes one of them.
const Conversion kConversions[] = {
    {"copy", "codec=raw\n", "codec=raw\n"},
    {"encode", "codec=mpeg2video\nwidth=32\nheight=32\nb=100000\n", "codec=flac\n"},
};

struct Source {
    std::string name;
    fs::path file;
    bool road_byte_first = false; // a stream-copy fuzz input: its first byte is no media
    bool healthy = false;
};

// The findings of the fuzz targets that read media; a new finding joins by its folder.
std::vector<Source> Sources() {
    std::vector<Source> sources;
    const fs::path findings = fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings";
    for (const char* folder : {"avi-demuxer", "mp4-index", "stream-copy"}) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(findings / folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            sources.push_back({file.stem().string(), file, std::string(folder) == "stream-copy"});
    }
    for (const test::CorpusSource& row : test::HealthyCorpus())
        sources.push_back({row.name, {}, false, true});
    return sources;
}

std::vector<char> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source's media, copied into `folder` so that its side file is written there.
fs::path MediaCopy(const Source& source, const fs::path& folder) {
    const fs::path stored =
        source.healthy
            ? test::CorpusFile(*std::find_if(
                  test::HealthyCorpus().begin(), test::HealthyCorpus().end(),
                  [&](const test::CorpusSource& row) { return source.name == row.name; }))
            : source.file;
    const std::vector<char> bytes = ReadBytes(stored);
    const std::size_t skipped = source.road_byte_first && !bytes.empty() ? 1 : 0;
    const fs::path media = folder / ("input" + stored.extension().string());
    std::ofstream(media, std::ios::binary)
        .write(bytes.data() + skipped, std::streamsize(bytes.size() - skipped));
    return media;
}

class SideFileCache : public testing::TestWithParam<Source> {
protected:
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        test::MakeHealthyCorpus();
    }
};

TEST_P(SideFileCache, ProbingFirstChangesNoConversion) {
    const test::ScratchFolder scratch;
    const fs::path input = MediaCopy(GetParam(), scratch.path());
    for (const Conversion& conversion : kConversions) {
        SCOPED_TRACE(conversion.name);
        fs::remove(PrimarySideFile(input.string()));
        const auto alone =
            test::ConvertedSpan(input, conversion.video, conversion.audio, scratch / "alone.mkv");
        if (!alone) continue; // refused: the next road takes the file
        TMediaProbeResult probed;
        ProbeMediaFile(input.string(), probed);
        const auto probed_first =
            test::ConvertedSpan(input, conversion.video, conversion.audio, scratch / "probed.mkv");
        ASSERT_TRUE(probed_first.has_value());
        EXPECT_EQ(probed_first->Packets(), alone->Packets());
        EXPECT_NEAR(probed_first->Seconds(), alone->Seconds(), 1e-3);
        return;
    }
}

std::string SourceName(const testing::TestParamInfo<Source>& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sources, SideFileCache, testing::ValuesIn(Sources()), SourceName);

} // namespace side_file_cache_test
} // namespace pelvor
