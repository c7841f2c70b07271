/*
 * Remuxes the coded pictures of a generated MPEG-2 transport stream into a titleset domain, with
 * no decoding in between. MenuPageClip supplies the file; MuxMenuPageClip reads it through
 * libavformat and describes the wanted streams, duration and single chapter in a scratch output
 * context. The muxer is opened on that context, given the optional sub-picture packet, then the
 * video packets in file order, and finished last. Video is stream 0 and the sub-picture stream 1
 * in the context, the encoder list and the packets alike.
 */
#include "tests/dvd/muxed_menu_clip.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "dvd/mux/vob_encoder_muxer.h"
#include "media/av_owners.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor::test {
namespace {

// A sub-picture unit that only starts its display: the NAV packs need a unit, not pixels.
constexpr std::uint8_t kMenuClipStartDisplayUnit[] = {0x00, 0x0A, 0x00, 0x04, 0x00,
                                                      0x00, 0x00, 0x04, 0x01, 0xFF};

} // namespace

// A transport stream times every picture on the muxer's 90 kHz clock.
const fs::path& MenuPageClip() {
    static const fs::path clip =
        MakeMediaOnce("menu_page_clip_v3",
                      [](const fs::path& folder) {
                          return std::vector<std::string>{
                              "ffmpeg -v error -y -f lavfi -i "
                              "testsrc=duration=2:rate=25:size=720x576 -c:v mpeg2video "
                              "-b:v 3M -g 12 -bf 2 -aspect 4:3 -f mpegts " +
                              Quote(folder / "page.ts")};
                      }) /
        "page.ts";
    return clip;
}

bool MuxMenuPageClip(TDVDMux4_titleset& domain, const TMenu_Buttons* buttons, int cell_id) {
    AVFormatContext* raw_input = nullptr;
    if (avformat_open_input(&raw_input, MenuPageClip().c_str(), nullptr, nullptr) < 0) return false;
    // Ownership passes to the smart pointer only after a successful open; avformat_open_input
    // leaves nothing to free when it fails.
    TAvInputContextPtr input(raw_input);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    const int source_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (source_index < 0) return false;
    const AVStream& source = *input->streams[source_index];
    TAvFormatContextPtr output(avformat_alloc_context());
    AVStream* video = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_copy(video->codecpar, source.codecpar);
    if (buttons) {
        AVStream* subpicture = avformat_new_stream(output.get(), nullptr);
        subpicture->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        subpicture->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    }
    output->duration = input->duration;
    // libavformat frees a context's chapters with its own allocator, so the array and its one
    // entry must come from av_malloc, not new.
    output->chapters = static_cast<AVChapter**>(av_malloc(sizeof(AVChapter*)));
    output->chapters[0] = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    // The chapter runs from 0 to 180000 ticks of 1/90000 s, the clip's two seconds.
    output->nb_chapters = 1;
    *output->chapters[0] = AVChapter{cell_id, {1, 90000}, 0, 180000, nullptr};

    TDVDTitlesetMuxer muxer(domain, buttons);
    // Nothing is encoded, so there are no encoder contexts to pass. The span is cut to the stream
    // count: one entry without buttons, two with them.
    const AVCodecContext* const encoders[] = {nullptr, nullptr};
    if (!muxer.open(*output, std::span(encoders, output->nb_streams))) return false;
    TAvPacketPtr packet(av_packet_alloc());
    if (buttons) {
        // The packet has no buffer reference, so freeing it leaves these static bytes alone.
        packet->data = const_cast<std::uint8_t*>(kMenuClipStartDisplayUnit);
        packet->size = sizeof(kMenuClipStartDisplayUnit);
        packet->pts = packet->dts = 0;
        // Ten seconds outlast the two-second clip, so the unit covers all of it.
        packet->duration = 10 * 90000;
        packet->stream_index = 1;
        packet->flags = AV_PKT_FLAG_KEY;
        if (!muxer.write_packet(*packet, nullptr)) return false;
        packet.reset(av_packet_alloc());
    }
    // Times are shifted so that the first picture shown lands on the chapter's 0: with a start of
    // 129600, a pts of 133200 becomes 3600. A dts before the start turns negative.
    const std::int64_t start = source.start_time;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index != source_index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= start;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= start;
        packet->stream_index = 0;
        const bool written = muxer.write_packet(*packet, nullptr);
        av_packet_unref(packet.get());
        if (!written) return false;
    }
    return muxer.finish();
}

} // namespace pelvor::test
