// How long a media file's packets reach, from the earliest time a packet tells to the latest
// end: an input as the program reads it (its own demuxers, the MP4 index check's mended view),
// an output as FFmpeg, a player's reader, reads it. A conversion's output may reach no further
// than its input's packets (and a frame of filled sound). Header-only: the fuzz targets, built
// apart, use it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "media/av_owners.h"
#include "media/av_records.h"
#include "media/demux_source.h"

namespace pelvor::test {

class PacketSpan {
public:
    void Add(const AVPacket& packet, AVRational time_base) {
        ++FPackets;
        FBytes += packet.size;
        const std::int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (ts == AV_NOPTS_VALUE) return;
        const double start = double(ts) * av_q2d(time_base);
        FFirst = std::min(FFirst, start);
        FLast = std::max(FLast, start + double(std::max<std::int64_t>(packet.duration, 0)) *
                                            av_q2d(time_base));
    }
    double Seconds() const { return FLast > FFirst ? FLast - FFirst : 0; }
    std::int64_t Packets() const { return FPackets; }
    std::int64_t Bytes() const { return FBytes; }

private:
    double FFirst = INFINITY;
    double FLast = -INFINITY;
    std::int64_t FPackets = 0;
    std::int64_t FBytes = 0;
};

// Every packet of `file` as the program reads it; nothing when it cannot be opened.
inline PacketSpan ProgramReadSpan(const std::filesystem::path& file) {
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::unique_ptr<TDemuxSource> source;
    PacketSpan span;
    if (TDemuxSource::Open(std::move(request), source) < 0) return span;
    TPacket packet;
    while (source->ReadPacket(packet) == 0) {
        span.Add(*packet.get(), source->streams()[std::size_t(packet->stream_index)]->time_base);
        av_packet_unref(packet.get());
    }
    return span;
}

// Every packet of `file` as FFmpeg reads it; nothing when it cannot be opened.
inline PacketSpan PlayerReadSpan(const std::filesystem::path& file) {
    PacketSpan span;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) return span;
    const TAvInputContextPtr context(opened);
    TPacket packet;
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        span.Add(*packet.get(), context->streams[packet->stream_index]->time_base);
        av_packet_unref(packet.get());
    }
    return span;
}

} // namespace pelvor::test
