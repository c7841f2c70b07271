// Erasing a DVD+RW: a worker thread overwrites it with zero sectors, an empty ISO 9660
// volume at sector 16, while the owner's timer reports progress from the sectors written.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "drives/device/abstract_device.h"
#include "drives/device/device_wait_services.h"
#include "drives/operations/long_operation.h"
#include "drives/pages/mode_page_5.h"
#include "drives/pages/read_format_capacities.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "platform/mmc_opcodes.h"
#include "storage/iso_volume_descriptor.h"

namespace pelvor {
namespace {

// A quick erase covers sectors 0 to 1023 in 64 writes, which includes the empty volume at sector
// 16.
constexpr std::int32_t kQuickSectors = 1024;
constexpr std::int32_t kUnknownCapacity = 2295104;
// One write must start exactly at sector 16, or the empty volume is never put in place; a size
// that does not divide 16 would step over it. A write must also hold at least the two sectors that
// PutEmptyVolume fills.
constexpr std::int32_t kSectorsPerWrite = 16;
constexpr std::uint64_t kLongWriteRetryMs = 60000;

// The primary volume descriptor of an empty volume and the set terminator.
void PutEmptyVolume(std::uint8_t* at) {
    TIsoVD vd;
    vd.SetVolumeDescriptorType(1);
    vd.SetVolumeDescriptorVersion(1);
    vd.SetVolumeSetSize(1);
    vd.SetVolumeSequenceNumber(1);
    vd.SetLogicalBlockSize(2048);
    vd.SetVolumeSpaceSize(0);
    // Bytes not set below stay zero, among them the extent and length of the root directory, since
    // no directory is written.
    std::array<std::uint8_t, TIsoVD::kRootRecordSize> root{};
    root[0] = TIsoVD::kRootRecordSize;
    root[25] = 0x02; // a directory
    root[32] = 1;    // its name: the root's single byte
    vd.SetDirRecordForRootDirectory(root);
    vd.SetFileStructureVersion(1);
    std::copy(vd.pVd().begin(), vd.pVd().end(), at);
    // The terminator takes the second 2048 bytes, sector 17 on the disc, so the caller's buffer
    // needs room for 4096 bytes.
    std::uint8_t* terminator = at + 2048;
    std::fill_n(terminator, 2048, std::uint8_t{0});
    terminator[0] = 255;
    std::copy_n("CD001", 5, terminator + 1);
    terminator[6] = 1;
}

} // namespace

// The last argument is the work that Estimate divides by the write speed when no duration is
// stored: at the fallback speed of 706 it gives about 1152 seconds. A quick erase uses
// FQuickOpDefaultTime instead.
TBlankPlusRW::TBlankPlusRW(TAbstractDevice* aDevice)
    : TLongOp(aDevice, nullptr, "Erase DVD+RW Media", 813120) {}
TBlankPlusRW::TBlankPlusRW(TAbstractAspi* aAspi)
    : TLongOp(nullptr, aAspi, "Erase DVD+RW Media", 813120) {}

// The worker uses this object's members, and destroying a joinable std::thread ends the program,
// so the thread must be finished first. This can block for a while: the cancel flag is looked at
// between writes, not during the retries of one.
TBlankPlusRW::~TBlankPlusRW() {
    Cancel();
    Join();
}

void TBlankPlusRW::Join() {
    if (RWBT.joinable()) RWBT.join();
}

bool TBlankPlusRW::StartBlank() {
    // A thread that has ended but was not yet joined by Poll also refuses a new start.
    if (InProgress() || RWBT.joinable() || !Device()) return false;
    FCancelRequested = false;
    FThreadDone = false;
    // Estimate talks to the drive, so it runs before the worker takes the drive over. DoStart
    // clears the error text the worker may set, and puts the first poll a whole time-out away, so
    // SetPollDelay has to follow it.
    Estimate();
    DoStart();
    SetPollDelay(2500);
    RWBT = std::thread([this] {
        // An exception that left the thread function would end the program, so it is turned into
        // an error text and a failed result.
        try {
            FThreadResult = Work();
        } catch (const std::exception& error) {
            FErrorText = SafeFormat("Exception encountered in writer thread [%s]", error.what());
            FThreadResult = false;
        }
        // Set last: this atomic store publishes the plain FThreadResult and FErrorText, which Poll
        // uses once it has seen the flag.
        FThreadDone = true;
    });
    return true;
}

void TBlankPlusRW::Cancel() {
    FCancelRequested = true;
}

bool TBlankPlusRW::WriteSixteen(std::uint8_t* buffer) {
    TAbstractDevice& device = *Device();
    IDeviceWaitServices& clock = device.Wait();
    const std::int32_t lba = FCurrentLba;
    std::array<std::uint8_t, 10> cdb{mmc::kWrite10};
    StoreBE32(&cdb[2], static_cast<std::uint32_t>(lba));
    StoreBE16(&cdb[7], kSectorsPerWrite);
    const std::uint32_t timeOut = lba == 0 ? 180000 : 140000;
    const std::uint64_t firstTry = clock.NowMs();
    while (true) {
        const std::uint64_t start = clock.NowUs();
        if (device.FastSendCommand(cdb, timeOut, true, buffer, kSectorsPerWrite * 2048)) {
            FWriteCompletionTicks = static_cast<std::int64_t>(clock.NowUs() - start);
            return true;
        }
        // Sense 2/04/08 means the drive is still busy with a long write. Only then is the same
        // write sent again, for up to a minute counted from the first try; another error ends the
        // erase at once.
        const bool longWrite =
            device.SenseKey() == 2 && device.Asc() == 0x04 && device.AscQ() == 0x08;
        if (!longWrite || clock.NowMs() - firstTry >= kLongWriteRetryMs) break;
        // Waits about as long as the last successful write took, converted from microseconds:
        // 12000 gives 13 ms. Before the first success the value is 0, and the added 1 keeps the
        // loop from spinning.
        clock.SleepMs(static_cast<std::uint32_t>(FWriteCompletionTicks / 1000 + 1));
    }
    FErrorText =
        SafeFormat("Writing sector %d(%d) - %s", lba, kSectorsPerWrite, device.GetSenseDetails());
    return false;
}

bool TBlankPlusRW::Work() {
    TAbstractDevice& device = *Device();
    if (!device.Ready(8)) {
        FErrorText = SafeFormat("Unit not ready. %s", device.GetSenseDetails());
        return false;
    }
    FCurrentLba = 0;
    FLastLba = kQuickSectors;
    if (!QuickOp()) {
        TReadFormatCapacities capacities(&device);
        FLastLba = capacities.ReadPage()
                       ? static_cast<std::int32_t>(capacities.CurrentNumberOfBlocks())
                       : kUnknownCapacity;
    }
    TModePage5 parameters(&device);
    if (!parameters.ReadPage()) {
        FErrorText =
            SafeFormat("Can't read write parameters mode page. %s", device.GetSenseDetails());
        return false;
    }
    if (!device.Ready(5)) {
        FErrorText = SafeFormat("Unit not ready after getting MP5. %s", device.GetSenseDetails());
        return false;
    }
    parameters.SetMultisession(0);
    parameters.SetWriteType(2);
    parameters.SetTrackMode(4);
    parameters.SetDataBlockType(8);
    parameters.SetAudioPauseLen(150);
    parameters.SetBurnProof(true);
    if (!parameters.WritePage()) {
        FErrorText =
            SafeFormat("Can't set write parameters mode page. %s", device.GetSenseDetails());
        return false;
    }
    std::vector<std::uint8_t> buffer(kSectorsPerWrite * 2048, 0);
    while (FCurrentLba < FLastLba && !FCancelRequested) {
        // Clears the descriptors left from the write at sector 16, which would otherwise be
        // repeated in every later write. The rest of the buffer is never changed from zero.
        std::fill_n(buffer.begin(), 4096, std::uint8_t{0});
        if (FCurrentLba == 16) PutEmptyVolume(buffer.data());
        if (!WriteSixteen(buffer.data())) break;
        FCurrentLba += kSectorsPerWrite;
    }
    // Runs after a cancel or a failed write too. WriteSixteen has by then copied the sense details
    // into the error text, so this command cannot replace them.
    device.SynchronizeCache();
    return FCurrentLba >= FLastLba;
}

void TBlankPlusRW::Poll() {
    if (FThreadDone) {
        Join();
        // A cancel counts as failure even when the worker had already reached the end.
        return DoComplete(FThreadResult && !FCancelRequested);
    }
    // Read once, because the worker keeps advancing it and the test and the division must see the
    // same value.
    const std::int32_t current = FCurrentLba;
    if (current <= 0 || FLastLba <= 0)
        return ReportEstimatedProgress(); // the drive is the thread's
    // At sector 573776 of 2295104 the factor is 4: after 60 s, 180 s remain and the progress is
    // 16384 of 65535.
    const double factor = static_cast<double>(FLastLba) / current;
    const std::uint64_t elapsed = ElapsedMs();
    RaiseProgress(elapsed, static_cast<double>(elapsed) * factor - static_cast<double>(elapsed),
                  static_cast<std::uint16_t>(std::min(65535.0, std::round(65535.0 / factor))));
}

} // namespace pelvor
