/*
 * Builds MPEG-2 program stream headers byte by byte. Pack headers are copied from a template and
 * patched with the clock, while PES headers grow in a buffer the caller owns. WritePesHeader
 * starts such a buffer with flags and time stamps, SetPesPStdBuffer and the length setters adjust
 * it, and EmitPesHeader sends it to the cursor. The flag bits in the buffer tie these steps
 * together: field offsets and lengths are derived from them, so the time stamps must be in place
 * before the extension is added.
 */
#include "dvd/mux/program_stream.h"

#include <algorithm>

namespace pelvor {
namespace {

constexpr std::size_t kPesFixedSize = 9;
constexpr std::uint8_t kPesExtensionPStdFlag = 0x10;

// Bit counts up from byte 6, so kPesFlagPts (15) is the top bit of byte 7 and kPesFlagExtension
// (8) its lowest.
bool PesFlag(const TPesHeaderBuffer& Header, unsigned Bit) {
    return (Header[6 + Bit / 8] >> (Bit % 8)) & 1;
}

void SetPesFlag(TPesHeaderBuffer& Header, unsigned Bit) {
    Header[6 + Bit / 8] |= static_cast<std::uint8_t>(1u << (Bit % 8));
}

// The extension flags byte follows the time stamps.
std::size_t PesExtensionOffset(const TPesHeaderBuffer& Header) {
    std::size_t offset = kPesFixedSize;
    // With a PTS alone the extension starts at byte 14, with PTS and DTS at 19.
    if (PesFlag(Header, kPesFlagPts)) offset += 5;
    if (PesFlag(Header, kPesFlagDts)) offset += 5;
    return offset;
}

void StartPesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId, std::uint8_t Flags,
                    std::uint8_t DataLength) {
    Header[0] = 0x00;
    Header[1] = 0x00;
    Header[2] = 0x01;
    Header[3] = StreamId;
    // 2028 fits a packet that fills its pack: 2048 less the 14-byte pack header and the 6 bytes up
    // to the end of this field.
    StoreBE16(&Header[4], 2028); // placeholder until the packet is laid out
    Header[6] = 0x80;
    Header[7] = Flags;
    Header[8] = DataLength;
}

// Header data length the flags call for: time stamps and the extension.
unsigned PesComputedDataLength(const TPesHeaderBuffer& Header) {
    unsigned length = PesExtensionOffset(Header) - kPesFixedSize;
    if (PesFlag(Header, kPesFlagExtension)) {
        length += 1;
        // One byte of extension flags plus two of P-STD: a PTS-only header then needs 5 + 3 = 8.
        if (Header[PesExtensionOffset(Header)] & kPesExtensionPStdFlag) length += 2;
    }
    return length;
}

} // namespace

void EncodePtsField(std::span<std::uint8_t, 5> Dest, std::uint8_t Prefix, std::uint64_t Value) {
    // The 33 bits go out in groups of 3, 8, 7, 8 and 7, with a marker bit closing the first, third
    // and fifth byte. 90000 with prefix 2 becomes 21 00 05 BF 21.
    Dest[0] = static_cast<std::uint8_t>((Prefix << 4) | (((Value >> 30) & 7) << 1) | 1);
    Dest[1] = static_cast<std::uint8_t>(Value >> 22);
    Dest[2] = static_cast<std::uint8_t>((((Value >> 15) & 0x7F) << 1) | 1);
    Dest[3] = static_cast<std::uint8_t>(Value >> 7);
    Dest[4] = static_cast<std::uint8_t>(((Value & 0x7F) << 1) | 1);
}

void EncodeScrField(std::span<std::uint8_t, 6> Dest, std::uint64_t Value) {
    // The 27 MHz count splits into a 90 kHz base and a remainder of 0 to 299. 43886 gives base 146
    // and remainder 86, written as 44 00 04 04 94 AD.
    const std::uint64_t base = Value / 300;
    const std::uint64_t ext = Value % 300;
    Dest[0] = static_cast<std::uint8_t>(0x44 | (((base >> 30) & 7) << 3) | ((base >> 28) & 3));
    Dest[1] = static_cast<std::uint8_t>(base >> 20);
    Dest[2] = static_cast<std::uint8_t>((((base >> 15) & 0x1F) << 3) | 0x04 | ((base >> 13) & 3));
    Dest[3] = static_cast<std::uint8_t>(base >> 5);
    Dest[4] = static_cast<std::uint8_t>(((base & 0x1F) << 3) | 0x04 | ((ext >> 7) & 3));
    Dest[5] = static_cast<std::uint8_t>(((ext & 0x7F) << 1) | 1);
}

void WritePackHeader(std::span<std::uint8_t, kPackHeaderSize> Header, std::uint64_t& Scr) {
    std::copy(kPackHeaderTemplate.begin(), kPackHeaderTemplate.end(), Header.begin());
    EncodeScrField(Header.subspan<4, 6>(), Scr);
    // Advancing after the encoding lets the first pack carry the caller's starting value.
    Scr += ScrPackIncrement;
}

int WritePackHeader(ByteWriter& Cursor, std::uint64_t& Scr) {
    std::array<std::uint8_t, kPackHeaderSize> header;
    WritePackHeader(header, Scr);
    Cursor.Bytes(header);
    return kPackHeaderSize;
}

void WriteSystemHeader(std::span<std::uint8_t, kSystemHeaderSize> Header) {
    std::copy(kSystemHeaderTemplate.begin(), kSystemHeaderTemplate.end(), Header.begin());
}

int WriteSystemHeader(ByteWriter& Cursor) {
    Cursor.Bytes(kSystemHeaderTemplate);
    return kSystemHeaderSize;
}

int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId, std::uint64_t Pts,
                   std::uint64_t Dts) {
    StartPesHeader(Header, StreamId, 0xC0, 10);
    EncodePtsField(std::span(Header).subspan<9, 5>(), kPtsWithDtsPrefix, Pts);
    EncodePtsField(std::span(Header).subspan<14, 5>(), kDtsPrefix, Dts);
    return 19;
}

int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId, std::uint64_t Pts) {
    StartPesHeader(Header, StreamId, 0x80, 5);
    EncodePtsField(std::span(Header).subspan<9, 5>(), kPtsOnlyPrefix, Pts);
    return 14;
}

int WritePesHeader(TPesHeaderBuffer& Header, std::uint8_t StreamId) {
    StartPesHeader(Header, StreamId, 0, 0);
    return 9;
}

void SetPesPStdBuffer(TPesHeaderBuffer& Header, std::uint16_t Value) {
    SetPesFlag(Header, kPesFlagExtension);
    const std::size_t at = PesExtensionOffset(Header);
    Header[at] = 0x1E; // P-STD_buffer_flag and the three reserved bits
    StoreBE16(&Header[at + 1], Value);
}

void SetPesHeaderDataLength(TPesHeaderBuffer& Header, std::uint8_t Minimum) {
    // A Minimum above the computed length asks for stuffing; a smaller one cannot cut into the
    // fields.
    Header[8] =
        static_cast<std::uint8_t>(std::max<unsigned>(PesComputedDataLength(Header), Minimum));
}

unsigned PesHeaderSize(const TPesHeaderBuffer& Header) {
    // Byte 8 is stale between SetPesPStdBuffer and the next length update: it may still read 5
    // where 8 are needed, hence the maximum.
    return kPesFixedSize + std::max<unsigned>(Header[8], PesComputedDataLength(Header));
}

void SetPesPacketLength(TPesHeaderBuffer& Header, std::uint16_t Value) {
    StoreBE16(&Header[4], Value);
}

int EmitPesHeader(TPesHeaderBuffer& Header, ByteWriter& Cursor) {
    const unsigned computed = PesComputedDataLength(Header);
    SetPesHeaderDataLength(Header, Header[8]);
    // Header and stuffing go out in one write, so a short cursor receives none of them.
    TPesHeaderBuffer out = Header;
    const std::size_t size = kPesFixedSize + Header[8];
    // The stuffing goes into the copy, so of the caller's header only byte 8 may change.
    std::fill(out.begin() + kPesFixedSize + computed, out.begin() + size, 0xFF);
    Cursor.Bytes(std::span(out).first(size));
    return static_cast<int>(size);
}

} // namespace pelvor
