#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/vorbis_parser.h>
#include <libavutil/mathematics.h>
}

#include "media/av_owners.h"
#include "media/av_records.h"
#include "media/demux/avi/avi_file.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

constexpr ::AVRational kMicroseconds{1, 1000000};
constexpr std::uint16_t kLastPcmFormatTag = 50;
constexpr std::int64_t kLeadingZeroLimit = 4 << 20; // bytes looked at for leading silence
constexpr std::int64_t kDurationSlack = 10 * 1000000;
constexpr std::int64_t kLatestStreamStart = 3600ll * 1000000; // microseconds

bool IsPcmByteTimed(AVCodecID id) {
    return id >= AV_CODEC_ID_PCM_S16LE && id <= AV_CODEC_ID_PCM_BLURAY &&
           id != AV_CODEC_ID_PCM_ZORK;
}

// Compressed audio is counted in bytes unless its blocks are whole frames; any other codec
// when its header counts samples of a byte in blocks of 1, chunks of any byte count (Vorbis,
// FLAC or DTS as muxers other than ffmpeg's write them).
bool IsCompressedByteTimed(AVCodecID id, std::uint16_t block_align, std::uint32_t sample_size) {
    switch (id) {
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return block_align % 576 != 0;
    case AV_CODEC_ID_AAC:
        return block_align % 1024 != 0;
    case AV_CODEC_ID_MP1:
        return block_align % 384 != 0;
    case AV_CODEC_ID_AC3:
        return true;
    default:
        return sample_size != 0 && block_align <= 1;
    }
}

// Compressed audio that begins with zero bytes starts late by their playing time; packets
// of nothing but zeros are not delivered. A chunk of zeros that several entries point at is
// read once.
void SkipLeadingSilence(AVIOContext& pb, TAviStream& stream) {
    std::vector<std::uint8_t> bytes;
    std::set<std::pair<std::int64_t, std::uint32_t>> zero_chunks; // by position and size
    for (std::size_t i = 0; i < stream.entries.size(); ++i) {
        TAviIndexEntry& entry = stream.entries[i];
        if (stream.empty_data_size + entry.size > kLeadingZeroLimit) return;
        if (zero_chunks.contains({entry.file_ofs, entry.size})) {
            stream.empty_data_size += entry.size;
            entry.empty = true;
            continue;
        }
        bytes.resize(entry.size);
        if (avio_seek(&pb, entry.file_ofs, SEEK_SET) != entry.file_ofs ||
            avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return;
        const auto first = std::find_if(bytes.begin(), bytes.end(), [](auto b) { return b; });
        stream.empty_data_size += first - bytes.begin();
        if (first == bytes.end()) {
            zero_chunks.insert({entry.file_ofs, entry.size});
            entry.empty = true;
            continue;
        }
        const std::uint32_t rate = stream.average_bytes ? stream.average_bytes : stream.rate;
        if (!rate || i == 0) return;
        const std::int64_t start = av_rescale_q(stream.empty_data_size * 1000000 / rate,
                                                kMicroseconds, stream.st->time_base);
        stream.pts_offset = start - entry.dts;
        return;
    }
}

// Whether the header counts one frame a chunk: a chunk is a sample (sample size 0) lasting
// one frame of the codec (ffmpeg's muxer, whatever block size it states).
bool CountsFrameChunks(const TAviStream& stream) {
    const AVCodecParameters& parameters = *stream.st->codecpar;
    if (stream.sample_size != 0 || parameters.sample_rate <= 0 || !stream.rate) return false;
    const auto lasts = [&](std::uint64_t samples) {
        return std::uint64_t(stream.scale) * std::uint64_t(parameters.sample_rate) ==
               samples * stream.rate;
    };
    switch (parameters.codec_id) {
    case AV_CODEC_ID_AAC:
        return lasts(1024) || lasts(960);
    case AV_CODEC_ID_MP3:
        return lasts(1152) || lasts(576);
    case AV_CODEC_ID_MP2:
        return lasts(1152);
    case AV_CODEC_ID_MP1:
        return lasts(384);
    case AV_CODEC_ID_AC3:
        return lasts(1536);
    default:
        return false;
    }
}

bool IsByteTimed(const TAviStream& stream) {
    const AVCodecParameters& parameters = *stream.st->codecpar;
    // Sound whose tick the header lost is timed by its bytes where it tells their rate: a
    // chunk lasts whatever the damaged tick would have it.
    if (stream.has_wave && stream.tick_damaged && stream.average_bytes &&
        parameters.codec_id != AV_CODEC_ID_VORBIS)
        return true;
    if (stream.has_wave && stream.format_tag > kLastPcmFormatTag)
        return !CountsFrameChunks(stream) &&
               IsCompressedByteTimed(parameters.codec_id, stream.block_align, stream.sample_size);
    return stream.has_wave && IsPcmByteTimed(parameters.codec_id);
}

// How far beyond a tick the index's clock may lead the samples before it is taken: the muxer
// rounds each packet's time to its tick, and its source's times were rounded before
// (Matroska's to the millisecond).
constexpr std::int64_t kIndexLeadSlackMicroseconds = 1500;

bool IsDelivered(const TAviIndexEntry& entry) {
    return entry.size && !entry.empty && !entry.zeroed;
}

// The longest Vorbis packet that may hold nothing but zeros: a silent block of mode 0 tells
// its mode, window shape and one unused floor a channel (at most 9 bits and a bit a channel)
// and nothing more. A longer one of zeros is data lost (a stretch of a disc that read back
// as zeros), which the decoder would still turn into a sound of its own.
std::uint32_t LongestSilentVorbisPacket(int channels) {
    return std::uint32_t(9 + std::max(channels, 1) + 7) / 8;
}

// Which payloads hold nothing but zeros after their first byte. An index may point many
// entries at one chunk (a hostile file: ten thousand entries at one 4 MiB chunk of zeros), so
// each distinct chunk is read once, and no more bytes are read in all than the file holds:
// past that, a payload is taken as it is (the decoder meets it).
class TZeroPayloadCheck {
public:
    explicit TZeroPayloadCheck(std::int64_t budget) : FBudget(budget) {}

    bool RestIsZeros(AVIOContext& pb, const TAviIndexEntry& entry) {
        const auto [known, added] = FChecked.try_emplace({entry.file_ofs, entry.size}, false);
        if (added) known->second = ReadRestIsZeros(pb, entry);
        return known->second;
    }

private:
    // Read in pieces (the index's sizes are untrusted), up to the first byte that is not zero.
    bool ReadRestIsZeros(AVIOContext& pb, const TAviIndexEntry& entry) {
        std::array<std::uint8_t, 4096> piece{};
        for (std::uint32_t left = entry.size - 1; left > 0;) {
            const auto n = std::uint32_t(std::min<std::size_t>(left, piece.size()));
            if (FBudget < n || avio_read(&pb, piece.data(), int(n)) != int(n)) return false;
            FBudget -= n;
            if (std::any_of(piece.begin(), piece.begin() + n, [](std::uint8_t b) { return b; }))
                return false;
            left -= n;
        }
        return true;
    }

    std::map<std::pair<std::int64_t, std::uint32_t>, bool> FChecked; // by position and size
    std::int64_t FBudget;
};

// Each packet's samples, read from its first byte in stream order (the parser keeps the
// block size before); a damaged packet plays nothing rather than moving those after it, and
// one of nothing but zeros is marked to be left out.
void ReadVorbisDurations(AVIOContext& pb, AVVorbisParseContext& parser, TAviStream& stream) {
    const std::uint32_t longest_silent =
        LongestSilentVorbisPacket(stream.st->codecpar->ch_layout.nb_channels);
    TZeroPayloadCheck zeros(std::max<std::int64_t>(avio_size(&pb), 0));
    for (TAviIndexEntry& entry : stream.entries) {
        std::uint8_t head = 0;
        const bool read = IsDelivered(entry) &&
                          avio_seek(&pb, entry.file_ofs, SEEK_SET) == entry.file_ofs &&
                          avio_read(&pb, &head, 1) == 1;
        entry.zeroed =
            read && head == 0 && entry.size > longest_silent && zeros.RestIsZeros(pb, entry);
        entry.duration = std::uint32_t(
            std::max(read && !entry.zeroed ? av_vorbis_parse_frame(&parser, &head, 1) : 0, 0));
    }
}

// A Vorbis packet lasts as long as its blocks say, which the chunk count does not tell: a
// muxer counting in ticks of its own (ffmpeg's: 64 samples, or one sample) fills the time
// between packets with empty chunks, which players pass over. Each packet is timed by the
// samples of the packets before it, as a container keeping packet times has them. Where the
// index's clock (a tick a chunk, empty ones too) leads those samples at a packet and at the
// one after it, the time between holds no sound: a pause the muxer filled, or packets lost to
// damage, and the packet keeps the index's time. A lead at one packet alone is the rounding
// of the source's times (Ogg times a short block after a long one early), not a pause. False
// when the stream's headers cannot be read.
bool TimeBySamples(AVIOContext& pb, TAviStream& stream) {
    AVStream& st = *stream.st;
    const AVCodecParameters& parameters = *st.codecpar;
    if (parameters.codec_id != AV_CODEC_ID_VORBIS || parameters.sample_rate <= 0) return false;
    const TAvVorbisParserPtr parser(
        av_vorbis_parse_init(parameters.extradata, parameters.extradata_size));
    if (!parser) return false;
    ReadVorbisDurations(pb, *parser, stream);
    const ::AVRational samples{1, parameters.sample_rate};
    const std::int64_t start = av_rescale_q(stream.pts_offset, st.time_base, samples);
    const std::int64_t slack = av_rescale_q(1, st.time_base, samples) +
                               av_rescale_q(kIndexLeadSlackMicroseconds, kMicroseconds, samples);
    std::vector<TAviIndexEntry>& entries = stream.entries;
    const auto leads = [&](std::size_t i, std::int64_t played) {
        return av_rescale_q(std::int64_t(i), st.time_base, samples) - (start + played) > slack;
    };
    std::int64_t played = 0;
    for (std::size_t i = 0, next = 0; i < entries.size(); ++i) {
        if (IsDelivered(entries[i]) && leads(i, played)) {
            next = std::max(next, i + 1);
            while (next < entries.size() && !IsDelivered(entries[next]))
                ++next;
            if (next == entries.size() || leads(next, played + entries[i].duration))
                played = av_rescale_q(std::int64_t(i), st.time_base, samples) - start;
        }
        entries[i].dts = start + played;
        played += entries[i].duration;
    }
    st.time_base = samples;
    // ffmpeg's muxer writes the first packet as the stream's first chunk, wherever it plays,
    // and fills up to the second: the first plays up to the second.
    const auto first = std::find_if(entries.begin(), entries.end(), IsDelivered);
    const auto second =
        first == entries.end() ? first : std::find_if(first + 1, entries.end(), IsDelivered);
    if (second != entries.end()) first->dts = second->dts - first->duration;
    stream.pts_offset = first != entries.end() ? first->dts : start;
    stream.sample_timed = true;
    st.duration = start + played;
    return true;
}

// Timestamps, duration and frame count of the stream from its entries.
void TimeStream(AVIOContext& pb, TAviStream& stream) {
    AVStream& st = *stream.st;
    if (st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.format_tag > kLastPcmFormatTag)
        SkipLeadingSilence(pb, stream);
    const auto count = std::int64_t(stream.entries.size());
    if (IsByteTimed(stream)) {
        if (stream.average_bytes) {
            st.time_base = {1, int(std::min<std::uint32_t>(stream.average_bytes, INT32_MAX))};
            stream.bytes_per_tick = 1;
        } else {
            // Without a byte rate the block size counts; without either, the bytes themselves.
            stream.bytes_per_tick = std::max<std::int64_t>(stream.block_align, 1);
        }
        std::int64_t bytes = 0;
        for (TAviIndexEntry& entry : stream.entries) {
            entry.dts = bytes / stream.bytes_per_tick;
            entry.duration = std::uint32_t(entry.size / stream.bytes_per_tick);
            bytes += entry.size;
        }
        st.duration = bytes / stream.bytes_per_tick;
    } else if (!TimeBySamples(pb, stream)) {
        // An empty audio chunk holds no samples; an empty video chunk is a dropped frame.
        const bool audio = st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        std::int64_t tick = 0;
        for (TAviIndexEntry& entry : stream.entries) {
            entry.dts = tick + stream.pts_offset;
            entry.duration = !audio || entry.size ? 1 : 0;
            tick += entry.duration;
        }
        const bool length_matches =
            stream.length == count || stream.length == count + stream.pts_offset;
        st.duration = length_matches ? stream.length : count + stream.pts_offset;
    }
    st.nb_frames = count;
}

// Where the stream's packets end, in microseconds; 0 without any.
std::int64_t DataEnd(const TAviStream& stream) {
    const auto last = std::find_if(stream.entries.rbegin(), stream.entries.rend(), IsDelivered);
    if (last == stream.entries.rend()) return 0;
    return av_rescale_q(last->dts + last->duration, stream.st->time_base, kMicroseconds);
}

// The header's start of each stream (dwStart, in ticks of its scale and rate) moves the whole
// stream, as ffmpeg's reader places it: sound or pictures the file begins late. A start at or
// past the end of every other stream's packets (of its own, alone), or past an hour (where
// ffmpeg's reader stops believing it), is a damaged header: the stream starts at 0, so that
// one field never moves a stream out of the file nor lengthens it.
void PlaceLateStreams(AVFormatContext& context, TAviFile& file) {
    std::vector<std::int64_t> ends;
    for (const TAviStream& stream : file.streams)
        ends.push_back(stream.st ? DataEnd(stream) : 0);
    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        TAviStream& stream = file.streams[i];
        if (!stream.st) continue;
        AVStream& st = *stream.st;
        std::int64_t others_end = 0;
        for (std::size_t k = 0; k < ends.size(); ++k)
            if (k != i) others_end = std::max(others_end, ends[k]);
        const std::int64_t latest = std::min(others_end ? others_end : ends[i], kLatestStreamStart);
        const std::int64_t late_us = av_rescale_q(stream.start, stream.tick, kMicroseconds);
        if (late_us >= latest && stream.start) {
            AvLogFormat(&context, AV_LOG_WARNING,
                        "Damaged header of AVI stream %d: it starts at %.3f s, after the "
                        "file's data ends; taken as starting at 0\n",
                        st.index, double(late_us) / 1e6);
            stream.start = 0;
        }
        const std::int64_t late = av_rescale_q(stream.start, stream.tick, st.time_base);
        for (TAviIndexEntry& entry : stream.entries) {
            entry.dts += late;
            entry.scaled_dts = av_rescale_q(entry.dts, st.time_base, kMicroseconds);
        }
        const auto first = std::find_if(stream.entries.begin(), stream.entries.end(), IsDelivered);
        st.start_time = first != stream.entries.end() ? first->dts : late;
    }
}

// Where a stream ends, in microseconds: its start and its duration.
std::int64_t StreamEnd(const TAviStream& stream) {
    const AVStream& st = *stream.st;
    return av_rescale_q(av_rescale_q(stream.start, stream.tick, st.time_base) + st.duration,
                        st.time_base, kMicroseconds);
}

std::string ClockText(std::int64_t microseconds) {
    const std::int64_t ms = microseconds / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// The header promised more than the file holds: durations follow what is there.
void RepairTruncated(AVFormatContext& context, TAviFile& file) {
    const std::int64_t expected = file.header_duration;
    metadata_set(&context.metadata, "truncated", std::to_string(expected), 0);
    const auto video = std::find_if(file.streams.begin(), file.streams.end(), [](auto& s) {
        return s.st && s.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !s.entries.empty();
    });
    std::int64_t real = 0;
    if (video != file.streams.end())
        real =
            av_rescale_q(std::int64_t(video->entries.size()), video->st->time_base, kMicroseconds);
    av_log(nullptr, AV_LOG_ERROR,
           "truncated AVI. Expected size %" PRId64 " %s, real %" PRId64 " %s\r\n", file.movi_end,
           ClockText(expected).c_str(), file.file_size, ClockText(real).c_str());
    // Byte- and sample-timed durations already count what is present; the others count their
    // packets rather than the header's promise.
    for (TAviStream& stream : file.streams)
        if (stream.st && !stream.bytes_per_tick && !stream.sample_timed)
            stream.st->duration = std::int64_t(stream.entries.size()) + stream.pts_offset;
    if (real > 0) context.duration = real;
}

} // namespace

std::vector<TAviIndexEntry> FlattenAviIndex(AVFormatContext& context, TAviFile& file) {
    context.duration = file.header_duration > 0 ? file.header_duration : AV_NOPTS_VALUE;
    std::size_t total = 0;
    for (TAviStream& stream : file.streams) {
        if (!stream.st) continue;
        TimeStream(*context.pb, stream);
        total += stream.entries.size();
    }
    PlaceLateStreams(context, file);
    if (file.is_truncated) RepairTruncated(context, file);
    std::int64_t longest = 0;
    for (const TAviStream& stream : file.streams)
        if (stream.st) longest = std::max(longest, StreamEnd(stream));
    if (context.duration == AV_NOPTS_VALUE || longest + kDurationSlack < context.duration)
        context.duration = longest;
    else
        context.duration = std::max(context.duration, longest);

    std::vector<TAviIndexEntry> flat;
    flat.reserve(total);
    for (TAviStream& stream : file.streams) {
        if (stream.st)
            std::copy_if(stream.entries.begin(), stream.entries.end(), std::back_inserter(flat),
                         [](const TAviIndexEntry& e) { return !e.empty; });
        std::vector<TAviIndexEntry>().swap(stream.entries);
    }
    std::stable_sort(flat.begin(), flat.end(), [](const auto& a, const auto& b) {
        return a.scaled_dts != b.scaled_dts ? a.scaled_dts < b.scaled_dts : a.stream < b.stream;
    });
    context.start_time = 0;
    return flat;
}

} // namespace pelvor
