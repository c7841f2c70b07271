/*
 * Identifies the processor through CPUID and measures its clock rate. A source of register values
 * is wrapped in a reader that answers zeros for leaves out of range; the vendor string then picks
 * a probe that fills one TCpuInfo record. Order matters inside a probe, because later steps read
 * fields that earlier ones stored, such as the leaf 1 feature words behind the SIMD set. Frequency
 * and affinity come from the running machine and are added after the probe. The process-wide
 * record is built on first use and kept.
 */
#include "foundation/cpu_info.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/format.h"

namespace pelvor {

namespace {

constexpr std::uint32_t EXTENDED_BASE = 0x80000000;

constexpr bool Bit(std::uint32_t word, int bit) {
    return (word >> bit) & 1;
}

// Reads a CPUID answer, answering zeros for leaves the processor does not offer.
class CpuidReader {
public:
    explicit CpuidReader(const TCpuidSource& source) : source_(source) {
        if (!source_.hasCpuid) return;
        maxStandard_ = source_.cpuid(0, 0).eax;
        const std::uint32_t maxExtended = source_.cpuid(EXTENDED_BASE, 0).eax;
        // A processor without extended leaves may answer this query with unrelated data. An answer
        // that is not above the base therefore counts as none, and the zero limit then turns away
        // any extended leaf.
        maxExtended_ = maxExtended > EXTENDED_BASE ? maxExtended : 0;
    }

    // Zeros read as "feature absent" in the bit tests, so callers can ask for a leaf without
    // checking the limit first.
    TCpuidRegisters operator()(std::uint32_t leaf, std::uint32_t subleaf = 0) const {
        const std::uint32_t limit = leaf >= EXTENDED_BASE ? maxExtended_ : maxStandard_;
        if (leaf > limit) return {};
        return source_.cpuid(leaf, subleaf);
    }
    std::uint32_t MaxStandard() const { return maxStandard_; }
    std::uint32_t MaxExtended() const { return maxExtended_; }
    bool HasExtended() const { return maxExtended_ != 0; }
    std::uint64_t Xcr0() const { return source_.xgetbv ? source_.xgetbv() : 0; }

private:
    // Held by reference: the source must outlive the reader.
    const TCpuidSource& source_;
    std::uint32_t maxStandard_ = 0;
    std::uint32_t maxExtended_ = 0;
};

// Takes the bytes of a register from the lowest up, the order in which CPUID packs text:
// 0x756E6547 gives "Genu".
std::string RegistersText(std::initializer_list<std::uint32_t> words) {
    std::string text;
    for (std::uint32_t word : words)
        for (int byte = 0; byte < 4; ++byte)
            text.push_back(char((word >> (8 * byte)) & 0xFF));
    return text;
}

std::string TrimmedBrand(std::string text) {
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ReadBrandString(TCpuInfo& info, const CpuidReader& cpuid) {
    // The text spans three leaves of 16 bytes, 48 in all, so the last one must exist; otherwise
    // Name is left as it was.
    if (cpuid.MaxExtended() < EXTENDED_BASE + 4) return;
    std::string brand;
    for (std::uint32_t leaf = EXTENDED_BASE + 2; leaf <= EXTENDED_BASE + 4; ++leaf) {
        const TCpuidRegisters r = cpuid(leaf);
        brand += RegistersText({r.eax, r.ebx, r.ecx, r.edx});
    }
    info.Name = TrimmedBrand(brand);
}

// The fields are stored raw, without folding the extended parts in: 0x000306A9 gives stepping 9,
// model 10, family 6, type 0, extended model 3 and extended family 0.
void ReadFamily(TCpuInfo& info, std::uint32_t eax) {
    info.Stepping = eax & 0xF;
    info.Model = (eax >> 4) & 0xF;
    info.Family = (eax >> 8) & 0xF;
    info.ProcessorType = (eax >> 12) & 0x3;
    info.ExtendedModel = (eax >> 16) & 0xF;
    info.ExtendedFamily = (eax >> 20) & 0xFF;
}

// Leaf 1 (and leaf 2) as every vendor reads them.
void ReadStandardPart(TCpuInfo& info, const CpuidReader& cpuid) {
    if (cpuid.MaxStandard() < 1) return;
    const TCpuidRegisters leaf1 = cpuid(1);
    ReadFamily(info, leaf1.eax);
    info.Features = leaf1.edx;
    info.HyperThreading = Bit(info.Features, 28);
    if (cpuid.MaxStandard() < 2) return;
    info.HasCacheInfo = true;
    const TCpuidRegisters leaf2 = cpuid(2);
    info.Leaf2Descriptors[0] = leaf2.eax;
    info.Leaf2Descriptors[1] = leaf2.ebx;
    info.Leaf2Descriptors[2] = leaf2.ecx;
    info.Leaf2Descriptors[3] = leaf2.edx;
}

void ReadExtendedFeatures(TCpuInfo& info, const CpuidReader& cpuid) {
    const TCpuidRegisters ext = cpuid(EXTENDED_BASE + 1);
    info.ExtendedFeaturesEcx = ext.ecx;
    info.ExtendedFeaturesEdx = ext.edx;
}

// L1 caches from leaf 0x80000005 (AMD layout: size KB, associativity, line size).
void ReadL1Caches(TCpuInfo& info, const CpuidReader& cpuid) {
    const TCpuidRegisters r = cpuid(EXTENDED_BASE + 5);
    // The word 0x20080140 gives 32 KB, lines of 64 bytes and 8 ways; bits 8 to 15 are left out.
    auto l1 = [](std::uint32_t word) {
        return TCacheInfo{word >> 24, std::uint8_t(word & 0xFF), std::uint8_t((word >> 16) & 0xFF),
                          0};
    };
    info.L1DataCache = l1(r.ecx);
    info.L1InstructionCache = l1(r.edx);
}

void ReadL2Cache(TCpuInfo& info, const CpuidReader& cpuid) {
    const std::uint32_t ecx = cpuid(EXTENDED_BASE + 6).ecx;
    // The associativity here is AMD's four-bit code, not a number of ways: 0x01006040 gives 256
    // KB, 64-byte lines and code 6, which means 8 ways.
    info.L2Cache = {ecx >> 16, std::uint8_t(ecx & 0xFF), std::uint8_t((ecx >> 12) & 0xF), 0};
}

void ReadL3Cache(TCpuInfo& info, const CpuidReader& cpuid) {
    const std::uint32_t edx = cpuid(EXTENDED_BASE + 6).edx;
    // The size field counts units of 512 KB, so a field of 16 becomes 8192 KB.
    info.L3Cache = {(edx >> 18) * 512, std::uint8_t(edx & 0xFF), std::uint8_t((edx >> 12) & 0xF),
                    std::uint8_t((edx >> 8) & 0xF)};
}

// The SIMD bits both Intel and AMD report in leaf 1 and leaf 7.
void ReadSimdSet(TCpuInfo& info, const CpuidReader& cpuid, bool withSsse3, bool beyondSse3) {
    const std::uint32_t edx = info.Features;
    const std::uint32_t ecx = info.Leaf1Ecx;
    std::uint16_t set = 0;
    if (Bit(edx, 25)) set |= SIMD_SSE;
    if (Bit(edx, 26)) set |= SIMD_SSE2;
    if (Bit(ecx, 0)) set |= SIMD_SSE3;
    if (beyondSse3) {
        if (withSsse3 && Bit(ecx, 9)) set |= SIMD_SSSE3;
        if (Bit(ecx, 19)) set |= SIMD_SSE41;
        if (Bit(ecx, 20)) set |= SIMD_SSE42;
        if (Bit(ecx, 1)) set |= SIMD_PCLMUL;
        const bool osXsave = Bit(ecx, 27), avx = Bit(ecx, 28);
        if (osXsave && avx) {
            // XGETBV raises an invalid-opcode fault unless the OS has switched XSAVE on, so the
            // register is read only after bit 27 has been seen. A value of 7 passes the test
            // below; 3 has the SSE bit but lacks the AVX one and does not.
            info.Xcr0 = cpuid.Xcr0();
            // The OS must save both the SSE (bit 1) and the upper AVX (bit 2) register
            // state, or AVX code corrupts registers across task switches.
            if ((info.Xcr0 & 0x6) == 0x6) set |= SIMD_AVX;
        }
        if (avx && cpuid.MaxStandard() >= 7) {
            const std::uint32_t ebx7 = cpuid(7, 0).ebx;
            // AVX2 uses the same upper register state as AVX.
            if (Bit(ebx7, 5) && (set & SIMD_AVX)) set |= SIMD_AVX2;
            if (Bit(ebx7, 3)) {
                set |= SIMD_BMI1;
                if (Bit(ebx7, 8)) set |= SIMD_BMI2;
            }
        }
    }
    info.SimdSet = set;
}

std::string IntelNameWithoutBrand(const TCpuInfo& info) {
    static const char* const family4[] = {
        "Intel 486 Processor",   "Intel 486DX Processor",
        "Intel 486SX Processor", "Intel DX2 Processor",
        "Intel 486 Processor",   "Intel SX2 Processor",
        "Intel 486 Processor",   "Write-Back Enhanced Intel DX2 Processor",
        "Intel DX4 Processor"};
    const std::uint32_t l2 = info.L2Cache.SizeKb;
    const bool xeonL2 = l2 == 1024 || l2 == 2048;
    switch (info.Family) {
    case 4:
        // The table has nine entries, for models 0 to 8; higher models must not index it.
        return info.Model <= 8 ? family4[info.Model] : "Intel 486 Processor";
    case 5:
        return "Pentium";
    case 6:
        switch (info.Model) {
        case 1:
            return "Pentium Pro";
        case 3:
            return "Pentium II";
        case 5:
            return l2 == 0 ? "Celeron" : xeonL2 ? "Pentium II Xeon" : "Pentium II";
        case 6:
            return l2 == 128 ? "Celeron" : "Pentium II";
        case 7:
            return xeonL2 ? "Pentium III Xeon" : "Pentium III";
        case 8:
            // Model 8 was sold under several names, which the brand index tells apart: 3 gives
            // "Pentium III Xeon", and 0 or an unlisted number falls back to "Pentium III".
            return info.BrandIndex == 1   ? "Celeron"
                   : info.BrandIndex == 3 ? "Pentium III Xeon"
                                          : "Pentium III";
        case 10:
            return "Pentium III Xeon";
        case 11:
            return "Pentium III";
        default:
            return Format("P6 (Model %d)", info.Model);
        }
    case 15:
        switch (info.BrandIndex) {
        case 1:
            return "Celeron";
        case 14:
            return "Xeon";
        default:
            return "Pentium 4";
        }
    default:
        return Format("P%d", info.Family);
    }
}

std::string AmdNameWithoutExtendedLeaves(const TCpuInfo& info) {
    switch (info.Family) {
    case 4:
        return "Am486(R) or Am5x86";
    case 5:
        if (info.Model <= 3) return Format("AMD-K5 (Model %d)", info.Model);
        if (info.Model >= 6 && info.Model <= 9) return "AMD-K6";
        return Format("AMD (Model %d)", info.Model);
    case 6:
        switch (info.Model) {
        case 1:
        case 2:
        case 4:
        case 6:
        case 8:
        case 10:
            return "AMD Athlon";
        case 3:
        case 7:
            return "AMD Duron";
        default:
            return Format("AMD (Model %d)", info.Model);
        }
    default:
        return "Unknown AMD Chip";
    }
}

std::string CyrixNameWithoutExtendedLeaves(const TCpuInfo& info) {
    switch (info.Family) {
    case 4:
        return "Cyrix MediaGX";
    case 5:
        if (info.Model == 2) return "Cyrix 6x86";
        if (info.Model == 4) return "Cyrix GXm";
        return Format("%dx86", info.Family);
    case 6:
        return "6x86MX";
    default:
        return Format("%dx86", info.Family);
    }
}

void ProbeIntel(TCpuInfo& info, const CpuidReader& cpuid) {
    info.CpuType = TCpuType::Intel;
    info.Manufacturer = "Intel";
    ReadStandardPart(info, cpuid);
    // ReadStandardPart keeps just the EAX and EDX of this leaf, so it is asked again for the other
    // two.
    const TCpuidRegisters leaf1 = cpuid(1);
    info.Leaf1Ecx = leaf1.ecx;
    // An EBX of 0x02100800 gives brand index 0, flush size 8 (in units of 8 bytes, so 64 bytes),
    // 16 logical processors and APIC id 2.
    info.BrandIndex = leaf1.ebx & 0xFF;
    info.ClflushSize = (leaf1.ebx >> 8) & 0xFF;
    info.ApicId = leaf1.ebx >> 24;
    if (info.HyperThreading) info.LogicalCores = std::max(1u, (leaf1.ebx >> 16) & 0xFF);
    // Leaf 4 stores the number less one: a field of 7 gives 8.
    if (cpuid.MaxStandard() > 3) info.PhysicalCores = std::uint8_t((cpuid(4, 0).eax >> 26) + 1);

    info.HasExtendedLeaves = cpuid.HasExtended();
    if (info.HasExtendedLeaves) {
        ReadExtendedFeatures(info, cpuid);
        ReadBrandString(info, cpuid);
        ReadL2Cache(info, cpuid);
    } else {
        info.Name = IntelNameWithoutBrand(info);
    }

    info.Mmx = Bit(info.Features, 23);
    info.Aes = Bit(info.Leaf1Ecx, 25);
    info.Fma3 = Bit(info.Leaf1Ecx, 12);
    info.LongMode = Bit(info.ExtendedFeaturesEdx, 29);
    info.NoExecute = Bit(info.ExtendedFeaturesEdx, 20);
    ReadSimdSet(info, cpuid, true, true);
}

void ProbeAmd(TCpuInfo& info, const CpuidReader& cpuid) {
    info.CpuType = TCpuType::AMD;
    info.Manufacturer = "AMD";
    ReadStandardPart(info, cpuid);
    info.Leaf1Ecx = cpuid(1).ecx;
    info.HasExtendedLeaves = cpuid.HasExtended();
    if (info.HasExtendedLeaves) {
        ReadFamily(info, cpuid(EXTENDED_BASE + 1).eax);
        ReadExtendedFeatures(info, cpuid);
        ReadBrandString(info, cpuid);
        ReadL1Caches(info, cpuid);
        ReadL2Cache(info, cpuid);
        ReadL3Cache(info, cpuid);
        info.HasCacheInfo = true;
        // The field holds the count less one; where leaf 0x80000008 is not offered, the reader's
        // zeros give 1.
        info.PhysicalCores = std::uint8_t((cpuid(EXTENDED_BASE + 8).ecx & 0xFF) + 1);
    } else {
        info.Name = AmdNameWithoutExtendedLeaves(info);
    }

    const std::uint32_t extEcx = info.ExtendedFeaturesEcx, extEdx = info.ExtendedFeaturesEdx;
    info.Mmx = Bit(info.Features, 23);
    info.Aes = Bit(info.Leaf1Ecx, 25);
    info.AmdMmxExt = Bit(extEdx, 22);
    info.Amd3DNow = Bit(extEdx, 31);
    info.Amd3DNowExt = Bit(extEdx, 30);
    info.AmdTbm = Bit(extEcx, 21);
    info.AmdXop = Bit(extEcx, 11);
    info.AmdFma4 = Bit(extEcx, 16);
    info.LongMode = Bit(extEdx, 29);
    info.NoExecute = Bit(extEdx, 20);
    ReadSimdSet(info, cpuid, false, info.HasExtendedLeaves);
    // Must follow ReadSimdSet, which assigns the set and would wipe this bit.
    if (Bit(extEcx, 6)) info.SimdSet |= SIMD_SSE4A;
}

void ProbeCyrix(TCpuInfo& info, const CpuidReader& cpuid) {
    info.CpuType = TCpuType::Cyrix;
    info.Manufacturer = "Cyrix";
    info.HasExtendedLeaves = cpuid.HasExtended();
    if (info.HasExtendedLeaves) {
        ReadFamily(info, cpuid(EXTENDED_BASE + 1).eax);
        ReadBrandString(info, cpuid);
        ReadL1Caches(info, cpuid);
    } else {
        ReadStandardPart(info, cpuid);
        info.Name = CyrixNameWithoutExtendedLeaves(info);
    }
}

// Via and Transmeta read the same extended leaves.
void ProbeViaLike(TCpuInfo& info, const CpuidReader& cpuid, const char* nameWithout) {
    info.HasExtendedLeaves = cpuid.HasExtended();
    if (info.HasExtendedLeaves) {
        ReadFamily(info, cpuid(EXTENDED_BASE + 1).eax);
        ReadExtendedFeatures(info, cpuid);
        ReadBrandString(info, cpuid);
        ReadL1Caches(info, cpuid);
        ReadL2Cache(info, cpuid);
    } else {
        ReadStandardPart(info, cpuid);
        info.Name = nameWithout;
    }
}

void ProbeVia(TCpuInfo& info, const CpuidReader& cpuid) {
    info.CpuType = TCpuType::Via;
    info.Manufacturer = "Via";
    ProbeViaLike(info, cpuid, "C3");
    info.Mmx = Bit(info.Features, 23);
    if (Bit(info.Features, 25)) info.SimdSet |= SIMD_SSE;
    info.Amd3DNow = Bit(info.Features, 31);
}

void ProbeTransmeta(TCpuInfo& info, const CpuidReader& cpuid) {
    info.CpuType = TCpuType::Transmeta;
    info.Manufacturer = "Transmeta";
    // Done here because ProbeViaLike reads the standard feature word only when there are no
    // extended leaves, and the MMX test at the end needs Features in both cases.
    ReadStandardPart(info, cpuid);
    ProbeViaLike(info, cpuid, "Crusoe");
    info.Mmx = Bit(info.Features, 23);
}

struct VendorProbe {
    std::string_view vendorId;
    void (*probe)(TCpuInfo&, const CpuidReader&);
};

// The keys are the 12 characters CPUID answers and are compared whole, case included. An unlisted
// vendor gets the standard part and the name "Unknown".
constexpr VendorProbe VENDOR_PROBES[] = {
    {"GenuineIntel", ProbeIntel}, {"AuthenticAMD", ProbeAmd},       {"CyrixInstead", ProbeCyrix},
    {"CentaurHauls", ProbeVia},   {"GenuineTMx86", ProbeTransmeta},
};

// Nanoseconds of the monotonic clock in 100 ns ticks, a performance counter of 10 MHz.
constexpr std::int64_t COUNTER_FREQUENCY = 10'000'000;
std::int64_t CounterTicks() {
    timespec now{};
    // The raw clock is not slewed by time synchronisation, which would bend the measured rate.
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return std::int64_t(now.tv_sec) * COUNTER_FREQUENCY + now.tv_nsec / 100;
}

struct MeasuringPass {
    std::int64_t cycles;
    std::int64_t ticks;
};

MeasuringPass MeasureOnce() {
    // Start on a fresh counter tick, then count cycles over about 1000 ticks.
    std::int64_t start = CounterTicks();
    std::int64_t now = start;
    std::uint64_t firstCycle = __rdtsc();
    // Spins for 50 ticks, or 5 microseconds. In both loops the cycle counter is read right after
    // the clock, so start and end are pairs taken with much the same lag, which largely cancels
    // out in the difference.
    while (now - start < 50) {
        now = CounterTicks();
        firstCycle = __rdtsc();
    }
    start = now;
    std::uint64_t lastCycle = firstCycle;
    while (now - start < 1000) {
        now = CounterTicks();
        lastCycle = __rdtsc();
    }
    return {std::int64_t(lastCycle - firstCycle), now - start};
}

std::int64_t RoundEven(double value) {
    return std::int64_t(std::nearbyint(value));
}

// Averages over up to 20 passes and stops early once three in a row agree. Without a usable pass
// the record keeps its former values.
void MeasureFrequency(TCpuFrequency& frequency) {
    double totalCycles = 0, totalMicroseconds = 0;
    std::array<std::int64_t, 3> last{};
    for (int pass = 0; pass < 20; ++pass) {
        const MeasuringPass measured = MeasureOnce();
        // One tick is a tenth of a microsecond, so 1000 ticks give 100; cycles per microsecond are
        // MHz.
        const double microseconds =
            double(measured.ticks) * 100000.0 / double(COUNTER_FREQUENCY / 10);
        if (microseconds <= 0) continue;
        last[std::size_t(pass % 3)] = RoundEven(double(measured.cycles) / microseconds);
        totalCycles += double(measured.cycles);
        totalMicroseconds += microseconds;
        if (pass < 2) continue;
        const std::int64_t sum = last[0] + last[1] + last[2];
        // Multiplying by three avoids a division: the test asks that a result lie within 1 MHz of
        // the mean. 2993, 2994 and 2995 sum to 8982, and their triples differ from it by 3, 0 and
        // 3, which passes.
        if (std::ranges::all_of(last, [&](std::int64_t f) { return std::abs(f * 3 - sum) <= 3; }))
            break;
    }
    if (totalMicroseconds <= 0) return;
    const double ratio = totalCycles / totalMicroseconds;
    frequency.RawMHz = RoundEven(ratio);
    std::int64_t tenths = RoundEven(10 * ratio);
    const std::int64_t hundredths = RoundEven(100 * ratio);
    if (hundredths - 10 * tenths >= 6) ++tenths;
    frequency.NormalizedMHz = frequency.RawMHz + (tenths - 10 * frequency.RawMHz >= 6 ? 1 : 0);
    frequency.NormalizedMHz = RoundCpuFrequency(frequency.NormalizedMHz);
    frequency.Cycles = RoundEven(totalCycles);
    frequency.Microseconds = RoundEven(totalMicroseconds);
}

// Covers CPUs 0 to 31 and ignores higher ones, so the counts taken from these masks stop at 32.
// CPUs 0, 1 and 3 give mask 11 and a count of 3.
std::uint32_t LowMask(const cpu_set_t& set) {
    std::uint32_t mask = 0;
    for (int cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= 1u << cpu;
    return mask;
}

void ReadAffinity(TCpuInfo& info) {
    cpu_set_t process;
    CPU_ZERO(&process);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // The call fails when the kernel's CPU mask is larger than the set, among other causes.
    // Failure leaves masks of 0, but counts of 1 rather than 0.
    if (sched_getaffinity(0, sizeof(process), &process) != 0 || online < 1) {
        info.ProcessAffinityMask = info.SystemAffinityMask = 0;
        info.ProcessCpuCount = info.SystemCpuCount = 1;
        return;
    }
    cpu_set_t system;
    CPU_ZERO(&system);
    // Takes the online CPUs to be numbered from 0 without gaps; the second bound keeps CPU_SET
    // inside the set.
    for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &system);
    info.ProcessAffinityMask = LowMask(process);
    info.SystemAffinityMask = LowMask(system);
    info.ProcessCpuCount = std::popcount(info.ProcessAffinityMask);
    info.SystemCpuCount = std::popcount(info.SystemAffinityMask);
}

} // namespace

TCpuidSource ProcessorCpuidSource() {
    TCpuidSource source;
    source.hasCpuid = true; // every x86-64 processor has it
    source.cpuid = [](std::uint32_t leaf, std::uint32_t subleaf) {
        TCpuidRegisters r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    };
    source.xgetbv = [] {
        std::uint32_t low = 0, high = 0;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (std::uint64_t(high) << 32) | low;
    };
    return source;
}

void ProbeCpu(TCpuInfo& info, const TCpuidSource& source) {
    info = TCpuInfo{};
    info.HasCpuid = source.hasCpuid;
    if (!info.HasCpuid) {
        info.Family = 4;
    } else {
        const CpuidReader cpuid(source);
        const TCpuidRegisters leaf0 = cpuid(0);
        // The vendor text is spread over EBX, EDX and ECX in this order, not in register order.
        info.VendorId = RegistersText({leaf0.ebx, leaf0.edx, leaf0.ecx});
        const auto vendor = std::ranges::find(VENDOR_PROBES, std::string_view(info.VendorId),
                                              &VendorProbe::vendorId);
        if (vendor != std::end(VENDOR_PROBES))
            vendor->probe(info, cpuid);
        else
            ReadStandardPart(info, cpuid);
    }
    // Reached without CPUID as well as for an unlisted vendor; VendorId and the features read so
    // far are kept.
    if (info.CpuType == TCpuType::Unknown) info.Manufacturer = info.Name = "Unknown";
}

void IdentifyCpu(TCpuInfo& info) {
    ProbeCpu(info, ProcessorCpuidSource());
    // volatile keeps the compiler from working the division out in advance, so the processor's own
    // divider is tested. Dividing and multiplying back should leave almost nothing of x; a
    // remainder of 1 or more clears FdivOk.
    const volatile long double x = 2658955.0L, y = 3.141592653589793L;
    info.FdivOk = x - (x / y) * y < 1.0L;
    if (!info.HasCpuid) return;
    // Bit 4 reports the time-stamp counter, which the measurement reads through RDTSC.
    if (Bit(info.Features, 4)) MeasureFrequency(info.Frequency);
    ReadAffinity(info);
}

const TCpuInfo& CpuInfo() {
    // The language runs this initialiser once, even when several threads arrive together; the
    // others wait while the first measures the frequency.
    static const TCpuInfo info = [] {
        TCpuInfo identified;
        IdentifyCpu(identified);
        return identified;
    }();
    return info;
}

bool CpuHasFxsr(const TCpuInfo& info) {
    return Bit(info.Features, 24);
}

// Moves a measured rate to the nearest ending in the table: 2667 has rest 67, between 66 and 80,
// and becomes 2666. A tie goes up, so 2995, 5 from both 90 and 100, becomes 3000. The argument
// must not be negative, or there would be no entry before next.
std::int64_t RoundCpuFrequency(std::int64_t mhz) {
    static constexpr std::int64_t endings[] = {0, 20, 33, 50, 60, 66, 80, 90, 100};
    const std::int64_t rest = mhz % 100;
    const auto next = std::ranges::upper_bound(endings, rest);
    const std::int64_t above = *next;
    const std::int64_t below = *(next - 1);
    return rest - below < above - rest ? mhz - rest + below : mhz - rest + above;
}

} // namespace pelvor
