// The Windows Media video and audio codecs. Each row keeps the name and place of the media
// object that decoded it on Windows; FFmpeg's decoder of the id does the work.
#include "media/codecs/own_decoders.h"
#include "media/codecs/routed_decoder.h"

namespace pelvor {

namespace {

// Shared by the rows below, so a refusal is logged under the same prefix whichever codec failed.
// The decoder is chosen by the codec id in the parameters, not by the row that led here.
int OpenWindowsMediaDecoder(const AVCodecParameters& parameters, ::AVRational packet_time_base,
                            const std::vector<std::string>& options,
                            std::unique_ptr<IDecoder>& decoder) {
    return OpenFFmpegDecoderOf("DMODEC", parameters, packet_time_base, options, decoder);
}

// Runs while the constants below are initialised, since the format lists come from an FFmpeg
// look-up. Another file's static initialiser must not count on these rows being filled in yet,
// because C++ sets no order between files.
TOwnCodec WindowsMediaRow(const char* name, const char* long_name, AVMediaType type, AVCodecID id) {
    return RoutedDecoderRow(name, long_name, type, id, OpenWindowsMediaDecoder);
}

} // namespace

const TOwnCodec kWmv3DmoDecoder = WindowsMediaRow("WMV3 DMO", "Windows Media Video 3, DMO decoder",
                                                  AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_WMV3);
// A row holds one codec id, and FFmpeg gives VC-1 Image an id apart from VC-1, so each has its own
// row.
const TOwnCodec kVc1ImageDmoDecoder =
    WindowsMediaRow("VC-1 Image DMO", "Windows Media VC-1 Image, DMO decoder", AVMEDIA_TYPE_VIDEO,
                    AV_CODEC_ID_VC1IMAGE);
const TOwnCodec kVc1DmoDecoder =
    WindowsMediaRow("VC1 DMO", "VC-1 Video, DMO decoder", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_VC1);
const TOwnCodec kMss2DmoDecoder = WindowsMediaRow(
    "MSS2 DMO", "Windows Media Video 9 Screen, DMO decoder", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MSS2);
const TOwnCodec kWma1DmoDecoder = WindowsMediaRow("WMA1 DMO", "Windows Media Audio 1, DMO decoder",
                                                  AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_WMAV1);
const TOwnCodec kWmaProDmoDecoder =
    WindowsMediaRow("WMA Pro DMO", "Windows Media Audio 9 Professional, DMO decoder",
                    AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_WMAPRO);
const TOwnCodec kWmaLosslessDmoDecoder =
    WindowsMediaRow("WMA Lossless DMO", "Windows Media Audio Lossless, DMO decoder",
                    AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_WMALOSSLESS);
const TOwnCodec kWmaSpeechDmoDecoder =
    WindowsMediaRow("wma speech DMO", "Windows Media Audio Voice, DMO decoder", AVMEDIA_TYPE_AUDIO,
                    AV_CODEC_ID_WMAVOICE);

} // namespace pelvor
