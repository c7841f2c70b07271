// The memory one fuzz input makes a target take: the process's peak resident size (the
// kernel's high-water mark, reset when the input starts) over its resident size then. A
// conversion's memory follows what it holds of the input, never a count or a time the input
// claims: a fill grown in memory over a gap the data claims is a finding even when the output
// stays short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pelvor::test {

class PeakMemory {
public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
        FStart = StatusKilobytes("VmRSS:");
    }

    // Bytes the process took at its peak since the input started, over what it held then.
    std::int64_t Growth() const { return (StatusKilobytes("VmHWM:") - FStart) * 1024; }

    // Aborts with a line when the growth passes `most` bytes.
    void Bound(std::int64_t most, const char* what) const {
        const std::int64_t growth = Growth();
        if (growth <= most) return;
        std::fprintf(stderr, "%s took %lld MiB at its peak, past its bound of %lld MiB\n", what,
                     static_cast<long long>(growth >> 20), static_cast<long long>(most >> 20));
        std::abort();
    }

private:
    static std::int64_t StatusKilobytes(const char* field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, std::strlen(field), field) == 0)
                return std::stoll(line.substr(std::strlen(field)));
        return 0;
    }

    std::int64_t FStart = 0;
};

// What a conversion of a fuzz input may take beyond what it holds at rest: its codecs' and
// muxers' buffers and the sanitizer's quarantine of freed blocks (256 MiB), and a share
// proportional to the input.
inline std::int64_t ConversionMemoryBound(std::size_t input_size) {
    return (768ll << 20) + 64 * static_cast<std::int64_t>(input_size);
}

} // namespace pelvor::test
