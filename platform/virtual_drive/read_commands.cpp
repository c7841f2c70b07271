// The commands that read the medium's data: READ(6), READ(10) and READ(12) in the block
// format MODE SELECT chose, READ CD and READ CD MSF with the sector parts and sub-channel
// they ask for. Raw CD sectors are made from the user data (raw_cd_sector.h).
#include <algorithm>
#include <array>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/medium_data.h"
#include "platform/virtual_drive/raw_cd_sector.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

enum class Subchannel : std::uint8_t { None = 0, RawPw = 1, FormattedQ = 2, Rw = 4 };

// Which parts of a sector a read delivers, in the order they appear.
struct SectorShape {
    bool sync = false;
    bool header = false;
    // On by default, so that an empty SectorShape{} means a plain 2048-byte read.
    bool user = true;
    bool edcEcc = false;
    Subchannel subchannel = Subchannel::None;
    bool scrambled = false;

    // The scrambled flag does not count here. DeliverSectors uses the result both to allow media
    // other than CD and to skip building raw sectors.
    bool UserDataOnly() const {
        return user && !sync && !header && !edcEcc && subchannel == Subchannel::None;
    }
    // Must agree with what AppendSector appends, since DeliverSectors checks the transfer length
    // with it. A full sector is 12 + 4 + 2048 + 288 = 2352 bytes; formatted Q makes it 2368 and
    // either 96-byte form 2448.
    std::size_t Bytes() const {
        const std::size_t sub = subchannel == Subchannel::FormattedQ ? 16
                                : subchannel == Subchannel::None     ? 0
                                                                     : 96;
        return (sync ? 12 : 0) + (header ? 4 : 0) + (user ? 2048 : 0) + (edcEcc ? 288 : 0) + sub;
    }
};

// The block formats of the block descriptor: the user data, or the mode 1 sector from its
// user data on, or the whole raw sector with or without sub-channel.
std::optional<SectorShape> BlockShape(std::uint32_t blockLength, std::uint8_t density) {
    // The density matters only for the lengths that hold a whole sector; 2048 and 2336 ignore it.
    const bool scrambled = density == 0x04 || density == 0x82;
    switch (blockLength) {
    case 2048:
        return SectorShape{};
    case 2336:
        return SectorShape{false, false, true, true, Subchannel::None, false};
    case 2352:
        return SectorShape{true, true, true, true, Subchannel::None, scrambled};
    case 2368:
        return SectorShape{true, true, true, true, Subchannel::FormattedQ, scrambled};
    case 2448:
        return SectorShape{true, true, true, true, Subchannel::RawPw, scrambled};
    default:
        return std::nullopt;
    }
}

void AppendSector(std::vector<std::uint8_t>& out, const SectorShape& shape, std::uint32_t lba,
                  std::span<const std::uint8_t> user) {
    if (shape.UserDataOnly()) {
        out.insert(out.end(), user.begin(), user.end());
        return;
    }
    // The whole sector is built even when a few parts are wanted, because the EDC and the
    // scrambling depend on fixed positions. Scrambling has to happen before the parts are cut out.
    std::array<std::uint8_t, kRawCdSectorSize> raw = MakeRawCdSector(lba, user);
    if (shape.scrambled) ScrambleRawCdSector(raw);
    const auto part = [&](bool wanted, std::size_t from, std::size_t to) {
        if (wanted) out.insert(out.end(), raw.begin() + from, raw.begin() + to);
    };
    part(shape.sync, 0, 12);
    part(shape.header, 12, 16);
    part(shape.user, 16, 2064);
    part(shape.edcEcc, 2064, kRawCdSectorSize);
    // The sub-channel is made from the sector number and appended after the main data, so it is
    // never scrambled.
    if (shape.subchannel == Subchannel::FormattedQ) {
        const auto q = MakeFormattedQ(lba);
        out.insert(out.end(), q.begin(), q.end());
    } else if (shape.subchannel == Subchannel::RawPw) {
        const auto pw = MakeRawSubchannel(lba);
        out.insert(out.end(), pw.begin(), pw.end());
    } else if (shape.subchannel == Subchannel::Rw) {
        out.insert(out.end(), 96, std::uint8_t{0});
    }
}

void DeliverSectors(VirtualDrive& drive, CommandContext& context, std::uint64_t lba,
                    std::uint64_t count, const SectorShape& shape) {
    const VirtualMedium& medium = *drive.Medium();
    const bool isCd = FamilyOf(medium.profile) == MediumFamily::Cd;
    // Only a CD has headers, EDC or sub-channel to deliver. This comes before the zero-count test,
    // so a wrong shape fails even when no sectors are asked for.
    if (!shape.UserDataOnly() && !isCd) return context.Fail(sense::kIllegalModeForTrack);
    if (count == 0) return;
    // The product is taken in 64 bits: a READ(12) count of 0xFFFFFFFF times 2448 would wrap in 32
    // bits and could pass as a small transfer.
    if (count * shape.Bytes() > context.DataInLength())
        return context.Fail(sense::kInvalidFieldInCdb);
    if (const auto problem = ReadProblem(medium, lba, count)) return context.Fail(*problem);

    // All sectors are read before the answer is built, so a read error fails the command without a
    // partial reply.
    std::vector<std::uint8_t> user(count * kUserSectorSize);
    if (!ReadUserSectors(medium, static_cast<std::uint32_t>(lba), user))
        return context.Fail(sense::kUnrecoveredReadError);
    if (shape.UserDataOnly()) return context.Reply(user, context.DataInLength());
    std::vector<std::uint8_t> answer;
    answer.reserve(count * shape.Bytes());
    for (std::uint64_t i = 0; i < count; ++i)
        AppendSector(answer, shape, static_cast<std::uint32_t>(lba + i),
                     std::span(user).subspan(i * kUserSectorSize, kUserSectorSize));
    context.Reply(answer, context.DataInLength());
}

// Shared end of READ(6), READ(10) and READ(12), which differ only in how the CDB holds address and
// count. A block length that BlockShape does not know fails here, before the medium is looked at.
void ReadInBlockFormat(VirtualDrive& drive, CommandContext& context, std::uint64_t lba,
                       std::uint64_t count) {
    const auto shape = BlockShape(drive.BlockLength(), drive.Density());
    if (!shape) return context.Fail(sense::kIllegalModeForTrack);
    DeliverSectors(drive, context, lba, count, *shape);
}

void Read6(VirtualDrive& drive, CommandContext& context) {
    // The address has 21 bits, the upper five in byte 1: bytes 01 00 10 give 0x10010, sector
    // 65552.
    const std::uint32_t lba = (context.Cdb(1) & 0x1F) << 16 | context.CdbBE16(2);
    // A zero count means 256 sectors in READ(6) alone; in the other read commands zero delivers
    // nothing and succeeds.
    const std::uint32_t count = context.Cdb(4) ? context.Cdb(4) : 256;
    ReadInBlockFormat(drive, context, lba, count);
}

void Read10(VirtualDrive& drive, CommandContext& context) {
    ReadInBlockFormat(drive, context, context.CdbBE32(2), context.CdbBE16(7));
}

void Read12(VirtualDrive& drive, CommandContext& context) {
    ReadInBlockFormat(drive, context, context.CdbBE32(2), context.CdbBE32(6));
}

// READ CD byte 9: sync, header codes, user data, EDC and ECC; byte 10: the sub-channel.
std::optional<SectorShape> ReadCdShape(const CommandContext& context) {
    const std::uint8_t flags = context.Cdb(9);
    // Either header bit selects the same four header bytes. Flags 0xF8 give a full 2352-byte
    // sector and 0x10 the user data alone; READ CD data is left unscrambled whatever the density.
    SectorShape shape{
        static_cast<bool>(flags & 0x80), (flags & 0x60) != 0, static_cast<bool>(flags & 0x10),
        static_cast<bool>(flags & 0x08), Subchannel::None,    false};
    switch (context.Cdb(10) & 0x07) {
    case 0:
        break;
    case 1:
        shape.subchannel = Subchannel::RawPw;
        break;
    case 2:
        shape.subchannel = Subchannel::FormattedQ;
        break;
    case 4:
        shape.subchannel = Subchannel::Rw;
        break;
    default:
        return std::nullopt;
    }
    return shape;
}

void ReadCd(VirtualDrive& drive, CommandContext& context) {
    const auto shape = ReadCdShape(context);
    if (!shape) return context.Fail(sense::kInvalidFieldInCdb);
    // The count has 24 bits, from bytes 6-8: 01 00 00 is 65536 sectors.
    const std::uint32_t count = std::uint32_t{context.Cdb(6)} << 16 | context.CdbBE16(7);
    DeliverSectors(drive, context, context.CdbBE32(2), count, *shape);
}

// An MSF address as a sector number (the 150-frame pregap taken off); none for an address
// before sector 0.
std::optional<std::uint32_t> MsfToLba(std::uint8_t m, std::uint8_t s, std::uint8_t f) {
    const std::uint32_t frames = m * 4500u + s * 75u + f;
    // Seconds and frames out of range are refused instead of carried over. The test against 150
    // also keeps the subtraction from wrapping: 00:02:00 gives 0, and 00:01:74 gives none.
    if (frames < 150 || s >= 60 || f >= 75) return std::nullopt;
    return frames - 150;
}

void ReadCdMsf(VirtualDrive& drive, CommandContext& context) {
    const auto shape = ReadCdShape(context);
    const auto start = MsfToLba(context.Cdb(3), context.Cdb(4), context.Cdb(5));
    const auto end = MsfToLba(context.Cdb(6), context.Cdb(7), context.Cdb(8));
    // The end address is not part of the range: 00:02:00 to 00:02:16 reads 16 sectors, and equal
    // addresses read none without an error.
    if (!shape || !start || !end || *end < *start) return context.Fail(sense::kInvalidFieldInCdb);
    DeliverSectors(drive, context, *start, *end - *start, *shape);
}

// DeliverSectors dereferences the medium without a null check, so these handlers depend on the
// ReadyMedium gate.
constexpr std::array kReadCommands{
    CommandEntry{mmc::kRead6, CommandGate::ReadyMedium, &Read6},
    CommandEntry{mmc::kRead10, CommandGate::ReadyMedium, &Read10},
    CommandEntry{mmc::kRead12, CommandGate::ReadyMedium, &Read12},
    CommandEntry{mmc::kReadCdMsf, CommandGate::ReadyMedium, &ReadCdMsf},
    CommandEntry{mmc::kReadCd, CommandGate::ReadyMedium, &ReadCd},
};

} // namespace

std::span<const CommandEntry> ReadCommands() {
    return kReadCommands;
}

} // namespace pelvor::platform
