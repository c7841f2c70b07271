/*
 * Answers ASPI request blocks by passing them to the optical drives of an inventory. Reload opens
 * the transports and replaces the target list under mutex_; SendASPI32Command picks a handler by
 * the command byte, and the handlers find their target by host, id and lun. The sender's data
 * buffer and event are reached through address tokens, not pointers. A SCSI command runs without
 * mutex_ held, so a slow drive does not block other calls into the layer.
 */
#include "platform/aspi_layer/aspi_layer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "foundation/byte_order.h"
#include "platform/address_tokens.h"
#include "platform/aspi_layer/aspi_records.h"

namespace pelvor::platform::aspi {
namespace {

constexpr std::uint8_t kHostScsiId = 7;
constexpr std::uint8_t kHaStatSelectionTimeout = 0x11;
constexpr std::uint8_t kTargStatCheckCondition = 0x02;
// Host inquiry reports at least this many targets, ids 0 to 7, even when fewer drives exist.
constexpr std::uint8_t kMinimumTargets = 8;

// Fills a fixed-width text field: padded with spaces, cut when too long, with no terminating zero.
// "Pelvor ASPI" in a 16-byte field is 11 characters and 5 spaces.
void PutText(std::span<std::uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), std::uint8_t{' '});
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter because tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

AspiLayer::AspiLayer(std::shared_ptr<OpticalDriveInventory> inventory)
    : inventory_(std::move(inventory)) {
    Reload();
}

// The transports are opened before the lock is taken, so other calls wait only for the exchange of
// the lists. A drive whose transport cannot be opened is left out.
void AspiLayer::Reload() {
    std::vector<Target> targets;
    for (const OpticalDriveNode& node : inventory_->List())
        if (auto transport = OpenDriveTransport(node))
            targets.push_back({node.address, std::move(transport)});
    const std::lock_guard lock(mutex_);
    targets_ = std::move(targets);
}

// Takes no lock itself: the callers already hold mutex_. The result is the highest host number
// plus one, not the number of different hosts, so hosts 0 and 2 give 3; it is capped at 127.
std::uint8_t AspiLayer::HostCount() const {
    std::uint8_t count = 0;
    for (const Target& target : targets_)
        count = std::max<std::uint8_t>(count, static_cast<std::uint8_t>(target.address.host + 1));
    return std::min<std::uint8_t>(count, 0x7F);
}

std::uint32_t AspiLayer::GetASPI32SupportInfo() {
    const std::lock_guard lock(mutex_);
    // The status goes in bits 8 to 15 and the host count in the low byte.
    return std::uint32_t{SS_COMP} << 8 | HostCount();
}

std::uint32_t AspiLayer::SendASPI32Command(std::span<std::uint8_t> srb) {
    // A block this short is refused without being written to; later errors are also stored in its
    // status byte.
    if (srb.size() < 4) return SS_INVALID_SRB;
    std::uint8_t status = SS_INVALID_CMD;
    switch (srb[kCmd]) {
    case SC_HA_INQUIRY:
        status = HostInquiry(srb);
        break;
    case SC_EXEC_SCSI_CMD:
        status = ExecScsiCommand(srb);
        break;
    case SC_RESET_DEV:
        status = ResetDevice(srb);
        break;
    }
    srb[kStatus] = status;
    return status;
}

// Returns a copy, so the caller can use the target after the lock is released and while Reload
// replaces the list.
std::optional<AspiLayer::Target> AspiLayer::FindTarget(std::uint8_t ha, std::uint8_t id,
                                                       std::uint8_t lun) {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target& target) {
        return target.address.host == ha && target.address.target == id &&
               target.address.lun == lun;
    });
    if (it == targets_.end()) return std::nullopt;
    return *it;
}

std::uint8_t AspiLayer::HostInquiry(std::span<std::uint8_t> srb) {
    if (srb.size() < inquiry::kSize) return SS_INVALID_SRB;
    const std::uint8_t ha = srb[kHaId];
    const std::lock_guard lock(mutex_);
    bool present = false, isVirtual = false;
    std::uint8_t targets = kMinimumTargets;
    for (const Target& target : targets_) {
        if (target.address.host != ha) continue;
        present = true;
        // With several drives on the host, the last one in the list decides; an empty device path
        // marks a virtual drive.
        isVirtual = target.transport->DevicePath()[0] == '\0';
        // One more than the highest target id, so id 9 gives 10; the sum is limited to 255 to fit
        // the byte.
        targets = std::max<std::uint8_t>(
            targets, static_cast<std::uint8_t>(std::min(target.address.target + 1, 255)));
    }
    if (!present) return SS_INVALID_HA;
    srb[inquiry::kCount] = HostCount();
    srb[inquiry::kScsiId] = kHostScsiId;
    PutText(srb.subspan(inquiry::kManagerId, 16), "Pelvor ASPI");
    PutText(srb.subspan(inquiry::kIdentifier, 16), isVirtual ? "Virtual drives" : "SG_IO");
    StoreLE16(&srb[inquiry::kAlignMask], kAlignMask);
    srb[inquiry::kResidual] = 1;
    srb[inquiry::kMaxTargets] = targets;
    StoreLE32(&srb[inquiry::kMaxTransfer], kMaxTransfer);
    return SS_COMP;
}

// Sends nothing to the drive: the answer only tells whether the addressed target exists.
std::uint8_t AspiLayer::ResetDevice(std::span<std::uint8_t> srb) {
    if (srb.size() < reset::kSize) return SS_INVALID_SRB;
    return FindTarget(srb[kHaId], srb[reset::kTarget], srb[reset::kLun]) ? SS_COMP : SS_NO_DEVICE;
}

std::uint8_t AspiLayer::ExecScsiCommand(std::span<std::uint8_t> srb) {
    using namespace exec;
    if (srb.size() < kSize) return SS_INVALID_SRB;
    const auto target = FindTarget(srb[kHaId], srb[kTarget], srb[kLun]);
    if (!target) return SS_NO_DEVICE;
    const std::uint8_t cdbLength = srb[kCdbLen];
    if (cdbLength == 0 || cdbLength > 16) return SS_INVALID_SRB;

    const std::uint8_t flags = srb[kFlags];
    const std::uint32_t length = LoadLE32(&srb[kBufLen]);
    const std::uint32_t bufferToken = LoadLE32(&srb[kBufPointer]);
    const bool dataIn = flags & SRB_DIR_IN, dataOut = flags & SRB_DIR_OUT;
    // A transfer needs exactly one direction flag, and the registered buffer must hold the whole
    // length. An unknown token has length 0 and so fails too.
    if (length > 0 && (dataIn == dataOut || TokenLength(bufferToken) < length))
        return SS_INVALID_SRB;

    // The command works on the layer's own copy of the data: only the bytes it moved go
    // back to the sender's buffer.
    std::vector<std::uint8_t> data(length);
    // The token may have been withdrawn since its length was checked, so the copy can still fail.
    if (dataOut && !ReadFromToken(bufferToken, data)) return SS_INVALID_SRB;
    std::array<std::uint8_t, 32> sense{};
    // Starts as the full length, so a transport that leaves it alone counts as having moved
    // everything.
    std::uint32_t transferred = length;
    ScsiCommand command;
    command.cdb = srb.subspan(kCdb, cdbLength);
    command.direction = length == 0 ? ScsiDataDirection::None
                        : dataIn    ? ScsiDataDirection::FromDevice
                                    : ScsiDataDirection::ToDevice;
    command.data = data.data();
    command.dataLength = length;
    command.sense = sense;
    command.transferred = &transferred;
    // The block has no time-out of its own; the drive's own limits apply.
    const bool good = target->transport->SendCommand(command);
    // Keeps the span and the subtraction below within range should a larger count be reported.
    transferred = std::min(transferred, length);

    // If the sender has withdrawn its token by now, nothing is written and the data is dropped.
    if (dataIn && transferred > 0) WriteToToken(bufferToken, std::span(data).first(transferred));
    // The residual replaces the requested length in the block: 2048 bytes asked and 512 moved
    // leave 1536.
    if (flags & SRB_ENABLE_RESIDUAL_COUNT) StoreLE32(&srb[kBufLen], length - transferred);
    const std::size_t senseLength = std::min<std::size_t>(srb[kSenseLen], kSenseAreaSize);
    // The whole sense area is cleared first, so no old bytes remain behind a shorter copy.
    std::fill_n(&srb[kSenseArea], kSenseAreaSize, std::uint8_t{0});
    std::copy_n(sense.begin(), std::min(senseLength, sense.size()), &srb[kSenseArea]);
    // The array began as zeros, so a nonzero first byte means that the drive returned sense data.
    const bool hasSense = sense[0] != 0;
    // A failure with sense data is a check condition from the target; one without is reported as a
    // host selection timeout, with target status 0.
    srb[kHaStat] = good || hasSense ? 0 : kHaStatSelectionTimeout;
    srb[kTargStat] = good ? 0 : hasSense ? kTargStatCheckCondition : 0;

    const std::uint8_t status = good ? SS_COMP : SS_ERR;
    // Stored before the event is set, so a thread woken by it finds the final status.
    srb[kStatus] = status;
    if (flags & SRB_EVENT_NOTIFY)
        if (const auto event = EventOfToken(LoadLE32(&srb[kPostProc]))) event->Set();
    return status;
}

// Accepts just these two bare names, in any letter case, and gives null for others. Each
// successful call builds a separate layer, which opens the drives in its constructor.
std::shared_ptr<AspiLayer> LoadAspiLayer(std::string_view libraryName,
                                         std::shared_ptr<OpticalDriveInventory> inventory) {
    if (!EqualsIgnoringCase(libraryName, "NTAspi32.Dll") &&
        !EqualsIgnoringCase(libraryName, "WnAspi32.Dll"))
        return nullptr;
    return std::make_shared<AspiLayer>(std::move(inventory));
}

} // namespace pelvor::platform::aspi
