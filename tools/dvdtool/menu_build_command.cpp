// pelvor-dvdtool menu build TEMPLATE [--chapters N] [--audio LABEL,...] [--subtitles LABEL,...]
//                          [--encode OUTDIR]
// builds the menu pages of one title set of N chapters (2 when not given) with those audio and
// subtitle streams, as a conversion does (transitions, chapter pages, the settings pages
// always, then the root page), and prints
//   page P style STYLE kind K type 0xTT intro S main S outro S
//   button P I location LOC param N             (entries numbered across the pages)
// With --encode every page is written as OUTDIR/page_P.mpg, an MPEG-2 program stream of its
// video, its sound (AC-3, when the page has sound) and its button sub-picture, and named as
// "encoded P FILE".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "menu_build_command.h"
#include "template_command.h"

#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/menu_player.h"
#include "dvd/mux/chapter_collection.h"
#include "media/codec_id_dictionary.h"
#include "media/encoding/mm_encoder.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace {

constexpr double kBuildChapterSpacing = 60;
// The frame a conversion gives pages that name none (template files do not store it): the
// full PAL frame.
constexpr std::int32_t kBuildFrameWidth = 720, kBuildFrameHeight = 576;
// Within what a DVD player reads: its rate and its video buffer.
constexpr const char* kMenuVideoRates[] = {"b=6000000", "maxrate=9000000", "bufsize=1835008"};

struct BuildOptions {
    std::string template_file, encode_folder;
    int chapters = 2;
    std::vector<std::string> audio, subtitles;
};

std::vector<std::string> SplitLabels(std::string_view text) {
    std::vector<std::string> labels;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        labels.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return labels;
}

bool ParseBuildOptions(int argc, char** argv, BuildOptions& options) {
    if (argc < 4) return false;
    options.template_file = argv[3];
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string_view arg = argv[i];
        const char* value = argv[i + 1];
        if (arg == "--chapters") {
            char* end = nullptr;
            const long count = std::strtol(value, &end, 10);
            if (end == value || *end || count < 0 || count > 999) return false;
            options.chapters = static_cast<int>(count);
        } else if (arg == "--audio") {
            options.audio = SplitLabels(value);
        } else if (arg == "--subtitles") {
            options.subtitles = SplitLabels(value);
        } else if (arg == "--encode") {
            options.encode_folder = value;
        } else {
            return false;
        }
    }
    return (argc - 4) % 2 == 0;
}

std::string LocationName(EMenuLocation location) {
    const auto names = EnumNames(location);
    const auto index = static_cast<std::size_t>(location);
    return index < names.size() ? std::string(names[index]) : std::to_string(index);
}

void PrintBuiltPage(const TMenu_Scene& page, int p) {
    std::printf("page %d style %s kind %d type 0x%02X intro %.3f main %.3f outro %.3f\n", p,
                std::string(EnumNames(MNUS_ROOT)[page.style()]).c_str(), page.kind_index(),
                page.Menu_type, page.intro_duration(), page.main_duration(), page.outro_duration());
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i) {
        const TMenu_Button& b = *page.buttons.Button(i);
        std::printf("button %d %d location %s param %d\n", p, i, LocationName(b.location()).c_str(),
                    b.param());
    }
}

// The sub-picture palette as the DVD sub-picture encoder reads it: 16 RRGGBB values.
std::string EncoderPalette(const IDVDPalette& palette) {
    std::string text;
    for (int i = 0; i < TDVDSub_Palette::kTableSize; ++i) {
        const TBGRA c = palette.Getcolor(i);
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02x%02x%02x", c.R, c.G, c.B);
        text += (i ? "," : "") + std::string(entry);
    }
    return text;
}

bool EncodeBuiltPage(TMenu_Scene& page, const std::filesystem::path& file) {
    if (page.render_width() <= 0 || page.render_height() <= 0) {
        page.Setrender_width(kBuildFrameWidth);
        page.Setrender_height(kBuildFrameHeight);
    }
    auto player = std::make_shared<TV4Menu_Player>(page);
    if (!player->open()) return false;
    TMMEncoder encoder;
    encoder.set_file_name(file.string());
    encoder.set_output_format(av_guess_format("dvd", nullptr, nullptr));
    encoder.set_source(player);
    const bool pal = player->frame_duration() > 0.035;
    const AVRational sample_aspect =
        av_d2q(page.aspect_ratio() * page.render_height() / page.render_width(), 255);
    TMMStream_base& video = encoder.add_stream(CodecIdFromName("mpeg2video"));
    video.options() = {"width=" + std::to_string(page.render_width()),
                       "height=" + std::to_string(page.render_height()),
                       "pix_fmt=yuv420p",
                       pal ? "time_base=1/25" : "time_base=1001/30000",
                       "aspect=" + std::to_string(sample_aspect.num) + "/" +
                           std::to_string(sample_aspect.den),
                       pal ? "g=12" : "g=15"};
    video.options().insert(video.options().end(), std::begin(kMenuVideoRates),
                           std::end(kMenuVideoRates));
    video.add_source(player->streams().getstream_by_type(AVMEDIA_TYPE_VIDEO, 0));
    if (auto sound = player->streams().getstream_by_type(AVMEDIA_TYPE_AUDIO, 0)) {
        TMMStream_base& ac3 = encoder.add_stream(CodecIdFromName("ac3"));
        ac3.options() = {"ar=48000", "ac=2", "ab=192000"};
        ac3.add_source(sound);
    }
    if (auto buttons = player->streams().getstream_by_type(AVMEDIA_TYPE_SUBTITLE, 0)) {
        TMMStream_base& subpicture = encoder.add_stream(CodecIdFromName("dvd_subtitle"));
        subpicture.options() = {"width=" + std::to_string(page.stt_render_width()),
                                "height=" + std::to_string(page.stt_render_height()),
                                "palette=" + EncoderPalette(*player->palette())};
        subpicture.add_source(buttons);
    }
    return encoder.encode() == ENCRES_SUCCESS;
}

} // namespace

int RunMenuBuild(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[2]) != "build") return 2;
    BuildOptions options;
    if (!ParseBuildOptions(argc, argv, options)) return 2;
    Tmenu_Template t;
    if (!LoadToolTemplate(options.template_file.c_str(), t)) return 1;

    TV4Menu_Encoder pages;
    pages.TypeSettings().Assign(t.TypeSettings);
    const TMenu_Customizers no_customisations;
    TChapter_collection chapters;
    for (int i = 0; i < options.chapters; ++i) {
        auto& chapter = static_cast<Tchapter&>(chapters.AddItem());
        chapter.Setstart_time(i * kBuildChapterSpacing);
        chapter.SetActive(true);
    }
    pages.BuildTransition(t);
    pages.BuildChapterMenu(t, no_customisations, chapters);
    pages.BuildAudioSttMenu(t, no_customisations, &options.audio, &options.subtitles, true);
    pages.BuildRootMenu(t, no_customisations, false);
    for (int p = 0; p < static_cast<int>(pages.Count()); ++p)
        PrintBuiltPage(*pages.Page(p), p);
    if (options.encode_folder.empty()) return 0;

    std::error_code ignored;
    std::filesystem::create_directories(options.encode_folder, ignored);
    bool encoded = true;
    for (int p = 0; p < static_cast<int>(pages.Count()); ++p) {
        const std::filesystem::path file =
            std::filesystem::path(options.encode_folder) / ("page_" + std::to_string(p) + ".mpg");
        if (EncodeBuiltPage(*pages.Page(p), file)) {
            std::printf("encoded %d %s\n", p, file.c_str());
        } else {
            std::fprintf(stderr, "page %d could not be encoded into %s\n", p, file.c_str());
            encoded = false;
        }
    }
    return encoded ? 0 : 1;
}

} // namespace pelvor
