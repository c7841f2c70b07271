// pelvor-dvdtool menu sample [--ntsc] [--save FOLDER]: builds the sample menu template in code
// (with --save, also writes it as FOLDER/sample.ini with its background picture) and prints:
//   template NAME pages N
//   page P style STYLE kind K canvas WxH subpicture WxH intro S main S outro S total S
//   button P I location LOC param N rect L T R B nav H V links UP DOWN LEFT RIGHT default 0|1
//   color_table P complete 0|1 bytes HEX*24                 (the PCI button colour table)
//   palette P HEX RRGGBB ...                                 (the entries the table indexes)
//   estimate chapters C audio A subtitles S seconds X
//   vmg_estimate titles T seconds X
// Button rectangles are on the sub-picture frame: scaled left and top, clipped right and
// bottom.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "menu_sample_command.h"

#include "dvd/menu/sample_template.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace {

void PrintMenuPage(const TMenu_Scene& page, int p) {
    std::printf("page %d style %s kind %d canvas %dx%d subpicture %dx%d intro %.3f main %.3f "
                "outro %.3f total %.3f\n",
                p, std::string(EnumNames(MNUS_ROOT)[page.style()]).c_str(), page.kind_index(),
                page.Width(), page.Height(), page.stt_render_width(), page.stt_render_height(),
                page.intro_duration(), page.main_duration(), page.outro_duration(),
                page.total_duration());
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i) {
        const TMenu_Button& b = *page.buttons.Button(i);
        std::printf("button %d %d location %s param %d rect %d %d %d %d nav %d %d links %d %d %d "
                    "%d default %d\n",
                    p, i, std::string(EnumNames(ML_PLAY)[b.location()]).c_str(), b.param(),
                    b.scaled_left(), b.scaled_top(), b.Clipped_Right(), b.Clipped_Bottom(),
                    b.navh_index(), b.navv_index(), b.link_up(), b.link_down(), b.link_left(),
                    b.link_right(), b.Default() ? 1 : 0);
    }
    TDVDSub_Palette palette;
    TMenuButtonColorTable table{};
    const bool complete = page.buttons.color_schemes.FillColorTable(table, palette);
    std::printf("color_table %d complete %d bytes", p, complete ? 1 : 0);
    for (const auto& entry : table)
        for (std::uint8_t byte : entry)
            std::printf(" %02x", byte);
    std::printf("\npalette %d", p);
    for (int i = 0; i < palette.color_used(); ++i) {
        const TBGRA c = palette.Getcolor(i);
        std::printf(" %02X%02X%02X", c.R, c.G, c.B);
    }
    std::printf("\n");
}

} // namespace

int RunMenuSample(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[2]) != "sample") return 2;
    bool ntsc = false;
    const char* save_folder = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ntsc") == 0) {
            ntsc = true;
        } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            save_folder = argv[++i];
        } else {
            std::fprintf(stderr,
                         "unknown option %s\nusage: pelvor-dvdtool menu sample [--ntsc] "
                         "[--save FOLDER]\n",
                         argv[i]);
            return 2;
        }
    }
    auto menu = BuildSampleMenuTemplate(ntsc);
    std::printf("template %s pages %zu\n", menu->friendly_name().c_str(), menu->pages.Count());
    for (int p = 0; p < static_cast<int>(menu->pages.Count()); ++p)
        PrintMenuPage(*menu->pages.Page(p), p);
    constexpr int kChapters = 12, kAudio = 2, kSubtitles = 1, kTitles = 3;
    std::printf("estimate chapters %d audio %d subtitles %d seconds %.3f\n", kChapters, kAudio,
                kSubtitles, menu->Estimate_duration(kChapters, kAudio, kSubtitles));
    std::printf("vmg_estimate titles %d seconds %.3f\n", kTitles,
                menu->Estimate_VMG_menus_duration(kTitles));
    if (!save_folder) return 0;
    std::error_code error;
    std::filesystem::create_directories(save_folder, error);
    if (error || !SaveSampleMenuTemplate(save_folder, ntsc)) {
        std::fprintf(stderr, "%s: the sample cannot be saved there\n", save_folder);
        return 1;
    }
    return 0;
}

} // namespace pelvor
