#include "media/demux/mp4/mp4_sound_silence.h"

namespace pelvor {

namespace {

constexpr std::uint8_t kUnsignedSilence = 0x80;

// Where a sound sample description's fields lie, from the description's start: its type,
// the sample size of versions 0 and 1, and the bits and flags of version 2 (the QuickTime
// layout FFmpeg's reader follows).
constexpr std::size_t kEntryType = 4;
constexpr std::size_t kSampleBits = 26;
constexpr std::size_t kVersion2Bits = 56;
constexpr std::size_t kVersion2Flags = 60;
constexpr std::size_t kVersion2End = 64;
// Version 2 flags: floating point, signed integer.
constexpr std::uint32_t kFloatFlag = 1u << 0;
constexpr std::uint32_t kSignedFlag = 1u << 2;

// The formats whose silence is one byte other than 0, whatever their sample size says.
struct TFormatSilence {
    std::uint32_t type;
    std::uint8_t silence;
};
constexpr TFormatSilence kFormatSilences[] = {
    {.type = Mp4BoxType("ulaw"), .silence = 0xFF}, // the code of 0
    {.type = Mp4BoxType("alaw"), .silence = 0xD5}, // the code nearest 0
};

// The 16-bit sample size of versions 0 and 1, read with the two bytes after it.
std::uint32_t SoundSampleBits(const TMp4MovieBytes& movie, std::size_t entry) {
    return movie.Be32(entry + kSampleBits) >> 16;
}

// 'raw ' is unsigned 8-bit PCM unless its sample size says 16 bits (big-endian signed, as
// FFmpeg's reader takes it); 'lpcm' is unsigned when its flags say neither signed nor float.
bool UnsignedBytePcm(const TMp4MovieBytes& movie, std::size_t entry, std::size_t entry_size,
                     std::uint32_t type) {
    if (type == Mp4BoxType("raw ")) return SoundSampleBits(movie, entry) != 16;
    if (type != Mp4BoxType("lpcm") || entry_size < kVersion2End) return false;
    return movie.Be32(entry + kVersion2Bits) == 8 &&
           !(movie.Be32(entry + kVersion2Flags) & (kFloatFlag | kSignedFlag));
}

} // namespace

std::uint8_t Mp4SoundSilenceByte(const TMp4MovieBytes& movie, const TMp4Box& descriptions) {
    // The full box header, version and flags, and the count before the first description.
    const std::size_t entry = descriptions.body() + 8;
    const std::size_t end = descriptions.at + descriptions.size;
    if (!descriptions.found() || entry + kSampleBits + 4 > end) return 0;
    const std::size_t entry_size = movie.Be32(entry);
    if (entry_size < kSampleBits + 4 || entry_size > end - entry) return 0;
    const std::uint32_t type = movie.Be32(entry + kEntryType);
    if (UnsignedBytePcm(movie, entry, entry_size, type)) return kUnsignedSilence;
    for (const TFormatSilence& format : kFormatSilences)
        if (format.type == type) return format.silence;
    return 0;
}

} // namespace pelvor
