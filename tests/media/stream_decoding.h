// Helpers of the stream decoding tests: MD5s of what a stream hands out in the form ffmpeg's
// framemd5 hashes it, the peer's hashes, and feeding a file's stream to a TMultimediaStream.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/demux_source.h"
#include "media/streams/multimedia_stream.h"

namespace pelvor::test {

std::string Md5(const std::vector<std::uint8_t>& bytes);
// The picture's planes packed without padding (ffmpeg's rawvideo).
std::string PictureMd5(const TZelPictureBase& picture);
// The samples interleaved (ffmpeg's packed PCM of the same sample format).
std::string AudioMd5(const TAudioSampleBase& samples);
// The packed PCM encoder ffmpeg writes a sample format with ("pcm_f32le" for "fltp").
std::string PackedPcmEncoder(int sample_format);
// The hash column of `ffmpeg <arguments> -f framemd5 -`.
std::vector<std::string> PeerHashes(const std::string& arguments);
// `ffprobe -show_streams` of one stream ("a:0") as key=value lines.
std::string PeerStreamInfo(const std::filesystem::path& file, const std::string& stream);
// The value of a key=value line; "" without one.
std::string InfoValue(const std::string& info, const std::string& key);

// A file opened for demuxing with its first stream that `wanted` accepts; `st` is null (and
// the test fails) when the file does not open or has no such stream.
struct DemuxedStream {
    std::unique_ptr<TDemuxSource> source;
    AVStream* st = nullptr;
};
DemuxedStream OpenFirstStream(const std::filesystem::path& file,
                              const std::function<bool(const AVStream&)>& wanted);
DemuxedStream OpenFirstStream(const std::filesystem::path& file, AVMediaType type);

// Demuxes the first stream of a type and hands every packet, then an empty one until the
// stream says END, to a stream; `use` sees every DATA answer.
template <typename Use>
void FeedFirst(const std::filesystem::path& file, AVMediaType type, const Use& use) {
    const DemuxedStream demuxed = OpenFirstStream(file, type);
    AVStream* st = demuxed.st;
    if (!st) return;
    TMultimediaStream stream(st);
    TPacket packet;
    while (demuxed.source->ReadPacket(packet) == 0)
        if (packet->stream_index == st->index && stream.process(*packet.get(), st) == DECSTAT_DATA)
            use(stream);
    TPacket end;
    EDecoderStatus status;
    while ((status = stream.process(*end.get(), st)) == DECSTAT_DATA)
        use(stream);
    EXPECT_EQ(status, DECSTAT_END) << file;
}

} // namespace pelvor::test
