// The options an output stream takes from a source stream where its own options are silent:
// sizes, rates, formats and bit rates of the source, a frame period the output format
// accepts, and a channel layout for the channel count.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

#include "media/codec_registry.h"
#include "media/encoding/option_lines.h"

namespace pelvor {

struct TStreamDefaultsContext {
    TCodecRef encoder;               // null without one
    std::string encoder_codec_name;  // codec-id dictionary name of the stream's codec
    std::string output_format_name;  // "dvd", "matroska", ...
    TOptionLines main_video_options; // of the encode's main input video stream (subtitles)
    // The video source's pictures' fastest rate as its packets show it ({0, 1}: not
    // measured); FFmpeg's guesses of the rate are taken where they agree with it.
    ::AVRational measured_rate{0, 1};
};

// Whether a video output's frame rate is still to be chosen from its source: no
// "time_base" is named and the output format does not fix one.
bool VideoRateFromSource(const TOptionLines& options, const std::string& output_format_name);

// Fills `options` from `source` (a stream of the output's media type). A subtitle source
// without a size gets 720x576.
void FillStreamDefaultOptions(TOptionLines& options, AVStream& source,
                              const TStreamDefaultsContext& context);

// The "time_base" of a video output: the source's frame period for most formats when it is
// one of a frame rate (1 to 120 pictures a second), else 1/25; for "dvd" the period of the
// TV system the height names (1/25 for PAL heights, else 1001/30000).
std::string DefaultVideoTimeBase(::AVRational period, const std::string& output_format_name,
                                 const std::string& height);

// The frame rate a video output keeps of its source: a rate measured from the packets (the
// fastest run of pictures; {0, 1}: not measured) outweighs FFmpeg's guesses: the real rate is
// guessed from the opening pictures only (24 fps turning to 30 later reads 24), and from
// times in milliseconds it may be no rate of the pictures at all (120 for 30 fps). A guess
// that agrees with the measurement is taken for its exact fraction (30000/1001, which times in
// milliseconds measure as 30). {0, 1} where neither gives a frame rate.
::AVRational SourceFrameRate(const AVStream& source, ::AVRational measured);

// The shape of the source's pixels: the container's, else the codec's; {0, 1} when neither
// tells.
::AVRational SourceSampleAspect(const AVStream& source);

// FFmpeg's channel mask for a channel count (1 to 8); 0 for other counts.
std::uint64_t DefaultChannelMask(int channels);

// The layout's name for the "channel_layout" option, else "<ac> Ch.".
std::string ChannelLayoutText(const TOptionLines& options);

} // namespace pelvor
