/*
 * Turns request records into SCSI commands and their results back into records. DeviceIoControl
 * dispatches on the request code; a command is checked, its data copied, and the copy posted to
 * the drive's own worker, which runs it and sets an event. SyncCommand waits for that event, while
 * SubmitDirectCommand hands back the request at once and its worker later stores what was read
 * through a token. mutex_ guards the device list and the claims, and each request has a mutex of
 * its own for its record and flags.
 */
#include "platform/drive_driver/drive_driver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <utility>

#include "foundation/byte_order.h"
#include "platform/address_tokens.h"
#include "platform/drive_driver/driver_records.h"
#include "platform/drive_letters.h"

namespace pelvor::platform::drive_driver {
namespace {

// Applies when a record gives a time-out of 0.
constexpr std::uint32_t kDefaultTimeoutMs = 30000;
// The drive's own time-out comes first; the driver gives up only this much later.
constexpr std::uint32_t kTimeoutGraceMs = 1000;
constexpr std::uint8_t kStatusError = 0x04;
constexpr std::uint8_t kCheckCondition = 0x02;

// Microseconds of the steady clock: only the difference between two readings means something, and
// setting the system time does not disturb it.
std::uint64_t NowTicks() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool DriverNameEqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char may hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One command on the driver's own copy of the data.
struct CommandRun {
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 32> sense{};
    // No larger than data once Run has returned.
    std::uint32_t transferred = 0;
    bool good = false;
};

CommandRun Run(IScsiTransport& transport, std::span<const std::uint8_t> cdb, std::uint8_t flags,
               std::vector<std::uint8_t> data, std::uint32_t timeoutMs) {
    CommandRun run;
    run.data = std::move(data);
    // Starts at the full length, which stands if the transport reports no count.
    run.transferred = static_cast<std::uint32_t>(run.data.size());
    ScsiCommand command;
    command.cdb = cdb;
    command.timeoutMs = timeoutMs ? timeoutMs : kDefaultTimeoutMs;
    // An empty buffer means no transfer whatever the flags say. With data, callers have already
    // checked that exactly one direction is set, so "not in" means "out".
    command.direction = run.data.empty()      ? ScsiDataDirection::None
                        : flags & kFlagDataIn ? ScsiDataDirection::FromDevice
                                              : ScsiDataDirection::ToDevice;
    // The command only borrows the buffers of `run`, which stay in place until SendCommand
    // returns.
    command.data = run.data.data();
    command.dataLength = static_cast<std::uint32_t>(run.data.size());
    command.sense = run.sense;
    command.transferred = &run.transferred;
    run.good = transport.SendCommand(command);
    // Callers cut the data by this count, so it must not pass the buffer: a reported 4096 on 2048
    // bytes becomes 2048.
    run.transferred = std::min<std::uint32_t>(run.transferred, command.dataLength);
    return run;
}

// The data direction of a record: exactly one of in and out when there is data.
bool DirectionValid(std::uint8_t flags, std::uint32_t length) {
    const bool in = flags & kFlagDataIn, out = flags & kFlagDataOut;
    return length == 0 || in != out;
}

} // namespace

// --- requests -----------------------------------------------------------------------

bool DriverRequest::GetOverlappedResult(std::span<std::uint8_t> out, std::uint32_t& returned) {
    const std::lock_guard lock(mutex_);
    returned = 0;
    if (!done_ || cancelled_) return false;
    // A smaller `out` receives the start of the record, and `returned` tells how much was copied.
    const std::size_t count = std::min(out.size(), record_.size());
    std::copy_n(record_.begin(), count, out.begin());
    returned = static_cast<std::uint32_t>(count);
    return true;
}

void DriverRequest::Cancel() {
    // The worker fills in the result under the same mutex, so a cancel falls before or after the
    // whole of it, not in between.
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
}

// --- driver -------------------------------------------------------------------------

std::unique_ptr<DriveDriver> DriveDriver::Open(std::string_view name,
                                               std::shared_ptr<OpticalDriveInventory> inventory) {
    if (!DriverNameEqualsIgnoringCase(name, "\\\\.\\brevanne0")) return nullptr;
    return std::make_unique<DriveDriver>(std::move(inventory));
}

DriveDriver::DriveDriver(std::shared_ptr<OpticalDriveInventory> inventory)
    : inventory_(std::move(inventory)) {
    // Gives the indexes a meaning before the first device-count request.
    ReloadDevices();
}

DriveDriver::~DriveDriver() {
    // The inventory is shared and may live on; a listener left behind would go on setting the
    // event.
    inventory_->RemoveChangeListener(changeListener_);
}

void DriveDriver::ReloadDevices() {
    std::vector<std::shared_ptr<Device>> devices;
    const std::lock_guard lock(mutex_);
    for (OpticalDriveNode& node : inventory_->List()) {
        // A drive that stays keeps its worker and its claim.
        const auto kept = std::find_if(devices_.begin(), devices_.end(), [&](const auto& device) {
            return device->node.identity == node.identity;
        });
        if (kept != devices_.end()) {
            devices.push_back(*kept);
            continue;
        }
        auto device = std::make_shared<Device>();
        // Must come before `node` is moved into the device below.
        device->transport = OpenDriveTransport(node);
        // A drive whose transport does not open gets no index, so the drives after it move up by
        // one.
        if (!device->transport) continue;
        device->node = std::move(node);
        device->worker = std::make_unique<SerialWorker>();
        devices.push_back(std::move(device));
    }
    devices_ = std::move(devices);
}

std::shared_ptr<DriveDriver::Device> DriveDriver::DeviceAt(std::uint32_t index) {
    const std::lock_guard lock(mutex_);
    // The shared pointer keeps the device alive for the caller even if a reload drops it from the
    // list meanwhile.
    return index < devices_.size() ? devices_[index] : nullptr;
}

bool DriveDriver::DeviceIoControl(std::uint32_t code, std::span<std::uint8_t> buffer,
                                  std::uint32_t inLength, std::uint32_t& returned) {
    returned = 0;
    // Caps the stated input at the real buffer, so the size checks below also cover the reads: 64
    // bytes stated for a 16-byte buffer count as 16.
    inLength = std::min<std::uint32_t>(inLength, static_cast<std::uint32_t>(buffer.size()));
    auto answer32 = [&](std::uint32_t value) {
        if (buffer.size() < 4) return false;
        StoreLE32(buffer.data(), value);
        returned = 4;
        return true;
    };
    switch (code) {
    case IOCTL_DEVICE_COUNT:
        // Apart from the constructor, the only place where drives are renumbered, so indexes hold
        // between two count requests.
        ReloadDevices();
        {
            // ReloadDevices locks mutex_ itself, so the lock can be taken only after it has
            // returned.
            const std::lock_guard lock(mutex_);
            return answer32(static_cast<std::uint32_t>(devices_.size()));
        }
    case IOCTL_REVISION:
        return answer32(kRevision);
    case IOCTL_SYNC_COMMAND:
        return SyncCommand(buffer, inLength, returned);
    case IOCTL_DEVICE_INFO:
        return inLength >= device_info::kSize && DeviceInfo(buffer, returned);
    // Both only check that the index names a drive; nothing is sent to it.
    case IOCTL_RESET_DEVICE:
    case IOCTL_NOP:
        return inLength >= 4 && DeviceAt(LoadLE32(buffer.data())) != nullptr;
    case IOCTL_ONLINE_STATE:
        return inLength >= 4 && OnlineState(buffer, returned);
    case IOCTL_CHANGE_EVENT:
        return inLength >= event_notif::kSize && ChangeEvent(buffer);
    case IOCTL_STANDBY:
        if (inLength < standby::kSize) return false;
        // Disabling standby answers non-zero, enabling answers 0.
        StoreLE32(&buffer[standby::kValue], LoadLE32(&buffer[standby::kValue]) == 0 ? 1 : 0);
        returned = standby::kSize;
        return true;
    case IOCTL_EXCLUSIVE_USE:
        return inLength >= exclusive_use::kSize && ExclusiveUse(buffer, returned);
    default:
        return false;
    }
}

bool DriveDriver::SyncCommand(std::span<std::uint8_t> buffer, std::uint32_t inLength,
                              std::uint32_t& returned) {
    using namespace sync_cmd;
    // Also keeps the subtractions of kHeaderSize below from wrapping around, since inLength is at
    // most buffer.size().
    if (inLength < kHeaderSize) return false;
    const auto device = DeviceAt(buffer[kDevIndex]);
    const std::uint8_t flags = buffer[kFlags];
    const std::uint8_t cdbLength = buffer[kCdbLen];
    const std::uint32_t length = LoadLE32(&buffer[kBufLen]);
    // The data lives in the record: it can be no longer than the record's buffer, and
    // no longer than what the sender actually gave.
    if (!device || cdbLength == 0 || cdbLength > 16 || !DirectionValid(flags, length) ||
        length > kBufferSize || length > buffer.size() - kHeaderSize ||
        (flags & kFlagDataOut && length > inLength - kHeaderSize))
        return false;

    auto request = std::make_shared<DriverRequest>();
    auto finished = std::make_shared<CompletionEvent>();
    request->event_ = finished;
    std::vector<std::uint8_t> data(length);
    // Outgoing data is copied now, as the worker does not touch the sender's buffer. For a read
    // the copy starts zeroed.
    if (flags & kFlagDataOut) std::copy_n(&buffer[kBuffer], length, data.begin());
    std::vector<std::uint8_t> cdb(&buffer[kCdb], &buffer[kCdb] + cdbLength);
    const std::uint32_t timeoutMs = LoadLE32(&buffer[kTimeOutMs]);
    // The answer is the sender's own header with the result fields overwritten, so the other
    // fields come back as they were sent.
    std::vector<std::uint8_t> header(buffer.begin(), buffer.begin() + kHeaderSize);

    // The closure owns everything it uses, so it can finish after the wait below has given up and
    // this call has returned.
    device->worker->Post([request, device, cdb, flags, data = std::move(data), timeoutMs,
                          header = std::move(header)]() mutable {
        const CommandRun run = Run(*device->transport, cdb, flags, std::move(data), timeoutMs);
        const std::lock_guard lock(request->mutex_);
        request->record_ = std::move(header);
        auto& record = request->record_;
        record[kStatus] = run.good ? kStatusDone : kStatusError;
        record[kTimedOut] = 0;
        // The field held the bytes asked for and now answers the bytes moved.
        StoreLE32(&record[kBufLen], run.transferred);
        std::copy_n(run.sense.begin(), kSenseAreaSize, &record[kSenseArea]);
        // A full read of 2048 bytes answers kHeaderSize + 2048 bytes; a write answers the header
        // alone.
        if (flags & kFlagDataIn)
            record.insert(record.end(), run.data.begin(), run.data.begin() + run.transferred);
        // Must precede Set, because the woken sender asks for the result at once and is refused
        // while done_ is false.
        request->done_ = true;
        request->event_->Set();
    });

    // The wait starts at the post, so time spent behind earlier commands of the same drive counts
    // as well. A time-out of 5000 waits 6000 ms, and 0 waits 31000 ms.
    const std::uint32_t waitMs = (timeoutMs ? timeoutMs : kDefaultTimeoutMs) + kTimeoutGraceMs;
    if (!finished->WaitFor(waitMs)) {
        request->Cancel();
        // A time-out is an answer and not a refusal: the sender gets true and its own header back
        // with only this field changed.
        buffer[kTimedOut] = 1;
        returned = kHeaderSize;
        return true;
    }
    return request->GetOverlappedResult(buffer, returned);
}

std::shared_ptr<DriverRequest>
DriveDriver::SubmitDirectCommand(std::span<const std::uint8_t> record,
                                 std::shared_ptr<CompletionEvent> event) {
    using namespace direct_cmd;
    if (record.size() < kSize || !event) return nullptr;
    const auto device = DeviceAt(record[kIndex]);
    const std::uint8_t cdbLength = record[kCdbLen];
    // Only the low byte of the 32-bit field is looked at from here on.
    const auto flags = static_cast<std::uint8_t>(LoadLE32(&record[kSrbFlags]));
    const std::uint32_t length = LoadLE32(&record[kDataBufferLength]);
    const std::uint32_t token = LoadLE32(&record[kDataBuffer]);
    if (!device || cdbLength == 0 || cdbLength > 16 || !DirectionValid(flags, length) ||
        (length > 0 && TokenLength(token) < length))
        return nullptr;
    std::vector<std::uint8_t> data(length);
    // The data is read before the command is queued, so later changes to the sender's buffer do
    // not reach the drive. This is the last point of refusal; a null answer means nothing was
    // posted and the event will not be signalled for it.
    if (flags & kFlagDataOut && !ReadFromToken(token, data)) return nullptr;

    auto request = std::make_shared<DriverRequest>();
    // Anything the sender passed beyond kSize is left out of the answer.
    request->record_.assign(record.begin(), record.begin() + kSize);
    request->event_ = std::move(event);
    std::vector<std::uint8_t> cdb(&record[kCdb], &record[kCdb] + cdbLength);
    const std::uint32_t timeoutMs = LoadLE32(&record[kTimeOutMs]);

    device->worker->Post(
        [request, device, cdb, flags, data = std::move(data), timeoutMs, token]() mutable {
            // Taken on the worker just before the command runs, so the ticks leave out the time
            // spent in the queue.
            const std::uint64_t inTick = NowTicks();
            const CommandRun run = Run(*device->transport, cdb, flags, std::move(data), timeoutMs);
            const std::uint64_t outTick = NowTicks();
            {
                const std::lock_guard lock(request->mutex_);
                // The command has run by now, but a cancelled sender gets neither data nor a
                // signal. The mutex is held through the token write, so once Cancel has returned
                // no write to the sender's buffer can begin.
                if (request->cancelled_) return;
                if (flags & kFlagDataIn && run.transferred > 0)
                    WriteToToken(token, std::span(run.data).first(run.transferred));
                auto& out = request->record_;
                // The first sense byte carries the response code, so 0 is taken as no sense data.
                const bool hasSense = run.sense[0] != 0;
                // A failure without sense data leaves this at 0 and shows only in kSrbStatus.
                out[kScsiStatus] = run.good ? 0 : hasSense ? kCheckCondition : 0;
                out[kSrbStatus] = run.good ? kStatusDone : kStatusError;
                out[kTimedOut] = 0;
                out[kSenseValid] = hasSense ? 0xFF : 0;
                std::copy_n(run.sense.begin(), kSenseBufferSize, &out[kSenseBuffer]);
                StoreLE32(&out[kDataBufferLength], run.transferred);
                if (out[kProfile]) {
                    StoreLE64(&out[kInTick], inTick);
                    StoreLE64(&out[kOutTick], outTick);
                }
                request->done_ = true;
            }
            // Comes after done_ is set and the mutex is free, so a woken sender can fetch the
            // result straight away.
            request->event_->Set();
        });
    return request;
}

bool DriveDriver::DeviceInfo(std::span<std::uint8_t> buffer, std::uint32_t& returned) {
    const std::uint32_t index = LoadLE32(&buffer[device_info::kIndex]);
    const auto device = DeviceAt(index);
    if (!device) return false;
    // The inventory may have changed since the indexes were given out, so the drive is found by
    // identity and not by position. One that has gone keeps the letter 0.
    const std::vector<OpticalDriveNode> nodes = inventory_->List();
    const std::vector<char> letters = AssignDriveLetters(nodes);
    char letter = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].identity == device->node.identity) letter = letters[i];
    buffer[device_info::kLetter] = static_cast<std::uint8_t>(letter);
    buffer[device_info::kBusType] = static_cast<std::uint8_t>(device->node.busType);
    returned = device_info::kSize;
    return true;
}

bool DriveDriver::OnlineState(std::span<std::uint8_t> buffer, std::uint32_t& returned) {
    const auto device = DeviceAt(buffer[0]);
    const std::vector<OpticalDriveNode> nodes = inventory_->List();
    // An index beyond the list answers offline instead of being refused, and so does a drive that
    // has an index but has left the inventory since.
    const bool online = device && std::any_of(nodes.begin(), nodes.end(), [&](const auto& node) {
                            return node.identity == device->node.identity;
                        });
    buffer[0] = online ? 1 : 0;
    returned = 4;
    return true;
}

bool DriveDriver::ChangeEvent(std::span<const std::uint8_t> buffer) {
    // The old listener goes first in every case, so at most one is registered, and a token without
    // an event leaves none. Clearing the id keeps it from being removed a second time.
    inventory_->RemoveChangeListener(std::exchange(changeListener_, 0));
    if (buffer[event_notif::kInstall] == 0) return true;
    auto event = EventOfToken(LoadLE32(&buffer[event_notif::kEvent]));
    if (!event) return false;
    changeListener_ = inventory_->AddChangeListener([event] { event->Set(); });
    return true;
}

bool DriveDriver::ExclusiveUse(std::span<std::uint8_t> buffer, std::uint32_t& returned) {
    using namespace exclusive_use;
    const auto device = DeviceAt(buffer[kIndex]);
    if (!device) return false;
    const std::uint32_t tag = LoadLE32(&buffer[kTag]);
    // Device objects are shared between callers, so a claim is tested and changed under one lock;
    // otherwise two tags could both find the drive free.
    const std::lock_guard lock(mutex_);
    bool granted;
    if (buffer[kClaim]) {
        // If tag 7 holds the drive, another claim by 7 is granted and one by 9 is not; a release
        // by 9 fails too and leaves the claim with 7.
        granted = !device->claimed || device->claimTag == tag;
        if (granted) device->claimed = true, device->claimTag = tag;
    } else {
        granted = device->claimed && device->claimTag == tag;
        if (granted) device->claimed = false, device->claimTag = 0;
    }
    // The outcome travels in the record: a claim that was not granted still returns true, with 0
    // here.
    buffer[kClaim] = granted ? 1 : 0;
    returned = kSize;
    return true;
}

} // namespace pelvor::platform::drive_driver
