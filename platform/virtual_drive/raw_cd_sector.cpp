/*
 * Computes the bytes of a raw CD sector and its Q sub-channel from a sector number and the user
 * data. Both the sector header and Q take their absolute time from the same conversion, so they
 * agree for one sector number. The two Q outputs share one 12-byte Q block, either copied whole or
 * spread bit by bit. The checksum and scrambling tables are built on first use and then kept.
 */
#include "platform/virtual_drive/raw_cd_sector.h"

#include <algorithm>

#include "foundation/byte_order.h"

namespace pelvor::platform {
namespace {

constexpr std::size_t kHeaderEnd = 16;
constexpr std::size_t kEdcOffset = 2064;

std::uint8_t Bcd(std::uint32_t value) {
    return static_cast<std::uint8_t>(value / 10 << 4 | value % 10);
}

// Minute, second, frame in BCD of an address counted with the 150-frame pregap.
void StoreBcdMsf(std::uint8_t* at, std::uint32_t lba) {
    // Sector 0 becomes frame 150, stored as 00 02 00; minutes wrap at 100 because a BCD byte holds
    // two digits.
    const std::uint32_t frames = lba + 150;
    at[0] = Bcd(frames / 4500 % 100);
    at[1] = Bcd(frames / 75 % 60);
    at[2] = Bcd(frames % 75);
}

std::array<std::uint32_t, 256> EdcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t edc = i;
        for (int bit = 0; bit < 8; ++bit)
            edc = edc >> 1 ^ (edc & 1 ? 0xD8018001u : 0);
        table[i] = edc;
    }
    return table;
}

std::array<std::uint8_t, 2340> Scrambler() {
    std::array<std::uint8_t, 2340> table{};
    // A 15-bit register starting at 1 is output lowest bit first, with the XOR of its two lowest
    // bits fed back at bit 14. The table starts 0x01, 0x80.
    std::uint16_t shift = 1;
    for (std::uint8_t& byte : table) {
        for (int bit = 0; bit < 8; ++bit) {
            byte |= static_cast<std::uint8_t>((shift & 1) << bit);
            const std::uint16_t feedback = (shift ^ shift >> 1) & 1;
            shift = static_cast<std::uint16_t>(shift >> 1 | feedback << 14);
        }
    }
    return table;
}

// CRC-16/CCITT of the Q data, stored inverted.
std::uint16_t QCrc(std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

std::array<std::uint8_t, 12> QChannel(std::uint32_t lba) {
    std::array<std::uint8_t, 12> q{};
    q[0] = 0x41; // data track, ADR 1
    q[1] = 0x01; // track 1
    q[2] = 0x01; // index 1
    // The track starts at sector 0, so relative time has no pregap: sector 0 gives 00:00:00 here
    // and 00:02:00 as absolute time.
    const std::uint32_t relative = lba;
    q[3] = Bcd(relative / 4500 % 100);
    q[4] = Bcd(relative / 75 % 60);
    q[5] = Bcd(relative % 75);
    StoreBcdMsf(&q[7], lba);
    // The CRC covers bytes 0-9, so it has to come after all of them are set.
    StoreBE16(&q[10], QCrc(std::span(q).first(10)));
    return q;
}

} // namespace

std::array<std::uint8_t, kRawCdSectorSize> MakeRawCdSector(std::uint32_t lba,
                                                           std::span<const std::uint8_t> userData) {
    static const std::array<std::uint32_t, 256> kEdc = EdcTable();
    std::array<std::uint8_t, kRawCdSectorSize> sector{};
    std::fill_n(sector.begin() + 1, 10, std::uint8_t{0xFF});
    StoreBcdMsf(&sector[12], lba);
    sector[15] = 1; // mode 1
    // Shorter user data leaves the rest of the field zero, and anything beyond 2048 bytes is
    // ignored.
    std::copy_n(userData.begin(), std::min<std::size_t>(userData.size(), 2048),
                sector.begin() + kHeaderEnd);
    // The EDC runs over sync, header and user data, bytes 0-2063, so these must be final before
    // this loop.
    std::uint32_t edc = 0;
    for (std::size_t i = 0; i < kEdcOffset; ++i)
        edc = edc >> 8 ^ kEdc[(edc ^ sector[i]) & 0xFF];
    StoreLE32(&sector[kEdcOffset], edc);
    return sector;
}

void ScrambleRawCdSector(std::span<std::uint8_t, kRawCdSectorSize> sector) {
    static const std::array<std::uint8_t, 2340> kScrambler = Scrambler();
    for (std::size_t i = 0; i < kScrambler.size(); ++i)
        sector[12 + i] ^= kScrambler[i];
}

std::array<std::uint8_t, 16> MakeFormattedQ(std::uint32_t lba) {
    std::array<std::uint8_t, 16> formatted{};
    const std::array<std::uint8_t, 12> q = QChannel(lba);
    std::copy(q.begin(), q.end(), formatted.begin());
    return formatted;
}

std::array<std::uint8_t, 96> MakeRawSubchannel(std::uint32_t lba) {
    const std::array<std::uint8_t, 12> q = QChannel(lba);
    std::array<std::uint8_t, 96> raw{};
    // Q bits go out highest first, one per byte: q[0] = 0x41 sets 0x40 in raw bytes 1 and 7.
    for (std::size_t j = 0; j < raw.size(); ++j)
        if (q[j / 8] >> (7 - j % 8) & 1) raw[j] |= 0x40; // Q is the second channel
    return raw;
}

} // namespace pelvor::platform
