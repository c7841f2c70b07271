/*
 * Turns a RealMedia file into FFmpeg packets. The headers and any index are read first into one
 * file record, which the later steps share. A read call then hands out one finished packet from a
 * queue; when the queue is empty, packet headers are read one after another and their payloads
 * passed to the stream's parser until it finishes something. A payload may hold only part of a
 * frame, so state lives on in the streams between packets. Damage and seeking therefore both move
 * the I/O to the start of a packet header and drop whatever was half assembled.
 */
#include "media/demux/real/real_demuxer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "foundation/byte_order.h"
#include "media/demux/real/real_file.h"

namespace pelvor {

namespace {

// 2 + 2 + 2 + 4 + 1 + 1 bytes. A version 1 header has one byte more, so length checks compare with
// this plus the version.
constexpr int kPacketHeaderSize = 12; // version, length, stream, time, reserved, flags

// The two zeros after ".RMF" are the upper half of the big-endian header size that follows the
// tag, so only files with a header size below 65536 match.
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
    EStreamParsing NeedsParsing(int stream_index) const override;

private:
    // Reads packet headers until a payload gives finished packets: 0, or AVERROR_EOF.
    int ReadPayloads(AVFormatContext& context);
    TRealStream* FindStream(std::uint16_t id);
    // After damage at `position`: on at the next packet header that can be trusted, else at
    // the first indexed keyframe after it (not at it: a damaged keyframe would be read again
    // and again).
    bool Resynchronise(AVFormatContext& context, std::int64_t position);
    // A packet header of a known stream at `header` (12 bytes) whose length fits.
    bool IsPacketHeader(const std::uint8_t* header) const;
    // The first position after `from` where such a header starts and the file ends, the
    // index starts or another such header follows; -1 when there is none.
    std::int64_t FindNextPacket(AVIOContext& pb, std::int64_t from) const;
    void ClearPending();

    TRealFile FFile;
    // Finished packets in the order the parsers gave them; ReadPacket takes them from the front.
    std::deque<TRealStorage> FQueue;
    // Filled by one ParseRealPayload call and emptied into FQueue at once; a member so that its
    // memory is used again.
    std::vector<TRealStorage> FDone;
    // The number the next packet of a known stream gets. It goes into index entries made while
    // reading, and Seek sets it back from the entry it lands on.
    std::uint32_t FCurrentPacket = 0;
};

int TRealDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& /*request*/) {
    return ReadRealHeader(context, FFile);
}

// The container tells no AC-3 frame's length: the parser cuts the frames and reads it from
// their headers, so that every packet, the last too, has its length.
EStreamParsing TRealDemuxer::NeedsParsing(int stream_index) const {
    const bool ac3 = std::any_of(FFile.streams.begin(), FFile.streams.end(), [&](const auto& s) {
        return s.st && s.st->index == stream_index && s.parser == ERealParser::Ac3;
    });
    return ac3 ? EStreamParsing::Full : EStreamParsing::None;
}

// Streams kept without an FFmpeg stream count as unknown, so their packets are skipped. The
// pointer stays good while reading, as streams are added only while the headers are read.
TRealStream* TRealDemuxer::FindStream(std::uint16_t id) {
    for (TRealStream& stream : FFile.streams)
        if (stream.stream_id == id && stream.st) return &stream;
    return nullptr;
}

int TRealDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    // ReadPayloads returns 0 only after it has queued at least one packet, so this ends with a
    // packet or an error.
    while (FQueue.empty()) {
        const int result = ReadPayloads(context);
        if (result < 0) return result;
    }
    TRealStorage storage = std::move(FQueue.front());
    FQueue.pop_front();
    // The buffer's reference passes to the packet, which frees it from now on. The payload starts
    // `head_room` bytes into it, so the data pointer is not the buffer's start.
    packet.buf = storage.buffer.release();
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
        // The packet's first byte, taken before anything is read: index entries, damage reports
        // and the resync search all count from here.
        const std::int64_t position = avio_tell(&pb);
        if (avio_feof(&pb) || (FFile.index_offset > 0 && position >= FFile.index_offset))
            return AVERROR_EOF;
        const int version = avio_rb16(&pb);
        const int length = avio_rb16(&pb);
        if (avio_feof(&pb)) return AVERROR_EOF;
        // A chunk tag read as two 16-bit numbers: "DA" lands in the version and "TA" in the
        // length. A data chunk's header is 18 bytes (tag 4, size 4, version 2, packet count 4,
        // next chunk 4); 4 are read, so 14 are left to skip.
        if (version == MKBETAG(0, 0, 'D', 'A') && length == MKBETAG(0, 0, 'T', 'A')) {
            av_log(&context, AV_LOG_VERBOSE, "New data chunk is coming!!!\n");
            avio_skip(&pb, 14);
            continue;
        }
        if ((version == MKBETAG(0, 0, 'I', 'N') && length == MKBETAG(0, 0, 'D', 'X')) ||
            length == 0xFF00) {
            if (length != 0xFF00) av_log(&context, AV_LOG_VERBOSE, "Real: Found INDX chunk!!!\n");
            // Remembered as the end of the packets: later reads stop here at once, and the search
            // after damage does not run past it.
            FFile.index_offset = position;
            return AVERROR_EOF;
        }
        // Muxers pad the data's end with zeros too few to hold a packet header: the data ends.
        if (const std::int64_t size = avio_size(&pb);
            version == 0 && length == 0 && size > 0 && position + kPacketHeaderSize > size)
            return AVERROR_EOF;
        // A length shorter than the header itself is damage as much as an unknown version.
        if (version > 1 || length < kPacketHeaderSize + version) {
            av_log(&context, AV_LOG_ERROR, "Corrupted RMVB file at position %lld\n",
                   static_cast<long long>(position));
            if (!Resynchronise(context, position)) return AVERROR_EOF;
            continue;
        }
        const std::uint16_t id = avio_rb16(&pb);
        const std::int64_t timestamp = avio_rb32(&pb);
        avio_r8(&pb); // reserved
        const bool keyframe = avio_r8(&pb) & 2;
        if (version == 1) avio_r8(&pb);
        // `length` counts the header too: 1012 in a version 1 packet leaves 1012 - 12 - 1 = 999
        // payload bytes. The check above keeps this from going below zero.
        const int payload = length - kPacketHeaderSize - version;
        if (const std::int64_t size = avio_size(&pb); size > 0 && position + length > size)
            av_log(&context, AV_LOG_ERROR,
                   "RealMedia file cut: the packet at %lld ends past the file's end (%lld)\n",
                   static_cast<long long>(position), static_cast<long long>(size));
        TRealStream* stream = FindStream(id);
        if (!stream) {
            avio_skip(&pb, std::max(payload, 0));
            continue;
        }
        // Without an index in the file, one grows from the keyframes passed, so seeking reaches
        // only what has been read. The entry holds the header's position, not the payload's,
        // because reading resumes with a header.
        if (keyframe && !stream->have_index)
            stream->AddIndexEntry({timestamp, position, FCurrentPacket});
        ++FCurrentPacket;
        const AVMediaType type = stream->st->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) {
            avio_skip(&pb, std::max(payload, 0));
            continue;
        }
        ParseRealPayload(context, *stream, payload, position, keyframe, timestamp, FDone);
        // Nothing finished yet: the payload was a part of something larger, and the next packet is
        // needed.
        if (FDone.empty()) continue;
        for (TRealStorage& done : FDone)
            FQueue.push_back(std::move(done));
        FDone.clear();
        return 0;
    }
}

// Twelve bytes of payload can pass this by chance, which is why FindNextPacket also checks what
// follows.
bool TRealDemuxer::IsPacketHeader(const std::uint8_t* header) const {
    const int version = LoadBE16(header);
    const int length = LoadBE16(header + 2);
    const std::uint16_t id = LoadBE16(header + 4);
    const bool known = std::any_of(FFile.streams.begin(), FFile.streams.end(),
                                   [&](const TRealStream& s) { return s.st && s.stream_id == id; });
    return version <= 1 && length >= kPacketHeaderSize + version && known;
}

std::int64_t TRealDemuxer::FindNextPacket(AVIOContext& pb, std::int64_t from) const {
    constexpr int kPiece = 1 << 16;
    // An unknown file size comes back negative and becomes 0, so the loop below does not run and
    // the answer is -1.
    const std::int64_t end =
        FFile.index_offset > 0 ? FFile.index_offset : std::max<std::int64_t>(avio_size(&pb), 0);
    std::vector<std::uint8_t> bytes;
    for (std::int64_t start = from; start + kPacketHeaderSize <= end; start += kPiece) {
        // The pieces overlap by a header's length; without that, a header lying across two pieces
        // would be missed.
        bytes.resize(std::size_t(std::min<std::int64_t>(kPiece + kPacketHeaderSize, end - start)));
        if (avio_seek(&pb, start, SEEK_SET) != start ||
            avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return -1;
        for (std::size_t i = 0; i + kPacketHeaderSize <= bytes.size(); ++i) {
            if (!IsPacketHeader(&bytes[i])) continue;
            const std::int64_t position = start + std::int64_t(i);
            // A candidate at 5000 with length 300 must be followed at 5300 by another header, a
            // chunk tag or the end. The seek for this moves the I/O but not the loop, which works
            // on the bytes already in memory.
            const std::int64_t next = position + LoadBE16(&bytes[i + 2]);
            std::uint8_t following[kPacketHeaderSize];
            if (next == end ||
                (next + kPacketHeaderSize <= end && avio_seek(&pb, next, SEEK_SET) == next &&
                 avio_read(&pb, following, kPacketHeaderSize) == kPacketHeaderSize &&
                 (IsPacketHeader(following) || std::memcmp(following, "INDX", 4) == 0 ||
                  std::memcmp(following, "DATA", 4) == 0)))
                return position;
        }
    }
    return -1;
}

bool TRealDemuxer::Resynchronise(AVFormatContext& context, std::int64_t position) {
    // The search tests its start position too, so it begins one byte on; otherwise the same
    // damaged header could be found again.
    if (const std::int64_t next = FindNextPacket(*context.pb, position + 1); next >= 0) {
        av_log(&context, AV_LOG_ERROR, "Playback recovered at position %lld (%lld bytes lost)\n",
               static_cast<long long>(next), static_cast<long long>(next - position));
        ClearPending();
        return avio_seek(context.pb, next, SEEK_SET) == next;
    }
    // No header could be confirmed: the streams are tried in file order, and one whose keyframe
    // cannot be reached gives way to the next.
    for (TRealStream& stream : FFile.streams) {
        const auto found =
            std::find_if(stream.index.begin(), stream.index.end(),
                         [&](const TRealIndexEntry& e) { return e.position > position; });
        if (found == stream.index.end()) continue;
        av_log(&context, AV_LOG_ERROR, "Playback recovered at position %lld - %.2f Sec.\n",
               static_cast<long long>(found->position), double(found->timestamp) / 1000);
        if (avio_seek(context.pb, found->position, SEEK_SET) < 0 || avio_feof(context.pb)) continue;
        ClearPending();
        return true;
    }
    return false;
}

// Needed after every jump: a payload from the new place must not be joined to a frame begun at the
// old one, and packets still queued belong to the old place. The counters return to the values a
// new stream has.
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
    // Without a stream the time is in microseconds and is rescaled for stream 0: 2500000 becomes
    // 2500 in a time base of 1/1000.
    if (stream_index < 0 || stream_index >= int(context.nb_streams)) {
        stream_index = 0;
        if (context.nb_streams == 0) return AVERROR(ERANGE);
        timestamp = av_rescale_q(timestamp, AV_TIME_BASE_Q, context.streams[0]->time_base);
    }
    const auto found =
        std::find_if(FFile.streams.begin(), FFile.streams.end(),
                     [&](const TRealStream& s) { return s.st && s.st->index == stream_index; });
    if (found == FFile.streams.end() || found->index.empty()) return AVERROR(ERANGE);
    const std::vector<TRealIndexEntry>& index = found->index;
    // FFmpeg's index search: backward takes the last entry at or before the time, forward
    // the first at or after it; every entry is a keyframe.
    const auto after =
        std::lower_bound(index.begin(), index.end(), timestamp,
                         [](const TRealIndexEntry& e, std::int64_t t) { return e.timestamp < t; });
    // With entries at 0, 1000 and 2000 and a target of 1500, `after` is 2000: forward keeps it,
    // backward steps to 1000. A target equal to an entry takes that entry both ways.
    auto at = after;
    if (flags & AVSEEK_FLAG_BACKWARD) {
        if (after != index.end() && after->timestamp == timestamp)
            at = after;
        else if (after == index.begin())
            return AVERROR(ERANGE);
        else
            at = after - 1;
    } else if (after == index.end()) {
        return AVERROR(ERANGE);
    }
    // Moved before anything is dropped, so a failed seek leaves the queued packets and assembly
    // state in place.
    if (avio_seek(context.pb, at->position, SEEK_SET) < 0) return AVERROR(EIO);
    FCurrentPacket = at->packet_number;
    ClearPending();
    return 0;
}

std::unique_ptr<IOwnDemuxer> CreateRealDemuxer() {
    return std::make_unique<TRealDemuxer>();
}

} // namespace

// The extern declaration in the header gives this const object external linkage; without that
// include it would be local to this file and fail to link elsewhere.
const TOwnInputFormat kRealInputFormat = {
    .name = "Real",
    .long_name = "Real Video demuxer",
    .extensions = "rm,rmvb,rv,ra,real",
    .flags = 0,
    .probe = ProbeReal,
    .create = CreateRealDemuxer,
};

} // namespace pelvor
