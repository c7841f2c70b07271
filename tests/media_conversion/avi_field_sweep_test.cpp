// Every time and size field of a small AVI set, one at a time, to 0, to its largest value and
// (times) an hour later: the header's fields, the chunk sizes and one index entry, each held
// to the bounds of field_sweep.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "tests/common/made_once.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/field_sweep.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace avi_field_sweep_test {

namespace fs = std::filesystem;
using Bytes = SweepBytes;

// The length in seconds that each case hands to RunSweepCase. It has to match the duration=1 of
// the pictures and the d=1 of the tone in Intact().
constexpr double kSeconds = 1;

// A second of numbered MPEG-4 pictures with B pictures and MP3, as ffmpeg writes them.
const fs::path& Intact() {
    // Initialised on the first call only, so the cases of one process share a single path and none
    // of them builds the file again.
    static const fs::path file = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "avi-field-sweep-2";
        MakeOnceUnderLock(root, [](const fs::path& where) {
            fs::create_directories(where);
            MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=1 -f lavfi -i "
                      "sine=f=440:r=44100:d=1 -vf \"" +
                          NumberBarsFilter() +
                          "\" -c:v mpeg4 -q:v 3 -bf 2 -c:a libmp3lame -b:a 64k",
                      where / "intact.avi");
            // Written last, so it stands only beside an AVI whose making has returned.
            std::ofstream(where / "complete") << "1";
        });
        return root / "intact.avi";
    }();
    return file;
}

// The position of the n-th `fourcc` in the file (0: the first).
std::size_t Find(const Bytes& bytes, const char* fourcc, int n = 0) {
    // Compares raw bytes at every position and knows nothing of chunk bounds. After each match
    // that isn't the wanted one the search resumes one byte further on, else it would find the
    // same match again. With fewer than n + 1 matches the result is bytes.size().
    auto at = bytes.begin();
    for (int i = 0;; ++i, ++at) {
        at = std::search(at, bytes.end(), fourcc, fourcc + 4);
        if (at == bytes.end() || i == n) return std::size_t(at - bytes.begin());
    }
}

// The n-th chunk of the "movi" list (its header's position).
std::size_t MoviChunk(const Bytes& bytes, int n) {
    // The first chunk's header follows the list's four-byte type directly.
    std::size_t at = Find(bytes, "movi") + 4;
    // Steps over the 8-byte header and the data, padded to an even length: a size of 5 moves on by
    // 8 + 6 = 14 bytes, a size of 6 also by 14.
    for (int i = 0; i < n; ++i)
        at += 8 + ((LoadLE32(&bytes[at + 4]) + 1) & ~1u);
    return at;
}

// The ticks of an hour of the stream whose header is at `strh`'s payload.
std::uint32_t StreamHour(const Bytes& bytes, std::size_t strh) {
    // Rate (offset 24) over scale (offset 20) is ticks a second: 25 over 1 gives 90000 for the
    // hour. The 3600.0 keeps the product in floating point, where a large rate can't overflow 32
    // bits.
    return std::uint32_t(3600.0 * LoadLE32(&bytes[strh + 24]) / LoadLE32(&bytes[strh + 20]));
}

// Skips the fourcc and the four-byte size after it.
std::size_t Payload(const Bytes& bytes, const char* fourcc, int n = 0) {
    return Find(bytes, fourcc, n) + 8;
}

// Positions and hours are functions of the file's bytes, not constants, so the table can be built
// before any file exists.
const std::vector<SweepField>& Fields() {
    static const std::vector<SweepField> fields = [] {
        // Stream 0 is the video and 1 the sound, as the file is made. The returned lambdas capture
        // by value because they outlive these helpers' arguments.
        const auto strh = [](int stream, std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "strh", stream) + offset; };
        };
        const auto strh_hour = [](int stream) {
            return [=](const Bytes& b) { return StreamHour(b, Payload(b, "strh", stream)); };
        };
        const auto strf = [](int stream, std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "strf", stream) + offset; };
        };
        // A chunk's size field comes straight after its fourcc.
        const auto size_of = [](const char* fourcc) {
            return [=](const Bytes& b) { return Find(b, fourcc) + 4; };
        };
        // Entries take 16 bytes each, so this is the entry with index 20, 320 bytes into the
        // index.
        const auto idx1_entry = [](std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "idx1") + 16 * 20 + offset; };
        };
        // An hour in frames: 40000 microseconds a frame gives 90000.
        const auto frames_hour = [](const Bytes& b) {
            return std::uint32_t(3600e6 / LoadLE32(&b[Payload(b, "avih")]));
        };
        // Most sizes are found after a fourcc, but "movi" is a list's type, so its size lies in
        // the four bytes before it. The first "LIST" is the header list.
        return std::vector<SweepField>{
            {"avih microseconds per frame", [](const Bytes& b) { return Payload(b, "avih"); }, 4,
             [](const Bytes&) { return 3600000000u; }},
            {"avih frames", [](const Bytes& b) { return Payload(b, "avih") + 16; }, 4, frames_hour},
            {"avih buffer size", [](const Bytes& b) { return Payload(b, "avih") + 28; }},
            {"avih width", [](const Bytes& b) { return Payload(b, "avih") + 32; }},
            {"avih height", [](const Bytes& b) { return Payload(b, "avih") + 36; }},
            {"video scale", strh(0, 20)},
            {"video rate", strh(0, 24)},
            {"video start", strh(0, 28), 4, strh_hour(0)},
            {"video length", strh(0, 32), 4, strh_hour(0)},
            {"video buffer size", strh(0, 36)},
            {"video sample size", strh(0, 44)},
            {"sound scale", strh(1, 20)},
            {"sound rate", strh(1, 24)},
            {"sound start", strh(1, 28), 4, strh_hour(1)},
            {"sound length", strh(1, 32), 4, strh_hour(1)},
            {"sound buffer size", strh(1, 36)},
            {"sound sample size", strh(1, 44)},
            {"bitmap width", strf(0, 4)},
            {"bitmap height", strf(0, 8)},
            {"bitmap image size", strf(0, 20)},
            {"wave sample rate", strf(1, 4)},
            {"wave byte rate", strf(1, 8)},
            {"wave block size", strf(1, 12), 2},
            {"RIFF size", size_of("RIFF")},
            {"hdrl size", size_of("LIST")},
            {"strh size", size_of("strh")},
            {"strf size", size_of("strf")},
            {"movi size", [](const Bytes& b) { return Find(b, "movi") - 4; }},
            {"picture chunk size",
             [](const Bytes& b) {
                 // Chunk 20 may be sound, so the search goes on to the next "00dc" chunk. It has
                 // no other end, and so needs a picture at or after chunk 20.
                 for (int n = 20;; ++n)
                     if (std::equal(b.begin() + long(MoviChunk(b, n)),
                                    b.begin() + long(MoviChunk(b, n)) + 4, "00dc"))
                         return MoviChunk(b, n) + 4;
             },
             4, nullptr, 1},
            {"idx1 size", size_of("idx1")},
            {"idx1 entry offset", idx1_entry(8), 4, nullptr, 1},
            {"idx1 entry size", idx1_entry(12), 4, nullptr, 1},
        };
    }();
    return fields;
}

class AviFieldSweep : public testing::TestWithParam<SweepCase> {
protected:
    // Once for the suite, before its first case opens the AVI.
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
};

TEST_P(AviFieldSweep, KeepsEveryIntactPictureWithinTheDataLength) {
    RunSweepCase(Intact(), GetParam(), false, kSeconds);
}

// gtest lists the cases before it runs one, and this needs only Fields(): Intact() first runs
// inside a case.
INSTANTIATE_TEST_SUITE_P(Fields, AviFieldSweep, testing::ValuesIn(SweepCases(Fields())),
                         SweepCaseName);

} // namespace avi_field_sweep_test
} // namespace pelvor::test
