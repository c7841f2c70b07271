#include "dvd/authoring/menu_page_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "dvd/authoring/subpicture_palette_option.h"
#include "dvd/menu/menu_player.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "media/encoding/mm_encoder.h"

namespace pelvor {
namespace {

constexpr const char* kMenuAudioOptions[] = {"ab=192000", "ar=48000", "ac=2"};
constexpr int kCellIdVobFactor = 256; // a cell id is VOB id x 256 + cell number
// FFmpeg's limit for the terms of a sample aspect ratio in an MPEG-2 stream.
constexpr int kMaxAspectTerm = 255;

// The pixel aspect that shows a frame of that size at the display ratio: "num/den", or the
// numerator alone for a whole number.
std::string PixelAspectText(int display_num, int display_den, int width, int height) {
    int num = 0, den = 0;
    av_reduce(&num, &den, std::int64_t{display_num} * height, std::int64_t{display_den} * width,
              kMaxAspectTerm);
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

} // namespace

// Rates within what a DVD player reads (a video buffer of 224 KiB, started 80 % full) and
// closed GOPs of a fixed length, so that every part of a page is whole GOPs and each cell
// starts on a key frame.
TOptionLines MenuPageVideoOptions(const TDVDMux4_titleset& mux) {
    const int width = mux.video_width(), height = mux.video_height();
    const bool wide = mux.display_mode() != DVDDM_NARROW;
    const bool pal = mux.Pal();
    return {"width=" + std::to_string(width),
            "height=" + std::to_string(height),
            "pix_fmt=yuv420p",
            "b=3M",
            "bt=9.8M",
            "aspect=" + PixelAspectText(wide ? 16 : 4, wide ? 9 : 3, width, height),
            "maxrate=9.8M",
            "bufsize=224*1024*8",
            "rc_init_occupancy=224*1024*8*0.8",
            "rc_eq=tex^qComp",
            pal ? "time_base=1/25" : "time_base=1001/30000",
            pal ? "g=12" : "g=15",
            "flags=+cgop",
            "mpv_flags=+strict_gop",
            "strict=normal",
            "bf=2",
            "sc_threshold=1000000000",
            "filter.scale(interpolation=fastlinear,padding_method=stretch)"};
}

void AddMenuPageCells(TChapter_collection& cells, const TMenu_Scene& page) {
    std::vector<double> starts;
    if (page.intro_duration() > 0) starts.push_back(0);
    if (page.main_duration() > 0) starts.push_back(page.main_start());
    if (page.outro_duration() > 0) starts.push_back(page.outro_start());
    if (starts.empty() || starts.front() > 0) starts.insert(starts.begin(), 0);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        auto& chapter = static_cast<Tchapter&>(cells.AddItem());
        chapter.Setstart_time(starts[i]);
        chapter.SetCell_Id(page.Base_VobID * kCellIdVobFactor + static_cast<int>(i) + 1);
    }
}

TMMStream_base* AddMenuPageStreams(TMMEncoder& encoder, TV4Menu_Player& player,
                                   const TDVDMux4_titleset& mux) {
    TMMStream_base* video = nullptr;
    for (const auto& source : player.streams().Streams()) {
        TMMStream_base* output = nullptr;
        switch (source->codec_type()) {
        case AVMEDIA_TYPE_VIDEO:
            output = video = &encoder.add_stream(CodecIdFromName("mpeg2video"));
            output->options() = MenuPageVideoOptions(mux);
            break;
        case AVMEDIA_TYPE_AUDIO:
            output = &encoder.add_stream(CodecIdFromName("ac3"));
            output->options().assign(std::begin(kMenuAudioOptions), std::end(kMenuAudioOptions));
            output->set_stream_id(0);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            output = &encoder.add_stream(CodecIdFromName("dvd_subtitle"));
            output->options() = {"width=" + std::to_string(kMenuSubpictureWidth),
                                 "height=" + std::to_string(mux.frame_height())};
            output->options().push_back(SubpicturePaletteOption(mux.palette()));
            output->set_stream_id(0);
            break;
        default:
            break;
        }
        if (output) output->add_source(source);
    }
    return video;
}

} // namespace pelvor
