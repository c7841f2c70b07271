// Helpers of the stream decoding tests: MD5s of what a stream or decoder hands out in the form
// ffmpeg's framemd5 hashes it, the peer's hashes, feeding a file's stream to a
// TMultimediaStream, and decoding it through the decoder seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "media/streams/multimedia_stream.h"
#include "picture/core/av_owners.h"

namespace pelvor::test {

std::string Md5(const std::vector<std::uint8_t>& bytes);

// A frame's bytes as a rawvideo or packed PCM encoder lays them out.
std::vector<std::uint8_t> FrameBytes(const AVFrame& frame, AVMediaType type);
// The same, written over `bytes`, whose memory is kept from one frame to the next: under the
// address sanitizer a fresh picture-sized buffer per frame (mapped, zeroed, unmapped) costs
// more than decoding the picture.
void FrameBytesInto(const AVFrame& frame, AVMediaType type, std::vector<std::uint8_t>& bytes);
// The encoder ffmpeg needs to write a frame's bytes as they are.
std::string RawEncoderFor(const AVFrame& frame, AVMediaType type);
// The picture's planes packed without padding (ffmpeg's rawvideo).
std::string PictureMd5(const TZelPictureBase& picture);
// The samples interleaved (ffmpeg's packed PCM of the same sample format).
std::string AudioMd5(const TAudioSampleBase& samples);
// The packed PCM encoder ffmpeg writes a sample format with ("pcm_f32le" for "fltp").
std::string PackedPcmEncoder(int sample_format);
// The hash column of `ffmpeg <arguments> -f framemd5 -`.
std::vector<std::string> PeerHashes(const std::string& arguments);
// A picture of a file's first video stream as a player shows it: its time in seconds (the
// decoder's best guess where the packet told none) and its pixels' hash.
struct PeerShownPicture {
    double time;
    std::string md5;
};
// Every picture in the order shown, each at the time it carries (ffmpeg's framemd5 with the
// stream's own timestamps).
std::vector<PeerShownPicture> PeerShownPictures(const std::filesystem::path& file);
// The same of the text ffmpeg's framemd5 gives of one video stream.
std::vector<PeerShownPicture> ShownPicturesInFramemd5(const std::string& framemd5);
// A copy shows the source's pictures, each at its source time counted from where the copy
// starts (within `tolerance` seconds), no two at one time.
void ExpectShownAsSource(const std::vector<PeerShownPicture>& copy,
                         const std::vector<PeerShownPicture>& source, double tolerance);
// The same by output stream: one run for several inputs, each mapped to a stream of its own.
std::map<int, std::vector<std::string>> PeerHashesByStream(const std::string& arguments);
// The MD5 of each output stream's packets of `ffmpeg <arguments>` (streamhash), by stream.
std::map<int, std::string> PeerStreamMd5s(const std::string& arguments);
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

// Decodes the first stream of a type through the seam with `codec` (empty: the look-up's
// decoder of the stream), handing every frame to `use`.
template <typename Use>
void DecodeFirst(const std::filesystem::path& file, AVMediaType type, const Use& use,
                 TCodecRef codec = {}) {
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    const AVStream* stream = nullptr;
    for (const AVStream* s : source->streams())
        if (!stream && s->codecpar->codec_type == type) stream = s;
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<IDecoder> decoder;
    if (!codec) codec = FindDecoderById(stream->codecpar->codec_id);
    ASSERT_EQ(OpenDecoder(codec, *stream->codecpar, stream->time_base, {}, decoder), 0);
    TAvFramePtr frame(av_frame_alloc());
    auto drain = [&] {
        EDecoderStatus status;
        while ((status = decoder->ReceiveFrame(frame.get())) == DECSTAT_DATA)
            use(*frame);
        return status;
    };
    TPacket packet;
    while (source->ReadPacket(packet) == 0) {
        if (packet->stream_index != stream->index) continue;
        ASSERT_EQ(decoder->SendPacket(packet.get()), DECSTAT_READY);
        ASSERT_EQ(drain(), DECSTAT_READY);
    }
    ASSERT_EQ(decoder->SendPacket(nullptr), DECSTAT_READY);
    EXPECT_EQ(drain(), DECSTAT_END);
    EXPECT_EQ(decoder->SendPacket(packet.get()), DECSTAT_END);
}

} // namespace pelvor::test
