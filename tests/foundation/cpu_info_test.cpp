/*
 * Checks processor detection in two ways: CpuInfo() on the running machine against /proc/cpuinfo
 * and the scheduler's affinity, and ProbeCpu on recorded CPUID answers. FakeCpu keeps those
 * answers by leaf and hands them to ProbeCpu through the function objects of a TCpuidSource, so
 * the paths for other vendors run whatever processor the host has. A test chains Leaf and Xcr0
 * calls and ends with Probe, which fills a new TCpuInfo. The comparison with /proc/cpuinfo needs a
 * Linux kernel that lists x86 flags.
 */
#include "foundation/cpu_info.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pelvor {
namespace cpu_info_test {

// Reads only the first "flags" line, that of the first processor listed, and splits the words
// after its colon at white space. The set is empty when the file or the line is missing.
std::set<std::string> ProcCpuinfoFlags() {
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("flags")) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    }
    return {};
}

TEST(CpuInfoTest, SimdSetAgreesWithProcCpuinfo) {
    const auto flags = ProcCpuinfoFlags();
    ASSERT_FALSE(flags.empty());
    const TCpuInfo& info = CpuInfo();
    const bool amd = info.CpuType == TCpuType::AMD;
    struct Row {
        TSimdBit bit;
        const char* flag;
        bool expected;
    };
    // The kernel lists SSE3 as "pni". The two BMI rows expect their bit only where avx is listed
    // as well.
    const Row rows[] = {
        {SIMD_SSE, "sse", flags.contains("sse")},
        {SIMD_SSE2, "sse2", flags.contains("sse2")},
        {SIMD_SSE3, "pni", flags.contains("pni")},
        // The AMD path never reports SSSE3.
        {SIMD_SSSE3, "ssse3", flags.contains("ssse3") && !amd},
        {SIMD_SSE41, "sse4_1", flags.contains("sse4_1")},
        {SIMD_SSE42, "sse4_2", flags.contains("sse4_2")},
        {SIMD_PCLMUL, "pclmulqdq", flags.contains("pclmulqdq")},
        {SIMD_AVX, "avx", flags.contains("avx")},
        {SIMD_AVX2, "avx2", flags.contains("avx2")},
        {SIMD_BMI1, "bmi1", flags.contains("bmi1") && flags.contains("avx")},
        {SIMD_BMI2, "bmi2", flags.contains("bmi2") && flags.contains("avx")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(info.Has(row.bit), row.expected) << row.flag;
    // Some kernels leave sse4a out of their list although the processor reports it.
    EXPECT_TRUE(!flags.contains("sse4a") || info.Has(SIMD_SSE4A));
    EXPECT_EQ(info.Mmx, flags.contains("mmx"));
    EXPECT_EQ(info.Aes, flags.contains("aes"));
    EXPECT_EQ(CpuHasFxsr(info), flags.contains("fxsr"));
    EXPECT_EQ(info.LongMode, flags.contains("lm"));
}

TEST(CpuInfoTest, ProcessorCountsFollowTheAffinity) {
    const TCpuInfo& info = CpuInfo();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    std::uint32_t mask = 0;
    // The mask has room for processors 0 to 31 only, and ProcessCpuCount must equal its set bits:
    // an affinity to processors 0, 1 and 4 gives mask 0x13 and count 3.
    for (int cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= 1u << cpu;
    EXPECT_EQ(info.ProcessAffinityMask, mask);
    EXPECT_EQ(info.ProcessCpuCount, std::popcount(mask));
    EXPECT_GE(info.SystemCpuCount, info.ProcessCpuCount);
    EXPECT_TRUE(info.FdivOk);
    EXPECT_GT(info.Frequency.RawMHz, 0);
}

// Recorded CPUID answers; leaves not recorded answer zeros.
class FakeCpu {
public:
    FakeCpu(const char* vendor, std::uint32_t maxStandard, std::uint32_t maxExtended) {
        TCpuidRegisters leaf0{maxStandard, 0, 0, 0};
        // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX, so "GenuineIntel" goes in as
        // "Genu", "ineI", "ntel". The name must have at least 12 characters.
        std::memcpy(&leaf0.ebx, vendor, 4);
        std::memcpy(&leaf0.edx, vendor + 4, 4);
        std::memcpy(&leaf0.ecx, vendor + 8, 4);
        leaves_[0] = leaf0;
        // EAX of this leaf names the highest extended leaf; tests pass 0 for a processor that has
        // none.
        leaves_[0x80000000] = {maxExtended, 0, 0, 0};
    }
    FakeCpu& Leaf(std::uint32_t leaf, TCpuidRegisters registers) {
        leaves_[leaf] = registers;
        return *this;
    }
    FakeCpu& Xcr0(std::uint64_t value) {
        xcr0_ = value;
        return *this;
    }
    TCpuInfo Probe() const {
        TCpuidSource source;
        source.hasCpuid = true;
        // The second argument, the subleaf, is ignored: a recorded leaf gives the same answer for
        // each one. The lambdas hold `this`, which is enough because the source does not outlive
        // Probe.
        source.cpuid = [this](std::uint32_t leaf, std::uint32_t) {
            const auto found = leaves_.find(leaf);
            return found == leaves_.end() ? TCpuidRegisters{} : found->second;
        };
        source.xgetbv = [this] { return xcr0_; };
        TCpuInfo info;
        ProbeCpu(info, source);
        return info;
    }

private:
    std::map<std::uint32_t, TCpuidRegisters> leaves_;
    std::uint64_t xcr0_ = 0;
};

// Leaf 1 EDX: bit 25 is SSE, bit 26 SSE2 and bit 23 MMX.
constexpr std::uint32_t SSE_EDX = (1u << 25) | (1u << 26) | (1u << 23);
// Leaf 1 ECX: bit 0 is SSE3, bit 9 SSSE3, bit 19 SSE4.1 and bit 20 SSE4.2.
constexpr std::uint32_t SSE3_TO_42_ECX = 1u | (1u << 9) | (1u << 19) | (1u << 20);
// Bit 28 is AVX itself; bit 27 says that the system has enabled XGETBV, which reads XCR0.
constexpr std::uint32_t AVX_ECX = (1u << 27) | (1u << 28);

TEST(CpuInfoTest, WithoutCpuidEverythingIsUnknown) {
    TCpuInfo info;
    ProbeCpu(info, TCpuidSource{});
    EXPECT_FALSE(info.HasCpuid);
    EXPECT_EQ(info.Family, 4);
    EXPECT_EQ(info.Manufacturer, "Unknown");
    EXPECT_EQ(info.Name, "Unknown");
    EXPECT_EQ(info.SimdSet, 0);
    EXPECT_FALSE(info.Mmx);
}

TEST(CpuInfoTest, AvxNeedsBothRegisterStatesSavedByTheSystem) {
    struct Case {
        std::uint64_t xcr0;
        bool avx;
    };
    // XCR0 bit 1 stands for the SSE registers and bit 2 for the upper AVX halves. 0x7 and 0x6 have
    // both, 0x3 lacks bit 2, 0x5 lacks bit 1 and 0x1 lacks both.
    for (const Case c :
         {Case{0x7, true}, Case{0x6, true}, Case{0x3, false}, Case{0x5, false}, Case{0x1, false}}) {
        const TCpuInfo info = FakeCpu("GenuineIntel", 7, 0)
                                  .Leaf(1, {0x000306A9, 0, SSE3_TO_42_ECX | AVX_ECX, SSE_EDX})
                                  .Leaf(7, {0, (1u << 5) | (1u << 3) | (1u << 8), 0, 0})
                                  .Xcr0(c.xcr0)
                                  .Probe();
        EXPECT_EQ(info.Xcr0, c.xcr0);
        EXPECT_EQ(info.Has(SIMD_AVX), c.avx) << std::hex << c.xcr0;
        EXPECT_EQ(info.Has(SIMD_AVX2), c.avx) << std::hex << c.xcr0;
        // The BMI instructions work on general registers, so they are expected whatever XCR0 says.
        EXPECT_TRUE(info.Has(SIMD_BMI1) && info.Has(SIMD_BMI2));
    }
}

TEST(CpuInfoTest, IntelReportsEverySseLevel) {
    const TCpuInfo info =
        FakeCpu("GenuineIntel", 4, 0x80000004)
            .Leaf(1, {0x000106A5, 0x00100800, SSE3_TO_42_ECX, SSE_EDX | (1u << 28)})
            .Leaf(4, {3u << 26, 0, 0, 0})
            .Leaf(0x80000002, {0x20202020, 0x65746E49, 0x2952286C, 0x6F655820})
            .Probe();
    EXPECT_EQ(info.CpuType, TCpuType::Intel);
    EXPECT_EQ(info.Manufacturer, "Intel");
    EXPECT_EQ(info.SimdSet,
              SIMD_SSE | SIMD_SSE2 | SIMD_SSE3 | SIMD_SSSE3 | SIMD_SSE41 | SIMD_SSE42);
    // The signature 0x000106A5 splits by hex digits: stepping 5, model A (10), family 6 and
    // extended model 1. Model stays the bare digit and is not joined with the extended one to
    // 0x1A.
    EXPECT_EQ(info.Family, 6);
    EXPECT_EQ(info.Model, 10);
    EXPECT_EQ(info.ExtendedModel, 1);
    EXPECT_EQ(info.Stepping, 5);
    EXPECT_TRUE(info.HyperThreading);
    // Bits 16 to 23 of leaf 1 EBX, 0x10 here, give 16 logical processors. Leaf 4 holds the cores
    // less one from EAX bit 26 up, so 3 means 4.
    EXPECT_EQ(info.LogicalCores, 16);
    EXPECT_EQ(info.PhysicalCores, 4);
    // Each register holds four characters, lowest byte first. The first holds four blanks, which
    // are trimmed, and the unrecorded leaves after it add only zeros.
    EXPECT_EQ(info.Name, "Intel(R) Xeo"); // the brand string, trimmed
}

TEST(CpuInfoTest, AmdNeedsExtendedLeavesBeyondSse3AndNeverReportsSsse3) {
    const TCpuidRegisters leaf1{0x00100F22, 0, SSE3_TO_42_ECX, SSE_EDX};
    // Leaf 1 does set the SSE4.1 and SSE4.2 bits; with no extended leaves they must still not be
    // reported.
    const TCpuInfo without = FakeCpu("AuthenticAMD", 1, 0).Leaf(1, leaf1).Probe();
    EXPECT_EQ(without.SimdSet, SIMD_SSE | SIMD_SSE2 | SIMD_SSE3);
    EXPECT_FALSE(without.HasExtendedLeaves);
    EXPECT_EQ(without.Name, "Unknown AMD Chip");

    const TCpuInfo with = FakeCpu("AuthenticAMD", 1, 0x80000008)
                              .Leaf(1, leaf1)
                              .Leaf(0x80000001, {0x00100F22, 0, (1u << 6) | (1u << 16),
                                                 (1u << 31) | (1u << 30) | (1u << 29)})
                              .Leaf(0x80000008, {0, 0, 5, 0})
                              .Probe();
    // The SSSE3 bit is set in leaf 1 too, yet must be missing here. SSE4A comes from bit 6 of the
    // extended leaf's ECX.
    EXPECT_EQ(with.SimdSet,
              SIMD_SSE | SIMD_SSE2 | SIMD_SSE3 | SIMD_SSE41 | SIMD_SSE42 | SIMD_SSE4A);
    EXPECT_TRUE(with.Amd3DNow && with.Amd3DNowExt && with.AmdFma4 && with.LongMode);
    // Leaf 0x80000008 holds the cores less one in ECX: 5 means 6.
    EXPECT_EQ(with.PhysicalCores, 6);
}

TEST(CpuInfoTest, NamesProcessorsWithoutABrandString) {
    struct Case {
        const char* vendor;
        std::uint32_t leaf1Eax;
        std::uint32_t leaf1Ebx;
        const char* name;
    };
    // Family and model are the third and second hex digits from the right. The brand number in EBX
    // parts processors that share them: 0x683 is a Celeron with 1 and a Pentium III Xeon with 3.
    // 0x6D0 shows the form that spells out the model, D being 13.
    const Case cases[] = {
        {"GenuineIntel", 0x00000480, 0, "Intel DX4 Processor"},
        {"GenuineIntel", 0x00000543, 0, "Pentium"},
        {"GenuineIntel", 0x00000683, 1, "Celeron"},
        {"GenuineIntel", 0x00000683, 3, "Pentium III Xeon"},
        {"GenuineIntel", 0x000006D0, 0, "P6 (Model 13)"},
        {"GenuineIntel", 0x00000F24, 14, "Xeon"},
        {"GenuineIntel", 0x00000700, 0, "P7"},
        {"AuthenticAMD", 0x00000520, 0, "AMD-K5 (Model 2)"},
        {"AuthenticAMD", 0x00000580, 0, "AMD-K6"},
        {"AuthenticAMD", 0x00000630, 0, "AMD Duron"},
        {"CyrixInstead", 0x00000540, 0, "Cyrix GXm"},
        {"CentaurHauls", 0x00000670, 0, "C3"},
        {"GenuineTMx86", 0x00000540, 0, "Crusoe"},
        {"SomeoneElse!", 0x00000540, 0, "Unknown"},
    };
    for (const Case& c : cases) {
        const TCpuInfo info =
            FakeCpu(c.vendor, 1, 0).Leaf(1, {c.leaf1Eax, c.leaf1Ebx, 0, 0}).Probe();
        EXPECT_EQ(info.Name, c.name) << c.vendor << " " << std::hex << c.leaf1Eax;
    }
}

TEST(CpuInfoTest, ViaAndTransmetaSetOnlyTheirFewFlags) {
    // Both vendors get the same bits, SSE3 to SSE4.2 included, so what is missing from a result
    // was left out by that vendor's path, not by the input.
    const TCpuidRegisters leaf1{0x00000670, 0, SSE3_TO_42_ECX, SSE_EDX | (1u << 31)};
    const TCpuInfo via = FakeCpu("CentaurHauls", 1, 0).Leaf(1, leaf1).Probe();
    EXPECT_TRUE(via.Mmx && via.Amd3DNow);
    EXPECT_EQ(via.SimdSet, SIMD_SSE);
    const TCpuInfo transmeta = FakeCpu("GenuineTMx86", 1, 0).Leaf(1, leaf1).Probe();
    EXPECT_TRUE(transmeta.Mmx);
    EXPECT_EQ(transmeta.SimdSet, 0);
    EXPECT_FALSE(transmeta.Amd3DNow);
}

TEST(CpuInfoTest, RoundsFrequenciesToTheUsualEndings) {
    // Plain rounding to tens would not pass: 2666 and 1666 keep their ending, and 1710 becomes
    // 1720.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {3001, 3000}, {2666, 2666}, {2675, 2680}, {2793, 2790},
        {2999, 3000}, {1666, 1666}, {1710, 1720}, {2400, 2400},
    };
    for (const auto& [measured, rounded] : cases)
        EXPECT_EQ(RoundCpuFrequency(measured), rounded) << measured;
}

} // namespace cpu_info_test
} // namespace pelvor
