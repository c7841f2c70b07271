/*
 * Sends SCSI and MMC commands to a drive through a transport and keeps what the drive says about
 * itself. Commands pass through FastSendCommand, which records the sense data and, when asked, the
 * time taken; the other methods build a command block and interpret the answer. Refresh fills the
 * identification fields from which the unit texts and database keys are later made, so those are
 * empty until it has succeeded. The sense fields are shared state and describe the latest command,
 * so they must be read before another one is sent.
 */
#include "drives/device/abstract_device.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "drives/device/sense_codes.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

// Also sent as the allocation length in a single command byte, so it cannot grow beyond 255.
constexpr std::size_t kInquiryLength = 240;

// A drive's text field: every byte from 32 up is one character (taken as Latin-1), the
// others are left out.
std::string InquiryText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte < 32) continue;
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Two UTF-8 bytes stand for one Latin-1 character: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The range excludes `to` and is cut to the data present; a field that starts beyond the end comes
// back empty.
std::span<const std::uint8_t> Field(std::span<const std::uint8_t> data, std::size_t from,
                                    std::size_t to) {
    to = std::min(to, data.size());
    return from < to ? data.subspan(from, to - from) : std::span<const std::uint8_t>();
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// Null for either service selects the shared system one. Objects passed in are kept by address and
// not deleted here, so they must outlive the device.
TAbstractDevice::TAbstractDevice(std::shared_ptr<platform::IScsiTransport> transport,
                                 IDeviceWaitServices* wait, IDmaTimingRecords* dma)
    : FTransport(std::move(transport)), FWait(wait ? wait : &SystemWaitServices()),
      FDma(dma ? dma : &SystemDmaTimingRecords()) {}

// The claim is given up in the destructor body, while FTransport and the other members still
// exist.
TAbstractDevice::~TAbstractDevice() {
    Unclaim_exclusive_use();
}

bool TAbstractDevice::FastSendCommand(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs,
                                      bool Dir_Out, std::uint8_t* Data, std::uint32_t DataLen,
                                      std::span<std::uint8_t> SenseBuf) {
    // A reference, not a copy: the transport writes straight into FLastSense. Clearing it first
    // keeps the sense of an earlier command from being taken for this one's.
    std::array<std::uint8_t, 32>& sense = FLastSense;
    sense.fill(0);
    platform::ScsiCommand command;
    command.cdb = Cdb;
    command.timeoutMs = TimeOutMs;
    // A null buffer or a zero length makes this a command without data, whatever Dir_Out says.
    command.direction = DataLen == 0 || !Data ? platform::ScsiDataDirection::None
                        : Dir_Out             ? platform::ScsiDataDirection::ToDevice
                                              : platform::ScsiDataDirection::FromDevice;
    command.data = Data;
    command.dataLength = Data ? DataLen : 0;
    command.sense = sense;
    // The two clock readings enclose nothing but the transport call, so preparing the command and
    // decoding the sense do not count.
    if (FMesureCmdTime) FCmdSubmitTime = static_cast<std::int64_t>(FWait->NowUs());
    // Without a transport the command counts as failed and takes the same path as a refused one.
    const bool ok = FTransport && FTransport->SendCommand(command);
    if (FMesureCmdTime) FCmdCompleteTime = static_cast<std::int64_t>(FWait->NowUs());
    // A transport that fails without sense (the drive is gone) leaves key 0: the
    // Boolean answer is what tells the failure.
    SetSensefromSenseBuffer(sense, ok ? 0 : 2);
    CopyLastSense(SenseBuf);
    return ok;
}

// Targets longer than the stored 32 bytes are padded with zeros, shorter ones get the beginning,
// and an empty one is left alone.
void TAbstractDevice::CopyLastSense(std::span<std::uint8_t> target) const {
    std::fill(target.begin(), target.end(), std::uint8_t{0});
    std::copy_n(FLastSense.begin(), std::min(target.size(), FLastSense.size()), target.begin());
}

// The answer is -1 for success and 0 for failure. The time limit is 360000 ms, six minutes, well
// above the limits used elsewhere in this class.
std::int32_t TAbstractDevice::SendScsiCommand(std::span<const std::uint8_t> Cdb, bool DataOut,
                                              std::uint8_t* Data, std::uint32_t DataLen,
                                              std::span<std::uint8_t> Sense) {
    return FastSendCommand(Cdb, 360000, DataOut, Data, DataLen, Sense) ? -1 : 0;
}

// The return value depends on Status alone, while the buffer decides what is stored. Fixed-format
// sense (0x70 or 0x71) is decoded even with a good status, so a command that succeeded can still
// leave a sense key. With nothing to decode the old fields are cleared rather than kept.
bool TAbstractDevice::SetSensefromSenseBuffer(std::span<const std::uint8_t> Sense,
                                              std::uint8_t Status) {
    const bool fixedFormat = !Sense.empty() && (Sense[0] == 0x70 || Sense[0] == 0x71);
    const bool use = (Status >= 2 && Status != 0x12) || fixedFormat;
    // The decoding below reads up to byte 17, so fewer than 18 bytes cannot be used.
    if (!use || Sense.size() < 18) {
        ClearSense();
        return Status < 2 || Status == 0x12;
    }
    FSensekey = Sense[2] & 0x0F;
    FAsc = Sense[12];
    FAscQ = Sense[13];
    FSenseCommandSpecificInfo = Sense[11];
    FFieldReplaceableUnitCode = Sense[14];
    FSenseAdditionnalLength = Sense[7];
    FSenseInfo = static_cast<std::int32_t>(LoadBE32(&Sense[3]));
    FSenseKeySpecific = LoadBE24(&Sense[15]);
    return Status < 2 || Status == 0x12;
}

// Packs the three codes into one number for comparing: key 5, code 0x24 and qualifier 0 give
// 0x052400. SetDwSense splits it again and ignores the top byte.
std::uint32_t TAbstractDevice::GetDwSense() const {
    return std::uint32_t{FSensekey} << 16 | std::uint32_t{FAsc} << 8 | FAscQ;
}

void TAbstractDevice::SetDwSense(std::uint32_t value) {
    FSensekey = static_cast<std::uint8_t>(value >> 16);
    FAsc = static_cast<std::uint8_t>(value >> 8);
    FAscQ = static_cast<std::uint8_t>(value);
}

// The texts are emptied before the inquiry, so a failed one leaves no trace of an earlier drive in
// them; FDevType keeps its former value. The mode sense probe runs in either case.
void TAbstractDevice::Refresh() {
    FInqData.assign(kInquiryLength, 0);
    FVendorID.clear();
    FProductId.clear();
    FProductRev.clear();
    FFwDate.clear();
    const std::array<std::uint8_t, 6> cdb{mmc::kInquiry, 0, 0, 0, kInquiryLength, 0};
    if (FastSendCommand(cdb, 8000, false, FInqData.data(), kInquiryLength)) {
        // The drive's additional length bounds every field as much as the buffer does.
        const std::span<const std::uint8_t> data = Field(FInqData, 0, std::size_t{FInqData[4]} + 5);
        // An additional length of 31 makes 36 valid bytes: vendor, product and revision are
        // complete and the date comes out empty.
        FVendorID = InquiryText(Field(data, 8, 16));
        FProductId = InquiryText(Field(data, 16, 32));
        FProductRev = InquiryText(Field(data, 32, 36));
        FFwDate = InquiryText(Field(data, 36, 56));
        FDevType = FInqData[0] & 0x1F;
    }
    ProbeModeSense10();
}

void TAbstractDevice::ProbeModeSense10() {
    std::array<std::uint8_t, 240> answer{};
    const std::array<std::uint8_t, 10> cdb{mmc::kModeSense10, 0, 0x3F, 0, 0, 0, 0, 0, 240, 0};
    FAcceptModeSense10 = FastSendCommand(cdb, 8000, false, answer.data(), answer.size());
    // A unit attention (a disc just changed) says nothing about the command: ask again.
    constexpr std::uint8_t kUnitAttention = 6;
    // Asked again just once; any other failure is taken as a refusal of the command.
    if (!FAcceptModeSense10 && FSensekey == kUnitAttention)
        FAcceptModeSense10 = FastSendCommand(cdb, 8000, false, answer.data(), answer.size());
}

// Sends a command without data, and on failure once more with byte 1 replaced when RetryByte1 is
// not negative. The copy holds 16 bytes, so Cdb must not be longer. After a retry the sense fields
// describe the second attempt.
bool TAbstractDevice::SendFixed(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs,
                                std::int32_t RetryByte1) {
    if (!FOnline) return false;
    if (FastSendCommand(Cdb, TimeOutMs, false, nullptr, 0)) return true;
    if (RetryByte1 < 0) return false;
    std::array<std::uint8_t, 16> retry{};
    std::copy(Cdb.begin(), Cdb.end(), retry.begin());
    retry[1] = static_cast<std::uint8_t>(RetryByte1);
    return FastSendCommand(std::span(retry).first(Cdb.size()), TimeOutMs, false, nullptr, 0);
}

bool TAbstractDevice::Spinup() {
    // Bit 0 of byte 1 lets the drive answer before the motor has reached speed, so success does
    // not mean that the disc is ready. The retry value 0xE1 keeps that bit set.
    const std::array<std::uint8_t, 6> cdb{mmc::kStartStopUnit, 0x01, 0, 0, 0x01, 0};
    return SendFixed(cdb, 30000, 0xE1);
}

bool TAbstractDevice::SpinDown() {
    const std::array<std::uint8_t, 6> cdb{mmc::kStartStopUnit, 0x01, 0, 0, 0x00, 0};
    return SendFixed(cdb, 30000);
}

bool TAbstractDevice::LockTray() {
    const std::array<std::uint8_t, 6> cdb{mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x01, 0};
    return SendFixed(cdb, 5000, 0xE0);
}

bool TAbstractDevice::UnlockTray() {
    const std::array<std::uint8_t, 6> cdb{mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x00, 0};
    return SendFixed(cdb, 5000, 0xE0);
}

bool TAbstractDevice::SynchronizeCache() {
    // The remaining bytes are zero: no address range, which means the whole cache, and no
    // immediate answer. The call therefore waits for the writing to finish, hence the longer
    // limit.
    const std::array<std::uint8_t, 10> cdb{mmc::kSynchronizeCache};
    return SendFixed(cdb, 60000);
}

// The sense arrives here as ordinary data, not through the transport's sense buffer. Outputs are
// zeroed first, so they read as zero when the drive is offline or the command fails.
bool TAbstractDevice::Request_Sense(std::uint8_t& aKey, std::uint8_t& aAsc, std::uint8_t& aAscQ,
                                    std::span<std::uint8_t> SenseBuffer) {
    std::fill(SenseBuffer.begin(), SenseBuffer.end(), std::uint8_t{0});
    aKey = aAsc = aAscQ = 0;
    if (!FOnline) return false;
    std::array<std::uint8_t, 18> answer{};
    const std::array<std::uint8_t, 6> cdb{
        mmc::kRequestSense, static_cast<std::uint8_t>(FLun << 5), 0, 0, 18, 0};
    if (!FastSendCommand(cdb, 5000, false, answer.data(), answer.size())) return false;
    // Must follow the command, whose own handling has just overwritten the sense fields. Status 1
    // counts as good, so the answer is stored if it is in fixed format and the fields are cleared
    // otherwise.
    SetSensefromSenseBuffer(answer, 1);
    aKey = answer[2] & 0x0F;
    aAsc = answer[12];
    aAscQ = answer[13];
    std::copy_n(answer.begin(), std::min(SenseBuffer.size(), answer.size()), SenseBuffer.begin());
    return true;
}

// Polls the media event class instead of waiting for an event. On failure both outputs keep their
// former values, so the return value has to be tested first.
bool TAbstractDevice::GetMediaStatus(bool& MediaPresent, bool& DoorOrTrayOpen) {
    if (!FOnline) return false;
    std::array<std::uint8_t, 240> answer{};
    const std::array<std::uint8_t, 10> cdb{
        mmc::kGetEventStatusNotification, 0x01, 0, 0, 0x10, 0, 0, 0, 240, 0};
    if (!FastSendCommand(cdb, 8000, false, answer.data(), answer.size())) return false;
    MediaPresent = answer[5] & 0x02;
    DoorOrTrayOpen = answer[5] & 0x01;
    return true;
}

// Switching off also drops the last two readings, so a measured time must be fetched before that.
void TAbstractDevice::SetMesureCmdTime(bool value) {
    FMesureCmdTime = value;
    if (!value) FCmdSubmitTime = FCmdCompleteTime = 0;
}

// BlkSize counts sectors of 2048 bytes, so 16 reads 32768 bytes. Measuring stays switched on
// afterwards, and -1 marks a failed read.
std::int64_t TAbstractDevice::TimedRead(std::span<const std::uint8_t> Cdb, std::uint16_t BlkSize) {
    std::vector<std::uint8_t> buffer(std::size_t{BlkSize} * 2048);
    SetMesureCmdTime(true);
    if (!FastSendCommand(Cdb, 120000, false, buffer.data(),
                         static_cast<std::uint32_t>(buffer.size())))
        return -1;
    return CmdExecutionTime();
}

std::int64_t TAbstractDevice::GetReadTime(std::uint32_t AtSector, std::uint16_t BlkSize) {
    std::array<std::uint8_t, 10> cdb{mmc::kRead10};
    // Addresses and counts go out with the high byte first: sector 0x12345 is stored as 00 01 23
    // 45.
    StoreBE32(&cdb[2], AtSector);
    StoreBE16(&cdb[7], BlkSize);
    return TimedRead(cdb, BlkSize);
}

std::int64_t TAbstractDevice::GetRead12Time(std::uint32_t AtSector, std::uint16_t BlkSize) {
    // 0x08 in byte 1 asks the drive to read from the disc rather than its cache, which GetReadTime
    // does not ask for. The count takes four bytes here instead of two.
    std::array<std::uint8_t, 12> cdb{mmc::kRead12, 0x08};
    StoreBE32(&cdb[2], AtSector);
    StoreBE32(&cdb[6], BlkSize);
    return TimedRead(cdb, BlkSize);
}

bool TAbstractDevice::GetRPCState(std::uint8_t& TypeCode, std::uint8_t& NumberOfResetAvailable,
                                  std::uint8_t& NumberOfUserChangesAvailable,
                                  std::uint8_t& DriveRegionMask, std::uint8_t& RpcScheme) {
    std::array<std::uint8_t, 8> answer{};
    const std::array<std::uint8_t, 12> cdb{mmc::kReportKey, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0};
    if (!FastSendCommand(cdb, 40000, false, answer.data(), answer.size())) return false;
    // One byte holds three values of 2, 3 and 3 bits: 0x65 gives type 1, 4 resets and 5 user
    // changes. The outputs are written only after a successful command.
    TypeCode = answer[4] >> 6;
    NumberOfResetAvailable = (answer[4] >> 3) & 0x07;
    NumberOfUserChangesAvailable = answer[4] & 0x07;
    DriveRegionMask = answer[5];
    RpcScheme = answer[6];
    return true;
}

// Port, adapter and target take a byte each, then unit number and bus type four bits each: port 1,
// adapter 2, target 3, unit 0 and bus type 7 give 0x01020307. Units 0 and 16 would share a code.
std::int32_t TAbstractDevice::GetUnitCode() const {
    return static_cast<std::int32_t>(std::uint32_t{FPort} << 24 | std::uint32_t{FHa} << 16 |
                                     std::uint32_t{FId} << 8 | (FLun & 0x0Fu) << 4 |
                                     (static_cast<std::uint32_t>(FBusType) & 0x0Fu));
}

bool TAbstractDevice::UnitMatches(std::uint8_t Ha, std::uint8_t Id, std::uint8_t Lun) const {
    return Ha == FHa && Id == FId && Lun == FLun;
}

std::string TAbstractDevice::GetSenseDetails() const {
    return SafeFormat("Code %.2x %.2x %.2x [%s]", FSensekey, FAsc, FAscQ,
                      SenseCodeText(FSensekey, FAsc, FAscQ));
}

// --- unit texts ---------------------------------------------------------------------

std::string TAbstractDevice::GetBusTypeName() const {
    // Bus types count from 1, so type 1 is the first name. Other values give an empty text, and
    // the unit strings then leave out the brackets.
    static constexpr std::array<const char*, 14> kNames{
        "Scsi", "Ide",   "Ata", "Firewire",   "Ssa", "Fibre channel", "Usb",
        "Raid", "iScsi", "Sas", "Serial Ata", "Sd",  "Mmc",           "Max"};
    return FBusType >= 1 && FBusType <= 14 ? kNames[FBusType - 1] : "";
}

std::string TAbstractDevice::UnitString(bool aWithDevicePath) const {
    const std::string v = Trimmed(FVendorID), p = Trimmed(FProductId);
    const std::string letter(1, FDosDevice);
    // A drive with a letter but no identification is shown as in use. The test looks at the
    // untrimmed texts, so a name made of spaces does not count as missing.
    const bool anonymous = FVendorID.empty() && FProductId.empty();
    std::string text;
    if (aWithDevicePath) {
        if (!FDosDevice)
            text = SafeFormat("%.1d:%.1d:%.1d - %s %s %s", FHa, FId, FLun, v, p, FProductRev);
        else if (anonymous)
            text = SafeFormat("%.1d:%.1d:%.1d - Device in use [%s]", FHa, FId, FLun, letter);
        else
            text = SafeFormat("%.1d:%.1d:%.1d - %s %s %s [%s]", FHa, FId, FLun, v, p, FProductRev,
                              letter);
    } else if (!FDosDevice) {
        text = SafeFormat("%s %s %s", v, p, FProductRev);
    } else {
        text = anonymous ? SafeFormat("Device in use [%s]", letter)
                         : SafeFormat("%s %s %s [%s]", v, p, FProductRev, letter);
    }
    const std::string bus = GetBusTypeName();
    return bus.empty() ? text : text + " (" + bus + ")";
}

std::string TAbstractDevice::EndUserFriendlyUnitString() const {
    const std::string v = Trimmed(FVendorID), p = Trimmed(FProductId);
    std::string text =
        FDosDevice ? SafeFormat("[%s] %s %s %s", std::string(1, FDosDevice), v, p, FProductRev)
                   : SafeFormat("[-] %s %s %s", v, p, FProductRev);
    const std::string bus = GetBusTypeName();
    return bus.empty() ? text : text + " (" + bus + ")";
}

namespace {
std::string WithStatus(std::string text, TDeviceExclusiveUseState state, const std::string& owner) {
    if (state == DEU_EXTERNALLY_OWNED) return text + " [Used by " + owner + "]";
    if (state == DEU_INTERNALLY_OWNED) return text + " [Exclusive use]";
    return text;
}
} // namespace

std::string TAbstractDevice::UnitStringWithStatus() {
    // Fetched in a statement of its own so that it surely comes before the owner; as arguments of
    // one call the two would have no fixed order.
    const TDeviceExclusiveUseState state = GetExclusiveUseState();
    return WithStatus(UnitString(true), state, GetExclusiveUseOwner());
}

std::string TAbstractDevice::EndUserFriendlyUnitStringWithStatus() {
    const TDeviceExclusiveUseState state = GetExclusiveUseState();
    return WithStatus(EndUserFriendlyUnitString(), state, GetExclusiveUseOwner());
}

// A key without spaces, in upper case: "Acme " and "BD 10" give "ACMEBD10". The revision is left
// out, so new firmware does not change the key.
std::string TAbstractDevice::UnitStringForDB() const {
    std::string text;
    for (const char c : FVendorID + FProductId)
        if (c != ' ') text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Fixed columns of 8, 16 and 4 bytes, the widths of the inquiry fields. Shorter texts are padded
// with spaces and longer ones are not cut.
std::string TAbstractDevice::GetUnitStringForNewDb() const {
    auto padded = [](std::string text, std::size_t width) {
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    return padded(FVendorID, 8) + padded(FProductId, 16) + padded(FProductRev, 4);
}

// --- DMA ------------------------------------------------------------------------------

std::string TAbstractDevice::DmaPositionName() const {
    // Even numbers mean primary and Master, so adapter 0 with target 0 gives "primaryMaster".
    // GetDma uses the text as the key of the stored best mode; another spelling would lose the
    // records.
    return std::string(FHa % 2 ? "secondary" : "primary") + (FId % 2 ? "Slave" : "Master");
}

DMA_entry TAbstractDevice::GetDma() {
    constexpr std::int32_t kAtapi = 2;
    const auto table = DmaModeTable();
    // Row 0 answers for drives on another bus, row 1 for an ATAPI drive whose current mode is
    // unknown.
    if (FBusType != kAtapi) return table[0];
    const auto current = FDma->CurrentTimingMode(FHa, FId);
    if (!current) return table[1];
    FCurrentDMA = *current;
    const std::string position = DmaPositionName();
    // The record can only rise: if the drive now runs slower than before, the better mode stays
    // stored.
    FBestDma = std::max(FDma->BestTimingMode(position).value_or(0), FCurrentDMA);
    FDma->SetBestTimingMode(position, FBestDma);
    // Searching from the end finds the highest row not above the current mode, provided the rows
    // ascend. With rows 0x10, 0x20 and 0x40, a current mode of 0x30 would pick 0x20. The row is
    // copied before Default is set, so the table itself stays unchanged.
    for (std::size_t row = table.size() - 1; row >= 1; --row) {
        if (table[row].Timing_Mode > FCurrentDMA) continue;
        DMA_entry entry = table[row];
        entry.Default = FCurrentDMA;
        return entry;
    }
    return table[1];
}

// On another bus the answer is false and the timing service is not called.
bool TAbstractDevice::ResetDma(std::uint32_t NewVal) {
    return FBusType == 2 && FDma->SetTimingMode(FHa, FId, NewVal);
}

} // namespace pelvor
