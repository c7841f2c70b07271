// The processor, identified once with CPUID: vendor, family, name, caches, a measured
// clock and above all the feature flags that choose between plain and vector code paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelvor {

// Bits of TCpuInfo::SimdSet.
enum TSimdBit : std::uint16_t {
    SIMD_SSE = 1 << 0,
    SIMD_SSE2 = 1 << 1,
    SIMD_SSE3 = 1 << 2,
    SIMD_SSSE3 = 1 << 3,
    SIMD_SSE41 = 1 << 4,
    SIMD_SSE42 = 1 << 5,
    SIMD_SSE4A = 1 << 6,
    SIMD_AVX = 1 << 8,
    SIMD_AVX2 = 1 << 9,
    SIMD_BMI1 = 1 << 10,
    SIMD_BMI2 = 1 << 11,
    // Carry-less multiplication (PCLMULQDQ).
    SIMD_PCLMUL = 1 << 12,
};

enum class TCpuType : std::uint8_t { Unknown, Intel, Cyrix, AMD, Transmeta, Via };

struct TCpuFrequency {
    std::int64_t RawMHz = 0;
    std::int64_t NormalizedMHz = 0;
    std::int64_t Cycles = 0;
    std::int64_t Microseconds = 0;
};

struct TCacheInfo {
    std::uint32_t SizeKb = 0;
    std::uint8_t LineSize = 0;
    std::uint8_t Associativity = 0;
    std::uint8_t LinesPerSector = 0; // L3 only
};

struct TCpuInfo {
    bool HasCpuid = false;
    bool Aes = false;
    bool Mmx = false;
    bool AmdMmxExt = false;
    bool Amd3DNow = false;
    bool Amd3DNowExt = false;
    std::uint16_t SimdSet = 0;
    bool AmdTbm = false;
    bool AmdXop = false;
    bool Fma3 = false;
    bool AmdFma4 = false;
    bool FdivOk = false;
    bool LongMode = false;
    bool NoExecute = false;
    bool HasCacheInfo = false;
    bool HasExtendedLeaves = false;
    std::uint8_t ProcessorType = 0;
    std::uint8_t Family = 0;
    std::uint8_t ExtendedFamily = 0;
    std::uint8_t Model = 0;
    std::uint8_t ExtendedModel = 0;
    std::uint8_t Stepping = 0;
    std::uint32_t Features = 0; // leaf 1 EDX
    TCpuFrequency Frequency;
    std::string VendorId;
    std::string Manufacturer;
    std::string Name;
    TCacheInfo L1DataCache;
    TCacheInfo L1InstructionCache;
    TCacheInfo L2Cache;
    TCacheInfo L3Cache;
    std::uint8_t LogicalCores = 1;
    std::uint8_t PhysicalCores = 1;
    bool HyperThreading = false;
    std::uint32_t ProcessAffinityMask = 0;
    std::uint32_t SystemAffinityMask = 0;
    std::int32_t ProcessCpuCount = 1;
    std::int32_t SystemCpuCount = 1;
    std::uint64_t Xcr0 = 0;
    TCpuType CpuType = TCpuType::Unknown;
    // Raw words kept for diagnostics.
    std::uint32_t Leaf1Ecx = 0;
    std::uint8_t BrandIndex = 0;
    std::uint8_t ClflushSize = 0;
    std::uint8_t ApicId = 0;
    std::uint32_t ExtendedFeaturesEcx = 0;
    std::uint32_t ExtendedFeaturesEdx = 0;
    std::uint32_t Leaf2Descriptors[4] = {};

    bool Has(TSimdBit bit) const { return (SimdSet & bit) != 0; }
};

struct TCpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where the probe gets its answers: the processor itself, or recorded answers in tests.
struct TCpuidSource {
    bool hasCpuid = false;
    std::function<TCpuidRegisters(std::uint32_t leaf, std::uint32_t subleaf)> cpuid;
    std::function<std::uint64_t()> xgetbv; // XCR0
};

// The executing processor.
TCpuidSource ProcessorCpuidSource();

// Fills the identification fields from CPUID (no measurement, no affinity).
void ProbeCpu(TCpuInfo& info, const TCpuidSource& source);

// The full identification: the probe, the division check, the clock measurement (when
// the processor has a time-stamp counter) and the processor counts.
void IdentifyCpu(TCpuInfo& info);

// The process-wide record, identified on first use.
const TCpuInfo& CpuInfo();

bool CpuHasFxsr(const TCpuInfo& info);

// Snaps a measured frequency to the usual marketing endings (..00, 20, 33, 50, 60, 66, 80,
// 90); ties go up.
std::int64_t RoundCpuFrequency(std::int64_t mhz);

} // namespace pelvor
