/*
 * Fills the file record and creates the FFmpeg streams from a RealMedia file's headers. The chunks
 * are walked in file order: the properties give duration, flags and the index position, each
 * stream description is parsed from memory by its MIME type, and the data chunk ends the walk.
 * Only then is the index read, because its entries attach to streams already found, and the I/O is
 * put back at the first packet. A stream that cannot be used is mostly kept without a parser so
 * that the others still play, while a description cut short refuses the whole file.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/byte_order.h"
#include "media/bits/fourcc_text.h"
#include "media/demux/real/real_file.h"

namespace pelvor {

namespace {

// A chunk's size field counts these bytes too, so a smaller size is invalid.
constexpr std::uint32_t kChunkHeaderSize = 10; // FourCC, size, version
// Sizes are 32-bit numbers from the file; this bounds the memory one of them can ask for. Of a
// longer chunk only the first part is parsed.
constexpr std::uint32_t kMaxRealHeaderChunk = 1 << 20;
constexpr std::uint32_t kRealAudioTag = 0x2E7261FD; // ".ra" 0xFD
// Interleaved super-blocks are allocated whole: a bound keeps a header from asking for
// more than any real stream needs.
constexpr std::int64_t kMaxSuperBlock = 1 << 24;

// "DATA" becomes 0x41544144, the value a little-endian read of those four bytes gives. Being
// constexpr, the result can be a case label, and the array type admits only literals of four
// characters. The casts to unsigned bytes keep a character above 0x7F from spreading its sign over
// the others.
constexpr std::uint32_t RealTag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// FFmpeg's tags hold a FourCC's first character in the low byte.
std::uint32_t ReadTag(ByteReader& reader) {
    return reader.LE32();
}

// One length byte, then the text. The view borrows the chunk's bytes and must not outlive them.
std::string_view ReadString8(ByteReader& reader) {
    const auto bytes = reader.Bytes(reader.U8());
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// False only when memory runs out; no bytes leave the parameters untouched. The parameters own the
// copy and free it. FFmpeg requires the zeroed padding because its bit readers may read past the
// data's end.
bool SetRealExtradata(AVCodecParameters& parameters, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    auto* data =
        static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data) return false;
    std::copy(bytes.begin(), bytes.end(), data);
    parameters.extradata = data;
    parameters.extradata_size = int(bytes.size());
    return true;
}

// The name is a view without a closing zero, so its length is passed along, cut at 32 characters.
void LogUnknownCodec(AVCodecParameters& parameters, std::string_view name,
                     AVFormatContext& context) {
    // FFmpeg 5.1 keeps no codec name for unknown codecs: the name goes to the log.
    av_log(&context, AV_LOG_VERBOSE, "real: codec %.*s has no decoder here\n",
           int(std::min<std::size_t>(name.size(), 32)), name.data());
    parameters.codec_id = AV_CODEC_ID_NONE;
}

// `mime` points into the chunk being parsed, so this lives no longer than the ReadMdpr call that
// fills it.
struct TMdprHeader {
    std::uint16_t stream_id = 0;
    std::uint32_t max_bitrate = 0, avg_bitrate = 0;
    std::uint32_t start_time = 0, duration = 0;
    std::string_view mime;
};

// Holds only references and serves a single ReadRealHeader call; what it finds goes into the
// FFmpeg context and the file record.
class TRealHeaderReader {
public:
    TRealHeaderReader(AVFormatContext& context, TRealFile& file)
        : FContext(context), FPb(*context.pb), FFile(file) {}
    int Read();

private:
    int ReadMdpr(std::span<const std::uint8_t> chunk);
    int ReadAudio(TRealStream& stream, const TMdprHeader& header, ByteReader codec);
    int ReadRealAudio(TRealStream& stream, AVStream& st, ByteReader& codec);
    int ReadVideo(TRealStream& stream, const TMdprHeader& header, ByteReader codec);
    AVStream* NewStream(TRealStream& stream, const TMdprHeader& header, AVMediaType type);
    void ReadIndex();

    AVFormatContext& FContext;
    AVIOContext& FPb;
    TRealFile& FFile;
};

int TRealHeaderReader::Read() {
    std::uint8_t head[8];
    if (avio_read(&FPb, head, 8) != 8 || std::memcmp(head, ".RMF", 4) != 0) {
        // Only the header names the streams and their codecs: the packets after it cannot
        // be read without it.
        av_log(&FContext, AV_LOG_ERROR,
               "real: no file header (.RMF) at the start: the start of the file is damaged or "
               "missing, and nothing names its streams\n");
        return AVERROR_INVALIDDATA;
    }
    const std::uint32_t header_size = LoadBE32(head + 4);
    avio_rb16(&FPb); // object version
    // A header of 16 bytes has a 2-byte field here: 4 + 4 + 2 + 2 + 4 = 16 with the count.
    // Otherwise the field takes 4 bytes, which makes 18. Reading the wrong width would shift the
    // count and every chunk after it.
    if (header_size == 16)
        avio_rb16(&FPb);
    else
        avio_rb32(&FPb);
    const std::uint32_t header_count = avio_rb32(&FPb);
    for (std::uint32_t n = 0; n < header_count && !avio_feof(&FPb); ++n) {
        const std::int64_t position = avio_tell(&FPb);
        const std::uint32_t fcc = avio_rl32(&FPb);
        const std::uint32_t size = avio_rb32(&FPb);
        avio_rb16(&FPb);
        if (avio_feof(&FPb)) break;
        av_log(&FContext, AV_LOG_VERBOSE, "real: chunk %s (size: 0x%x, ofs: 0x%llx)\n",
               FourCCText(fcc).c_str(), size, static_cast<unsigned long long>(position));
        // A size of 0 would lead the seek below back to this same chunk. The walk stops instead,
        // and the file is refused further down unless its data chunk was found.
        if (size < kChunkHeaderSize) {
            av_log(&FContext, AV_LOG_ERROR, "real: invalid chunksize! (%u)\n", size);
            break;
        }
        const std::int64_t end = position + size;
        // Packets begin right after the two counts, 18 bytes past the chunk's start, and no
        // headers are looked for behind them.
        if (fcc == RealTag("DATA")) {
            avio_rb32(&FPb); // packet count
            avio_rb32(&FPb); // next data header
            FFile.data_offset = avio_tell(&FPb);
            break;
        }
        if (fcc == RealTag("PROP") || fcc == RealTag("MDPR")) {
            // The size check above keeps the subtraction from wrapping round to a huge number.
            std::vector<std::uint8_t> chunk(std::min(size - kChunkHeaderSize, kMaxRealHeaderChunk));
            if (avio_read(&FPb, chunk.data(), int(chunk.size())) != int(chunk.size()))
                return AVERROR_INVALIDDATA;
            if (fcc == RealTag("MDPR")) {
                const int result = ReadMdpr(chunk);
                if (result < 0) return result;
            } else {
                ByteReader prop(chunk);
                // Five 4-byte fields. Those below must be read in this order, even the unused
                // ones, since each read moves the reader on.
                prop.Skip(20); // bit rates, packet sizes, packet count
                FFile.duration = prop.BE32();
                prop.BE32(); // preroll
                FFile.index_offset = prop.BE32();
                prop.BE32(); // data offset
                prop.BE16(); // stream count
                FFile.flags = prop.BE16();
                if (!prop.ok()) return AVERROR_INVALIDDATA;
                static constexpr const char* kFlagNames[] = {
                    "Save allowed", "Perfect play (more buffers)", "live broadcast"};
                for (int bit = 0; bit < 3; ++bit)
                    if (FFile.flags & (1 << bit))
                        av_log(&FContext, AV_LOG_INFO, "real flags: [%s]\n", kFlagNames[bit]);
            }
        }
        // Goes to the chunk's end by its own size, whatever was parsed: this passes over unknown
        // chunks and over what lies beyond the memory bound.
        if (avio_seek(&FPb, end, SEEK_SET) != end) return AVERROR_INVALIDDATA;
    }
    // 0 can only mean that no data chunk was found, as the file header takes up the first bytes.
    if (FFile.data_offset == 0) return AVERROR_INVALIDDATA;
    // From milliseconds to FFmpeg's microseconds: 90000 becomes 90000000. Without the 64-bit cast,
    // durations over about 71 minutes would overflow.
    if (FFile.duration > 0) FContext.duration = std::int64_t(FFile.duration) * 1000;
    if (FFile.index_offset > 0 && (FPb.seekable & AVIO_SEEKABLE_NORMAL)) ReadIndex();
    if (avio_seek(&FPb, FFile.data_offset, SEEK_SET) != FFile.data_offset)
        return AVERROR_INVALIDDATA;
    return 0;
}

// Returns below zero only for errors that end the opening. A stream of a type not handled here is
// still recorded, with no FFmpeg stream, and its packets are skipped by their length.
int TRealHeaderReader::ReadMdpr(std::span<const std::uint8_t> chunk) {
    ByteReader reader(chunk);
    TMdprHeader header;
    header.stream_id = reader.BE16();
    header.max_bitrate = reader.BE32();
    header.avg_bitrate = reader.BE32();
    reader.Skip(8); // packet sizes
    header.start_time = reader.BE32();
    reader.BE32(); // preroll
    header.duration = reader.BE32();
    ReadString8(reader); // description
    header.mime = ReadString8(reader);
    const std::uint32_t codec_size = reader.BE32();
    if (!reader.ok()) return AVERROR_INVALIDDATA;
    // The codec data gets a reader of its own, bounded by its stated size or by what the chunk
    // still holds, so its parsers cannot run into anything behind it.
    const ByteReader codec(reader.Bytes(std::min<std::size_t>(codec_size, reader.Remaining())));
    const std::string_view mime = header.mime;
    TRealStream stream;
    stream.stream_id = header.stream_id;
    int result = 0;
    if (mime.starts_with("audio/")) {
        result = ReadAudio(stream, header, codec);
    } else if (mime.starts_with("video/") && (mime.find("x-pn-realvideo") != mime.npos ||
                                              mime.find("x-pn-multirate-realvideo") != mime.npos)) {
        result = ReadVideo(stream, header, codec);
    } else if (mime.starts_with("application/")) {
        // The stream shows up in FFmpeg as data, but the demuxer skips its payloads.
        if (!NewStream(stream, header, AVMEDIA_TYPE_DATA)) return AVERROR(ENOMEM);
    } else if (mime.starts_with("logical-")) {
        // Logical streams leave no record at all.
        return 0;
    }
    if (result < 0) return result;
    FFile.streams.push_back(std::move(stream));
    return 0;
}

// The context owns the new stream; `stream.st` only points to it. Packet times are in
// milliseconds, so with a time base of 1/1000 they need no conversion.
AVStream* TRealHeaderReader::NewStream(TRealStream& stream, const TMdprHeader& header,
                                       AVMediaType type) {
    AVStream* st = avformat_new_stream(&FContext, nullptr);
    if (!st) return nullptr;
    st->id = header.stream_id;
    st->time_base = {1, 1000};
    st->codecpar->codec_type = type;
    st->duration = header.duration;
    // A start of 0 leaves FFmpeg's "unknown" value in place, which lets ReadIndex set the start
    // from the first index entry.
    if (header.start_time > 0) st->start_time = header.start_time;
    st->codecpar->bit_rate = header.avg_bitrate;
    stream.st = st;
    return st;
}

int TRealHeaderReader::ReadAudio(TRealStream& stream, const TMdprHeader& header, ByteReader codec) {
    const std::string_view mime = header.mime;
    if (mime.find("x-pn-realaudio") != mime.npos ||
        mime.find("x-pn-multirate-realaudio") != mime.npos) {
        // Tested before a stream is made: on a mismatch `st` stays null and the other streams
        // still open.
        if (codec.BE32() != kRealAudioTag) {
            av_log(&FContext, AV_LOG_ERROR, "Can't find .ra in audio codec data\n");
            return 0;
        }
        AVStream* st = NewStream(stream, header, AVMEDIA_TYPE_AUDIO);
        if (!st) return AVERROR(ENOMEM);
        return ReadRealAudio(stream, *st, codec);
    }
    if (mime.find("X-MP3-draft-00") != mime.npos) {
        AVStream* st = NewStream(stream, header, AVMEDIA_TYPE_AUDIO);
        if (!st) return AVERROR(ENOMEM);
        st->codecpar->codec_id = AV_CODEC_ID_MP3ADU;
        // Each packet's payload goes on as it is, with no interleaving to undo.
        stream.parser = ERealParser::Direct;
        return 0;
    }
    if (mime.find("x-ralf-mpeg4") != mime.npos)
        av_log(&FContext, AV_LOG_ERROR, "real: lossless audio track found but not supported\n");
    else
        av_log(&FContext, AV_LOG_ERROR, "real: unknown audio track found\n");
    return 0;
}

// A width not listed, 24 for example, is taken as 16 bits.
AVSampleFormat SampleFormat(int bits) {
    switch (bits) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 32:
        return AV_SAMPLE_FMT_S32;
    case 64:
        return AV_SAMPLE_FMT_DBL;
    default:
        return AV_SAMPLE_FMT_S16;
    }
}

// The values an interleaver places payload with must keep every placement inside the
// super-block: the header is refused otherwise.
bool InterleavingFits(const TRealStream& s) {
    // Zeros are refused first, so the divisions and products below work on positive numbers.
    if (s.sub_packet_h <= 0 || s.frame_size <= 0) return false;
    // Both values come from 16-bit fields, and their product can reach 4294836225, more than an
    // int holds: hence the 64-bit cast.
    if (std::int64_t(s.sub_packet_h) * s.frame_size > kMaxSuperBlock) return false;
    switch (s.interleaver_id) {
    case RealTag("Int4"):
        return s.coded_frame_size > 0 && s.coded_frame_size <= s.frame_size;
    case RealTag("genr"):
        // The super-block is cut into equal pieces. A frame of 1024 with pieces of 256 gives 4;
        // pieces of 300 would leave 124 bytes over, and the header is refused. The test for zero
        // comes first because of the division.
        return s.sub_packet_size > 0 && s.frame_size % s.sub_packet_size == 0;
    case RealTag("sipr"):
        return true;
    default:
        return true; // other interleavers take the whole super-block per packet
    }
}

int TRealHeaderReader::ReadRealAudio(TRealStream& stream, AVStream& st, ByteReader& codec) {
    AVCodecParameters& parameters = *st.codecpar;
    const std::uint16_t version = codec.BE16();
    // This old layout carries no sample rate, channels or interleaving values, so the codec and
    // its parameters are fixed below. Odd values in it bring only a warning.
    if (version == 3) {
        codec.Skip(16);
        ReadString8(codec); // title
        ReadString8(codec); // author
        ReadString8(codec); // copyright
        if (codec.U8() != 0) av_log(&FContext, AV_LOG_WARNING, "Last header byte is not zero\n");
        const std::uint8_t fourcc_size = codec.U8();
        if (fourcc_size != 4)
            av_log(&FContext, AV_LOG_WARNING, "Audio FOURCC size is <> 4 (%d)\n", fourcc_size);
        const auto fourcc = codec.Bytes(fourcc_size);
        if (fourcc.size() < 4 || std::memcmp(fourcc.data(), "lpcJ", 4) != 0)
            av_log(&FContext, AV_LOG_WARNING, "FOURCC V3 is not \"lpcJ\"\n");
        parameters.codec_id = AV_CODEC_ID_RA_144;
        parameters.sample_rate = 8000;
        av_channel_layout_default(&parameters.ch_layout, 1);
        parameters.format = AV_SAMPLE_FMT_S16;
        parameters.frame_size = 240;
        stream.parser = ERealParser::Direct;
        return 0;
    }
    codec.Skip(2 + 4 + 4 + 2 + 4 + 2); // signature, sizes, version, flavour
    // The mask drops the top bit, so the value cannot turn negative as an int.
    stream.coded_frame_size = int(codec.BE32() & 0x7FFFFFFF);
    codec.Skip(12);
    stream.sub_packet_h = codec.BE16();
    stream.frame_size = codec.BE16();
    stream.sub_packet_size = codec.BE16();
    codec.Skip(2);
    // Version 5 has 6 more bytes here; without the skip the sample rate would be read from the
    // wrong place.
    if (version == 5) codec.Skip(6);
    parameters.sample_rate = codec.BE16();
    codec.Skip(2);
    parameters.format = SampleFormat(codec.BE16());
    const int channels = codec.BE16();
    if (channels > 0) av_channel_layout_default(&parameters.ch_layout, channels);
    // Version 5 stores the two tags as bare four-byte codes, the other layout as strings with a
    // length byte.
    if (version == 5) {
        stream.interleaver_id = ReadTag(codec);
        stream.fourcc = ReadTag(codec);
    } else {
        std::uint8_t ids[2][4] = {};
        for (auto& id : ids) {
            const std::string_view text = ReadString8(codec);
            // A longer string is cut to four characters and a shorter one leaves zeros behind it,
            // so both tags are defined whatever the file holds.
            std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), id);
        }
        stream.interleaver_id = LoadLE32(ids[0]);
        stream.fourcc = LoadLE32(ids[1]);
    }
    // Checked before the values are used, so that a header cut short is refused rather than taken
    // with missing fields.
    if (!codec.ok()) return AVERROR_INVALIDDATA;
    parameters.codec_tag = stream.fourcc;
    parameters.block_align = stream.frame_size;
    // Bytes between the tags and the codec data's size; they differ by one between the two
    // layouts.
    const int extra_skip = version == 5 ? 4 : 3;
    // The cases that return need no de-interleaving. Those that break share the code after the
    // switch, which sets up the super-blocks and checks their values.
    switch (stream.fourcc) {
    case RealTag("14_4"):
    case RealTag("lpcJ"):
        parameters.codec_id = AV_CODEC_ID_RA_144;
        parameters.block_align = 20;
        stream.parser = ERealParser::Direct;
        return 0;
    case RealTag("dnet"):
        parameters.codec_id = AV_CODEC_ID_AC3;
        stream.parser = ERealParser::Ac3;
        return 0;
    case RealTag("raac"):
    case RealTag("racp"): {
        codec.Skip(std::size_t(extra_skip));
        const std::uint32_t size = codec.BE32();
        parameters.codec_id = AV_CODEC_ID_AAC;
        // Only the variable-rate interleavers carry access-unit lists; other streams carry
        // one whole frame a packet.
        stream.parser =
            stream.interleaver_id == RealTag("vbrs") || stream.interleaver_id == RealTag("vbrf")
                ? ERealParser::Aac
                : ERealParser::Direct;
        // The size includes one byte ahead of the configuration: 3 means one byte skipped and two
        // kept as extradata. Testing for 0 first keeps `size - 1` from wrapping.
        if (size > 0) {
            codec.Skip(1);
            if (!codec.ok() || !SetRealExtradata(parameters, codec.Bytes(std::min<std::size_t>(
                                                                 size - 1, codec.Remaining()))))
                return AVERROR_INVALIDDATA;
        }
        return 0;
    }
    case RealTag("28_8"):
    case RealTag("atrc"):
    case RealTag("cook"):
    case RealTag("sipr"):
        break;
    default:
        LogUnknownCodec(parameters, FourCCText(stream.fourcc), FContext);
        // The parser keeps its initial value, Skip, and the stream stays visible with no codec.
        return 0;
    }
    // Replaces the codec's own tag set above: for interleaved streams the tag names the
    // interleaver.
    parameters.codec_tag = stream.interleaver_id;
    stream.parser = ERealParser::Interleaved;
    // 28_8 has no codec data read; the other three carry a size and then their extradata.
    if (stream.fourcc == RealTag("28_8")) {
        parameters.codec_id = AV_CODEC_ID_RA_288;
        parameters.block_align = stream.coded_frame_size;
    } else {
        codec.Skip(std::size_t(extra_skip));
        const std::uint32_t size = codec.BE32();
        if (!codec.ok() || !SetRealExtradata(parameters, codec.Bytes(std::min<std::size_t>(
                                                             size, codec.Remaining()))))
            return AVERROR_INVALIDDATA;
        parameters.codec_id = stream.fourcc == RealTag("atrc")   ? AV_CODEC_ID_ATRAC3
                              : stream.fourcc == RealTag("cook") ? AV_CODEC_ID_COOK
                                                                 : AV_CODEC_ID_SIPR;
        // The block is the unit a decoder takes: the small piece for "genr", the coded frame for
        // the other interleavers.
        parameters.block_align = stream.interleaver_id == RealTag("genr") ? stream.sub_packet_size
                                                                          : stream.coded_frame_size;
    }
    // Dividing the limit tests the product without computing it: with 65535 rows the limit is
    // 32768, so frames of that size or more are refused. Zeros pass here to avoid dividing by
    // zero, and the next check refuses them.
    if (stream.frame_size > 0 && stream.sub_packet_h > 0 &&
        stream.frame_size >= 2147483647 / stream.sub_packet_h) {
        av_log(&FContext, AV_LOG_ERROR, "audio_framesize * sub_packet_h too large\n");
        return AVERROR(EINVAL);
    }
    if (!InterleavingFits(stream)) {
        av_log(&FContext, AV_LOG_ERROR, "real: interleaving values cannot be consistent\n");
        return AVERROR_INVALIDDATA;
    }
    return 0;
}

// Fields are read in file order, and all that remains after them becomes the decoder's extradata.
int TRealHeaderReader::ReadVideo(TRealStream& stream, const TMdprHeader& header, ByteReader codec) {
    codec.BE32(); // size
    if (ReadTag(codec) != RealTag("VIDO")) {
        av_log(&FContext, AV_LOG_ERROR, "real: can't find VIDO in codec data\n");
        return 0;
    }
    AVStream* st = NewStream(stream, header, AVMEDIA_TYPE_VIDEO);
    if (!st) return AVERROR(ENOMEM);
    AVCodecParameters& parameters = *st->codecpar;
    stream.fourcc = ReadTag(codec);
    parameters.codec_tag = stream.fourcc;
    parameters.width = codec.BE16();
    parameters.height = codec.BE16();
    codec.Skip(2 + 4); // bits per pixel, padding
    const int fps = codec.BE16();
    // A rate of 0 leaves FFmpeg's own value alone.
    if (fps > 0) st->r_frame_rate = {fps, 1};
    codec.Skip(2);
    if (!codec.ok()) return AVERROR_INVALIDDATA;
    static constexpr struct {
        std::uint32_t fourcc;
        AVCodecID codec;
    } kRealVideoCodecs[] = {{RealTag("RV10"), AV_CODEC_ID_RV10},
                            {RealTag("RV20"), AV_CODEC_ID_RV20},
                            {RealTag("RV30"), AV_CODEC_ID_RV30},
                            {RealTag("RV40"), AV_CODEC_ID_RV40}};
    const auto* row = std::find_if(std::begin(kRealVideoCodecs), std::end(kRealVideoCodecs),
                                   [&](const auto& r) { return r.fourcc == stream.fourcc; });
    // An unknown code loses only its codec id: the stream still gets the video parser and its
    // frames are assembled.
    if (row != std::end(kRealVideoCodecs))
        parameters.codec_id = row->codec;
    else
        LogUnknownCodec(parameters, FourCCText(stream.fourcc), FContext);
    if (!SetRealExtradata(parameters, codec.Bytes(codec.Remaining()))) return AVERROR(ENOMEM);
    stream.parser = ERealParser::Video;
    return 0;
}

// Failures here are not errors: the file opens without its index, or with the part read so far,
// and a stream left without one collects keyframes as it is read.
void TRealHeaderReader::ReadIndex() {
    std::int64_t offset = FFile.index_offset;
    // Index chunks form a chain, each giving the offset of the next. The offset rises with each
    // step, so the loop ends.
    while (offset > 0) {
        if (avio_seek(&FPb, offset, SEEK_SET) != offset) return;
        if (avio_rl32(&FPb) != RealTag("INDX")) {
            av_log(&FContext, AV_LOG_ERROR,
                   "Real: No index chunk where we expect one... (at %lld)\n",
                   static_cast<long long>(offset));
            return;
        }
        const std::uint32_t size = avio_rb32(&FPb);
        // Ten bytes of chunk header, then count 4, stream 2 and next offset 4: at least 20. The
        // tag and size are already read, so at least 12 bytes remain, and the `- 12` below cannot
        // wrap. A size of 160 leaves 152 bytes, room for (152 - 12) / 14 = 10 entries.
        if (size < kChunkHeaderSize + 10) return;
        std::vector<std::uint8_t> chunk(std::min(size - 8, kMaxRealHeaderChunk));
        if (avio_read(&FPb, chunk.data(), int(chunk.size())) != int(chunk.size())) return;
        ByteReader reader(chunk);
        const std::uint16_t version = reader.BE16();
        if (version != 0)
            av_log(&FContext, AV_LOG_WARNING, "Real: index table version is unknown (%d)\n",
                   version);
        // The count is bounded by what the chunk holds: 14 bytes an entry.
        const std::uint32_t count =
            std::min<std::uint32_t>(reader.BE32(), std::uint32_t((chunk.size() - 12) / 14));
        const std::uint16_t stream_number = reader.BE16();
        const std::uint32_t next = reader.BE32();
        const auto found =
            std::find_if(FFile.streams.begin(), FFile.streams.end(),
                         [&](const TRealStream& s) { return s.stream_id == stream_number; });
        if (found != FFile.streams.end() && found->st && count > 0) {
            // From now on the demuxer adds no keyframes of its own to this stream.
            found->have_index = true;
            for (std::uint32_t i = 0; i < count; ++i) {
                // 2 skipped bytes and three 4-byte fields make up the 14 bytes of an entry.
                reader.Skip(2);
                TRealIndexEntry entry;
                entry.timestamp = reader.BE32();
                entry.position = reader.BE32();
                entry.packet_number = reader.BE32();
                // Only the first entry can do this, and only when the stream's header gave no
                // start. The duration shrinks by the same amount: 60000 with a first entry at 500
                // becomes 59500.
                if (found->st->start_time == AV_NOPTS_VALUE && found->index.empty()) {
                    found->st->start_time = entry.timestamp;
                    if (found->st->duration > 0) found->st->duration -= entry.timestamp;
                }
                found->AddIndexEntry(entry);
            }
        }
        // An offset back or into this chunk would read the same chunks forever.
        if (next < offset + std::int64_t(size)) return;
        // A next offset of 0 has already returned above, as it lies before this chunk's end.
        offset = next;
    }
}

} // namespace

int ReadRealHeader(AVFormatContext& context, TRealFile& file) {
    // The reader's constructor dereferences `pb`, so a missing one must be caught before it is
    // built.
    if (!context.pb) return AVERROR(EINVAL);
    return TRealHeaderReader(context, file).Read();
}

} // namespace pelvor
