// DTS core frame headers in their four packings and DTS-HD substream headers (ETSI TS 102
// 114). Every length a header gives is checked against the bytes at hand by the caller
// through the sizes answered here; the readers never look past `size`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelvor {

enum class EDtsSync : std::uint8_t {
    None = 0,
    Core16BE = 1,
    Core16LE = 2,
    Core14BE = 3,
    Core14LE = 4,
    Substream = 5,
};

// The sync kind of the four bytes at `data`.
EDtsSync DtsSyncKind(const std::uint8_t* data);

// Bytes a core header needs at hand to be decoded.
inline constexpr int kDtsCoreHeaderBytes = 14;
inline constexpr int kDtsCore14HeaderBytes = 16;

struct TDtsHeader {
    EDtsSync sync = EDtsSync::None;
    int frame_bytes = 0; // in the stream's packing (14-bit kinds scaled by 16 / 14)
    int channels = 0;
    std::uint64_t channel_layout = 0; // FFmpeg's channel mask
    int sample_rate = 0;
    int bit_rate = 0;
    int bits_per_sample = 0;
    int samples = 0; // per frame
    int dialog_normalisation = 0;
    int frame_type = 0; // 1: normal
    int deficit_samples = 0;
    bool crc_present = false;
    int pcm_blocks = 0; // the blocks of 32 samples, less one
    int amode = 0;
    int lfe = 0;
    int encoder_version = 0;
};

// A core header at `data` (size bytes at hand) of a normal frame (frame type 1, no deficit
// samples, a known channel arrangement); false when there is none or too few bytes.
bool DecodeDtsCoreHeader(const std::uint8_t* data, int size, TDtsHeader& header);
// The header's fields of any core frame, with nothing refused but a missing sync word or
// too few bytes (channels stay 0 for an unknown arrangement).
bool DecodeDtsCoreFields(const std::uint8_t* data, int size, TDtsHeader& header);

struct TDtsHD_Asset {
    bool TypeDescrPresent = false;
    int bufpos = 0;   // the descriptor's offset in the substream
    int fullsize = 0; // the asset's size in bytes
    int headersize = 0;
    int CorePackets = 0;
    int DescriptorDataForAssetIndex = 0;
    int TypeDescriptor = 0;
    bool One2OneMapChannels2Speakers = false;
    bool EmbeddedStereo = false;
    bool EmbeddedSixCh = false;
    bool SpkrMaskEnabled = false;
    int NumBits4SAMask = 0;
    std::array<char, 4> LanguageDescr{};
    std::string InfText;
    int BitResolution = 0;
    int MaxSampleRate = 0;
    int TotalNumChannels = 0;
    std::uint64_t SpeakerActivityMask = 0;
};

struct TDtsHD_ssMask {
    std::uint32_t ActiveExtSSMask = 0;
    std::array<std::uint8_t, 4> ActiveAssetMask{};
};

inline constexpr int kDtsHdMaxPresentations = 8;
inline constexpr int kDtsHdMaxAssets = 8;

struct TDtsHdHeader {
    int user_bits = 0;
    int substream_index = 0;
    int header_bytes = 0;
    int frame_bytes = 0; // the whole substream
    bool static_fields = false;
    int reference_clock = 0;
    int frame_duration = 0;
    std::int64_t time_stamp = -1;
    int presentations = 0;
    int assets = 0;
    std::array<TDtsHD_ssMask, kDtsHdMaxPresentations> masks{};
    std::array<TDtsHD_Asset, kDtsHdMaxAssets> asset{};
};

// Substream sizes at `data` (the sync word first): false when fewer than the few bytes that
// hold them are at hand.
bool DecodeDtsHdSizes(const std::uint8_t* data, int size, TDtsHdHeader& header);
// The whole substream header, with its asset descriptors, each read within its own
// descriptor size; false when the header or a descriptor claims more than `size` bytes or
// more than the substream holds.
bool ReadDtsHdHeader(const std::uint8_t* data, int size, TDtsHdHeader& header);

} // namespace pelvor
