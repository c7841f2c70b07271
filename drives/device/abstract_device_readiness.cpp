// Readiness of the medium, the waits for it, and the tray.
#include <array>

#include "drives/device/abstract_device.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

// Packs key, ASC and ASCQ into one number, so 02/3A/02 becomes 023A02h. With the key on top and
// ASCQ at the bottom, neighbouring ASCQ values are neighbouring numbers, which IsBecomingReady
// uses for its range test.
constexpr std::uint32_t Dw(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    return std::uint32_t{key} << 16 | std::uint32_t{asc} << 8 | ascq;
}

// Links one exact sense to the busy state and status ReadyStatus reports and the text
// DetailedReadyStatusAsString returns.
struct ReadyStatusRow {
    std::uint32_t sense;
    TDevBusyStatus busy;
    TReadyStatus status;
    const char* text;
};

constexpr std::array<ReadyStatusRow, 19> kReadyStatusRows{{
    {Dw(2, 0x04, 0x01), DEV_PARSING_MEDIA, READYSTATUS_CHANGING,
     "Retrieving media information... Please wait while media become ready"},
    {Dw(2, 0x04, 0x04), DEV_FORMATTING, READYSTATUS_CHANGING,
     "Media not ready : Format in progress"},
    {Dw(2, 0x04, 0x05), DEV_REBUILDING, READYSTATUS_CHANGING,
     "Media not ready : Rebuild in progress"},
    {Dw(2, 0x04, 0x06), DEV_RECALCULATING, READYSTATUS_CHANGING,
     "Media not ready : Recalculation in progress"},
    {Dw(2, 0x04, 0x07), DEV_OP_IN_PROGRESS, READYSTATUS_CHANGING,
     "Media not ready : Operation in progress"},
    {Dw(2, 0x04, 0x08), DEV_LONG_WRITING, READYSTATUS_CHANGING,
     "Media not ready : Long write in progress"},
    {Dw(6, 0x28, 0x00), DEV_MEDIA_CHANGED, READYSTATUS_CHANGING,
     "Not ready to ready change, medium may have changed"},
    {Dw(2, 0x30, 0x00), DEV_NOT_BUSY, READYSTATUS_BADMEDIA,
     "Cannot read media : Incompatible medium installed"},
    {Dw(2, 0x30, 0x01), DEV_NOT_BUSY, READYSTATUS_BADMEDIA, "Cannot read media : Unknown format"},
    {Dw(2, 0x30, 0x02), DEV_NOT_BUSY, READYSTATUS_BADMEDIA,
     "Cannot read media : Incompatible format"},
    {Dw(2, 0x3A, 0x00), DEV_NOT_BUSY, READYSTATUS_NOMEDIA,
     "Drive not ready, no media detected. Verify if your device tray is closed."},
    {Dw(2, 0x3A, 0x01), DEV_NOT_BUSY, READYSTATUS_NOMEDIA,
     "Drive not ready, no media detected. Verify if your device tray is closed."},
    {Dw(2, 0x3A, 0x02), DEV_NOT_BUSY, READYSTATUS_TRAYOPEN,
     "Media not ready, device tray opened Please close the tray before retry"},
    {Dw(4, 0x09, 0x00), DEV_NOT_BUSY, READYSTATUS_HWFAIL,
     "Hardware problem : Track following failure"},
    {Dw(4, 0x09, 0x01), DEV_NOT_BUSY, READYSTATUS_HWFAIL,
     "Hardware problem : Tracking servo failure"},
    {Dw(4, 0x09, 0x02), DEV_NOT_BUSY, READYSTATUS_HWFAIL, "Hardware problem : Focus servo failure"},
    {Dw(4, 0x09, 0x03), DEV_NOT_BUSY, READYSTATUS_HWFAIL,
     "Hardware problem : Spindle servo failure"},
    {Dw(4, 0x09, 0x04), DEV_NOT_BUSY, READYSTATUS_HWFAIL,
     "Hardware problem : Head selection fault"},
    {Dw(6, 0x29, 0x00), DEV_NOT_BUSY, READYSTATUS_HWFAIL,
     "Hardware problem : Bus reset occured or read time out"},
}};

// Matches the whole packed sense, not just key and ASC; null means the sense is not listed, and
// callers supply their own default.
const ReadyStatusRow* FindReadyRow(std::uint32_t sense) {
    for (const ReadyStatusRow& row : kReadyStatusRows)
        if (row.sense == sense) return &row;
    return nullptr;
}

// The senses after which a freshly inserted medium is still on its way to ready.
bool IsBecomingReady(std::uint32_t sense) {
    // The range takes in 020404h to 020408h; 020402h and 020403h fall outside and count as not
    // becoming ready.
    return sense == Dw(6, 0x28, 0) || sense == Dw(2, 0x04, 0x01) ||
           (sense >= Dw(2, 0x04, 0x04) && sense <= Dw(2, 0x04, 0x08));
}

} // namespace

bool TAbstractDevice::Ready(std::int32_t TimeOutSec, std::span<std::uint8_t> Sb) {
    if (!Online()) return false;
    const std::array<std::uint8_t, 6> cdb{mmc::kTestUnitReady};
    const std::uint64_t start = Wait().NowMs();
    bool ready = FastSendCommand(cdb, 20000, false, nullptr, 0, Sb);
    // Below 1 second the single test above is the whole answer, which is what the Ready(0) calls
    // rely on.
    if (TimeOutSec < 1) return ready;
    while (!ready && Wait().ProcessMessage()) {
        // The clock started before the first test, so time spent in commands counts too. The limit
        // is checked between commands only: a test already sent may run past it.
        if (Wait().NowMs() - start >= std::uint64_t(TimeOutSec) * 1000) break;
        Wait().SleepMs(100);
        ready = FastSendCommand(cdb, 20000, false, nullptr, 0, Sb);
    }
    return ready;
}

TReadyStatus TAbstractDevice::ReadyStatus(TDevBusyStatus& DevStatus) {
    DevStatus = DEV_NOT_BUSY;
    if (Ready(0)) return READYSTATUS_READY;
    // The failed test in Ready has just left its sense in the device, so no other command may come
    // between the two. For 02/04/04 the row gives DEV_FORMATTING and READYSTATUS_CHANGING.
    const ReadyStatusRow* row = FindReadyRow(GetDwSense());
    // An unlisted sense is plain not ready, with DevStatus still DEV_NOT_BUSY.
    if (!row) return READYSTATUS_NOTREADY;
    DevStatus = row->busy;
    return row->status;
}

std::string TAbstractDevice::DetailedReadyStatusAsString() {
    if (Ready(0)) return "Media ready to use";
    const ReadyStatusRow* row = FindReadyRow(GetDwSense());
    return row ? row->text : "Unknown ready status";
}

bool TAbstractDevice::WaitForNewlyInsertedMediaReadiness(std::int32_t TimeOutSec) {
    if (!Online()) return false;
    const std::array<std::uint8_t, 6> cdb{mmc::kTestUnitReady};
    const std::uint64_t start = Wait().NowMs();
    while (true) {
        if (FastSendCommand(cdb, 20000, false, nullptr, 0)) return true;
        // Unlike Ready, this gives up at once on a sense that waiting will not cure, such as
        // 02/3A/00 for no medium, and does not use up the time-out.
        if (!IsBecomingReady(GetDwSense()) || TimeOutSec < 1) return false;
        if (!Wait().ProcessMessage()) return false;
        if (Wait().NowMs() - start >= std::uint64_t(TimeOutSec) * 1000) return false;
        Wait().SleepMs(100);
    }
}

bool TAbstractDevice::Wait_Until_Long_Op_Finishes(std::uint32_t TimeOutMs) {
    const std::array<std::uint8_t, 6> cdb{mmc::kTestUnitReady};
    const std::uint64_t start = Wait().NowMs();
    // This pause counts towards TimeOutMs, so with a limit of 50 a drive still busy at the first
    // test ends the wait there.
    Wait().SleepMs(100);
    while (true) {
        if (FastSendCommand(cdb, 20000, false, nullptr, 0)) return true;
        // Only 02/04 with an ASCQ up to 08h keeps the wait going, a wider set than IsBecomingReady
        // accepts since 00h, 02h and 03h are included. Any other failure ends it with false.
        if (SenseKey() != 2 || Asc() != 0x04 || AscQ() > 0x08) return false;
        if (Wait().NowMs() - start > TimeOutMs) return false;
        Wait().SleepMs(25);
    }
}

namespace {
// Reads the fixed-format sense: key in the low half of byte 2, ASC in byte 12, ASCQ in byte 13.
// The local buffer starts at zero, so an offline device, for which Ready sends nothing, matches no
// tray state.
bool ReadyFailsWith(TAbstractDevice& device, std::uint8_t ascq) {
    std::array<std::uint8_t, 32> sense{};
    if (device.Ready(0, sense)) return false;
    return (sense[2] & 0x0F) == 2 && sense[12] == 0x3A && sense[13] == ascq;
}
} // namespace

bool TAbstractDevice::IsTrayOpen() {
    return ReadyFailsWith(*this, 0x02);
}
bool TAbstractDevice::IsTrayClosedAndNoMediaInserted() {
    return ReadyFailsWith(*this, 0x00);
}
bool TAbstractDevice::IsTrayClosedAndInvalidMedia() {
    return ReadyFailsWith(*this, 0x01);
}

bool TAbstractDevice::OpenTray(bool WaitUntilOpened, std::int32_t TimeOutSec) {
    if (!Online()) return false;
    bool present = false, open = false;
    // Asked before the eject, since afterwards an open tray would not show whether it had to move.
    // A failed query counts as not open, so the wait still takes place.
    const bool alreadyOpen = GetMediaStatus(present, open) && open;
    // Byte 4 holds the load/eject bit without the start bit, which means eject. The immediate bit
    // in byte 1 lets the command finish before the tray has moved, which is why opening is waited
    // for separately.
    const std::array<std::uint8_t, 6> cdb{mmc::kStartStopUnit, 0x01, 0, 0, 0x02, 0};
    const bool ejected = SendFixed(cdb, 40000, 0xE1);
    // The result tells whether the eject command succeeded. From here on the wait cannot change
    // it, even when the time runs out.
    if (!ejected || !WaitUntilOpened || alreadyOpen) return ejected;

    const std::uint64_t start = Wait().NowMs();
    open = false;
    while (Wait().ProcessMessage()) {
        Ready(0);
        if (!GetMediaStatus(present, open)) return ejected; // no answer: stop, no beep
        if (open) return ejected;
        Wait().SleepMs(500);
        // Checked after the sleep, so even a TimeOutSec of 0 gives the tray one look and 500 ms
        // before the beep.
        if (Wait().NowMs() - start > std::uint64_t(TimeOutSec) * 1000) {
            Wait().Beep(1000, 100); // tell the user at the drive that it did not open
            break;
        }
    }
    return ejected;
}

bool TAbstractDevice::CloseTray(bool WaitUntilClosed, std::int32_t TimeOutSec) {
    if (!Online()) return false;
    bool present = false, open = true;
    const bool alreadyClosed = GetMediaStatus(present, open) && !open;
    // 03h in byte 4 sets both load/eject and start, which loads the tray.
    const std::array<std::uint8_t, 6> cdb{mmc::kStartStopUnit, 0x01, 0, 0, 0x03, 0};
    const bool loaded = SendFixed(cdb, 5000, 0xE1);
    if (!loaded || !WaitUntilClosed || alreadyClosed) return loaded;

    // The tray needs a moment before its state is worth asking.
    const std::uint64_t start = Wait().NowMs();
    // The same start time serves the time-out below, so with a TimeOutSec of 1 these 900 ms leave
    // about 100 ms for the polling.
    while (Wait().NowMs() - start <= 900 && Wait().ProcessMessage())
        Wait().SleepMs(100);
    while (Wait().ProcessMessage()) {
        // Reset before each query so that an earlier value cannot pass for a new one. The result
        // of GetMediaStatus is not checked: unlike in OpenTray, a failed query does not end the
        // wait by itself.
        open = true;
        GetMediaStatus(present, open);
        if (!open) break;
        Wait().SleepMs(100);
        if (Wait().NowMs() - start > std::uint64_t(TimeOutSec) * 1000) break;
    }
    return loaded;
}

} // namespace pelvor
