// The damage sweeps over a container's time and size fields: each field of a small numbered
// file set, one at a time, to 0, to the largest value its bytes hold and (a time) an hour
// later; each damaged copy is converted and copied, and every run succeeds, lasts no longer
// than the data the file holds and a second, and shows every picture whose bytes are intact.
// One bad field may cost what it describes, never stretch or move the output alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelvor::test {

using SweepBytes = std::vector<std::uint8_t>;

struct SweepField {
    const char* name;
    // Where the field lies in the intact file.
    std::function<std::size_t(const SweepBytes&)> at;
    int width = 4; // bytes
    // What an hour adds to it; null for a field that tells no time.
    std::function<std::uint32_t(const SweepBytes&)> hour = nullptr;
    // Pictures whose bytes the field describes, which it may cost.
    int may_lose = 0;
    // A mend the field's rows wait for: skipped until it lands.
    const char* waits_for = nullptr;
    // The values whose rows wait for it, a bit each (SweepValue); every one unless said.
    unsigned waiting = ~0u;
};

enum class SweepValue { Zero, Largest, HourLater };

constexpr unsigned SweepBit(SweepValue value) {
    return 1u << unsigned(value);
}

struct SweepCase {
    const SweepField* field;
    SweepValue value;
};

// Every field at every value it takes (an hour later only for times).
std::vector<SweepCase> SweepCases(const std::vector<SweepField>& fields);
std::string SweepCaseName(const testing::TestParamInfo<SweepCase>& info);

SweepBytes ReadSweepBytes(const std::filesystem::path& file);

// Runs one case on the intact file of `seconds` of 25 numbered pictures a second: writes the
// field damaged, converts (lossless pictures and sound) and copies it into Matroska, and holds
// each output to the sweep's bounds. Skipped while the case waits for a mend.
void RunSweepCase(const std::filesystem::path& intact, const SweepCase& c, bool big_endian,
                  double seconds);

} // namespace pelvor::test
