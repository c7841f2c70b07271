/*
 * Opens a path as a demux source and reads packets until a read returns a negative result,
 * printing either a line per packet or the totals at the end. A path the adapter knows as a disc
 * title is first resolved to a file cluster, and the request then opens that cluster's first file.
 */
#include "packets_command.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/md5.h>
}

#include "media/demux_source.h"
#include "media/streams/multimedia_interfaces.h"
#include "storage/file_cluster.h"

namespace pelvor {

namespace {

std::string SecondsText(std::int64_t value, ::AVRational time_base) {
    // The marker for a missing time is caught before scaling. Other values are multiplied by the
    // time base: 180000 at 1/90000 prints as 2.000000.
    if (value == AV_NOPTS_VALUE) return "N/A";
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", double(value) * av_q2d(time_base));
    return text;
}

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

std::string Md5Text(const AVPacket& packet) {
    std::uint8_t digest[16] = {};
    av_md5_sum(digest, packet.data, packet.size);
    std::string text;
    for (const std::uint8_t byte : digest) {
        // Room for two digits and the terminating null; the zero padding gives 32 characters for
        // the 16 bytes.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

} // namespace

int PrintPackets(const char* path, bool each_packet) {
    TDemuxOpenRequest request;
    request.file_name = path;
    // A disc title's prototype name opens its title's source, the title handed over.
    if (const auto adapter = InputFileAdapter();
        adapter && adapter->GetPrototypeKind(path) != lfkFiles) {
        TFileCluster cluster;
        if (!adapter->BuildFileCluster(path, request.objects, cluster) || cluster.Count() == 0) {
            std::fprintf(stderr, "no title found for %s\n", path);
            return 1;
        }
        request.file_name = cluster.Files(0).GetFileName();
    }
    std::unique_ptr<TDemuxSource> source;
    // The request is moved from here, so the messages below name path instead.
    if (const int result = TDemuxSource::Open(std::move(request), source); result < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, ErrorText(result).c_str());
        return 1;
    }
    // As the input file refuses it: nothing in the file could be read.
    if (source->streams().empty()) {
        std::fprintf(stderr, "cannot open %s: no stream found\n", path);
        return 1;
    }
    // The name is printed by its length, so it need not end in a null.
    std::printf("demuxer=%.*s\n", int(source->format().name().size()),
                source->format().name().data());
    TPacket packet;
    long count = 0;
    long long bytes = 0;
    int result = 0;
    while ((result = source->ReadPacket(packet)) >= 0) {
        ++count;
        bytes += packet->size;
        if (!each_packet) continue;
        // Times count in units of the packet's own stream, so the time base is looked up for each
        // packet.
        const ::AVRational time_base =
            source->streams()[std::size_t(packet->stream_index)]->time_base;
        std::printf("%d, %s, %s, %s, %d, %c, %s\n", packet->stream_index,
                    SecondsText(packet->dts, time_base).c_str(),
                    SecondsText(packet->pts, time_base).c_str(),
                    SecondsText(packet->duration, time_base).c_str(), packet->size,
                    (packet->flags & AV_PKT_FLAG_KEY) ? 'K' : '_', Md5Text(*packet.get()).c_str());
    }
    // Damage ends the packets where the input file ends them (the source logs where): what
    // was read before it is the file's content, as for decode and convert.
    if (result != AVERROR_EOF && count == 0) {
        // Reached only when an error comes before the first packet. A plain end of file without
        // packets still returns 0, with both totals at zero.
        std::fprintf(stderr, "reading %s failed: %s\n", path, ErrorText(result).c_str());
        return 1;
    }
    if (!each_packet) std::printf("packets=%ld\nbytes=%lld\n", count, bytes);
    return 0;
}

} // namespace pelvor
