// pelvor-dvdtool menu render TEMPLATE OUTDIR [--time T] [--nav] [--highlight]: for every page of
// the template, prints each button's rectangle in the sub-picture frame:
//   button P I grid L T W H        (or "button P I closed" for a button that does not open)
// and writes its picture at the start of its main part (or at page time T) as
// OUTDIR/page_P_picture.bmp (with --highlight, the button highlights drawn into it; with --nav,
// every button's links in the four directions as arrows), and the
// button sub-picture of the normal, letterbox and pan-scan views, each pixel in its palette
// colour, as OUTDIR/page_P_VIEW.bmp. A page whose sub-picture frame is not set is rendered at
// its own size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "menu_render_command.h"
#include "template_command.h"

#include "dvd/menu/menu_scene_renderer.h"
#include "dvd/menu/menu_template.h"
#include "media/streams/av_subtitle.h"
#include "picture/core/bitmap32.h"
#include "picture/core/picture_record.h"

namespace pelvor {
namespace {

struct RenderOptions {
    std::string template_file, folder;
    double time = -1; // the start of the main part
    bool highlight = false;
    bool nav = false;
};

bool ParseRenderOptions(int argc, char** argv, RenderOptions& options) {
    if (argc < 5) return false;
    options.template_file = argv[3];
    options.folder = argv[4];
    for (int i = 5; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--highlight") {
            options.highlight = true;
        } else if (arg == "--nav") {
            options.nav = true;
        } else if (arg == "--time" && i + 1 < argc) {
            char* end = nullptr;
            options.time = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(options.time >= 0)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The sub-picture rectangle drawn into a bitmap of the frame in its palette colours.
bool SaveSubpictureRect(const AVSubtitleRect& rect, std::int32_t width, std::int32_t height,
                        const std::filesystem::path& file) {
    TBitmap32 picture(width, height);
    for (int y = 0; y < rect.h; ++y) {
        std::uint32_t* row = picture.ScanLine(rect.y + y);
        if (!row) continue;
        for (int x = 0; x < rect.w; ++x) {
            if (rect.x + x < 0 || rect.x + x >= width) continue;
            std::uint32_t color = 0;
            std::memcpy(&color, rect.data[1] + (rect.data[0][y * rect.linesize[0] + x] & 3) * 4, 4);
            row[rect.x + x] = color;
        }
    }
    return picture.SaveToFile(file);
}

bool RenderPage(TMenu_Scene& page, int p, const RenderOptions& options) {
    if (page.stt_render_width() <= 0) page.Setstt_render_width(page.Width());
    if (page.stt_render_height() <= 0) page.Setstt_render_height(page.Height());
    TMenu_Scene_Renderer renderer(page);
    std::int32_t failed = 0;
    if (!renderer.open(failed)) return false;
    for (std::size_t i = 0; i < renderer.Buttons().size(); ++i) {
        const TMenu_Button_Renderer& b = *renderer.Buttons()[i];
        if (!b.Opened()) {
            std::printf("button %d %zu closed\n", p, i);
            continue;
        }
        const TMenuRect r = b.Button().scaled_rect();
        std::printf("button %d %zu grid %d %d %d %d\n", p, i, r.Left, r.Top, r.Width(), r.Height());
    }
    const std::filesystem::path folder = options.folder;
    const std::string stem = "page_" + std::to_string(p) + "_";
    bool saved = true;
    TAVSubtitle sub;
    if (renderer.Render_subtitle(sub, SDS_WIDE | SDS_LETTERBOX | SDS_PANSCAN)) {
        static constexpr const char* kViews[] = {"normal", "letterbox", "panscan"};
        for (std::uint32_t i = 0; i < sub.num_rects && i < 3; ++i)
            saved = SaveSubpictureRect(*sub.rects[i], sub.render_width, sub.render_height,
                                       folder / (stem + kViews[i] + ".bmp")) &&
                    saved;
    }
    sub.free_rect();
    TZelPictureBase picture;
    if (picture.alloc(page.Width(), page.Height(), PFMT_YUV420P, false, false)) {
        picture.timestamp = options.time >= 0 ? options.time : page.main_start();
        renderer.stt_preview = options.highlight;
        if (options.nav)
            renderer.nav_preview = Enav_directions(1u << NAVDIR_LEFT | 1u << NAVDIR_UP |
                                                   1u << NAVDIR_RIGHT | 1u << NAVDIR_DOWN);
        renderer.Render_video(picture);
        saved = picture.SaveToFile(folder / (stem + "picture.bmp")) && saved;
    }
    picture.free(true);
    renderer.close();
    return saved;
}

} // namespace

int RunMenuRender(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[2]) != "render") return 2;
    RenderOptions options;
    if (!ParseRenderOptions(argc, argv, options)) return 2;
    Tmenu_Template t;
    if (!LoadToolTemplate(options.template_file.c_str(), t)) return 1;
    std::error_code ignored;
    std::filesystem::create_directories(options.folder, ignored);
    bool saved = true;
    for (int p = 0; p < static_cast<int>(t.pages.Count()); ++p)
        saved = RenderPage(*t.pages.Page(p), p, options) && saved;
    if (!saved) std::fprintf(stderr, "%s: some pictures could not be written\n", argv[4]);
    return saved ? 0 : 1;
}

} // namespace pelvor
