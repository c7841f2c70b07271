// Byte-level building blocks of the MPEG-2 program stream a VOB is made of, as the VOB
// muxer and the NAV pack lay them out: time-stamp fields, the pack header with its system
// clock reference, the fixed system header and a PES header builder. Everything is
// big-endian; builders write into fixed-extent spans or into a ByteWriter, which knows
// where its buffer ends and writes nothing past it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/byte_order.h"

namespace pelvor {

constexpr std::size_t kPackHeaderSize = 14;
constexpr std::size_t kSystemHeaderSize = 24;

// SCR step from one pack to the next in 27 MHz ticks: 2048 bytes at 10.08 Mbit/s.
constexpr std::uint64_t ScrPackIncrement = 43886;

// Start code, zero SCR, program_mux_rate 25200 and no stuffing.
constexpr std::array<std::uint8_t, kPackHeaderSize> kPackHeaderTemplate = {
    0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};

// rate_bound 25200, audio and video locked, one video stream, and the P-STD bounds of all
// video (237,568 bytes), all audio (4,096), private stream 1 (59,392) and 2 (2,048).
constexpr std::array<std::uint8_t, kSystemHeaderSize> kSystemHeaderTemplate = {
    0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x00, 0xE1, 0x7F,
    0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};

// Prefixes of the 5-byte time-stamp field.
constexpr std::uint8_t kPtsOnlyPrefix = 2;
constexpr std::uint8_t kPtsWithDtsPrefix = 3;
constexpr std::uint8_t kDtsPrefix = 1;

// P-STD buffer fields the muxer writes: scale and size in its units.
constexpr std::uint16_t kPStdVideo = 0x60E8;          // scale 1, 232 units
constexpr std::uint16_t kPStdPrivateStream1 = 0x603A; // scale 1, 58 units
constexpr std::uint16_t kPStdMpegAudio = 0x4020;      // scale 0, 32 units

// Writes a 33-bit PTS or DTS with its 4-bit prefix and marker bits.
void EncodePtsField(std::span<std::uint8_t, 5> Dest, std::uint8_t Prefix, std::uint64_t Value);
// Writes the pack header's SCR field from a 27 MHz count (ISO/IEC 13818-1 layout).
void EncodeScrField(std::span<std::uint8_t, 6> Dest, std::uint64_t Value);

// The pack header with Scr, which then advances by ScrPackIncrement. The cursor form
// answers the 14 bytes it takes.
void WritePackHeader(std::span<std::uint8_t, kPackHeaderSize> Header, std::uint64_t& Scr);
int WritePackHeader(ByteWriter& Cursor, std::uint64_t& Scr);
void WriteSystemHeader(std::span<std::uint8_t, kSystemHeaderSize> Header);
int WriteSystemHeader(ByteWriter& Cursor);

// 9 fixed bytes and up to 255 bytes of header data. Flags are addressed by bit number k:
// byte 6 + k / 8, bit k % 8.
using TPesHeaderBuffer = std::array<std::uint8_t, 9 + 255>;
constexpr unsigned kPesFlagPts = 15;
constexpr unsigned kPesFlagDts = 14;
constexpr unsigned kPesFlagExtension = 8;

// A PES header with PTS and DTS (answers 19), with PTS (14) or without time stamps (9). The
// packet length holds a placeholder until SetPesPacketLength.
int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId, std::uint64_t Pts,
                   std::uint64_t Dts);
int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId, std::uint64_t Pts);
int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId);

// Adds the PES extension with the P-STD buffer field; the data length byte is corrected by
// the next EmitPesHeader or SetPesHeaderDataLength.
void SetPesPStdBuffer(TPesHeaderBuffer& Header, std::uint16_t Value);
void SetPesHeaderDataLength(TPesHeaderBuffer& Header, std::uint8_t Minimum);
// 9 + the data length; up to 264, so wider than a byte.
unsigned PesHeaderSize(const TPesHeaderBuffer& Header);
void SetPesPacketLength(TPesHeaderBuffer& Header, std::uint16_t Value);
// Writes the header and the stuffing its data length byte asks for (raising the byte to
// the computed length first); answers the bytes that take. A cursor too short for them
// writes nothing and fails.
int EmitPesHeader(TPesHeaderBuffer& Header, ByteWriter& Cursor);

// Keeps the 25 user operations the DVD format defines (bits 0-24).
constexpr std::uint32_t MaskUops25(std::uint32_t Value) {
    return Value & 0x01FFFFFF;
}

} // namespace pelvor
