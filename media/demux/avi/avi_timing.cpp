#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "media/av_records.h"
#include "media/demux/avi/avi_file.h"

namespace pelvor {

namespace {

constexpr ::AVRational kMicroseconds{1, 1000000};
constexpr std::uint16_t kLastPcmFormatTag = 50;
constexpr std::int64_t kLeadingZeroLimit = 4 << 20; // bytes looked at for leading silence
constexpr std::int64_t kDurationSlack = 10 * 1000000;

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
// of nothing but zeros are not delivered.
void SkipLeadingSilence(AVIOContext& pb, TAviStream& stream) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < stream.entries.size(); ++i) {
        TAviIndexEntry& entry = stream.entries[i];
        if (stream.empty_data_size + entry.size > kLeadingZeroLimit) return;
        bytes.resize(entry.size);
        if (avio_seek(&pb, entry.file_ofs, SEEK_SET) != entry.file_ofs ||
            avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return;
        const auto first = std::find_if(bytes.begin(), bytes.end(), [](auto b) { return b; });
        stream.empty_data_size += first - bytes.begin();
        if (first == bytes.end()) {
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

bool IsByteTimed(const TAviStream& stream) {
    const AVCodecParameters& parameters = *stream.st->codecpar;
    if (stream.has_wave && stream.format_tag > kLastPcmFormatTag)
        return IsCompressedByteTimed(parameters.codec_id, stream.block_align, stream.sample_size);
    return stream.has_wave && IsPcmByteTimed(parameters.codec_id);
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
            bytes += entry.size;
        }
        st.duration = bytes / stream.bytes_per_tick;
    } else {
        // An empty audio chunk holds no samples; an empty video chunk is a dropped frame.
        const bool audio = st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        std::int64_t tick = 0;
        for (TAviIndexEntry& entry : stream.entries) {
            entry.dts = tick + stream.pts_offset;
            if (!audio || entry.size) ++tick;
        }
        const bool length_matches =
            stream.length == count || stream.length == count + stream.pts_offset;
        st.duration = length_matches ? stream.length : count + stream.pts_offset;
    }
    for (TAviIndexEntry& entry : stream.entries)
        entry.scaled_dts = av_rescale_q(entry.dts, st.time_base, kMicroseconds);
    if (stream.pts_offset) st.start_time = stream.pts_offset;
    st.nb_frames = count;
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
    // Byte-timed durations already count the bytes present; the others count their packets
    // rather than the header's promise.
    for (TAviStream& stream : file.streams)
        if (stream.st && !stream.bytes_per_tick)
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
    if (file.is_truncated) RepairTruncated(context, file);
    std::int64_t longest = 0;
    for (const TAviStream& stream : file.streams)
        if (stream.st)
            longest = std::max(
                longest, av_rescale_q(stream.st->duration, stream.st->time_base, kMicroseconds));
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
