// The read speed (SET CD SPEED, SET STREAMING or a vendor mode page) and the drive's
// error-recovery parameters (mode page 01h) as the read-method driver sets them.
#include <array>
#include <cmath>

#include "drives/device/abstract_device.h"
#include "drives/pages/get_performance.h"
#include "drives/reading/read_method_driver.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kSpeedTimeOutMs = 40000;
// Last sector of the speed range when the drive does not report one itself.
constexpr std::int32_t kDefaultStreamingEnd = 2300000;

// Each limit lies just below a multiple of 176.4 kB/s cut to a whole number, so that the multiple
// itself falls into the next step. Four times 176.4 is 705, which is above 704 and gives 3. FFFFh,
// the maximum, gives FFh.
std::uint8_t PlextorSpeedCode(std::uint16_t rate) {
    if (rate <= 351) return 0;
    if (rate <= 704) return 1;
    if (rate <= 1410) return 3;
    if (rate <= 2115) return 4;
    if (rate <= 5643) return 5;
    return 0xFF;
}

} // namespace

// Sends the rate by one method and reports whether the drive took it. It stores nothing: the
// callers keep FSpeedSet_Ok and FCurrentReadRate. Methods without a case here return false, as do
// SS_UNKNOWN and SS_UNSUPPORTED.
bool TReadMethodDriver::ApplySpeed(TSPEEDSET_METHOD method, std::uint16_t rate) {
    if (!FDev) return false;
    switch (method) {
    case SS_MMC:
        return SetCdSpeed(rate);
    case SS_NEWMMC:
        return SetStreamingSpeed(rate);
    case SS_PLEXTOR: {
        // The flags travel in the same page as the speed, so a change to one reaches the drive
        // only when the speed is set again. NoSlowdownOnError with DisableAntiVibration gives 5.
        const std::uint8_t options =
            static_cast<std::uint8_t>((NoSlowdownOnError ? 1 : 0) | (DisableSpinupWait ? 2 : 0) |
                                      (DisableAntiVibration ? 4 : 0));
        const std::array<std::uint8_t, 4> page{0x31, 0x02, PlextorSpeedCode(rate), options};
        return VendorPageSpeed(page);
    }
    case SS_PHILIPS: {
        std::array<std::uint8_t, 8> page{0x23, 0x06};
        // This page takes a multiple of 176.4 kB/s instead of a rate: 1411 / 176.4 is 7.998 and
        // rounds to 8.
        page[4] = static_cast<std::uint8_t>(std::nearbyint(rate / 176.4));
        return VendorPageSpeed(page);
    }
    default:
        return false;
    }
}

// The read speed goes into bytes 2 and 3, high byte first, so 1411 is sent as 05h 83h. The write
// speed beside it is set to FFFFh, the maximum, so only reading is limited.
bool TReadMethodDriver::SetCdSpeed(std::uint16_t rate) {
    std::array<std::uint8_t, 12> cdb{mmc::kSetCdSpeed};
    StoreBE16(&cdb[2], rate);
    StoreBE16(&cdb[4], 0xFFFF);
    return FDev->FastSendCommand(cdb, kSpeedTimeOutMs, false, nullptr, 0);
}

// Sets the rate for a range of sectors, from 0 to the end the drive reports in its first
// performance descriptor. The start address in bytes 4 to 7 stays zero.
bool TReadMethodDriver::SetStreamingSpeed(std::uint16_t rate) {
    TGetPerformance performance(FDev);
    performance.SetPerfType(0x00);
    performance.SetDataType(0x10);
    performance.SetStartingLba(0);
    const std::int32_t end = performance.ReadPage() && performance.DescriptorCount() > 0
                                 ? performance.GetEndLba(0)
                                 : kDefaultStreamingEnd;
    std::array<std::uint8_t, 28> descriptor{0x08};
    StoreBE32(&descriptor[8], static_cast<std::uint32_t>(end));
    // Speeds are given as an amount per time in milliseconds, so the rate over 1000 ms is the rate
    // in kB/s.
    StoreBE32(&descriptor[12], rate);
    StoreBE32(&descriptor[16], 1000);
    StoreBE32(&descriptor[20], 0xFFFF);
    StoreBE32(&descriptor[24], 1000);
    std::array<std::uint8_t, 12> cdb{mmc::kSetStreaming};
    // Bytes 9 and 10 announce the descriptor's length, 28, and must follow its size if it changes.
    StoreBE16(&cdb[9], descriptor.size());
    if (FDev->FastSendCommand(cdb, kSpeedTimeOutMs, true, descriptor.data(), descriptor.size()))
        return true;
    descriptor[0] = 0x00; // without the restore-defaults bit
    return FDev->FastSendCommand(cdb, kSpeedTimeOutMs, true, descriptor.data(), descriptor.size());
}

bool TReadMethodDriver::VendorPageSpeed(std::span<const std::uint8_t> page) {
    return FDev->Mode_Select(0, 0, page);
}

// Applies the last rate at once by the new method. While no rate has been set, only the method is
// stored and FSpeedSet_Ok keeps its value.
void TReadMethodDriver::SetSpeedSet_Method(TSPEEDSET_METHOD m) {
    FSpeedSet_Method = m;
    if (FCurrentReadRate != 0) FSpeedSet_Ok = ApplySpeed(m, FCurrentReadRate);
}

void TReadMethodDriver::SetReadRate(std::uint16_t v) {
    FSpeedSet_Ok = ApplySpeed(FSpeedSet_Method, v);
    // A refused rate is not stored, so ResetReadRate goes on sending the last one accepted, while
    // ReadRate reports FFFFh until a setting succeeds.
    if (FSpeedSet_Ok) FCurrentReadRate = v;
}

bool TReadMethodDriver::ResetReadRate() {
    if (FCurrentReadRate != 0) FSpeedSet_Ok = ApplySpeed(FSpeedSet_Method, FCurrentReadRate);
    return FSpeedSet_Ok;
}

// Finds the first method by which the drive accepts aRate. aRate must not be 0, because
// SetSpeedSet_Method sends nothing for a rate of 0 and no method would be tested.
bool TReadMethodDriver::FindSpeedSetMethod(std::uint16_t aRate) {
    if (!RefreshDevice()) return false;
    // Must come before the loop: SetSpeedSet_Method takes the rate to try from this field.
    FCurrentReadRate = aRate;
    for (const TSPEEDSET_METHOD method : {SS_MMC, SS_NEWMMC, SS_PLEXTOR, SS_PHILIPS}) {
        SetSpeedSet_Method(method);
        if (!FSpeedSet_Ok) continue;
        // The test rate has served its purpose, so the drive goes back to full speed. The result
        // is true even if this setting is refused.
        SetReadRate(0xFFFF);
        return true;
    }
    FSpeedSet_Method = SS_UNSUPPORTED;
    FCurrentReadRate = 0xFFFF;
    return false;
}

// Reads page 01h twice: the default values (2) and the mask of changeable bits (1).
// FErrorModeGet_OK speaks for the mask only, the return value for the defaults only.
bool TReadMethodDriver::ReadErrorPage() {
    FDefault_MP01.fill(0);
    FChangeable_MP01.fill(0xFF);
    std::int32_t size = 0;
    std::uint8_t density = 0;
    const bool defaults = FDev->Mode_Sense(0x01, size, density, FDefault_MP01, 2);
    FErrorModeGet_OK = FDev->Mode_Sense(0x01, size, density, FChangeable_MP01, 1);
    if (defaults) {
        // The mask takes page code and length from the default page, because SelectErrorPage
        // copies these two bytes into the long page it sends.
        FChangeable_MP01[0] = FDefault_MP01[0];
        FChangeable_MP01[1] = FDefault_MP01[1];
    }
    return defaults;
}

// Builds the page from the public fields and sends it with 12 or 8 bytes. Only the long form has
// room for RecoveryTimeLimit.
bool TReadMethodDriver::SelectErrorPage(bool twelveBytes) {
    std::array<std::uint8_t, 12> page{0x01, static_cast<std::uint8_t>(twelveBytes ? 0x0A : 0x06),
                                      ErrorRecovery, ReadRetryCount,
                                      static_cast<std::uint8_t>(DisableEjectIfBadDisc ? 1 : 0)};
    if (twelveBytes) StoreBE16(&page[10], RecoveryTimeLimit);
    const std::size_t length = twelveBytes ? 12 : 8;
    if (FErrorModeGet_OK) {
        if (twelveBytes) {
            page[0] = FChangeable_MP01[0];
            page[1] = FChangeable_MP01[1];
        }
        // Bits the drive does not report as changeable are sent as zero. A ReadRetryCount of 14h
        // under a mask of 0Fh goes out as 04h. The loop starts at 2 to spare page code and length.
        for (std::size_t i = 2; i < length; ++i)
            page[i] &= FChangeable_MP01[i];
    }
    FErrorModeSet_OK = FDev->Mode_Select(0, 0, std::span(page).first(length));
    return FErrorModeSet_OK;
}

bool TReadMethodDriver::ErrorModeSet() {
    if (!FDev) return false;
    switch (FErrorModeSet_Method) {
    case EM_MP01_12:
        return SelectErrorPage(true);
    case EM_MP01_8:
        return SelectErrorPage(false);
    default:
        return false;
    }
}

// True means that the default page could be read, not that a method was found. The method may
// still be EM_UNSUPPORTED, so callers have to look at ErrorModeSet_Method.
bool TReadMethodDriver::FindErrorModeMethod(std::uint8_t aErrorRecovery) {
    if (!RefreshDevice()) return false;
    FErrorModeSet_Method = EM_UNSUPPORTED;
    const bool defaults = ReadErrorPage();
    if (!defaults || !FErrorModeGet_OK) return defaults;
    ErrorRecovery = aErrorRecovery;
    // The long form is tried first because the short one would drop the time limit.
    if (SelectErrorPage(true)) {
        FErrorModeSet_Method = EM_MP01_12;
        return true;
    }
    if (SelectErrorPage(false)) {
        FErrorModeSet_Method = EM_MP01_8;
        return true;
    }
    // As a last attempt the page goes out with every setting at zero, which also discards the
    // values the caller had put into these fields.
    ErrorRecovery = 0;
    ReadRetryCount = 0;
    DisableEjectIfBadDisc = false;
    RecoveryTimeLimit = 0;
    if (SelectErrorPage(true)) FErrorModeSet_Method = EM_MP01_12;
    return true;
}

bool TReadMethodDriver::SetDefaultErrorMode() {
    // The array is zero until ReadErrorPage has filled it, so this also refuses to send a page
    // that was never read.
    if (!FDev || FDefault_MP01[0] != 0x01) return false;
    return FDev->Mode_Select(0, 0, FDefault_MP01);
}

} // namespace pelvor
