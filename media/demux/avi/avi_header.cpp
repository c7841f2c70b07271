#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

#include "foundation/byte_order.h"
#include "foundation/iso639_table.h"
#include "media/av_records.h"
#include "media/bits/fourcc_text.h"
#include "media/bits/riff_metadata_tags.h"
#include "media/codecs/own_decoders.h"
#include "media/demux/avi/avi_chunk_extent.h"
#include "media/demux/avi/avi_file.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kWaveHeaderSize = 16; // PCMWAVEFORMAT; WAVEFORMATEX adds cbSize
constexpr std::uint32_t kMaxInfoText = 1 << 16;
constexpr std::uint32_t kMaxHeaderChunk = 1 << 20; // strf, avih, strh, vprp, indx header
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
// Chunks that may hold nothing; any other chunk of size 0 ends the header (a stream's header
// and format are repaired before that).
constexpr std::uint32_t kMayBeEmpty[] = {MKTAG('J', 'U', 'N', 'K'), MKTAG('L', 'I', 'S', 'T'),
                                         MKTAG('s', 't', 'r', 'n'), MKTAG('s', 't', 'r', 'f'),
                                         MKTAG('i', 'd', 'x', '1')};
// Header chunks that hold a header however short, so that a size of 0 is damage.
constexpr std::uint32_t kNeverEmpty[] = {MKTAG('a', 'v', 'i', 'h'), MKTAG('s', 't', 'r', 'h'),
                                         MKTAG('s', 't', 'r', 'f')};
// No AVI plays for a million hours: a longer header duration is a damaged header.
constexpr std::uint64_t kLongestHeaderDuration = 1000000ull * 3600 * 1000000;

struct TAviRepairRow {
    std::uint32_t compression;
    EAviKeyRepair repair;
};

constexpr TAviRepairRow kRepairRows[] = {
    {MKTAG('D', 'X', '5', '0'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('F', 'M', 'P', '4'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('f', 'm', 'p', '4'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('X', 'V', 'I', 'D'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('D', 'I', 'V', 'X'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('x', 'v', 'i', 'd'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('d', 'i', 'v', 'x'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('3', 'I', 'V', '2'), EAviKeyRepair::Mpeg4Vop},
    {MKTAG('A', 'P', '4', '1'), EAviKeyRepair::MsMpeg4},
    {MKTAG('M', 'P', '4', '2'), EAviKeyRepair::MsMpeg4},
    {MKTAG('m', 'p', '4', '2'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '2'), EAviKeyRepair::MsMpeg4},
    {MKTAG('M', 'P', '4', '3'), EAviKeyRepair::MsMpeg4},
    {MKTAG('m', 'p', '4', '3'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '3'), EAviKeyRepair::MsMpeg4},
    {MKTAG('d', 'i', 'v', '3'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '4'), EAviKeyRepair::MsMpeg4},
    {MKTAG('d', 'i', 'v', '4'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '5'), EAviKeyRepair::MsMpeg4},
    {MKTAG('d', 'i', 'v', '5'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '6'), EAviKeyRepair::MsMpeg4},
    {MKTAG('d', 'i', 'v', '6'), EAviKeyRepair::MsMpeg4},
    {MKTAG('D', 'I', 'V', '1'), EAviKeyRepair::Mpeg4Div1},
    {MKTAG('M', 'P', 'G', '4'), EAviKeyRepair::Mpeg4Div1},
    {MKTAG('m', 'p', 'g', '4'), EAviKeyRepair::Mpeg4Div1},
};

bool IsDvTag(std::uint32_t tag) {
    return tag == MKTAG('d', 'v', 's', 'd') || tag == MKTAG('d', 'v', 'h', 'd') ||
           tag == MKTAG('d', 'v', 's', 'l');
}

EAviKeyRepair RepairOf(std::uint32_t compression) {
    for (const TAviRepairRow& row : kRepairRows)
        if (row.compression == compression) return row.repair;
    return EAviKeyRepair::None;
}

AVCodecID WaveCodec(std::uint16_t tag, int bits) {
    if (tag == 1) {
        switch (bits) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_PCM_S16LE;
        }
    }
    if (tag == 3) return bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

// Sub-formats named by a GUID of their own rather than by a format tag in the base GUID, as
// ffmpeg's muxer names E-AC-3.
struct TWaveGuidRow {
    std::uint8_t guid[16];
    AVCodecID codec;
};
constexpr TWaveGuidRow kWaveGuidRows[] = {
    {{0xaf, 0x87, 0xfb, 0xa7, 0x02, 0x2d, 0xfb, 0x42, 0xa4, 0xd4, 0x05, 0xcd, 0x93, 0x84, 0x3b,
      0xdd},
     AV_CODEC_ID_EAC3},
};

AVCodecID GuidCodec(std::span<const std::uint8_t> guid) {
    for (const TWaveGuidRow& row : kWaveGuidRows)
        if (guid.size() == sizeof row.guid && std::equal(guid.begin(), guid.end(), row.guid))
            return row.codec;
    return AV_CODEC_ID_NONE;
}

// The header's frame count times its frame period in microseconds; 0 (unknown) when past
// any real file's length. Both factors are 32-bit, so the unsigned product cannot wrap.
std::int64_t HeaderDuration(std::uint32_t frames, std::uint32_t microseconds_per_frame) {
    const std::uint64_t duration = std::uint64_t(frames) * microseconds_per_frame;
    return duration > kLongestHeaderDuration ? 0 : std::int64_t(duration);
}

// Whether a stream's tick (scale/rate seconds, or a frame period in microseconds) is one a
// stream may have: none is zero, shorter than a microsecond or longer than an hour. A damaged
// one would squeeze the stream into an instant or spread it over years.
bool IsPlausibleTick(std::uint32_t scale, std::uint32_t rate) {
    return scale && rate && std::uint64_t(scale) * 1000000 >= rate &&
           std::uint64_t(scale) <= std::uint64_t(rate) * 3600;
}

// FFmpeg's bound on a picture's size (its image check), without the error line it logs.
bool IsPictureSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 &&
           (std::uint64_t(width) + 128) * (std::uint64_t(height) + 128) < INT32_MAX / 8;
}

bool SetExtradata(AVCodecParameters& parameters, std::span<const std::uint8_t> bytes,
                  std::string_view trailer = {}) {
    if (bytes.empty() && trailer.empty()) return true;
    const std::size_t size = bytes.size() + trailer.size();
    auto* data = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data) return false;
    std::copy(bytes.begin(), bytes.end(), data);
    std::copy(trailer.begin(), trailer.end(), data + bytes.size());
    av_freep(&parameters.extradata);
    parameters.extradata = data;
    parameters.extradata_size = int(size);
    return true;
}

class TAviHeaderReader {
public:
    TAviHeaderReader(AVFormatContext& context, TAviFile& file)
        : FContext(context), FPb(*context.pb), FFile(file) {}

    int Read();

private:
    // The chunk's bytes, at most `limit`; fewer when the file ends.
    std::vector<std::uint8_t> ReadBytes(std::uint32_t size, std::uint32_t limit);
    int ReadChunk(std::uint32_t fcc, std::uint32_t size, std::int64_t data, std::int64_t& next);
    void ReadMovi(std::int64_t data, std::int64_t end);
    // The end of the list the chunk at `position` lies in: the file's for the top level.
    std::int64_t Bound() const { return FListEnds.empty() ? FFile.file_size : FListEnds.back(); }
    // A header chunk whose size leads out of its list, or that holds nothing where it must
    // hold a header.
    bool HasDamagedSize(std::uint32_t fcc, std::uint32_t size, std::int64_t data);
    // The damaged chunk taken up to the next header chunk of its list, or to the list's end.
    std::uint32_t SizeUpToNextChunk(std::uint32_t fcc, std::uint32_t size, std::int64_t data);
    // A header list's end, bounded by the list around it.
    std::int64_t ListEnd(std::uint32_t type, std::uint32_t size, std::int64_t data);
    // A movi list's end: where its size says, unless that leaves the file while the file is
    // whole, or says nothing: then where its chunks end.
    std::int64_t MoviEnd(std::int64_t data, std::uint32_t size);
    void ReadStreamHeader(std::uint32_t size);
    int ReadStreamFormat(std::uint32_t size);
    int CreateVideo(TAviStream& stream, std::span<const std::uint8_t> bytes);
    int CreateAudio(TAviStream& stream, std::span<const std::uint8_t> bytes);
    void ReadSuperIndex(std::uint32_t size);
    void ReadVideoProperties(std::uint32_t size);
    void ReadIdx1(std::int64_t data, std::uint32_t size);
    void ReadInfoText(const Triff_metadata_entry& entry, std::uint32_t size);
    AVStream* NewStream(TAviStream& stream, AVMediaType type, AVCodecID codec);
    TAviStream* Current() { return FFile.streams.empty() ? nullptr : &FFile.streams.back(); }

    AVFormatContext& FContext;
    AVIOContext& FPb;
    TAviFile& FFile;
    bool FInInfoList = false;
    std::int64_t FInfoEnd = 0;
    std::int64_t FRiffEnd = 0;           // where the RIFF part being read says it ends
    std::vector<std::int64_t> FListEnds; // the header lists the reader is inside, innermost last
};

std::vector<std::uint8_t> TAviHeaderReader::ReadBytes(std::uint32_t size, std::uint32_t limit) {
    std::vector<std::uint8_t> bytes(std::min(size, limit));
    const int got = avio_read(&FPb, bytes.data(), int(bytes.size()));
    bytes.resize(std::size_t(std::max(got, 0)));
    return bytes;
}

int TAviHeaderReader::Read() {
    FFile.file_size = avio_size(&FPb);
    if (FFile.file_size < 12) return AVERROR_INVALIDDATA;
    const std::uint32_t riff = avio_rl32(&FPb);
    FRiffEnd = 8 + std::int64_t(avio_rl32(&FPb));
    const std::uint32_t form = avio_rl32(&FPb);
    if (riff != MKTAG('R', 'I', 'F', 'F') && riff != MKTAG('O', 'N', '2', ' '))
        return AVERROR_INVALIDDATA;
    if (form == MKTAG('A', 'V', 'I', 0x19))
        av_log(&FContext, AV_LOG_INFO, "\"Samsung Digimax i6 PMP\" (crappy) AVI file\n");
    else if (form == MKTAG('A', 'V', 'I', ' ') || form == MKTAG('O', 'N', '2', 'f'))
        av_log(&FContext, AV_LOG_INFO, "Normal AVI file\n");
    else if (form == MKTAG('A', 'V', 'I', 'X'))
        av_log(&FContext, AV_LOG_INFO, "Extended AVI file\n");
    else
        return AVERROR_INVALIDDATA;

    std::int64_t position = 12;
    while (position + 8 <= FFile.file_size) {
        if (FInInfoList && position >= FInfoEnd) FInInfoList = false;
        while (!FListEnds.empty() && position + 8 > FListEnds.back())
            FListEnds.pop_back();
        if (avio_seek(&FPb, position, SEEK_SET) != position) break;
        const std::uint32_t fcc = avio_rl32(&FPb);
        std::uint32_t size = avio_rl32(&FPb);
        if (avio_feof(&FPb)) break;
        av_log(&FContext, AV_LOG_DEBUG, "AVI CHUNK %s, len=%u\n", FourCCText(fcc).c_str(), size);
        const std::int64_t data = position + 8;
        if (HasDamagedSize(fcc, size, data)) size = SizeUpToNextChunk(fcc, size, data);
        std::int64_t next = data + size + (size & 1);
        if (size == 0 &&
            std::find(std::begin(kMayBeEmpty), std::end(kMayBeEmpty), fcc) == std::end(kMayBeEmpty))
            break;
        if (avio_seek(&FPb, data, SEEK_SET) != data) break;
        const int result = ReadChunk(fcc, size, data, next);
        if (result < 0) return result;
        if (FFile.hand_over) return 0;
        position = next;
    }
    const bool any_stream = std::any_of(FFile.streams.begin(), FFile.streams.end(),
                                        [](const TAviStream& s) { return s.st; });
    if (!any_stream || FFile.movi_first_chunk == 0) return AVERROR_INVALIDDATA;
    return 0;
}

int TAviHeaderReader::ReadChunk(std::uint32_t fcc, std::uint32_t size, std::int64_t data,
                                std::int64_t& next) {
    Triff_metadata_entry info{};
    switch (fcc) {
    case MKTAG('R', 'I', 'F', 'F'):
        if (size < 4) return 0;
        if (avio_rl32(&FPb) == MKTAG('A', 'V', 'I', 'X')) FFile.is_odml = true;
        if (data + size > FFile.file_size) FFile.is_truncated = true;
        // Each "AVIX" part bounds its own movi list, which lies past the first part's end.
        FRiffEnd = data + size;
        next = data + 4;
        return 0;
    case MKTAG('L', 'I', 'S', 'T'): {
        // A list's type is read whatever its size says: a damaged size is bounded below.
        const std::uint32_t type = avio_rl32(&FPb);
        if (type == MKTAG('m', 'o', 'v', 'i')) {
            next = MoviEnd(data, size);
            ReadMovi(data, next);
            return 0;
        }
        const bool header_list =
            type == MKTAG('h', 'd', 'r', 'l') || type == MKTAG('s', 't', 'r', 'l') ||
            type == MKTAG('o', 'd', 'm', 'l') || type == MKTAG('I', 'N', 'F', 'O');
        if (!header_list) return 0;
        const std::int64_t end = ListEnd(type, size, data);
        FListEnds.push_back(end);
        if (type == MKTAG('I', 'N', 'F', 'O')) {
            FInInfoList = true;
            FInfoEnd = end;
        }
        next = data + 4;
        return 0;
    }
    case MKTAG('a', 'v', 'i', 'h'): {
        const std::vector<std::uint8_t> header_bytes = ReadBytes(size, 56);
        ByteReader header(header_bytes);
        FFile.microseconds_per_frame = header.LE32();
        header.Seek(16);
        const std::uint32_t frames = header.LE32();
        if (header.ok())
            FFile.header_duration = HeaderDuration(frames, FFile.microseconds_per_frame);
        return 0;
    }
    case MKTAG('d', 'm', 'l', 'h'): {
        // An OpenDML file counts the frames of all its parts here, "avih" only the first's.
        const std::vector<std::uint8_t> dmlh_bytes = ReadBytes(size, 4);
        ByteReader dmlh(dmlh_bytes);
        const std::uint32_t frames = dmlh.LE32();
        if (dmlh.ok() && frames)
            FFile.header_duration = HeaderDuration(frames, FFile.microseconds_per_frame);
        return 0;
    }
    case MKTAG('s', 't', 'r', 'h'):
        ReadStreamHeader(size);
        return 0;
    case MKTAG('s', 't', 'r', 'f'):
        return ReadStreamFormat(size);
    case MKTAG('i', 'n', 'd', 'x'):
        ReadSuperIndex(size);
        return 0;
    case MKTAG('v', 'p', 'r', 'p'):
        ReadVideoProperties(size);
        return 0;
    case MKTAG('i', 'd', 'x', '1'):
        FFile.movi_end = data - 8;
        ReadIdx1(data, size);
        return 0;
    default:
        if (RiffMetadataEntry(fcc, info)) ReadInfoText(info, size);
        return 0;
    }
}

bool TAviHeaderReader::HasDamagedSize(std::uint32_t fcc, std::uint32_t size, std::int64_t data) {
    if (FListEnds.empty() || fcc == MKTAG('L', 'I', 'S', 'T')) return false;
    const bool never_empty =
        std::find(std::begin(kNeverEmpty), std::end(kNeverEmpty), fcc) != std::end(kNeverEmpty);
    if (size == 0) return never_empty;
    // A writer that miscounts a list's size still places the next chunk where this one ends.
    const std::int64_t end = data + size + (size & 1);
    return data + size > Bound() && !AviHeaderChunkAt(FPb, end, FFile.file_size);
}

std::uint32_t TAviHeaderReader::SizeUpToNextChunk(std::uint32_t fcc, std::uint32_t size,
                                                  std::int64_t data) {
    const std::int64_t next = NextAviHeaderChunk(FPb, data, Bound());
    const auto taken = std::uint32_t(next - data);
    if (taken == size) return size;
    AvLogFormat(&FContext, AV_LOG_WARNING,
                "Damaged AVI header: chunk %s at %lld claims %u bytes; taken up to the next "
                "chunk, %u bytes\n",
                FourCCText(fcc), (long long)(data - 8), size, taken);
    return taken;
}

std::int64_t TAviHeaderReader::ListEnd(std::uint32_t type, std::uint32_t size, std::int64_t data) {
    const std::int64_t bound = Bound();
    if (size >= 4 && data + size <= bound) return data + size;
    AvLogFormat(&FContext, AV_LOG_WARNING,
                "Damaged AVI header: list %s at %lld claims %u bytes; taken up to the end of "
                "the one around it\n",
                FourCCText(type), (long long)(data - 8), size);
    return bound;
}

std::int64_t TAviHeaderReader::MoviEnd(std::int64_t data, std::uint32_t size) {
    const std::int64_t end = data + size;
    // A file cut short: its RIFF chunk claims the bytes the movi list claims.
    const bool cut = FRiffEnd > FFile.file_size;
    if (size >= 4 && (end <= std::min(FRiffEnd, FFile.file_size) || cut)) return end;
    const std::int64_t found = AviMoviEndFromChunks(FPb, data + 4, FFile.file_size);
    AvLogFormat(&FContext, AV_LOG_WARNING,
                "Damaged AVI header: list movi at %lld claims %u bytes; its chunks end at %lld\n",
                (long long)(data - 8), size, (long long)found);
    return found;
}

void TAviHeaderReader::ReadMovi(std::int64_t data, std::int64_t end) {
    if (end > FFile.file_size) FFile.is_truncated = true;
    FFile.movi_end = std::min(end, FFile.file_size);
    if (FFile.movi_first_chunk != 0) return;
    FFile.movi_list = data;
    std::int64_t position = data + 4;
    while (position + 8 <= FFile.movi_end && avio_seek(&FPb, position, SEEK_SET) == position) {
        const std::uint32_t fcc = avio_rl32(&FPb);
        const std::uint32_t size = avio_rl32(&FPb);
        if (avio_feof(&FPb)) return;
        if (AviChunkStream(fcc) >= 0) {
            FFile.movi_first_chunk = position;
            return;
        }
        const bool list = fcc == MKTAG('L', 'I', 'S', 'T') || fcc == MKTAG('R', 'I', 'F', 'F');
        position += list ? 12 : 8 + std::int64_t(size) + (size & 1);
    }
}

void TAviHeaderReader::ReadStreamHeader(std::uint32_t size) {
    const std::vector<std::uint8_t> header_bytes = ReadBytes(size, 56);
    ByteReader header(header_bytes);
    TAviStream stream;
    stream.fcc_type = header.LE32();
    stream.handler = header.LE32();
    header.Skip(12); // flags, priority, language, initial frames
    stream.scale = header.LE32();
    stream.rate = header.LE32();
    stream.start = header.LE32();
    stream.length = header.LE32();
    header.Skip(8); // suggested buffer size, quality
    stream.sample_size = header.LE32();
    if (stream.fcc_type == MKTAG('i', 'a', 'v', 's') ||
        stream.fcc_type == MKTAG('i', 'v', 'a', 's') ||
        (stream.fcc_type == MKTAG('v', 'i', 'd', 's') && IsDvTag(stream.handler)))
        FFile.hand_over = true;
    FFile.streams.push_back(stream);
}

AVStream* TAviHeaderReader::NewStream(TAviStream& stream, AVMediaType type, AVCodecID codec) {
    AVStream* st = avformat_new_stream(&FContext, nullptr);
    if (!st) return nullptr;
    st->id = int(FFile.streams.size() - 1);
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = codec;
    ::AVRational time_base{1, 25};
    stream.tick_damaged = !IsPlausibleTick(stream.scale, stream.rate);
    // A plausible tick's terms may pass an int (a frame period past 2^31 microseconds):
    // reduced to the nearest that fits, never wrapped.
    if (!stream.tick_damaged)
        av_reduce(&time_base.num, &time_base.den, stream.scale, stream.rate, INT32_MAX);
    else if (IsPlausibleTick(FFile.microseconds_per_frame, 1000000))
        av_reduce(&time_base.num, &time_base.den, FFile.microseconds_per_frame, 1000000, INT32_MAX);
    if (stream.tick_damaged && (stream.scale || stream.rate))
        AvLogFormat(&FContext, AV_LOG_WARNING,
                    "Damaged header of AVI stream %d: a tick of %u/%u s, taken as %d/%d s\n",
                    st->index, stream.scale, stream.rate, time_base.num, time_base.den);
    av_reduce(&st->time_base.num, &st->time_base.den, time_base.num, time_base.den, INT32_MAX);
    st->duration = stream.length;
    stream.st = st;
    stream.tick = time_base;
    return st;
}

int TAviHeaderReader::ReadStreamFormat(std::uint32_t size) {
    TAviStream* stream = Current();
    if (!stream || stream->st) return 0;
    const std::vector<std::uint8_t> bytes = ReadBytes(size, kMaxHeaderChunk);
    int result = 0;
    switch (stream->fcc_type) {
    case MKTAG('v', 'i', 'd', 's'):
        result = CreateVideo(*stream, bytes);
        break;
    case MKTAG('a', 'u', 'd', 's'):
        result = CreateAudio(*stream, bytes);
        break;
    case MKTAG('t', 'x', 't', 's'):
        return NewStream(*stream, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_TEXT) ? 0 : AVERROR(ENOMEM);
    case MKTAG('m', 'i', 'd', 's'):
        return NewStream(*stream, AVMEDIA_TYPE_DATA, AV_CODEC_ID_NONE) ? 0 : AVERROR(ENOMEM);
    default:
        return NewStream(*stream, AVMEDIA_TYPE_UNKNOWN, AV_CODEC_ID_NONE) ? 0 : AVERROR(ENOMEM);
    }
    // A format too short to describe its stream ends that stream, not the file: its chunks
    // are left out and the other streams play.
    if (result == AVERROR_INVALIDDATA) {
        AvLogFormat(&FContext, AV_LOG_WARNING,
                    "AVI stream %d: format chunk of %d bytes too short, stream left out\n",
                    FFile.streams.size() - 1, size);
        return 0;
    }
    return result;
}

int TAviHeaderReader::CreateVideo(TAviStream& stream, std::span<const std::uint8_t> bytes) {
    ByteReader bih(bytes);
    const std::uint32_t header_size = bih.LE32();
    const std::int32_t width = std::int32_t(bih.LE32());
    const std::int32_t height = std::int32_t(bih.LE32());
    bih.Skip(2); // planes
    const std::uint16_t bits = bih.LE16();
    const std::uint32_t compression = bih.LE32();
    if (!bih.ok() || bytes.size() < kBitmapHeaderSize || header_size < kBitmapHeaderSize)
        return AVERROR_INVALIDDATA;
    if (IsDvTag(compression)) {
        FFile.hand_over = true;
        return 0;
    }
    if (compression == MKTAG('D', 'X', 'S', 'B'))
        return NewStream(stream, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_NONE) ? 0 : AVERROR(ENOMEM);
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    AVStream* st = NewStream(stream, AVMEDIA_TYPE_VIDEO, av_codec_get_id(tables, compression));
    if (!st) return AVERROR(ENOMEM);
    // A video chunk holds one picture: the stream's tick is its frame period.
    st->avg_frame_rate = st->r_frame_rate = av_inv_q(st->time_base);
    AVCodecParameters& parameters = *st->codecpar;
    parameters.codec_tag = compression;
    // A size no picture has is damage: the decoded pictures tell theirs (demux_source.h).
    const int rows = height == INT32_MIN ? 0 : std::abs(height);
    if (IsPictureSize(width, rows)) {
        parameters.width = width;
        parameters.height = rows;
    } else {
        AvLogFormat(&FContext, AV_LOG_WARNING,
                    "Damaged header of AVI stream %d: a picture size of %dx%d, taken from the "
                    "pictures\n",
                    st->index, width, height);
    }
    parameters.bits_per_coded_sample = bits;
    // A DIB's palette follows its 40-byte header whatever biSize says.
    const bool uncompressed = compression == 0 || compression == 1;
    std::size_t extra_end = std::min<std::size_t>(header_size, bytes.size());
    if (uncompressed && header_size == kBitmapHeaderSize) extra_end = bytes.size();
    const auto extra = bytes.subspan(kBitmapHeaderSize, extra_end - kBitmapHeaderSize);
    // The raw video decoder draws DIBs stored bottom-up (a positive height) upside down
    // unless told by this trailer, as FFmpeg's AVI demuxer tells it.
    const bool bottom_up = compression == 0 && height > 0;
    if (!SetExtradata(parameters, extra, bottom_up ? std::string_view("BottomUp", 9) : ""))
        return AVERROR(ENOMEM);
    // DIBs in the little-endian layouts Windows writes them in.
    if (parameters.codec_id == AV_CODEC_ID_RAWVIDEO)
        parameters.format = RawVideoTagFormat(compression, bits);
    stream.repair = RepairOf(compression);
    return 0;
}

int TAviHeaderReader::CreateAudio(TAviStream& stream, std::span<const std::uint8_t> bytes) {
    ByteReader wave(bytes);
    std::uint16_t tag = wave.LE16();
    const std::uint16_t channels = wave.LE16();
    const std::uint32_t sample_rate = wave.LE32();
    const std::uint32_t average_bytes = wave.LE32();
    const std::uint16_t block_align = wave.LE16();
    const std::uint16_t bits = wave.LE16();
    if (!wave.ok()) return AVERROR_INVALIDDATA;
    std::span<const std::uint8_t> extra;
    if (bytes.size() >= 18) {
        const std::uint16_t extra_size = wave.LE16();
        extra = bytes.subspan(18, std::min<std::size_t>(extra_size, bytes.size() - 18));
    }
    AVCodecID codec = AV_CODEC_ID_NONE;
    if (tag == kWaveFormatExtensible && extra.size() >= 22) {
        const std::span<const std::uint8_t> guid = extra.subspan(6, 16);
        codec = GuidCodec(guid);
        // The base sub-format GUID begins with the format tag.
        if (codec == AV_CODEC_ID_NONE) tag = LoadLE16(guid.data());
        extra = extra.subspan(22);
    }
    if (codec == AV_CODEC_ID_NONE) codec = WaveCodec(tag, bits);
    AVStream* st = NewStream(stream, AVMEDIA_TYPE_AUDIO, codec);
    if (!st) return AVERROR(ENOMEM);
    AVCodecParameters& parameters = *st->codecpar;
    parameters.codec_tag = tag;
    av_channel_layout_default(&parameters.ch_layout, channels);
    parameters.sample_rate = int(std::min<std::uint32_t>(sample_rate, INT32_MAX));
    parameters.block_align = block_align;
    parameters.bit_rate = std::int64_t(average_bytes) * 8;
    parameters.bits_per_coded_sample = bits;
    if (!SetExtradata(parameters, extra)) return AVERROR(ENOMEM);
    stream.has_wave = true;
    stream.format_tag = tag;
    stream.block_align = block_align;
    stream.average_bytes = average_bytes;
    return 0;
}

void TAviHeaderReader::ReadSuperIndex(std::uint32_t size) {
    TAviStream* stream = Current();
    if (!stream || size < 24) return;
    const std::vector<std::uint8_t> header_bytes = ReadBytes(24, 24);
    ByteReader header(header_bytes);
    header.Skip(4); // longs per entry, sub type, type
    const std::uint32_t in_use = header.LE32();
    if (!header.ok()) return;
    FFile.is_odml = true;
    const std::uint32_t count = std::min<std::uint32_t>(in_use, (size - 24) / 16);
    const std::vector<std::uint8_t> entries_bytes = ReadBytes(count * 16, kMaxHeaderChunk);
    ByteReader entries(entries_bytes);
    stream->super_index.clear();
    while (entries.Remaining() >= 16) {
        TAviSuperIndexEntry entry;
        entry.offset = std::int64_t(entries.LE64());
        entry.size = entries.LE32();
        entries.Skip(4); // duration
        stream->super_index.push_back(entry);
    }
}

void TAviHeaderReader::ReadVideoProperties(std::uint32_t size) {
    TAviStream* stream = Current();
    if (!stream || !stream->st || size < 36) return;
    const std::vector<std::uint8_t> vprp_bytes = ReadBytes(36, 36);
    ByteReader vprp(vprp_bytes);
    vprp.Seek(20);
    const std::uint32_t aspect = vprp.LE32();
    const std::uint32_t width = vprp.LE32();
    const std::uint32_t height = vprp.LE32();
    const std::uint32_t aspect_num = aspect >> 16;
    const std::uint32_t aspect_den = aspect & 0xFFFF;
    if (!vprp.ok() || !aspect_num || !aspect_den || !width || !height) return;
    av_reduce(&stream->st->sample_aspect_ratio.num, &stream->st->sample_aspect_ratio.den,
              std::int64_t(aspect_num) * height, std::int64_t(aspect_den) * width, 255);
}

void TAviHeaderReader::ReadIdx1(std::int64_t data, std::uint32_t size) {
    FFile.idx1_position = data;
    const bool odml_indexes =
        std::any_of(FFile.streams.begin(), FFile.streams.end(),
                    [](const TAviStream& s) { return !s.super_index.empty(); });
    if (odml_indexes) return;
    // In pieces: the size is the file's word, the bytes that are there are ours.
    constexpr std::uint32_t kPiece = 4096 * 16;
    const std::int64_t available = std::min<std::int64_t>(size, FFile.file_size - data);
    // A cut index lists only the first part of the data: the rest is found by a scan.
    if (available < size) FFile.is_truncated = true;
    FFile.idx1.clear();
    for (std::int64_t done = 0; done + 16 <= available;) {
        const std::uint32_t want = std::uint32_t(std::min<std::int64_t>(kPiece, available - done));
        const std::vector<std::uint8_t> bytes = ReadBytes(want - want % 16, kPiece);
        if (bytes.size() < 16) break;
        ByteReader piece(bytes);
        while (piece.Remaining() >= 16)
            FFile.idx1.push_back({piece.LE32(), piece.LE32(), piece.LE32(), piece.LE32()});
        done += std::int64_t(bytes.size());
    }
}

void TAviHeaderReader::ReadInfoText(const Triff_metadata_entry& entry, std::uint32_t size) {
    std::vector<std::uint8_t> bytes = ReadBytes(size, kMaxInfoText);
    const auto zero = std::find(bytes.begin(), bytes.end(), 0);
    const std::string text(bytes.begin(), zero);
    if (text.empty()) return;
    // Tags of the INFO list describe the file, the others the stream whose header they follow.
    TAviStream* stream = Current();
    if (FInInfoList) {
        metadata_set(&FContext.metadata, entry.id, text, 0);
    } else if (stream && stream->st) {
        metadata_set(&stream->st->metadata, entry.id, text, 0);
        const TISO639_Table* language = nullptr;
        if (FindIso639(text, language) && language->Iso639_2)
            metadata_set(&stream->st->metadata, "language", language->Iso639_2, 0);
    }
}

} // namespace

int AviChunkStream(std::uint32_t id) {
    const int first = int(id & 0xFF) - '0';
    const int second = int((id >> 8) & 0xFF) - '0';
    if (first < 0 || first > 9 || second < 0 || second > 9) return -1;
    return first * 10 + second;
}

void TAviStream::add_packet(std::int64_t file_ofs, std::uint32_t size, bool keyframe, int id) {
    const std::int64_t dts = named++;
    if (size > 0) {
        const auto [payload, first] = payloads_named.try_emplace(file_ofs, 0);
        if (!first) {
            ++payload->second;
            ++repeated;
            return;
        }
    }
    TAviIndexEntry entry;
    entry.dts = dts;
    entry.file_ofs = file_ofs;
    entry.size = size;
    entry.stream = std::uint16_t(id);
    entry.keyframe = keyframe;
    entry.fixed = repair == EAviKeyRepair::None;
    entry.empty = size == 0;
    entries.push_back(entry);
}

int TAviStream::repeats_of(std::int64_t file_ofs) const {
    const auto payload = payloads_named.find(file_ofs);
    return payload != payloads_named.end() ? payload->second : 0;
}

void TAviStream::clear_entries() {
    entries.clear();
    named = 0;
    repeated = 0;
    payloads_named.clear();
}

int ReadAviHeader(AVFormatContext& context, TAviFile& file) {
    return TAviHeaderReader(context, file).Read();
}

} // namespace pelvor
