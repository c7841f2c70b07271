// Every time and size field of a small AVI set, one at a time, to 0, to its largest value and
// (times) an hour later: the header's fields, the chunk sizes and one index entry. Each copy
// converts and copies: the run succeeds, its output lasts no longer than the data the file
// holds and a second, and every picture whose bytes are intact is shown. One bad field may
// cost what it describes, never stretch or move the output alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "tests/common/made_once.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace avi_field_sweep_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr double kSeconds = 2;

// Two seconds of numbered MPEG-4 pictures with B pictures and MP3, as ffmpeg writes them.
const fs::path& Intact() {
    static const fs::path file = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "avi-field-sweep-1";
        MakeOnceUnderLock(root, [](const fs::path& where) {
            fs::create_directories(where);
            MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                      "sine=f=440:r=44100:d=2 -vf \"" +
                          NumberBarsFilter() +
                          "\" -c:v mpeg4 -q:v 3 -bf 2 -c:a libmp3lame -b:a 64k",
                      where / "intact.avi");
            std::ofstream(where / "complete") << "1";
        });
        return root / "intact.avi";
    }();
    return file;
}

Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The position of the n-th `fourcc` in the file (0: the first).
std::size_t Find(const Bytes& bytes, const char* fourcc, int n = 0) {
    auto at = bytes.begin();
    for (int i = 0;; ++i, ++at) {
        at = std::search(at, bytes.end(), fourcc, fourcc + 4);
        if (at == bytes.end() || i == n) return std::size_t(at - bytes.begin());
    }
}

// The n-th chunk of the "movi" list (its header's position).
std::size_t MoviChunk(const Bytes& bytes, int n) {
    std::size_t at = Find(bytes, "movi") + 4;
    for (int i = 0; i < n; ++i)
        at += 8 + ((LoadLE32(&bytes[at + 4]) + 1) & ~1u);
    return at;
}

// The ticks of an hour of the stream whose header is at `strh`'s payload.
std::uint32_t StreamHour(const Bytes& bytes, std::size_t strh) {
    return std::uint32_t(3600.0 * LoadLE32(&bytes[strh + 24]) / LoadLE32(&bytes[strh + 20]));
}

struct Field {
    const char* name;
    std::function<std::size_t(const Bytes&)> at;
    int width = 4; // bytes
    // What an hour adds to it; null for a field that tells no time.
    std::function<std::uint32_t(const Bytes&)> hour = nullptr;
    // Pictures whose bytes the field describes, which it may cost.
    int may_lose = 0;
    // A mend the field's rows wait for: skipped until it lands.
    const char* waits_for = nullptr;
};

std::size_t Payload(const Bytes& bytes, const char* fourcc, int n = 0) {
    return Find(bytes, fourcc, n) + 8;
}

// Mends some rows wait for.
constexpr const char* kPictureSizeMend =
    "the picture size of the decoded pictures where the header's is 0 or past any picture";
constexpr const char* kHeaderSizeMend =
    "header chunk sizes of 0 or past their list taken up to the next chunk (the file is "
    "refused now)";
constexpr const char* kScanEndMend = "the scan of a file without index keeps its last picture";

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = [] {
        const auto strh = [](int stream, std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "strh", stream) + offset; };
        };
        const auto strh_hour = [](int stream) {
            return [=](const Bytes& b) { return StreamHour(b, Payload(b, "strh", stream)); };
        };
        const auto strf = [](int stream, std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "strf", stream) + offset; };
        };
        const auto size_of = [](const char* fourcc) {
            return [=](const Bytes& b) { return Find(b, fourcc) + 4; };
        };
        const auto idx1_entry = [](std::size_t offset) {
            return [=](const Bytes& b) { return Payload(b, "idx1") + 16 * 20 + offset; };
        };
        const auto frames_hour = [](const Bytes& b) {
            return std::uint32_t(3600e6 / LoadLE32(&b[Payload(b, "avih")]));
        };
        return std::vector<Field>{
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
            {"bitmap width", strf(0, 4), 4, nullptr, 0, kPictureSizeMend},
            {"bitmap height", strf(0, 8), 4, nullptr, 0, kPictureSizeMend},
            {"bitmap image size", strf(0, 20)},
            {"wave sample rate", strf(1, 4)},
            {"wave byte rate", strf(1, 8)},
            {"wave block size", strf(1, 12), 2},
            {"RIFF size", size_of("RIFF")},
            {"hdrl size", size_of("LIST"), 4, nullptr, 0, kHeaderSizeMend},
            {"strh size", size_of("strh"), 4, nullptr, 0, kHeaderSizeMend},
            {"strf size", size_of("strf"), 4, nullptr, 0, kHeaderSizeMend},
            {"movi size", [](const Bytes& b) { return Find(b, "movi") - 4; }, 4, nullptr, 0,
             kHeaderSizeMend},
            {"picture chunk size",
             [](const Bytes& b) {
                 for (int n = 20;; ++n)
                     if (std::equal(b.begin() + long(MoviChunk(b, n)),
                                    b.begin() + long(MoviChunk(b, n)) + 4, "00dc"))
                         return MoviChunk(b, n) + 4;
             },
             4, nullptr, 1},
            {"idx1 size", size_of("idx1"), 4, nullptr, 0, kScanEndMend},
            {"idx1 entry offset", idx1_entry(8), 4, nullptr, 1},
            {"idx1 entry size", idx1_entry(12), 4, nullptr, 1},
        };
    }();
    return fields;
}

enum class Value { Zero, Largest, HourLater };

struct Case {
    const Field* field;
    Value value;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Field& field : Fields())
        for (const Value value : {Value::Zero, Value::Largest, Value::HourLater})
            if (value != Value::HourLater || field.hour) cases.push_back({&field, value});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.field->name;
    std::replace(name.begin(), name.end(), ' ', '_');
    static const char* const kValues[] = {"_0", "_max", "_hour_later"};
    return name + kValues[int(info.param.value)];
}

void Damage(Bytes& bytes, const Case& c) {
    const std::size_t at = c.field->at(bytes);
    ASSERT_LE(at + std::size_t(c.field->width), bytes.size());
    const std::uint32_t largest = c.field->width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint32_t value = 0;
    if (c.value == Value::Largest) value = largest;
    if (c.value == Value::HourLater)
        value = std::uint32_t(std::min<std::uint64_t>(
            std::uint64_t(LoadLE32(&bytes[at])) + c.field->hour(bytes), largest));
    if (c.field->width == 2)
        StoreLE16(&bytes[at], std::uint16_t(value));
    else
        StoreLE32(&bytes[at], value);
}

class AviFieldSweep : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
};

// Lossless pictures and sound into Matroska, or each stream copied as it is.
ShownPictures Converted(const fs::path& source, bool copy, const fs::path& output) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile(copy ? "codec=raw\n" : "codec=ffv1\n");
    profile.SetAudioProfile(copy ? "codec=raw\n" : "codec=flac\n");
    ConvertLogged({source.string()}, profile, output);
    return ReadShownPictures(output);
}

TEST_P(AviFieldSweep, KeepsEveryIntactPictureWithinTheDataLength) {
    const Case& c = GetParam();
    if (c.field->waits_for) GTEST_SKIP() << "waits for: " << c.field->waits_for;
    const ScratchFolder folder;
    Bytes bytes = ReadBytes(Intact());
    Damage(bytes, c);
    const fs::path damaged = folder / "damaged.avi";
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const ShownPictures intact = ReadShownPictures(Intact());
    ASSERT_EQ(intact.numbers.size(), std::size_t(kSeconds * 25));
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "convert");
        const fs::path output = folder / (copy ? "copied.mkv" : "converted.mkv");
        const ShownPictures shown = Converted(damaged, copy, output);
        ASSERT_TRUE(shown.opened);
        std::vector<int> missing;
        for (const int number : intact.numbers)
            if (std::find(shown.numbers.begin(), shown.numbers.end(), number) ==
                shown.numbers.end())
                missing.push_back(number);
        EXPECT_LE(int(missing.size()), c.field->may_lose)
            << missing.size() << " pictures missing, the first " << missing.front();
        EXPECT_LE(PeerDuration(output), kSeconds + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, AviFieldSweep, testing::ValuesIn(Cases()), CaseName);

} // namespace avi_field_sweep_test
} // namespace pelvor::test
