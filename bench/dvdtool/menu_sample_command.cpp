// pelvor-dvdtool menu sample [--ntsc]: builds the sample menu template in code and prints:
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
#include <span>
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
    const std::span<char*> args(argv + 3, static_cast<std::size_t>(argc - 3));
    bool ntsc = false;
    for (const char* arg : args) {
        if (std::strcmp(arg, "--ntsc") != 0) {
            std::fprintf(stderr, "unknown option %s\nusage: pelvor-dvdtool menu sample [--ntsc]\n",
                         arg);
            return 2;
        }
        ntsc = true;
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
    return 0;
}

} // namespace pelvor
