// The codec rows routed to FFmpeg's decoders: their place in the look-up order, the decoder
// they open, what a refused open answers and logs, and real files decoded through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "media/codecs/own_decoders.h"
#include "picture/core/av_owners.h"
#include "tests/common/peer_tools.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/own_decoder_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace routed_decoders_test {

using test::ReceivedPieces;

// What the tests expect of one row. `first` tells whether a look-up by id answers this row or
// FFmpeg's own decoder, and `log_prefix` starts the line logged when an open is refused.
struct RoutedRow {
    const TOwnCodec* row;
    bool first;
    const char* log_prefix;
};

// In registration order.
const RoutedRow kRoutedRows[] = {
    {&kWmv3DmoDecoder, true, "DMODEC: "},         {&kVc1ImageDmoDecoder, true, "DMODEC: "},
    {&kVc1DmoDecoder, true, "DMODEC: "},          {&kMss2DmoDecoder, false, "DMODEC: "},
    {&kWma1DmoDecoder, false, "DMODEC: "},        {&kWmaProDmoDecoder, true, "DMODEC: "},
    {&kWmaLosslessDmoDecoder, false, "DMODEC: "}, {&kWmaSpeechDmoDecoder, true, "DMODEC: "},
    {&kQcelpDecoder, true, "QCELP decoder: "},
};

// Checks the whole list of registered codecs, then for each routed row which decoder a look-up by
// its id finds.
TEST(RoutedDecoders, RegisteredInOrderWithTheirPrecedence) {
    // The look-up below depends on the registered table, so the test fills it itself and can run
    // alone.
    RegisterOwnItemTable();
    std::vector<std::string> registered;
    // The table holds items of other types too; `item` may be cast to TOwnCodec only once the type
    // is known to be a codec.
    for (const TRegistrableItem& item : RegisteredOwnItems())
        if (item.format_type == FFRT_CODEC)
            registered.push_back(static_cast<const TOwnCodec*>(item.item)->name);
    // The exact order is compared, so a codec added, removed or moved has to be changed here as
    // well. The last two names are own codecs without a row in kRoutedRows.
    EXPECT_EQ(registered,
              (std::vector<std::string>{"WMV3 DMO", "VC-1 Image DMO", "VC1 DMO", "MSS2 DMO",
                                        "WMA1 DMO", "WMA Pro DMO", "WMA Lossless DMO",
                                        "wma speech DMO", "qcelp", "Raw video", "Blu-Ray PCM"}));
    for (const RoutedRow& r : kRoutedRows) {
        SCOPED_TRACE(r.row->name);
        const AVCodec* ffmpeg = avcodec_find_decoder(r.row->id);
        // Stops the test here, since the pointer is dereferenced below.
        ASSERT_TRUE(ffmpeg);
        const TCodecRef found = FindDecoderById(r.row->id);
        if (r.first) {
            EXPECT_EQ(found.own(), r.row);
        } else {
            EXPECT_EQ(found.ffmpeg(), ffmpeg);
        }
        // These compare pointers, not contents: the row must share FFmpeg's own format lists, and
        // an equal copy would fail.
        EXPECT_EQ(r.row->pix_fmts, ffmpeg->pix_fmts);
        EXPECT_EQ(r.row->sample_fmts, ffmpeg->sample_fmts);
    }
}

// Every row opens FFmpeg's decoder of its id with the stream's parameters: the same answer
// as opening that decoder directly, and a refusal logged under the row's prefix.
TEST(RoutedDecoders, OpenFfmpegsDecoderOfTheirId) {
    for (const RoutedRow& r : kRoutedRows) {
        SCOPED_TRACE(r.row->name);
        const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
        parameters->codec_type = r.row->type;
        parameters->codec_id = r.row->id;
        parameters->width = 320;
        parameters->height = 240;
        // QCELP gets 8000 Hz mono, the other rows 44100 Hz stereo. The parameters are filled alike
        // for audio and video rows, and no row gets extradata.
        parameters->sample_rate = r.row->id == AV_CODEC_ID_QCELP ? 8000 : 44100;
        av_channel_layout_default(&parameters->ch_layout, r.row->id == AV_CODEC_ID_QCELP ? 1 : 2);
        parameters->block_align = 1024;
        parameters->bit_rate = 64000;
        const AVCodec* ffmpeg = avcodec_find_decoder(r.row->id);
        std::unique_ptr<IDecoder> direct, routed;
        // The direct open sets the expectation, so the test holds whether or not this FFmpeg
        // accepts such bare parameters.
        const int expected = OpenDecoder(ffmpeg, *parameters, {1, 1000}, {}, direct);
        // Created after the direct open, just before the routed one whose messages are searched
        // below.
        const ReceivedPieces log;
        const int result = OpenDecoder(r.row, *parameters, {1, 1000}, {}, routed);
        EXPECT_EQ(result, expected);
        if (result < 0) {
            // Only the start of the line is compared, up to the colon before the error text, for
            // example "DMODEC: cannot open the wmv3 decoder: ".
            const std::string wanted = std::string(r.log_prefix) + "cannot open the " +
                                       avcodec_get_name(r.row->id) + " decoder: ";
            bool logged = false;
            for (const std::string& line : ReceivedPieces::Pieces())
                logged = logged || line.starts_with(wanted);
            EXPECT_TRUE(logged) << wanted;
            // A refused open has no decoder to look at, so the checks below are for successful
            // ones.
            continue;
        }
        ASSERT_TRUE(routed && routed->Context());
        // The context must run FFmpeg's codec itself, not the row that led to it.
        EXPECT_EQ(routed->Context()->codec, ffmpeg);
    }
}

// Pins down one refusal in full: a negative code, no decoder left in the pointer, and a log line
// ending in FFmpeg's text for that code.
TEST(RoutedDecoders, Wmv3WithoutExtradataIsRefusedWithFfmpegsCode) {
    const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_WMV3;
    parameters->width = 320;
    parameters->height = 240;
    std::unique_ptr<IDecoder> decoder;
    const ReceivedPieces log;
    const int result = OpenDecoder(&kWmv3DmoDecoder, *parameters, {1, 1000}, {}, decoder);
    EXPECT_LT(result, 0);
    EXPECT_FALSE(decoder);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    const std::vector<std::string> lines = ReceivedPieces::Pieces();
    // A line of its own, so that FFmpeg's next line keeps its prefix.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("DMODEC: cannot open the wmv3 decoder: ") + text + "\n"),
              lines.end());
}

// Decodes each file through its row and compares an MD5 per frame with the hashes the ffmpeg
// program gives for the same file.
TEST(RoutedDecoders, FilesDecodeToTheFramesFfmpegDecodes) {
    RegisterOwnItemTable();
    // The row is handed to DecodeFirst explicitly. For WMA1 this matters, because a look-up by id
    // answers FFmpeg's decoder there.
    const std::pair<std::filesystem::path, const TOwnCodec*> files[] = {
        {test::OwnDecoderFiles().wmav1, &kWma1DmoDecoder},
        {test::OwnDecoderFiles().qcelp, &kQcelpDecoder}};
    for (const auto& [file, row] : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<std::string> ours;
        std::string encoder;
        test::DecodeFirst(
            file, AVMEDIA_TYPE_AUDIO,
            [&](const AVFrame& frame) {
                ours.push_back(test::Md5(test::FrameBytes(frame, AVMEDIA_TYPE_AUDIO)));
                // The raw encoder is chosen from the decoded frame, so that ffmpeg hashes samples
                // in the same format.
                encoder = test::RawEncoderFor(frame, AVMEDIA_TYPE_AUDIO);
            },
            row);
        // Without a frame `encoder` would be empty and the command below malformed.
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours, test::PeerHashes("-i " + test::Quote(file) + " -c:a " + encoder));
    }
}

} // namespace routed_decoders_test
} // namespace pelvor
