#include "media/demux/real/real_demuxer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "media/demux/real/real_file.h"

namespace pelvor {

namespace {

constexpr int kPacketHeaderSize = 12; // version, length, stream, time, reserved, flags

int ProbeReal(const AVProbeData* data) {
    if (!data || data->buf_size < 7) return 0;
    static constexpr std::uint8_t kMagic[6] = {'.', 'R', 'M', 'F', 0, 0};
    return std::memcmp(data->buf, kMagic, sizeof kMagic) == 0 ? AVPROBE_SCORE_MAX : 0;
}

class TRealDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override;
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override;
    int Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
             int flags) override;

private:
    // Reads packet headers until a payload gives finished packets: 0, or AVERROR_EOF.
    int ReadPayloads(AVFormatContext& context);
    TRealStream* FindStream(std::uint16_t id);
    // After damage at `position`: on at the first indexed keyframe after it (not at it: a
    // damaged keyframe would be read again and again).
    bool Resynchronise(AVFormatContext& context, std::int64_t position);
    void ClearPending();

    TRealFile FFile;
    std::deque<TRealStorage> FQueue;
    std::vector<TRealStorage> FDone;
    std::uint32_t FCurrentPacket = 0;
};

int TRealDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& /*request*/) {
    return ReadRealHeader(context, FFile);
}

TRealStream* TRealDemuxer::FindStream(std::uint16_t id) {
    for (TRealStream& stream : FFile.streams)
        if (stream.stream_id == id && stream.st) return &stream;
    return nullptr;
}

int TRealDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    while (FQueue.empty()) {
        const int result = ReadPayloads(context);
        if (result < 0) return result;
    }
    TRealStorage storage = std::move(FQueue.front());
    FQueue.pop_front();
    packet.buf = std::exchange(storage.buffer, nullptr);
    packet.data = packet.buf->data + storage.head_room;
    packet.size = storage.size;
    packet.dts = storage.pts;
    packet.pos = storage.position;
    packet.stream_index = storage.stream_index;
    if (storage.keyframe) packet.flags |= AV_PKT_FLAG_KEY;
    return 0;
}

int TRealDemuxer::ReadPayloads(AVFormatContext& context) {
    AVIOContext& pb = *context.pb;
    for (;;) {
        const std::int64_t position = avio_tell(&pb);
        if (avio_feof(&pb) || (FFile.index_offset > 0 && position >= FFile.index_offset))
            return AVERROR_EOF;
        const int version = avio_rb16(&pb);
        const int length = avio_rb16(&pb);
        if (avio_feof(&pb)) return AVERROR_EOF;
        if (version == MKBETAG(0, 0, 'D', 'A') && length == MKBETAG(0, 0, 'T', 'A')) {
            av_log(&context, AV_LOG_VERBOSE, "New data chunk is coming!!!\n");
            avio_skip(&pb, 14);
            continue;
        }
        if ((version == MKBETAG(0, 0, 'I', 'N') && length == MKBETAG(0, 0, 'D', 'X')) ||
            length == 0xFF00) {
            if (length != 0xFF00) av_log(&context, AV_LOG_VERBOSE, "Real: Found INDX chunk!!!\n");
            FFile.index_offset = position;
            return AVERROR_EOF;
        }
        if (version > 1) {
            av_log(&context, AV_LOG_WARNING, "Corrupted RMVB file at position %lld\n",
                   static_cast<long long>(position));
            if (!Resynchronise(context, position)) return AVERROR_EOF;
            continue;
        }
        if (length <= kPacketHeaderSize - 1) {
            continue; // nothing but the header: the next packet follows
        }
        const std::uint16_t id = avio_rb16(&pb);
        const std::int64_t timestamp = avio_rb32(&pb);
        avio_r8(&pb); // reserved
        const bool keyframe = avio_r8(&pb) & 2;
        if (version == 1) avio_r8(&pb);
        const int payload = length - kPacketHeaderSize - version;
        TRealStream* stream = FindStream(id);
        if (!stream) {
            avio_skip(&pb, std::max(payload, 0));
            continue;
        }
        if (keyframe && !stream->have_index)
            stream->AddIndexEntry({timestamp, position, FCurrentPacket});
        ++FCurrentPacket;
        const AVMediaType type = stream->st->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) {
            avio_skip(&pb, std::max(payload, 0));
            continue;
        }
        ParseRealPayload(context, *stream, payload, position, keyframe, timestamp, FDone);
        if (FDone.empty()) continue;
        for (TRealStorage& done : FDone)
            FQueue.push_back(std::move(done));
        FDone.clear();
        return 0;
    }
}

bool TRealDemuxer::Resynchronise(AVFormatContext& context, std::int64_t position) {
    for (TRealStream& stream : FFile.streams) {
        const auto found =
            std::find_if(stream.index.begin(), stream.index.end(),
                         [&](const TRealIndexEntry& e) { return e.position > position; });
        if (found == stream.index.end()) continue;
        av_log(&context, AV_LOG_WARNING, "Playback recovered at position %lld - %.2f Sec.\n",
               static_cast<long long>(found->position), double(found->timestamp) / 1000);
        if (avio_seek(context.pb, found->position, SEEK_SET) < 0 || avio_feof(context.pb)) continue;
        ClearPending();
        return true;
    }
    return false;
}

void TRealDemuxer::ClearPending() {
    FQueue.clear();
    FDone.clear();
    for (TRealStream& stream : FFile.streams) {
        stream.pending.Drop();
        stream.sub_packet_cnt = 0;
        stream.pts_next = -1;
    }
}

int TRealDemuxer::Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
                       int flags) {
    if (stream_index < 0 || stream_index >= int(context.nb_streams)) {
        stream_index = 0;
        if (context.nb_streams == 0) return -1;
        timestamp = av_rescale_q(timestamp, AV_TIME_BASE_Q, context.streams[0]->time_base);
    }
    const auto found =
        std::find_if(FFile.streams.begin(), FFile.streams.end(),
                     [&](const TRealStream& s) { return s.st && s.st->index == stream_index; });
    if (found == FFile.streams.end() || found->index.empty()) return -1;
    const std::vector<TRealIndexEntry>& index = found->index;
    // FFmpeg's index search: backward takes the last entry at or before the time, forward
    // the first at or after it; every entry is a keyframe.
    const auto after =
        std::lower_bound(index.begin(), index.end(), timestamp,
                         [](const TRealIndexEntry& e, std::int64_t t) { return e.timestamp < t; });
    auto at = after;
    if (flags & AVSEEK_FLAG_BACKWARD) {
        if (after != index.end() && after->timestamp == timestamp)
            at = after;
        else if (after == index.begin())
            return -1;
        else
            at = after - 1;
    } else if (after == index.end()) {
        return -1;
    }
    if (avio_seek(context.pb, at->position, SEEK_SET) < 0) return -1;
    FCurrentPacket = at->packet_number;
    ClearPending();
    return 0;
}

std::unique_ptr<IOwnDemuxer> CreateRealDemuxer() {
    return std::make_unique<TRealDemuxer>();
}

} // namespace

const TOwnInputFormat kRealInputFormat = {
    .name = "Real",
    .long_name = "Real Video demuxer",
    .extensions = "rm,rmvb,rv,ra,real",
    .flags = 0,
    .probe = ProbeReal,
    .create = CreateRealDemuxer,
};

} // namespace pelvor
