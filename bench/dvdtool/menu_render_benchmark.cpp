// A menu page rendered frame by frame against ffmpeg making the same picture: 1,000 frames of
// a 720 x 576 page (a still background, three texts, an MPEG-2 video looping in a corner).
// Ours: the page renderer opened and asked for every frame; ffmpeg: the still decoded once and
// looped, the clip looped and scaled, laid on with overlay and the texts with drawtext, into
// the null muxer, process start included. Prints both times in milliseconds and their ratio,
// then ours again with the task pool at one thread.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "dvd/menu/menu_scene_renderer.h"
#include "dvd/menu/menu_template.h"
#include "foundation/task_pool.h"
#include "media/still_picture_loader.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace {

constexpr int kWidth = 720, kHeight = 576, kFrames = 1000;
constexpr int kVideoLeft = 360, kVideoTop = 300, kVideoWidth = 320, kVideoHeight = 240;

struct Text {
    const char* value;
    int left, top;
};
constexpr Text kTexts[] = {
    {"Main menu", 60, 40}, {"Play the film", 60, 160}, {"Chapters", 60, 280}};

template <typename Run> double Milliseconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool Make(const std::string& command) {
    const test::Result made = test::RunPeer("ffmpeg -nostdin -y -v error " + command);
    if (made.Status != 0) std::fprintf(stderr, "%s\n%s", command.c_str(), made.Output.c_str());
    return made.Status == 0;
}

void AddGraphic(TMenu_Scene& page, EGraphicType type, const std::string& value, int left, int top,
                int width, int height) {
    TMenu_Block& block = page.blocks.Add();
    block.SetBounds(left, top, width, height);
    TMenu_Graphic& g = block.Gfx.Add();
    g.Setgfx_type(type);
    g.Setvalue(value);
    g.SetBounds(0, 0, width, height);
    if (type == GT_TEXT) g.SetStyle("Label");
    if (type == GT_VIDEO) g.Setsrc_loop(true);
}

double RenderOurs(const std::string& background, const std::string& clip) {
    Tmenu_Template menu;
    TMenu_Scene& page = menu.pages.Add();
    page.SetWidth(kWidth);
    page.SetHeight(kHeight);
    page.Setmain_duration(kFrames * 0.04);
    TTypeSettingEntry& style = menu.TypeSettings.Add();
    style.SetName("Label");
    style.Font().Setname("DejaVu Sans");
    style.Font().Setsize(40);
    style.SetAlign(TOP_LEFT);
    style.SetLeftMargin(0);
    style.SetRightMargin(0);
    style.SetVertMargin(0);
    AddGraphic(page, GT_BITMAP, background, 0, 0, kWidth, kHeight);
    for (const Text& text : kTexts)
        AddGraphic(page, GT_TEXT, text.value, text.left, text.top, 400, 120);
    AddGraphic(page, GT_VIDEO, clip, kVideoLeft, kVideoTop, kVideoWidth, kVideoHeight);
    TZelPictureBase picture;
    if (!picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false)) return -1;
    bool rendered = true;
    const double ms = Milliseconds([&] {
        TMenu_Scene_Renderer renderer(page);
        std::int32_t failed = 0;
        rendered = renderer.open(failed) && failed == 0;
        for (int frame = 0; rendered && frame < kFrames; ++frame) {
            picture.timestamp = frame * 0.04;
            rendered = renderer.Render_video(picture);
        }
    });
    picture.free(true);
    return rendered ? ms : -1;
}

double RenderFfmpeg(const std::string& background, const std::string& clip) {
    std::string filters =
        "[0:v]format=yuv420p,loop=loop=-1:size=1[bg];[1:v]scale=" + std::to_string(kVideoWidth) +
        ":" + std::to_string(kVideoHeight) + "[v];[bg][v]overlay=" + std::to_string(kVideoLeft) +
        ":" + std::to_string(kVideoTop);
    for (const Text& text : kTexts)
        filters += std::string(",drawtext=font=DejaVu Sans:fontsize=40:fontcolor=white:text='") +
                   text.value + "':x=" + std::to_string(text.left) +
                   ":y=" + std::to_string(text.top);
    bool made = true;
    const double ms = Milliseconds([&] {
        made = Make("-framerate 25 -i " + test::Quote(background) + " -stream_loop -1 -i " +
                    test::Quote(clip) + " -filter_complex \"" + filters + "\" -frames:v " +
                    std::to_string(kFrames) + " -f null -");
    });
    return made ? ms : -1;
}

} // namespace
} // namespace pelvor

int main() {
    using namespace pelvor;
    RegisterPictureLoaders();
    test::ScratchFolder folder;
    const std::string background = folder.file("background.png");
    const std::string clip = folder.file("clip.mpg");
    if (!Make("-f lavfi -i testsrc2=s=720x576 -frames:v 1 " + test::Quote(background)) ||
        !Make("-f lavfi -i testsrc=s=320x240:r=25:d=4 -c:v mpeg2video -q:v 3 -f vob " +
              test::Quote(clip)))
        return 1;
    const double ours = RenderOurs(background, clip);
    const double theirs = RenderFfmpeg(background, clip);
    // The page's pictures are too small to be worth the task pool's executors: the same run
    // with the pool at one thread shows whether any hand-off is left.
    GlobalTaskPool().set_nb_thread(1);
    const double ours_alone = RenderOurs(background, clip);
    ClearImageLoaders();
    if (ours < 0 || theirs < 0 || ours_alone < 0) {
        std::fprintf(stderr, "menu page render: a side failed\n");
        return 1;
    }
    std::printf("menu page render, %d frames of %dx%d (%u cores): pelvor %.0f ms, ffmpeg overlay "
                "+ drawtext %.0f ms, ratio %.2fx; pelvor with a one-thread task pool %.0f ms, "
                "ratio %.2fx\n",
                kFrames, kWidth, kHeight, std::thread::hardware_concurrency(), ours, theirs,
                ours / theirs, ours_alone, ours_alone / theirs);
    return 0;
}
