/*
 * Sends SCSI commands to the drive-access driver in one of two record formats. SendCommand clears
 * the sense, checks the command block and picks SendDirect or SendSync by the mode flag. The
 * direct way refers to the data by token and waits on an event through SendDirectCommand; the
 * synchronous way carries the data inside the record and uses one Request call. Both report a
 * command that did not come back with the same time-out sense.
 */
#include "drives/transport/driver_transport.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "drives/transport/command_block.h"
#include "foundation/byte_order.h"
#include "platform/address_tokens.h"
#include "platform/drive_driver/driver_records.h"

namespace pelvor {

namespace driver = platform::drive_driver;

namespace {

constexpr std::uint8_t kSrbStatusError = 0x04;
constexpr std::uint8_t kSrbStatusDataOverrun = 0x12;
constexpr std::int32_t kBusAtapi = 2;

std::uint8_t DataFlags(const platform::ScsiCommand& command, std::uint32_t length) {
    if (length == 0) return 0;
    return command.direction == platform::ScsiDataDirection::ToDevice ? driver::kFlagDataOut
                                                                      : driver::kFlagDataIn;
}

// Hardware error, time-out on logical unit: what a command that never came back reports.
void StoreTimeOutSense(std::span<std::uint8_t> sense) {
    // Byte 2 holds the sense key 4, bytes 12 and 13 hold 3E/02, and byte 7 counts the 10 bytes
    // that follow the first 8, 18 in total. Fields beyond the end of a shorter buffer are skipped.
    std::fill(sense.begin(), sense.end(), std::uint8_t{0});
    constexpr std::array<std::pair<std::size_t, std::uint8_t>, 5> kFields{
        {{0, 0xF1}, {2, 0x04}, {7, 10}, {12, 0x3E}, {13, 0x02}}};
    for (const auto& [at, value] : kFields)
        if (at < sense.size()) sense[at] = value;
}

} // namespace

TDriverTransport::TDriverTransport(std::shared_ptr<driver::DriveDriver> driver, std::uint8_t index)
    : driver_(std::move(driver)), index_(index) {}

bool TDriverTransport::SendCommand(const platform::ScsiCommand& command) {
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    // This check lets SendDirect and SendSync dereference their own MakeCommandBlock result
    // without testing it.
    if (!MakeCommandBlock(command.cdb)) return false;
    return sync_ ? SendSync(command) : SendDirect(command);
}

bool TDriverTransport::Request(std::uint32_t code, std::span<std::uint8_t> buffer,
                               std::uint32_t& returned) {
    return driver_->DeviceIoControl(code, buffer, static_cast<std::uint32_t>(buffer.size()),
                                    returned);
}

bool TDriverTransport::SendDirect(const platform::ScsiCommand& command) {
    using namespace driver::direct_cmd;
    const TCommandBlock block = *MakeCommandBlock(command.cdb);
    // A mask of 0 fits any address, so the direct way works on the caller's buffer and never
    // bounces.
    TTransferBuffer buffer(command, 0);
    const platform::ScopedToken bufferToken(std::span(buffer.Data(), buffer.Length()));

    std::array<std::uint8_t, kSize> record{};
    record[kIndex] = index_;
    record[kCdbLen] = block.length;
    record[kProfile] = 0xFF;
    StoreLE32(&record[kSrbFlags], DataFlags(command, buffer.Length()));
    StoreLE32(&record[kTimeOutMs], command.timeoutMs);
    StoreLE32(&record[kDataBufferLength], buffer.Length());
    StoreLE32(&record[kDataBuffer], bufferToken.Value());
    std::copy(block.bytes.begin(), block.bytes.end(), &record[kCdb]);

    const bool completed = SendDirectCommand(record);
    const bool good = completed && record[kSrbStatus] == driver::kStatusDone;
    // The length field is read back from the record after the command and capped at what was asked
    // for.
    const std::uint32_t transferred =
        std::min(LoadLE32(&record[kDataBufferLength]), buffer.Length());
    buffer.Finish(good, transferred);
    if (command.transferred) *command.transferred = good ? transferred : 0;
    inTick_ = LoadLE64(&record[kInTick]);
    outTick_ = LoadLE64(&record[kOutTick]);
    if (!good && record[kSenseValid])
        std::copy_n(&record[kSenseBuffer], std::min(command.sense.size(), kSenseBufferSize),
                    command.sense.begin());
    return good;
}

bool TDriverTransport::SendDirectCommand(std::span<std::uint8_t> record) {
    using namespace driver::direct_cmd;
    // Marked as timed out beforehand: if the submission yields no request, or the record is not
    // updated, the code below sees a command that did not complete.
    record[kTimedOut] = 0xFF;
    StoreLE32(&record[kLockTag], lockTag_);
    // The event is shared by this transport's direct commands, so a signal left from the previous
    // one must be cleared before submitting.
    event_->Reset();
    const platform::ScopedToken eventToken(event_);
    // A time-out of 5000 ms waits for up to 6000 ms, which gives the driver room to report its own
    // time-out first.
    const std::uint32_t waitMs = LoadLE32(&record[kTimeOutMs]) + kWaitGraceMs;
    if (const auto request = driver_->SubmitDirectCommand(record, event_)) {
        std::uint32_t returned = 0;
        if (!event_->WaitFor(waitMs) || !request->GetOverlappedResult(record, returned)) {
            request->Cancel();
            // The mark is set again because the record may have been written to before the wait
            // was given up.
            record[kTimedOut] = 0xFF;
        } else if (returned == 0) {
            // An answer with no bytes must not pass for success; a status of 0 would be turned
            // into kStatusDone below.
            record[kSrbStatus] = 0xFF;
        }
    }

    if (record[kTimedOut] == 0) {
        // A data overrun counts as done, like status 0; the length field then tells how much
        // arrived.
        if (record[kSrbStatus] == 0 || record[kSrbStatus] == kSrbStatusDataOverrun)
            record[kSrbStatus] = driver::kStatusDone;
        return true;
    }
    record[kSrbStatus] = kSrbStatusError;
    // Sense data already supplied with the record is kept, and the time-out sense only fills the
    // gap.
    if (!record[kSenseValid]) {
        record[kSenseValid] = 0xFF;
        StoreTimeOutSense(record.subspan(kSenseBuffer, kSenseBufferSize));
    }
    return false;
}

bool TDriverTransport::SendSync(const platform::ScsiCommand& command) {
    using namespace driver::sync_cmd;
    const TCommandBlock block = *MakeCommandBlock(command.cdb);
    const std::uint32_t length = command.data ? command.dataLength : 0;
    // The record holds at most its buffer's worth of data.
    if (length > kBufferSize) return false;
    // Header and data share one block, so the record grows with the transfer and needs no token.
    std::vector<std::uint8_t> record(kHeaderSize + length);
    record[kDevIndex] = index_;
    record[kFlags] = DataFlags(command, length);
    // ATAPI devices get a length of 12 whatever the opcode's group. For a 6 or 10 byte command the
    // extra bytes are the zeros MakeCommandBlock padded with.
    record[kCdbLen] = busType_ == kBusAtapi ? 12 : block.length;
    StoreLE32(&record[kBufLen], length);
    std::copy(block.bytes.begin(), block.bytes.end(), &record[kCdb]);
    StoreLE32(&record[kTimeOutMs], command.timeoutMs);
    if (record[kFlags] == driver::kFlagDataOut) std::copy_n(command.data, length, &record[kBuffer]);

    std::uint32_t returned = 0;
    if (!Request(driver::IOCTL_SYNC_COMMAND, record, returned)) return false;
    // A command that never came back says so, as in the direct mode.
    if (record[kTimedOut] != 0) {
        StoreTimeOutSense(command.sense);
        return false;
    }
    const bool good = record[kStatus] == driver::kStatusDone;
    // The smallest of three counts wins: the length in the record, the length asked for, and what
    // was returned beyond the first 64 bytes. A return of 2112 allows 2048, and a return of 40
    // allows 0 because the inner minimum prevents wrapping.
    const std::uint32_t transferred =
        std::min({LoadLE32(&record[kBufLen]), length, returned - std::min(returned, 64u)});
    // The data is copied to the caller only after a good status, so a failed read leaves the
    // caller's buffer untouched.
    if (good && record[kFlags] == driver::kFlagDataIn)
        std::copy_n(&record[kBuffer], transferred, command.data);
    if (command.transferred) *command.transferred = good ? transferred : 0;
    if (!good)
        std::copy_n(&record[kSenseArea], std::min<std::size_t>(command.sense.size(), 18),
                    command.sense.begin());
    return good;
}

} // namespace pelvor
