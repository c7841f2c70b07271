#include "media/demux/avi/avi_demuxer.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "media/bits/mpeg4_picture_type.h"
#include "media/demux/avi/avi_file.h"
#include "media/demux/avi/avi_read_window.h"
#include "media/ffmpeg_log.h"
#include "media/parser_stage.h"

namespace pelvor {

namespace {

int ProbeAvi(const AVProbeData* data) {
    if (!data || data->buf_size < 12) return 0;
    const std::uint32_t riff = LoadLE32(data->buf);
    const std::uint32_t form = LoadLE32(data->buf + 8);
    const bool riff_ok = riff == MKTAG('R', 'I', 'F', 'F') || riff == MKTAG('O', 'N', '2', ' ');
    const bool form_ok = form == MKTAG('A', 'V', 'I', ' ') || form == MKTAG('O', 'N', '2', 'f') ||
                         form == MKTAG('A', 'V', 'I', 0x19);
    return riff_ok && form_ok ? AVPROBE_SCORE_MAX : 0;
}

// Whether the codec may send frames out of display order (its packets then carry no pts).
bool MayReorder(const AVCodecParameters& parameters) {
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO) return false;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    return !descriptor || (descriptor->props & AV_CODEC_PROP_REORDER);
}

// An MPEG-4 B picture shows as it decodes, one picture behind the reference pictures: as
// FFmpeg's reader does, it takes its decoding time as its presentation time, so that a copy
// knows where it shows.
bool HoldsBVop(const AVPacket& packet) {
    return FirstMpeg4PictureType(packet.data, packet.size) == EMpeg4PictureType::Bidirectional;
}

// Codecs whose every frame opens with a sync word or a start code: a payload of nothing but
// zeros is never a frame of theirs but data lost (a stretch of a disc that read back as zeros).
bool ZerosAreDamage(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_DTS:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MJPEG:
        return true;
    default:
        return false;
    }
}

// Zero bytes at the head of a chunk holding whole frames, past the few a start code opens
// with: a frame of these codecs opens with its sync word or start code, so the stretch that
// zeroed them took the frame's header. Its decoder would read the rest as a frame of its own
// (the zeros and the bytes after them may even form a start code of a header the stream never
// had) and complain of every piece, as it complains of a payload of nothing but zeros;
// FFmpeg's reader passes such chunks over, and so does this one, said once for the run. The
// head of a chunk its parser cuts is not judged: such chunks cut frames anywhere, so one may
// open with zeros of a frame's data.
constexpr std::size_t kLostHeadBytes = 8;

bool HeadIsZeros(const AVPacket& packet) {
    return std::size_t(packet.size) > kLostHeadBytes &&
           std::all_of(packet.data, packet.data + kLostHeadBytes,
                       [](std::uint8_t b) { return b == 0; });
}

// Answered for a damaged packet passed over, to read the next.
constexpr int kPassedOver = 1;

// What a payload's zeros tell of it. Zeros that may be a packet of the codec (a silent Vorbis
// packet of one byte, PCM's silence) neither start a run of damage nor end one: a zeroed
// stretch of a disc holds such packets between the damaged ones.
enum class EPayloadZeros { Data, Zeros, Damage };

// The bytes of a payload that tell its key flag where the index's cannot be trusted.
constexpr std::size_t kKeyFlagBytes = 5;

class TAviDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override;
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override;
    int Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
             int flags) override;
    EStreamParsing NeedsParsing(int stream_index) const override;
    const char* HandOverFormat() const override { return "avi"; }

private:
    // Index indices of the payload at `position`; the current one is tried first.
    std::size_t FindByPosition(std::int64_t position) const;
    // The key flag of an entry whose codec tells it in the payload's first bytes, read from
    // the file or given.
    void RepairKeyFlag(AVIOContext& pb, TAviIndexEntry& entry);
    void RepairKeyFlag(const std::uint8_t (&head)[kKeyFlagBytes], TAviIndexEntry& entry);
    void IndexPictures();
    // The next packet of the index, or kPassedOver where the one read was damage.
    int ReadIndexedPacket(AVFormatContext& context, AVPacket& packet);
    // Says where a stream's run of zeroed payloads starts: a decoder passes over them
    // without a word (or, for those left out, never sees them), and the index keeps them in
    // their places.
    void SayZeroedRun(AVFormatContext& context, const TAviIndexEntry& entry, EPayloadZeros zeros);

    TAviFile FFile;
    TAviReadWindow FWindow;
    std::vector<TAviIndexEntry> FIndex;
    std::size_t FNext = 0;
    std::vector<bool> FInZeroedRun; // by AVI stream number
};

int TAviDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& /*request*/) {
    if (!context.pb) return AVERROR(EINVAL);
    const int result = ReadAviHeader(context, FFile);
    if (FFile.hand_over) return kOwnDemuxerHandOver;
    if (result < 0) return result;
    BuildAviIndex(*context.pb, FFile);
    FIndex = FlattenAviIndex(context, FFile);
    FFile.idx1 = {};
    IndexPictures();
    return 0;
}

// Every picture's time is in the index: an encode that measures the pictures' rate reads it
// there instead of reading the file again.
void TAviDemuxer::IndexPictures() {
    for (const TAviIndexEntry& entry : FIndex) {
        AVStream* st = FFile.streams[entry.stream].st;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            av_add_index_entry(st, entry.file_ofs, entry.dts, int(entry.size), 0,
                               entry.keyframe ? AVINDEX_KEYFRAME : 0) < 0)
            return;
    }
}

EStreamParsing TAviDemuxer::NeedsParsing(int stream_index) const {
    // AVI stream numbers and FFmpeg's stream indices part where a stream has no FFmpeg stream.
    const auto found = std::find_if(FFile.streams.begin(), FFile.streams.end(),
                                    [&](auto& s) { return s.st && s.st->index == stream_index; });
    if (found == FFile.streams.end()) return {};
    const AVStream* st = found->st;
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || st->codecpar->codec_id == AV_CODEC_ID_AAC)
        return EStreamParsing::None;
    // Chunks of any byte count (a block size of 1) cut frames anywhere: the decoder needs
    // them whole, as the parser cuts them, each at the time of its own first byte. FFmpeg's
    // FLAC parser keeps no byte offsets to time its frames by: FLAC chunks pass whole, as
    // FFmpeg passes them.
    if (found->has_wave && found->block_align <= 1 && st->codecpar->codec_id != AV_CODEC_ID_FLAC &&
        OpenParser(st->codecpar->codec_id))
        return found->bytes_per_tick ? EStreamParsing::Timestamps : EStreamParsing::Full;
    return EStreamParsing::Headers;
}

void TAviDemuxer::RepairKeyFlag(AVIOContext& pb, TAviIndexEntry& entry) {
    std::uint8_t head[kKeyFlagBytes] = {};
    if (entry.size >= sizeof head && avio_seek(&pb, entry.file_ofs, SEEK_SET) == entry.file_ofs &&
        avio_read(&pb, head, sizeof head) == int(sizeof head))
        RepairKeyFlag(head, entry);
    entry.fixed = true;
}

void TAviDemuxer::RepairKeyFlag(const std::uint8_t (&head)[kKeyFlagBytes], TAviIndexEntry& entry) {
    entry.fixed = true;
    const TAviStream& stream = FFile.streams[entry.stream];
    switch (stream.repair) {
    case EAviKeyRepair::MsMpeg4:
        entry.keyframe = !(LoadBE32(head) & (1u << 30));
        break;
    case EAviKeyRepair::Mpeg4Vop:
        // Only a frame that starts with its picture tells its type in these bytes.
        if (const auto type = FirstMpeg4PictureType(head, sizeof head))
            entry.keyframe = *type == EMpeg4PictureType::Intra;
        break;
    case EAviKeyRepair::Mpeg4Div1:
        entry.keyframe = !(head[4] & 2);
        break;
    case EAviKeyRepair::None:
        break;
    }
}

int TAviDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    int result = 0;
    do
        result = ReadIndexedPacket(context, packet);
    while (result == kPassedOver);
    return result;
}

int TAviDemuxer::ReadIndexedPacket(AVFormatContext& context, AVPacket& packet) {
    while (FNext < FIndex.size() && FIndex[FNext].zeroed)
        SayZeroedRun(context, FIndex[FNext++], EPayloadZeros::Damage);
    if (FNext >= FIndex.size()) return AVERROR_EOF;
    TAviIndexEntry& entry = FIndex[FNext];
    const int result = av_new_packet(&packet, int(entry.size));
    if (result < 0) return result;
    if (!FWindow.Read(*context.pb, entry.file_ofs, entry.size, packet.data)) {
        av_packet_unref(&packet);
        ++FNext;
        return AVERROR(EIO);
    }
    if (!entry.fixed) {
        std::uint8_t head[kKeyFlagBytes] = {};
        std::copy_n(packet.data, std::min<std::size_t>(entry.size, kKeyFlagBytes), head);
        if (entry.size >= kKeyFlagBytes) RepairKeyFlag(head, entry);
        entry.fixed = true;
    }
    const TAviStream& stream = FFile.streams[entry.stream];
    packet.stream_index = stream.st->index;
    packet.dts = entry.dts;
    if (!MayReorder(*stream.st->codecpar) ||
        (stream.repair == EAviKeyRepair::Mpeg4Vop && HoldsBVop(packet)))
        packet.pts = entry.dts;
    packet.duration = entry.duration;
    packet.pos = entry.file_ofs;
    if (entry.keyframe) packet.flags |= AV_PKT_FLAG_KEY;
    const bool damage = ZerosAreDamage(stream.st->codecpar->codec_id);
    EPayloadZeros zeros = EPayloadZeros::Data;
    if (packet.size > 0 &&
        std::all_of(packet.data, packet.data + packet.size, [](std::uint8_t b) { return b == 0; }))
        zeros = damage ? EPayloadZeros::Damage : EPayloadZeros::Zeros;
    const EStreamParsing parsing = NeedsParsing(stream.st->index);
    const bool whole_frames =
        parsing != EStreamParsing::Full && parsing != EStreamParsing::Timestamps;
    if (damage && whole_frames && HeadIsZeros(packet)) zeros = EPayloadZeros::Damage;
    SayZeroedRun(context, entry, zeros);
    ++FNext;
    if (zeros != EPayloadZeros::Damage) return 0;
    av_packet_unref(&packet);
    return kPassedOver;
}

void TAviDemuxer::SayZeroedRun(AVFormatContext& context, const TAviIndexEntry& entry,
                               EPayloadZeros zeros) {
    const AVStream& st = *FFile.streams[entry.stream].st;
    if (FInZeroedRun.size() <= entry.stream) FInZeroedRun.resize(entry.stream + 1u);
    if (zeros == EPayloadZeros::Damage && !FInZeroedRun[entry.stream])
        AvLogFormat(&context, AV_LOG_ERROR,
                    "Damaged data in stream %d at %.3f s: its chunks hold nothing but zeros from "
                    "there",
                    st.index, double(entry.dts) * av_q2d(st.time_base));
    if (zeros != EPayloadZeros::Zeros) FInZeroedRun[entry.stream] = zeros == EPayloadZeros::Damage;
}

std::size_t TAviDemuxer::FindByPosition(std::int64_t position) const {
    auto contains = [position](const TAviIndexEntry& e) {
        return position >= e.file_ofs && position <= e.file_ofs + e.size;
    };
    if (FNext < FIndex.size() && contains(FIndex[FNext])) return FNext;
    return std::size_t(std::find_if(FIndex.begin(), FIndex.end(), contains) - FIndex.begin());
}

int TAviDemuxer::Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
                      int flags) {
    if (FIndex.empty()) return AVERROR(ERANGE);
    std::size_t at = 0;
    if (flags & AVSEEK_FLAG_BYTE) {
        at = FindByPosition(timestamp);
        if (at >= FIndex.size()) return AVERROR(ERANGE);
    } else {
        if (stream_index >= int(context.nb_streams)) stream_index = -1;
        if (stream_index >= 0)
            timestamp =
                av_rescale_q(timestamp, context.streams[stream_index]->time_base, {1, 1000000});
        at = std::size_t(std::lower_bound(FIndex.begin(), FIndex.end(), timestamp,
                                          [](const TAviIndexEntry& e, std::int64_t t) {
                                              return e.scaled_dts < t;
                                          }) -
                         FIndex.begin());
        at = std::min(at, FIndex.size() - 1);
    }
    const bool backward = flags & AVSEEK_FLAG_BACKWARD;
    auto wanted = [&](TAviIndexEntry& e) {
        if (stream_index >= 0 && FFile.streams[e.stream].st->index != stream_index) return false;
        if (flags & AVSEEK_FLAG_ANY) return true;
        if (!e.fixed) RepairKeyFlag(*context.pb, e);
        return e.keyframe;
    };
    for (std::size_t i = at;; backward ? --i : ++i) {
        if (wanted(FIndex[i])) {
            FNext = i;
            return 0;
        }
        if (backward ? i == 0 : i + 1 == FIndex.size()) return AVERROR(ERANGE);
    }
}

std::unique_ptr<IOwnDemuxer> CreateAviDemuxer() {
    return std::make_unique<TAviDemuxer>();
}

} // namespace

const TOwnInputFormat kAviInputFormat = {
    .name = "AVI",
    .long_name = "Microsoft AVI (RIFF) format",
    .extensions = nullptr,
    .flags = AVFMT_SHOW_IDS,
    .probe = ProbeAvi,
    .create = CreateAviDemuxer,
};

} // namespace pelvor
