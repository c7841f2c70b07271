/*
 * Brings decoded pictures and sound into a form that can be compared with ffmpeg's. One half packs
 * frames without row padding, and sound interleaved, before hashing; the other runs ffmpeg or
 * ffprobe and parses the hashes, times and stream facts they print. The two agree only if both
 * sides use the same pixel or sample format, which is what the encoder name helpers are for. The
 * last helpers open a file's first matching stream and look up single ffprobe values.
 */
#include "tests/media/stream_decoding.h"

#include <cstdio>
#include <sstream>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

#include "tests/common/kept_peer_answers.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

// Gives 32 lowercase digits, high half of each byte first (0x0A becomes "0a"), so the text can be
// compared directly with ffmpeg's.
std::string Md5(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t sum[16];
    av_md5_sum(sum, bytes.data(), int(bytes.size()));
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : sum)
        text += {digits[b >> 4], digits[b & 15]};
    return text;
}

std::string PictureMd5(const TZelPictureBase& picture) {
    const TAvFramePtr frame(av_frame_alloc());
    picture.MapToAVFrame(*frame);
    const auto format = AVPixelFormat(frame->format);
    std::vector<std::uint8_t> bytes(
        std::size_t(av_image_get_buffer_size(format, frame->width, frame->height, 1)));
    // Alignment 1 drops the padding at the end of each row. Otherwise the hash would depend on the
    // frame's line size and not just on its picture.
    av_image_copy_to_buffer(bytes.data(), int(bytes.size()), frame->data, frame->linesize, format,
                            frame->width, frame->height, 1);
    return Md5(bytes);
}

std::string AudioMd5(const TAudioSampleBase& samples) {
    if (!samples.is_planar()) {
        const std::uint8_t* plane = samples.get_samples_buffer_interleaved();
        return Md5({plane, plane + samples.data_size()});
    }
    // Planar sound is interleaved before hashing, as the packed PCM encoders write it. For 16-bit
    // stereo, sample 1 takes bytes 2 and 3 of the left plane, then the same bytes of the right.
    const std::size_t width = std::size_t(samples.bytes_per_sample());
    const auto planes = samples.byte_planes();
    std::vector<std::uint8_t> packed;
    packed.reserve(std::size_t(samples.sample_count()) * planes.size() * width);
    for (std::size_t i = 0; i < std::size_t(samples.sample_count()); ++i)
        for (const std::uint8_t* plane : planes)
            packed.insert(packed.end(), plane + i * width, plane + (i + 1) * width);
    return Md5(packed);
}

// Planar and packed variants share an encoder, so planar float also gives pcm_f32le. Formats
// without a case, such as 64-bit integers, give "none".
std::string PackedPcmEncoder(int sample_format) {
    switch (av_get_packed_sample_fmt(AVSampleFormat(sample_format))) {
    case AV_SAMPLE_FMT_U8:
        return "pcm_u8";
    case AV_SAMPLE_FMT_S16:
        return "pcm_s16le";
    case AV_SAMPLE_FMT_S32:
        return "pcm_s32le";
    case AV_SAMPLE_FMT_FLT:
        return "pcm_f32le";
    case AV_SAMPLE_FMT_DBL:
        return "pcm_f64le";
    default:
        return "none";
    }
}

std::vector<std::uint8_t> FrameBytes(const AVFrame& frame, AVMediaType type) {
    std::vector<std::uint8_t> bytes;
    FrameBytesInto(frame, type, bytes);
    return bytes;
}

// Replaces what the vector held but keeps its capacity, so a caller can reuse one buffer from
// frame to frame.
void FrameBytesInto(const AVFrame& frame, AVMediaType type, std::vector<std::uint8_t>& bytes) {
    if (type == AVMEDIA_TYPE_VIDEO) {
        // Every byte is written: a picture of the last one's size zeroes nothing.
        const auto format = static_cast<AVPixelFormat>(frame.format);
        bytes.resize(static_cast<std::size_t>(
            av_image_get_buffer_size(format, frame.width, frame.height, 1)));
        av_image_copy_to_buffer(bytes.data(), static_cast<int>(bytes.size()), frame.data,
                                frame.linesize, format, frame.width, frame.height, 1);
        return;
    }
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const int sample_bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    bytes.clear();
    bytes.reserve(std::size_t(frame.nb_samples) * std::size_t(channels) *
                  std::size_t(sample_bytes));
    for (int s = 0; s < frame.nb_samples; ++s)
        for (int c = 0; c < channels; ++c) {
            // Planar sound has a plane for each channel, reached through extended_data because
            // data holds just 8 pointers. Packed sound has one plane: in 16-bit stereo, sample 3
            // of channel 1 starts at (3 * 2 + 1) * 2 = byte 14.
            const std::uint8_t* sample =
                planar ? frame.extended_data[c] + s * sample_bytes
                       : frame.extended_data[0] + (s * channels + c) * sample_bytes;
            bytes.insert(bytes.end(), sample, sample + sample_bytes);
        }
}

// Names the encoder that makes ffmpeg hash the same bytes that FrameBytes returns for this frame.
std::string RawEncoderFor(const AVFrame& frame, AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? "rawvideo" : PackedPcmEncoder(frame.format);
}

namespace {

// Each frame's output stream and hash in the order ffmpeg writes them.
std::vector<std::pair<int, std::string>> PeerFrameHashes(const std::string& arguments) {
    std::istringstream in(PeerOutput("ffmpeg -nostdin -v error " + arguments + " -f framemd5 -"));
    std::vector<std::pair<int, std::string>> frames;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The first field is the stream, the sixth the hash; packets with side data append
        // more fields after it.
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        const int stream = std::stoi(field);
        // The empty body is meant: five more reads after the stream number leave the sixth field
        // in place. In "0, 0, 0, 1, 3404, ab12" that is " ab12", whose padding is cut below.
        for (int i = 1; i < 6 && std::getline(fields, field, ','); ++i) {
        }
        frames.emplace_back(stream, field.substr(field.find_first_not_of(' ')));
    }
    return frames;
}

} // namespace

// Hashes of several output streams come mixed in ffmpeg's order; PeerHashesByStream keeps them
// apart.
std::vector<std::string> PeerHashes(const std::string& arguments) {
    std::vector<std::string> hashes;
    for (auto& [stream, hash] : PeerFrameHashes(arguments))
        hashes.push_back(std::move(hash));
    return hashes;
}

// Passthrough keeps ffmpeg from repeating or dropping pictures to even out the rate, so each
// decoded picture gives one line with its own time.
std::vector<PeerShownPicture> PeerShownPictures(const std::filesystem::path& file) {
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + file.string() +
        "' -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -f framemd5 -";
    return ShownPicturesInFramemd5(KeptPeerAnswer("ffmpeg", command, {file}, [&command] {
        return Result{0, PeerOutput(command)};
    }));
}

std::vector<PeerShownPicture> ShownPicturesInFramemd5(const std::string& framemd5) {
    std::istringstream in(framemd5);
    std::vector<PeerShownPicture> pictures;
    double time_base = 0;
    for (std::string line; std::getline(in, line);) {
        int num = 0, den = 0;
        // The time base stands in the header, ahead of the pictures, and turns their ticks into
        // seconds: with 1/25, a pts of 50 is shown at 2.0.
        if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den > 0)
            time_base = double(num) / den;
        long long pts = 0;
        // Fields read with %*d are not counted, so 2 means that both the pts and the hash were
        // found. The width of 39 leaves room for the terminator.
        char md5[40] = {};
        if (!line.empty() && line[0] != '#' &&
            std::sscanf(line.c_str(), "%*d, %*d, %lld, %*d, %*d, %39[0-9a-f]", &pts, md5) == 2)
            pictures.push_back({double(pts) * time_base, md5});
    }
    return pictures;
}

void ExpectShownAsSource(const std::vector<PeerShownPicture>& copy,
                         const std::vector<PeerShownPicture>& source, double tolerance) {
    ASSERT_EQ(copy.size(), source.size());
    ASSERT_FALSE(source.empty());
    // A copy may start at another time as long as the spacing holds: if it starts at 1.5 and the
    // source at 0.5, a copy time of 1.54 is compared as 0.54.
    const double offset = copy[0].time - source[0].time;
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(copy[i].md5, source[i].md5) << "picture " << i;
        EXPECT_NEAR(copy[i].time - offset, source[i].time, tolerance) << "picture " << i;
        if (i > 0) {
            EXPECT_GT(copy[i].time, copy[i - 1].time) << "picture " << i;
        }
    }
}

// The keys are ffmpeg's output stream numbers, which follow the mapping in the arguments and not
// the input's numbering.
std::map<int, std::vector<std::string>> PeerHashesByStream(const std::string& arguments) {
    std::map<int, std::vector<std::string>> hashes;
    for (auto& [stream, hash] : PeerFrameHashes(arguments))
        hashes[stream].push_back(std::move(hash));
    return hashes;
}

// Here one hash covers a whole stream, from lines such as "0,v,MD5=..." whose type letter is
// skipped.
std::map<int, std::string> PeerStreamMd5s(const std::string& arguments) {
    std::istringstream in(
        PeerOutput("ffmpeg -nostdin -v error " + arguments + " -f streamhash -hash md5 -"));
    std::map<int, std::string> sums;
    for (std::string line; std::getline(in, line);) {
        int stream = 0;
        char md5[40] = {};
        if (std::sscanf(line.c_str(), "%d,%*c,MD5=%39[0-9a-f]", &stream, md5) == 2)
            sums[stream] = md5;
    }
    return sums;
}

std::string PeerStreamInfo(const std::filesystem::path& file, const std::string& stream) {
    return PeerOutput("ffprobe -v error -show_streams -select_streams " + stream +
                      " -of default=nw=1 '" + file.string() + "'");
}

// The stream found belongs to the source returned beside it, so keep both together. When opening
// or searching fails, the test is marked as failed but goes on, and st must be checked before use.
DemuxedStream OpenFirstStream(const std::filesystem::path& file,
                              const std::function<bool(const AVStream&)>& wanted) {
    DemuxedStream demuxed;
    TDemuxOpenRequest request;
    request.file_name = file.string();
    if (TDemuxSource::Open(std::move(request), demuxed.source) != 0) {
        ADD_FAILURE() << "cannot open " << file;
        return demuxed;
    }
    for (AVStream* st : demuxed.source->streams())
        if (!demuxed.st && wanted(*st)) demuxed.st = st;
    if (!demuxed.st) ADD_FAILURE() << "no such stream in " << file;
    return demuxed;
}

DemuxedStream OpenFirstStream(const std::filesystem::path& file, AVMediaType type) {
    return OpenFirstStream(file,
                           [&](const AVStream& st) { return st.codecpar->codec_type == type; });
}

// Matches the key from the start of the line up to the equals sign, so "width" does not find
// "coded_width=1920". The first match wins, and a missing key gives the same empty string as an
// empty value.
std::string InfoValue(const std::string& info, const std::string& key) {
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

} // namespace pelvor::test
