// GET CONFIGURATION: the drive's profiles and features, built from what its model reads
// and writes, with the features that serve the loaded medium marked current.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

using P = MediumProfile;

// Who a feature is for: the drive has it when it reads (or writes) one of `profiles`;
// it is current while one of them is loaded. An empty list: every drive, always current.
struct FeatureRow {
    // Feature codes go out in table order, so the rows are kept ascending.
    std::uint16_t code;
    std::vector<MediumProfile> profiles;
    // Chooses whether CanWrite or CanRead is asked about the profiles, both for having the feature
    // and for its being current.
    bool forWriting;
    // Must cover every byte that `fill` writes, since `fill` gets a bare pointer and cannot check.
    // With a length of 0 the pointer must not be touched.
    std::uint8_t dataLength;
    // Fills the feature data (zeroed, `dataLength` bytes) from the model.
    void (*fill)(const VirtualDriveModel& model, std::uint8_t* data);
};

// For rows that have no data, or whose data stays all zero.
void NoData(const VirtualDriveModel&, std::uint8_t*) {}

void CoreData(const VirtualDriveModel&, std::uint8_t* data) {
    StoreBE32(data, 2); // ATAPI
    data[4] = 0x01;     // DBE
}

void RemovableMediumData(const VirtualDriveModel& model, std::uint8_t* data) {
    // The mechanism goes into the top three bits: a value of 1 gives 0x20 | 0x08 | 0x01 = 0x29.
    data[0] = static_cast<std::uint8_t>(model.loadingMechanism << 5 | 0x08 | 0x01); // eject, lock
}

void RandomReadableData(const VirtualDriveModel&, std::uint8_t* data) {
    // Blocks of 2048 bytes, 16 of them to a readable unit; the last two bytes stay zero.
    StoreBE32(data, 2048);
    StoreBE16(&data[4], 16);
}

void CdReadData(const VirtualDriveModel&, std::uint8_t* data) {
    data[0] = 0x80 | 0x02 | 0x01; // DAP, C2 pointers, CD-Text
}

void DvdReadData(const VirtualDriveModel& model, std::uint8_t* data) {
    data[0] = 0x01; // multi-110
    data[2] = model.CanRead(P::DvdPlusRDualLayer) ? 0x01 : 0;
}

void WritesDvdPlusRw(const VirtualDriveModel& model, std::uint8_t* data) {
    // The row is listed as soon as the drive reads the profile, so this bit is what tells a writer
    // from a reader. The two functions below work the same way.
    data[0] = model.CanWrite(P::DvdPlusRw) ? 0x01 : 0;
}

void WritesDvdPlusR(const VirtualDriveModel& model, std::uint8_t* data) {
    data[0] = model.CanWrite(P::DvdPlusR) ? 0x01 : 0;
}

void WritesDvdPlusRDl(const VirtualDriveModel& model, std::uint8_t* data) {
    data[0] = model.CanWrite(P::DvdPlusRDualLayer) ? 0x01 : 0;
}

void DvdMinusWriteData(const VirtualDriveModel& model, std::uint8_t* data) {
    // Gives 0x46 when the model also writes DvdMinusRwSequential, else 0x44.
    data[0] = 0x40 | 0x04 | (model.CanWrite(P::DvdMinusRwSequential) ? 0x02 : 0); // BUF, test
}

void IncrementalData(const VirtualDriveModel&, std::uint8_t* data) {
    StoreBE16(data, 0x0001); // mode 1 blocks
    data[2] = 0x01;          // BUF
    data[3] = 1;             // one link size
    data[4] = 7;
}

void BdReadData(const VirtualDriveModel& model, std::uint8_t* data) {
    // Class 0 bitmaps: BD-RE (bytes 4-5), BD-R (12-13), BD-ROM (20-21); version 2 read.
    if (model.CanRead(P::BdRe)) data[5] = 0x04;
    // Each bitmap is a big-endian 16-bit word with one bit per version, so version 2 is bit 2,
    // 0x04 in the low byte. Offsets count from the start of the feature data, without its
    // four-byte header.
    if (model.CanRead(P::BdR)) data[13] = 0x04;
    if (model.CanRead(P::BdRom)) data[21] = 0x04;
}

void BdWriteData(const VirtualDriveModel& model, std::uint8_t* data) {
    // Class 0 write bitmaps: BD-RE at byte 4-5, BD-R at 12-13.
    if (model.CanWrite(P::BdRe)) data[5] = 0x04;
    if (model.CanWrite(P::BdR)) data[13] = 0x04;
}

// A row with forWriting false and write-only details in its data, such as 0x002A, is still present
// on a drive that merely reads that profile.
const std::array kFeatures{
    FeatureRow{0x0001, {}, false, 8, &CoreData},
    FeatureRow{0x0002, {}, false, 4, &NoData},
    FeatureRow{0x0003, {}, false, 4, &RemovableMediumData},
    FeatureRow{0x0010,
               {P::CdRom, P::CdR, P::CdRw, P::DvdRom, P::DvdMinusR, P::DvdMinusRwRestricted,
                P::DvdMinusRwSequential, P::DvdPlusRw, P::DvdPlusR, P::DvdPlusRDualLayer, P::BdRom,
                P::BdR, P::BdRe},
               false,
               8,
               &RandomReadableData},
    FeatureRow{0x001D, {P::CdR, P::CdRw}, false, 0, &NoData},
    FeatureRow{0x001E, {P::CdRom, P::CdR, P::CdRw}, false, 4, &CdReadData},
    FeatureRow{0x001F,
               {P::DvdRom, P::DvdMinusR, P::DvdMinusRwRestricted, P::DvdMinusRwSequential,
                P::DvdPlusRw, P::DvdPlusR, P::DvdPlusRDualLayer},
               false,
               4,
               &DvdReadData},
    FeatureRow{0x0020, {P::DvdPlusRw, P::DvdMinusRwRestricted, P::BdRe}, true, 12, &NoData},
    FeatureRow{0x0021,
               {P::CdR, P::CdRw, P::DvdMinusR, P::DvdMinusRwSequential},
               true,
               8,
               &IncrementalData},
    FeatureRow{0x0027, {P::CdRw}, true, 4, &NoData},
    FeatureRow{0x002A, {P::DvdPlusRw}, false, 4, &WritesDvdPlusRw},
    FeatureRow{0x002B, {P::DvdPlusR}, false, 4, &WritesDvdPlusR},
    FeatureRow{0x002D, {P::CdR, P::CdRw}, true, 4, &NoData},
    FeatureRow{0x002E, {P::CdR, P::CdRw}, true, 4, &NoData},
    FeatureRow{0x002F, {P::DvdMinusR, P::DvdMinusRwSequential}, true, 4, &DvdMinusWriteData},
    FeatureRow{0x0037, {P::CdRw}, true, 4, &NoData},
    FeatureRow{0x003B, {P::DvdPlusRDualLayer}, false, 4, &WritesDvdPlusRDl},
    FeatureRow{0x0040, {P::BdRom, P::BdR, P::BdRe}, false, 28, &BdReadData},
    FeatureRow{0x0041, {P::BdR, P::BdRe}, true, 20, &BdWriteData},
};

// One feature of the answer before it is serialised; `data` leaves out the four-byte header that
// GetConfiguration puts in front.
struct Feature {
    std::uint16_t code;
    bool current;
    std::vector<std::uint8_t> data;
};

// The profile that decides what is current. An open tray, or a medium the model cannot read,
// counts the same as no medium at all.
std::optional<MediumProfile> LoadedProfile(const VirtualDrive& drive) {
    const VirtualMedium* medium = drive.Medium();
    if (!medium || drive.TrayOpen() || !drive.Model().CanRead(medium->profile)) return std::nullopt;
    return medium->profile;
}

Feature ProfileListFeature(const VirtualDrive& drive) {
    std::vector<MediumProfile> profiles = drive.Model().readable;
    // Sorts a copy, highest profile number first; the model's own list keeps its order.
    std::sort(profiles.begin(), profiles.end(), std::greater<>());
    const auto loaded = LoadedProfile(drive);
    // Four bytes per profile: number, current flag, and a zero byte. The length must fit the
    // header's single byte, so 63 profiles (252 bytes) are the most that can be listed.
    Feature feature{0x0000, true, std::vector<std::uint8_t>(4 * profiles.size(), 0)};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        StoreBE16(&feature.data[4 * i], static_cast<std::uint16_t>(profiles[i]));
        // An empty `loaded` equals no profile, so without a medium every flag stays 0.
        feature.data[4 * i + 2] = loaded == profiles[i] ? 0x01 : 0;
    }
    return feature;
}

// Builds the whole list afresh for each request: the profile list first, then the table rows this
// model supports, then the vendor features. Filtering by request type is left to Wanted.
std::vector<Feature> DriveFeatures(const VirtualDrive& drive) {
    const VirtualDriveModel& model = drive.Model();
    const auto loaded = LoadedProfile(drive);
    std::vector<Feature> features{ProfileListFeature(drive)};
    for (const FeatureRow& row : kFeatures) {
        const auto serves = [&](MediumProfile profile) {
            return row.forWriting ? model.CanWrite(profile) : model.CanRead(profile);
        };
        const bool everyDrive = row.profiles.empty();
        // A row with profiles is dropped when the model serves none of them.
        if (!everyDrive && std::none_of(row.profiles.begin(), row.profiles.end(), serves)) continue;
        // The loaded profile must be in the row and also be served by this model. A drive that
        // writes CdRw but not CdR has feature 0x002D, yet with a CdR loaded it is not current.
        const bool current = everyDrive || (loaded &&
                                            std::find(row.profiles.begin(), row.profiles.end(),
                                                      *loaded) != row.profiles.end() &&
                                            serves(*loaded));
        Feature feature{row.code, current, std::vector<std::uint8_t>(row.dataLength, 0)};
        row.fill(model, feature.data.data());
        features.push_back(std::move(feature));
    }
    // Number 3 becomes code 0xFF03 with 252 bytes of 0x03. The 16-bit code leaves room for 256 of
    // them before it would wrap to 0.
    for (std::uint16_t i = 0; i < model.vendorFeatures; ++i)
        features.push_back({static_cast<std::uint16_t>(0xFF00 + i), true,
                            std::vector<std::uint8_t>(252, static_cast<std::uint8_t>(i))});
    return features;
}

// With a start of 0x0020, type 0 takes every feature from 0x0020 up, type 1 only the current ones
// among them, and type 2 feature 0x0020 alone.
bool Wanted(const Feature& feature, std::uint8_t requestType, std::uint16_t start) {
    switch (requestType) {
    case 0:
        return feature.code >= start;
    case 1:
        return feature.code >= start && feature.current;
    default:
        return feature.code == start;
    }
}

void GetConfiguration(VirtualDrive& drive, CommandContext& context) {
    const std::uint8_t requestType = context.Cdb(1) & 0x03;
    // Refusing 3 here leaves type 2 as the only value that reaches the default case of Wanted.
    if (requestType == 3) return context.Fail(sense::kInvalidFieldInCdb);
    const std::uint16_t start = context.CdbBE16(2);

    // The eight-byte header comes first; its length can be filled in only when all features have
    // been appended.
    std::vector<std::uint8_t> answer(8, 0);
    const auto loaded = LoadedProfile(drive);
    // Profile 0 stands for no usable medium.
    StoreBE16(&answer[6], loaded ? static_cast<std::uint16_t>(*loaded) : 0);
    for (const Feature& feature : DriveFeatures(drive)) {
        if (!Wanted(feature, requestType, start)) continue;
        // Kept as an offset, because the resize may move the buffer.
        const std::size_t at = answer.size();
        answer.resize(at + 4 + feature.data.size(), 0);
        StoreBE16(&answer[at], feature.code);
        // Bit 1 (persistent) is set for codes 0 to 3 and bit 0 for current, so feature 0x0001 gets
        // 0x03.
        answer[at + 2] = static_cast<std::uint8_t>((feature.code <= 0x0003 ? 0x02 : 0) |
                                                   (feature.current ? 0x01 : 0));
        answer[at + 3] = static_cast<std::uint8_t>(feature.data.size());
        std::copy(feature.data.begin(), feature.data.end(), answer.begin() + at + 4);
    }
    // The length leaves out its own four bytes: a bare header reports 4. It is taken before Reply
    // cuts the answer, so a host can read eight bytes, learn the full size and ask again.
    StoreBE32(&answer[0], static_cast<std::uint32_t>(answer.size() - 4));
    context.Reply(answer, context.CdbBE16(7));
}

// The gate lets the command through without a medium, which is why the handler must cope with an
// empty LoadedProfile.
constexpr std::array kConfigurationCommands{
    CommandEntry{mmc::kGetConfiguration, CommandGate::NoMedium, &GetConfiguration},
};

} // namespace

// The array has static storage, so the row pointers kept by the command table stay valid.
std::span<const CommandEntry> ConfigurationCommands() {
    return kConfigurationCommands;
}

} // namespace pelvor::platform
