/*
 * Decodes DTS core headers and DTS-HD substream headers. A core header is first brought into the
 * 16-bit big-endian packing, so that DecodeDtsCoreFields reads one bit layout for all four;
 * DecodeDtsCoreHeader adds its refusals on top. For substreams, ReadDtsHdHeader starts from the
 * sizes DecodeDtsHdSizes finds and then walks the asset descriptors, each within its own bounds.
 * These work on local copies and leave the caller's header alone when they fail, but
 * DecodeDtsHdSizes writes straight into it and may have set fields when it answers false.
 */
#include "media/parsers/dts_header.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "media/bits/bit_reader.h"
#include "media/bits/bit_writer.h"

namespace pelvor {

namespace {

// The four core words are one sync word in four packings. Cut into 14-bit words, 0x7FFE8001 begins
// 0x1FFF, 0x2800; with the sign bit carried into the top two bits the second becomes 0xE800, hence
// 0x1FFFE800. The LE forms swap the two bytes of each 16-bit word.
constexpr std::uint32_t kDtsSyncCore16BE = 0x7FFE8001;
constexpr std::uint32_t kDtsSyncCore16LE = 0xFE7F0180;
constexpr std::uint32_t kDtsSyncCore14BE = 0x1FFFE800;
constexpr std::uint32_t kDtsSyncCore14LE = 0xFF1F00E8;
constexpr std::uint32_t kDtsSyncSubstream = 0x64582025;

// A 0 here and in the bit rates marks a code that names no rate. The core decoders pass it on
// without refusing the header.
constexpr std::array<int, 16> kDtsCoreSampleRates = {
    0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
constexpr std::array<int, 32> kDtsCoreBitRates = {
    32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
    256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
    960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
    1536000, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};
constexpr std::array<int, 16> kDtsChannelsByAmode = {1, 2, 2, 2, 2, 3, 3, 4,
                                                     4, 5, 6, 6, 6, 7, 8, 8};
// Each mask has as many bits set as kDtsChannelsByAmode counts for the same amode, and none
// contains the LFE bit, which is added apart. The two tables have to change together.
constexpr std::array<std::uint64_t, 16> kDtsLayoutByAmode = {
    0x4,   0x3,   0x3,   0x3,   0x3,   0x7,   0x103, 0x107,
    0x603, 0x607, 0x6C3, 0x837, 0x137, 0x6C7, 0x6F3, 0xEC7};
constexpr std::uint64_t kDtsLfeMask = 0x8;
constexpr std::array<int, 16> kDtsHdMaxSampleRates = {8000,  16000, 32000,  64000,  128000, 22050,
                                                      44100, 88200, 176400, 352800, 12000,  24000,
                                                      48000, 96000, 192000, 384000};

// The first 14 bytes of a core header in the 16-bit big-endian packing.
bool DtsCoreHeaderBytes(const std::uint8_t* data, int size, EDtsSync sync,
                        std::array<std::uint8_t, kDtsCoreHeaderBytes>& out) {
    switch (sync) {
    case EDtsSync::Core16BE:
        if (size < kDtsCoreHeaderBytes) return false;
        std::copy_n(data, kDtsCoreHeaderBytes, out.begin());
        return true;
    case EDtsSync::Core16LE:
        if (size < kDtsCoreHeaderBytes) return false;
        // Swapping the bytes of each 16-bit word gives the big-endian order.
        for (int i = 0; i < kDtsCoreHeaderBytes; i += 2) {
            out[static_cast<std::size_t>(i)] = data[i + 1];
            out[static_cast<std::size_t>(i + 1)] = data[i];
        }
        return true;
    case EDtsSync::Core14BE:
    case EDtsSync::Core14LE: {
        // Eight 14-bit words carry the 112 header bits.
        if (size < kDtsCore14HeaderBytes) return false;
        TBitWriter writer;
        init_bit_writer(writer, out.data(), kDtsCoreHeaderBytes * 8);
        for (int i = 0; i < kDtsCore14HeaderBytes; i += 2) {
            const std::uint32_t word =
                sync == EDtsSync::Core14BE ? LoadBE16(data + i) : LoadLE16(data + i);
            // The top two bits of each word are padding and are dropped: 0xE800 becomes 0x2800,
            // which restores the bits of the plain sync word.
            put_bits(writer, word & 0x3FFF, 14);
        }
        return true;
    }
    // A substream or no sync word at all: DecodeDtsCoreFields refuses on this answer.
    default:
        return false;
    }
}

} // namespace

// Reads four bytes without a size to check, so the callers here test `size` first.
EDtsSync DtsSyncKind(const std::uint8_t* data) {
    switch (LoadBE32(data)) {
    case kDtsSyncCore16BE:
        return EDtsSync::Core16BE;
    case kDtsSyncCore16LE:
        return EDtsSync::Core16LE;
    case kDtsSyncCore14BE:
        return EDtsSync::Core14BE;
    case kDtsSyncCore14LE:
        return EDtsSync::Core14LE;
    case kDtsSyncSubstream:
        return EDtsSync::Substream;
    default:
        return EDtsSync::None;
    }
}

bool DecodeDtsCoreFields(const std::uint8_t* data, int size, TDtsHeader& header) {
    if (size < 4) return false;
    const EDtsSync sync = DtsSyncKind(data);
    std::array<std::uint8_t, kDtsCoreHeaderBytes> bytes{};
    if (!DtsCoreHeaderBytes(data, size, sync, bytes)) return false;
    TBitReader bits;
    init_bit_reader(bits, bytes.data(), kDtsCoreHeaderBytes * 8);
    skip_bits(bits, 32);
    TDtsHeader decoded;
    decoded.sync = sync;
    decoded.frame_type = static_cast<int>(get_bit(bits));
    decoded.deficit_samples = static_cast<int>(get_bits(bits, 5));
    decoded.crc_present = get_bit(bits) != 0;
    decoded.pcm_blocks = static_cast<int>(get_bits(bits, 7));
    decoded.frame_bytes = static_cast<int>(get_bits(bits, 14)) + 1;
    // 14-bit packing spends 16 bits of the stream on 14 of the frame: a field of 1791 means 1792
    // bytes, which take up 2048 in the stream.
    if (sync == EDtsSync::Core14BE || sync == EDtsSync::Core14LE)
        decoded.frame_bytes = decoded.frame_bytes * 16 / 14;
    decoded.amode = static_cast<int>(get_bits(bits, 6));
    decoded.sample_rate = kDtsCoreSampleRates[get_bits(bits, 4)];
    decoded.bit_rate = kDtsCoreBitRates[get_bits(bits, 5)];
    skip_bits(bits, 1 + 1 + 1 + 1 + 1 + 3 + 1 + 1); // mix, dynamics, time stamp, aux, HDCD,
                                                    // extension id and flag, ASPF
    decoded.lfe = static_cast<int>(get_bits(bits, 2));
    skip_bits(bits, 1); // predictor history
    if (decoded.crc_present) skip_bits(bits, 16);
    skip_bits(bits, 1); // multirate interpolator
    decoded.encoder_version = static_cast<int>(get_bits(bits, 4));
    skip_bits(bits, 2); // copy history
    const int resolution = static_cast<int>(get_bits(bits, 3));
    // Codes 0 and 1 give 16 bits, 2 and 3 give 20, and 4 to 7 give 24.
    decoded.bits_per_sample = resolution < 2 ? 16 : resolution <= 3 ? 20 : 24;
    skip_bits(bits, 2); // front and surround sum
    const int dialog = static_cast<int>(get_bits(bits, 4));
    // The meaning of the 4 bits depends on the encoder version: a value of 5 gives -5 for version
    // 6, -21 for version 7 and 0 for any other.
    decoded.dialog_normalisation = decoded.encoder_version == 6   ? -dialog
                                   : decoded.encoder_version == 7 ? -dialog - 16
                                                                  : 0;
    const bool has_lfe = decoded.lfe == 1 || decoded.lfe == 2;
    // amode has 6 bits but the tables hold 16 entries; a larger value leaves channels and layout
    // at 0. amode 9 with lfe 2 gives 5 + 1 = 6 channels and 0x607 | 0x8 = 0x60F.
    if (decoded.amode <= 15) {
        decoded.channels = kDtsChannelsByAmode[static_cast<std::size_t>(decoded.amode)] + has_lfe;
        decoded.channel_layout = kDtsLayoutByAmode[static_cast<std::size_t>(decoded.amode)] |
                                 (has_lfe ? kDtsLfeMask : 0);
    }
    // The field holds the blocks less one: 15 gives 16 * 32 = 512 samples.
    decoded.samples = (decoded.pcm_blocks + 1) * 32;
    header = decoded;
    return true;
}

// With an amode above 15 refused, a true answer means at least one channel; the sample rate and
// bit rate may still be 0, as the tables give them.
bool DecodeDtsCoreHeader(const std::uint8_t* data, int size, TDtsHeader& header) {
    TDtsHeader decoded;
    if (!DecodeDtsCoreFields(data, size, decoded)) return false;
    // A normal frame: frame type 1 and a deficit sample count of 31.
    if (decoded.frame_type != 1 || decoded.deficit_samples != 31 || decoded.amode > 15)
        return false;
    header = decoded;
    return true;
}

bool DecodeDtsHdSizes(const std::uint8_t* data, int size, TDtsHdHeader& header) {
    constexpr int kDtsHdSizeBytes = 10; // sync, user bits, index and the two sizes
    if (size < kDtsHdSizeBytes || DtsSyncKind(data) != EDtsSync::Substream) return false;
    TBitReader bits;
    init_bit_reader(bits, data, kDtsHdSizeBytes * 8);
    skip_bits(bits, 32);
    header.user_bits = static_cast<int>(get_bits(bits, 8));
    header.substream_index = static_cast<int>(get_bits(bits, 2));
    // The flag chooses the width of both size fields. In the wide form they end at bit 75, which
    // is why 10 bytes must be at hand.
    const bool wide = get_bit(bits) != 0;
    header.header_bytes = static_cast<int>(get_bits(bits, wide ? 12 : 8)) + 1;
    header.frame_bytes = static_cast<int>(get_bits(bits, wide ? 20 : 16)) + 1;
    return header.header_bytes <= header.frame_bytes;
}

namespace {

// One asset descriptor: `bits` ends where the descriptor does.
void ReadDtsHdAssetDescriptor(TBitReader bits, bool static_fields, TDtsHD_Asset& asset) {
    skip_bits(bits, 9); // the size, known already
    asset.DescriptorDataForAssetIndex = static_cast<int>(get_bits(bits, 3));
    // Without static fields just the index is taken, and the fields below keep their defaults.
    if (!static_fields) return;
    asset.TypeDescrPresent = get_bit(bits) != 0;
    if (asset.TypeDescrPresent) asset.TypeDescriptor = static_cast<int>(get_bits(bits, 4));
    if (get_bit(bits))
        for (char& letter : asset.LanguageDescr)
            letter = static_cast<char>(get_bits(bits, 8));
    asset.LanguageDescr[3] = 0;
    if (get_bit(bits)) {
        const int length = static_cast<int>(get_bits(bits, 10)) + 1;
        // The text is only taken when the descriptor holds all of it.
        if (length * 8 <= bits_left(bits)) {
            asset.InfText.resize(static_cast<std::size_t>(length));
            read_bit_bytes(bits, reinterpret_cast<std::uint8_t*>(asset.InfText.data()), length);
        } else {
            skip_bits(bits, bits_left(bits));
        }
    }
    // Stored less one, like the channel count below: 23 means 24 bits.
    asset.BitResolution = static_cast<int>(get_bits(bits, 5)) + 1;
    asset.MaxSampleRate = kDtsHdMaxSampleRates[get_bits(bits, 4)];
    asset.TotalNumChannels = static_cast<int>(get_bits(bits, 8)) + 1;
    asset.One2OneMapChannels2Speakers = get_bit(bits) != 0;
    if (!asset.One2OneMapChannels2Speakers) return;
    // Each flag is present in the stream only above its channel count: with 6 channels the stereo
    // flag is read and the six-channel flag is not.
    if (asset.TotalNumChannels > 2) asset.EmbeddedStereo = get_bit(bits) != 0;
    if (asset.TotalNumChannels > 6) asset.EmbeddedSixCh = get_bit(bits) != 0;
    asset.SpkrMaskEnabled = get_bit(bits) != 0;
    if (asset.SpkrMaskEnabled) {
        // The 2-bit code counts groups of four bits, less one: code 3 means a 16-bit mask.
        asset.NumBits4SAMask = (static_cast<int>(get_bits(bits, 2)) + 1) * 4;
        asset.SpeakerActivityMask = get_bits(bits, asset.NumBits4SAMask);
    }
}

} // namespace

bool ReadDtsHdHeader(const std::uint8_t* data, int size, TDtsHdHeader& header) {
    TDtsHdHeader read;
    // Only the header has to be at hand, not the whole substream; the asset sizes are checked
    // further down against the size the substream claims.
    if (!DecodeDtsHdSizes(data, size, read) || read.header_bytes > size) return false;
    TBitReader bits;
    init_bit_reader(bits, data, read.header_bytes * 8);
    // The wide flag is bit 42 of the header, after 32 + 8 + 2 bits, which is bit 5 of byte 5.
    const bool wide = (data[5] >> 5) & 1;
    // Passes over what DecodeDtsHdSizes has read already: 67 bits, or 75 in the wide form.
    skip_bits(bits, 32 + 8 + 2 + 1 + (wide ? 12 + 20 : 8 + 16));
    read.static_fields = get_bit(bits) != 0;
    // These counts stand when the header has no static fields.
    read.presentations = 1;
    read.assets = 1;
    if (read.static_fields) {
        read.reference_clock = static_cast<int>(get_bits(bits, 2));
        read.frame_duration = static_cast<int>(get_bits(bits, 3)) + 1;
        if (get_bit(bits)) {
            const std::int64_t high = get_bits(bits, 32);
            // The time stamp has 36 bits, so it is put together in 64: a high part of 2 and a low
            // part of 5 give 37. Without one, time_stamp stays -1.
            read.time_stamp = (high << 4) | get_bits(bits, 4);
        }
        // Three bits plus one give at most 8, the size of the `masks` and `asset` arrays, so the
        // loops below stay inside them.
        read.presentations = static_cast<int>(get_bits(bits, 3)) + 1;
        read.assets = static_cast<int>(get_bits(bits, 3)) + 1;
        for (int p = 0; p < read.presentations; ++p)
            read.masks[static_cast<std::size_t>(p)].ActiveExtSSMask =
                get_bits(bits, read.substream_index + 1);
        // This needs a loop of its own, because the substream masks of all presentations come
        // before the first asset mask. A byte is present just for the bits set: with substream
        // index 1 and a mask of binary 10, one byte is read for substream 1 and entry 0 stays 0.
        for (int p = 0; p < read.presentations; ++p)
            for (int ss = 0; ss <= read.substream_index; ++ss)
                if ((read.masks[static_cast<std::size_t>(p)].ActiveExtSSMask >> ss) & 1)
                    read.masks[static_cast<std::size_t>(p)]
                        .ActiveAssetMask[static_cast<std::size_t>(ss)] =
                        static_cast<std::uint8_t>(get_bits(bits, 8));
        if (get_bit(bits)) { // mix metadata
            skip_bits(bits, 2);
            const int mask_bits = (static_cast<int>(get_bits(bits, 2)) + 1) * 4;
            const int configs = static_cast<int>(get_bits(bits, 2)) + 1;
            // The values are not kept, but their bits must be passed for the asset sizes to be
            // read in the right place. Codes 1 and 1 mean 8-bit masks and 2 configurations, 16
            // bits in all.
            for (int c = 0; c < configs; ++c)
                skip_bits(bits, mask_bits);
        }
    }
    int asset_bytes = 0;
    for (int a = 0; a < read.assets; ++a) {
        TDtsHD_Asset& asset = read.asset[static_cast<std::size_t>(a)];
        asset.fullsize = static_cast<int>(get_bits(bits, wide ? 20 : 16)) + 1;
        asset_bytes += asset.fullsize;
    }
    // The header and its assets must fit in the substream: 64 + 4000 bytes do not fit in 4000.
    if (read.header_bytes + asset_bytes > read.frame_bytes) return false;
    // Each descriptor starts where the one before it ends, whatever its fields used.
    std::int32_t position = bit_position(bits);
    for (int a = 0; a < read.assets; ++a) {
        TDtsHD_Asset& asset = read.asset[static_cast<std::size_t>(a)];
        TBitReader descriptor = bits;
        descriptor.position = position;
        if (bits_left(descriptor) < 9) return false;
        // The size field counts bytes, less one, and includes itself: 23 gives 24 bytes, 192 bits.
        const std::int32_t descriptor_bits =
            (static_cast<std::int32_t>(get_bits(descriptor, 9)) + 1) * 8;
        // `bits.size` is the end of the header, so no descriptor may run past it.
        if (descriptor_bits > bits.size - position) return false;
        // Goes back over the 9 bits just read, since ReadDtsHdAssetDescriptor skips the size
        // itself.
        descriptor.position = position;
        // `size` is an end counted from the start of the header, not a length, so the position is
        // added.
        descriptor.size = position + descriptor_bits;
        // Rounded down to a whole byte: a descriptor that starts at bit 84 gets 10.
        asset.bufpos = position / 8;
        asset.headersize = descriptor_bits / 8;
        ReadDtsHdAssetDescriptor(descriptor, read.static_fields, asset);
        position += descriptor_bits;
    }
    header = read;
    return true;
}

} // namespace pelvor
