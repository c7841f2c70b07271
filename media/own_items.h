// What our own demuxers, parsers and codecs describe of themselves to the registry
// (codec_registry.h). FFmpeg 5.1 cannot take such items into its own lists, so they run in
// our layer behind the same seams as FFmpeg's: own demuxers inside a demux source, own
// parsers in its parser stage, own codecs behind IDecoder and IEncoder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/codec_seam.h"

namespace pelvor {

struct TDemuxOpenRequest;

// A stretch of a source's timeline that it declares held: a player shows the picture before
// it and plays no sound while no data comes (a DVD still). AV_TIME_BASE units on the
// packets' clock.
struct TOwnDeclaredHold {
    std::int64_t start = 0;
    std::int64_t length = 0;
};

// Opens an own decoder for a stream with these parameters, packet time base and option
// lines, as OpenDecoder does (codec_seam.h): 0, or FFmpeg's error code and no decoder.
using TOpenOwnDecoder = int (*)(const AVCodecParameters& parameters, ::AVRational packet_time_base,
                                const std::vector<std::string>& options,
                                std::unique_ptr<IDecoder>& decoder);

struct TOwnCodec {
    const char* name; // encoders are looked up by it without regard to case
    const char* long_name;
    AVMediaType type;
    AVCodecID id;
    const AVPixelFormat* pix_fmts = nullptr;     // ended by AV_PIX_FMT_NONE; null: any
    const AVSampleFormat* sample_fmts = nullptr; // ended by AV_SAMPLE_FMT_NONE; null: none
    TOpenOwnDecoder create_decoder = nullptr;
    std::unique_ptr<IEncoder> (*create_encoder)(const AVCodecContext&) = nullptr;
};

// What a parser's frame headers told of the stream; 0 (or none) where they told nothing.
struct TParsedStreamInfo {
    AVCodecID codec_id = AV_CODEC_ID_NONE;
    int sample_rate = 0;
    int channels = 0;
    std::uint64_t channel_layout = 0; // FFmpeg's channel mask
    int frame_size = 0;               // samples per frame
    std::int64_t bit_rate = 0;
};

// Cuts a byte stream into whole frames, as av_parser_parse2 does.
class IParser {
public:
    virtual ~IParser() = default;
    // Takes bytes from `data` and answers how many it used; when a frame is complete it is
    // handed out in `out`/`out_size` (valid until the next call). A call with no data
    // flushes the last frame. pts, dts and pos describe the first byte of `data`.
    virtual int Parse(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size,
                      std::int64_t pts, std::int64_t dts, std::int64_t pos) = 0;
    // Of the frame handed out last.
    virtual std::int64_t pts() const = 0;
    virtual std::int64_t dts() const = 0;
    virtual bool key_frame() const = 0;
    // Byte position of the frame handed out last (from the pos of the data it began in);
    // -1 when unknown.
    virtual std::int64_t pos() const { return -1; }
    // Byte position of that frame's first byte: FFmpeg's parsers give the position of the
    // data the frame began in as pos() and the frame's offset there apart; -1 when unknown.
    virtual std::int64_t first_byte_pos() const { return pos(); }
    // From the last header the parser read.
    virtual TParsedStreamInfo stream_info() const { return {}; }
};

struct TOwnParser {
    std::array<AVCodecID, 5> codec_ids; // unused places are AV_CODEC_ID_NONE
    std::unique_ptr<IParser> (*create)();
};

// FFmpeg's parsing modes of a stream: none, cut into frames, or packets passed whole with
// the first frame's header filling the stream's codec parameters. Timestamps cuts as Full
// for packets timed by their bytes: a frame takes the time of its own first byte, the time
// of the packet it starts in advanced by its offset there (FFmpeg's PARSE_TIMESTAMPS).
enum class EStreamParsing { None, Full, Headers, Timestamps };

// ReadHeader's answer when FFmpeg's demuxer named by HandOverFormat() should read the file
// in its place (a layout it knows better, such as DV inside AVI).
inline constexpr int kOwnDemuxerHandOver = 1;

// A demuxer that runs in our layer over the source's AVIOContext. It may replace
// context->pb with an I/O over a stream it made itself (ReplaceContextStream).
class IOwnDemuxer {
public:
    virtual ~IOwnDemuxer() = default;
    // Reads the header from context->pb and adds the streams (avformat_new_stream), with
    // their codec parameters and time bases. 0, kOwnDemuxerHandOver, or FFmpeg's error code.
    virtual int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) = 0;
    // The next packet, refcounted; AVERROR_EOF at the end.
    virtual int ReadPacket(AVFormatContext& context, AVPacket& packet) = 0;
    // av_seek_frame's contract: a stream index, or -1 for microseconds; AVSEEK_FLAG_*.
    // 0 or FFmpeg's error code. A demuxer that cannot seek by byte sets AVFMT_NO_BYTE_SEEK.
    virtual int Seek(AVFormatContext& /*context*/, int /*stream_index*/, std::int64_t /*timestamp*/,
                     int /*flags*/) {
        return AVERROR(ENOSYS);
    }
    // The FFmpeg demuxer that reads the file after ReadHeader answered kOwnDemuxerHandOver.
    virtual const char* HandOverFormat() const { return nullptr; }
    // Whether and how the packets of a stream pass the parser stage (parser_stage.h).
    virtual EStreamParsing NeedsParsing(int /*stream_index*/) const { return EStreamParsing::None; }
    // The streams whose bytes were lost since the last asking (damaged data skipped): asked
    // after each packet read, so that their parser stages hand out a frame the loss cut short
    // as it stands instead of joining it to the first frame after the gap. A stream whose
    // bytes all came keeps its stage, and with it the frame it holds.
    virtual std::vector<int> TakeDataLoss() { return {}; }
    // Where the source's own start lies on its packets' clock, in AV_TIME_BASE units, when it
    // has one and the context's duration is its whole length, read or not: a stretch lost at
    // either end (a title whose first VOBUs are damaged) still belongs to it, and the output
    // keeps its place. Empty for a source that is what its packets are.
    virtual std::optional<std::int64_t> DeclaredStart() const { return std::nullopt; }
    // The stretches the source declares held, in time order; none for most sources.
    virtual std::vector<TOwnDeclaredHold> DeclaredHolds() const { return {}; }
    // Where the source declares that one of its parts ends and the next follows (a DVD cell's
    // end), AV_TIME_BASE units on the clock of DeclaredStart, in time order; none for most.
    virtual std::vector<std::int64_t> DeclaredSeams() const { return {}; }
};

struct TOwnInputFormat {
    const char* name;
    const char* long_name;
    const char* extensions; // comma-separated, or null
    int flags;              // FFmpeg's AVFMT_* flags
    // FFmpeg's probe contract: 0 to AVPROBE_SCORE_MAX. Null: the extensions decide.
    int (*probe)(const AVProbeData*);
    std::unique_ptr<IOwnDemuxer> (*create)();
};

} // namespace pelvor
