/*
 * Turns a table of container fields into parameterized test cases and runs each one. A case first
 * checks whether it must wait, then confirms that the intact file shows the expected pictures,
 * writes a copy with one field overwritten, and converts that copy twice, encoding and then
 * copying. Each output is judged by the picture numbers it shows and by a duration measured by the
 * peer. The intact file's numbers are kept between cases, so cases on the same file share one
 * reading.
 */
#include "tests/media_conversion/field_sweep.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "foundation/byte_order.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/libav_peer.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {

std::vector<SweepCase> SweepCases(const std::vector<SweepField>& fields) {
    std::vector<SweepCase> cases;
    // Each case points into `fields`, so that vector must outlive the cases. A time field yields
    // three cases and any other field two.
    for (const SweepField& field : fields)
        for (const SweepValue value :
             {SweepValue::Zero, SweepValue::Largest, SweepValue::HourLater})
            if (value != SweepValue::HourLater || field.hour) cases.push_back({&field, value});
    return cases;
}

std::string SweepCaseName(const testing::TestParamInfo<SweepCase>& info) {
    std::string name = info.param.field->name;
    // Test names may hold only letters, digits and underscores: "track size" at Largest becomes
    // "track_size_max".
    std::replace(name.begin(), name.end(), ' ', '_');
    // Indexed by SweepValue, so the order must follow the enumerators.
    static const char* const kValues[] = {"_0", "_max", "_hour_later"};
    return name + kValues[int(info.param.value)];
}

// A file that can't be opened gives an empty vector, not an error.
SweepBytes ReadSweepBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace field_sweep {

// The mend the case waits for; null when it runs.
const char* SweepMendAwaited(const SweepCase& c) {
    // With `waiting` at SweepBit(Largest), which is 2, Zero's bit 1 misses it and runs while
    // Largest is held back. A null `waits_for` lets every value run, whatever the bits.
    return (c.field->waiting & SweepBit(c.value)) ? c.field->waits_for : nullptr;
}

// The intact file with the case's field set, its byte order the container's.
std::filesystem::path WriteDamaged(const std::filesystem::path& intact, const SweepCase& c,
                                   bool big_endian, const std::filesystem::path& folder) {
    SweepBytes bytes = ReadSweepBytes(intact);
    const std::size_t at = c.field->at(bytes);
    const bool wide = c.field->width == 4;
    EXPECT_LE(at + std::size_t(c.field->width), bytes.size());
    const std::uint32_t largest = wide ? 0xFFFFFFFFu : 0xFFFFu;
    const std::uint32_t old = wide ? (big_endian ? LoadBE32(&bytes[at]) : LoadLE32(&bytes[at]))
                                   : (big_endian ? LoadBE16(&bytes[at]) : LoadLE16(&bytes[at]));
    std::uint32_t value = 0;
    if (c.value == SweepValue::Largest) value = largest;
    // Summed in 64 bits and capped, so a late time can't wrap round to an early one: in two bytes,
    // 60000 plus 36000 gives 65535, not 30464.
    if (c.value == SweepValue::HourLater)
        value = std::uint32_t(
            std::min<std::uint64_t>(std::uint64_t(old) + c.field->hour(bytes), largest));
    if (wide)
        big_endian ? StoreBE32(&bytes[at], value) : StoreLE32(&bytes[at], value);
    else
        big_endian ? StoreBE16(&bytes[at], std::uint16_t(value))
                   : StoreLE16(&bytes[at], std::uint16_t(value));
    const std::filesystem::path damaged = folder / ("damaged" + intact.extension().string());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is handed on.
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return damaged;
}

// Every picture of `intact_numbers` shown but the case's own, no longer than `seconds` and one
// more, converted and copied.
void ExpectSweepBounds(const std::filesystem::path& damaged, const SweepCase& c,
                       const std::vector<int>& intact_numbers, double seconds,
                       const std::filesystem::path& folder) {
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "convert");
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension("mkv");
        profile.SetVideoProfile(copy ? "codec=raw\n" : "codec=ffv1\n");
        profile.SetAudioProfile(copy ? "codec=raw\n" : "codec=flac\n");
        const std::filesystem::path output = folder / (copy ? "copied.mkv" : "converted.mkv");
        ConvertLogged({damaged.string()}, profile, output);
        const ShownPictures shown = ReadShownPictures(output);
        // Returns from this function on failure, so an unreadable converted file also ends the
        // case before the copy round.
        ASSERT_TRUE(shown.opened);
        std::vector<int> missing;
        for (const int number : intact_numbers)
            if (std::find(shown.numbers.begin(), shown.numbers.end(), number) ==
                shown.numbers.end())
                missing.push_back(number);
        // The message is built only on failure, when more than `may_lose` are missing, so
        // `front()` has an element to read.
        EXPECT_LE(int(missing.size()), c.field->may_lose)
            << missing.size() << " pictures missing, the first " << missing.front();
        EXPECT_LE(PeerDuration(output), seconds + 1);
    }
}

// The intact file's pictures, read once for each file.
const std::vector<int>& IntactNumbers(const std::filesystem::path& intact) {
    // Map entries stay put when others are added, so returned references remain valid across
    // cases.
    static std::map<std::filesystem::path, std::vector<int>> read;
    const auto found = read.find(intact);
    if (found != read.end()) return found->second;
    return read[intact] = ReadShownPictures(intact).numbers;
}

} // namespace field_sweep

void RunSweepCase(const std::filesystem::path& intact, const SweepCase& c, bool big_endian,
                  double seconds) {
    using namespace field_sweep;
    if (const char* mend = SweepMendAwaited(c)) GTEST_SKIP() << "waits for: " << mend;
    // Two seconds need 50 pictures; a source that reads short stops here, before its losses could
    // be blamed on the damage.
    ASSERT_EQ(IntactNumbers(intact).size(), std::size_t(seconds * 25));
    const ScratchFolder folder;
    const std::filesystem::path damaged = WriteDamaged(intact, c, big_endian, folder.path());
    ExpectSweepBounds(damaged, c, IntactNumbers(intact), seconds, folder.path());
}

} // namespace pelvor::test
