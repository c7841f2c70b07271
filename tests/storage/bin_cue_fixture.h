// BIN/CUE images made from an ISO image at test time, as a CD burning program reading a data
// disc raw would keep them: every 2048-byte sector of the ISO becomes a 2352-byte sector with
// the sync pattern, the header (BCD address counted from 00:02:00, mode byte), in mode 2 the
// form 1 sub-header, the user data and its EDC; the ECC bytes stay zero.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/virtual_drive/raw_cd_sector.h"

namespace pelvor::test {

enum class RawTrackMode { Mode1, Mode2Form1 };

namespace bin_cue_fixture {

constexpr std::size_t kUserBytes = 2048;

// The EDC of ECMA-130: a CRC-32 over the polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1)
// of the reflected bits, stored least significant byte first.
inline std::uint32_t Edc(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t edc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        edc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0);
    }
    return edc;
}

inline std::uint8_t Bcd(std::uint32_t value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

// Mode 2 form 1: sub-header (file 0, channel 0, data, coding 0) twice, user data at 24, EDC
// over sub-header and data.
inline std::array<std::uint8_t, 2352> Mode2Form1Sector(std::uint32_t lba,
                                                       const std::uint8_t* userData) {
    std::array<std::uint8_t, 2352> sector{};
    std::fill_n(sector.begin() + 1, 10, std::uint8_t{0xFF});
    const std::uint32_t address = lba + 150;
    sector[12] = Bcd(address / 4500);
    sector[13] = Bcd(address / 75 % 60);
    sector[14] = Bcd(address % 75);
    sector[15] = 2;
    sector[18] = sector[22] = 0x08;
    std::copy_n(userData, kUserBytes, sector.begin() + 24);
    const std::uint32_t edc = Edc(sector.data() + 16, 8 + kUserBytes);
    for (int i = 0; i < 4; ++i)
        sector[2072 + i] = static_cast<std::uint8_t>(edc >> (8 * i));
    return sector;
}

} // namespace bin_cue_fixture

// Writes `bin` from the ISO image and `cue` naming it, one data track; answers the sheet.
inline std::string WriteBinCue(const std::filesystem::path& iso, const std::filesystem::path& bin,
                               const std::filesystem::path& cue, RawTrackMode mode) {
    std::ifstream in(iso, std::ios::binary);
    std::ofstream out(bin, std::ios::binary);
    std::vector<std::uint8_t> user(bin_cue_fixture::kUserBytes);
    for (std::uint32_t lba = 0;
         in.read(reinterpret_cast<char*>(user.data()), static_cast<std::streamsize>(user.size()));
         ++lba) {
        const auto sector = mode == RawTrackMode::Mode1
                                ? platform::MakeRawCdSector(lba, user)
                                : bin_cue_fixture::Mode2Form1Sector(lba, user.data());
        out.write(reinterpret_cast<const char*>(sector.data()),
                  static_cast<std::streamsize>(sector.size()));
    }
    std::ofstream(cue, std::ios::binary)
        << "FILE \"" << bin.filename().string() << "\" BINARY\r\n"
        << "  TRACK 01 " << (mode == RawTrackMode::Mode1 ? "MODE1/2352" : "MODE2/2352") << "\r\n"
        << "    INDEX 01 00:00:00\r\n";
    return cue.string();
}

} // namespace pelvor::test
