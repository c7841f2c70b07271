// pelvor-dvdtool menu build on the saved sample template with a sound on every page: the pages
// of a title set of 12 chapters, and each page encoded as a program stream that ffprobe and
// spuunmux read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/menu_player.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/chapter_collection.h"
#include "media/still_picture_loader.h"
#include "media/streams/av_subtitle.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "picture/settings/dvd_palette.h"
#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace menu_build_dvdtool_test {

// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The values of one key of ffprobe's "key=value" lines, in order.
std::vector<std::string> ProbeValues(const std::string& probe, const std::string& key) {
    std::vector<std::string> values;
    for (const std::string& line : LinesStarting(probe, key + "="))
        values.push_back(line.substr(key.size() + 1));
    return values;
}

// The sample with short parts (whole GOPs), every button's mask a picture (white, the
// pattern, on its left half) and a tone on every page, saved into `folder`. The root page
// lasts longer.
std::unique_ptr<Tmenu_Template> SaveShortSample(const test::ScratchFolder& folder) {
    const test::Result mask =
        test::RunPeer("ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=120x40 -vf "
                      "\"drawbox=x=0:y=0:w=60:h=40:c=white:t=fill\" -frames:v 1 " +
                      test::Quote(folder / "mask.png"));
    const test::Result tone = test::RunPeer(
        "ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
        "-ac 2 " +
        test::Quote(folder / "tone.wav"));
    if (mask.Status != 0 || tone.Status != 0) return nullptr;
    auto sample = BuildSampleMenuTemplate(false);
    sample->Path = folder.text();
    sample->file_name = folder.file("sample.ini");
    for (int p = 0; p < static_cast<int>(sample->pages.Count()); ++p) {
        TMenu_Scene& page = *sample->pages.Page(p);
        page.Setintro_duration(0.48);
        page.Setmain_duration(0.96);
        page.Setoutro_duration(0.48);
        for (int b = 0; b < static_cast<int>(page.buttons.Count()); ++b)
            page.buttons.Items(b)->Setvalue("mask.png");
        page.audios.Add().Setvalue("tone.wav");
    }
    // The root page's sound fades in over the first 2 s of its main part.
    TMenu_Scene& root = *sample->pages.Page(0);
    root.Setmain_duration(1.92);
    root.audios.Items(0)->mixes.BuildFade(MNUP_MAIN, 0, 2, true);
    return sample->SaveToFile() ? std::move(sample) : nullptr;
}

// The pages the tool builds, built here the same way.
void BuildLikeTheTool(const Tmenu_Template& t, TV4Menu_Encoder& pages) {
    pages.TypeSettings().Assign(t.TypeSettings);
    const TMenu_Customizers none;
    TChapter_collection chapters;
    for (int i = 0; i < 12; ++i)
        static_cast<Tchapter&>(chapters.AddItem()).SetActive(true);
    const std::vector<std::string> audio = {"English", "French"}, subtitles = {"English"};
    pages.BuildTransition(t);
    pages.BuildChapterMenu(t, none, chapters);
    pages.BuildAudioSttMenu(t, none, &audio, &subtitles, true);
    pages.BuildRootMenu(t, none, false);
}

// spuunmux's picture of the page's only sub-picture against the page's own: every pixel of
// the button grids in its code's colour, transparent where the code is.
void ExpectSubpictureReadsBack(TMenu_Scene& page, const std::filesystem::path& stream,
                               const test::ScratchFolder& folder, int p) {
    // The frame the tool gives pages that name none.
    page.Setrender_width(720);
    page.Setrender_height(576);
    TV4Menu_Player player(page);
    ASSERT_TRUE(player.open());
    struct FreedSubtitle {
        TAVSubtitle sub;
        ~FreedSubtitle() { sub.free_rect(); }
    } rendered;
    TAVSubtitle& sub = rendered.sub;
    ASSERT_TRUE(player.renderer().Render_subtitle(sub, SDS_NARROW | SDS_WIDE));
    ASSERT_EQ(sub.num_rects, 1u);
    const AVSubtitleRect& rect = *sub.rects[0];
    std::ofstream palette(folder / "palette.rgb");
    for (int i = 0; i < 16; ++i) {
        const TBGRA c = player.palette()->Getcolor(i);
        char line[8];
        std::snprintf(line, sizeof line, "%02x%02x%02x", c.R, c.G, c.B);
        palette << line << "\n";
    }
    palette.close();
    const std::string prefix = "page" + std::to_string(p) + "_";
    const test::Result extracted = test::RunPeer("cd " + test::Quote(folder.path()) +
                                                 " && spuunmux -F PAL -f -p palette.rgb -o " +
                                                 prefix + " " + test::Quote(stream));
    ASSERT_EQ(extracted.Status, 0) << extracted.Output;
    EXPECT_FALSE(std::filesystem::exists(folder / (prefix + "00001.png"))) << "one sub-picture";
    TBitmap32 picture;
    ASSERT_EQ(LoadImageFile(&picture, nullptr, folder.file(prefix + "00000.png"), LM_FULLVIEW, {}),
              LOAD_SUCCESS);
    int wrong = 0, opaque = 0;
    for (int y = 0; y < rect.h; ++y)
        for (int x = 0; x < rect.w; ++x) {
            const std::uint8_t code = rect.data[0][y * rect.linesize[0] + x] & 3;
            std::uint32_t expected = 0;
            std::memcpy(&expected, rect.data[1] + code * 4, 4);
            const std::uint32_t* row = picture.ScanLine(rect.y + y);
            ASSERT_NE(row, nullptr);
            const std::uint32_t got = row[rect.x + x];
            const bool shown = (expected >> 24) != 0;
            opaque += shown;
            bool same = ((got >> 24) != 0) == shown;
            for (int shift : {0, 8, 16})
                same = same && (!shown || std::abs(int((got >> shift) & 0xFF) -
                                                   int((expected >> shift) & 0xFF)) <= 8);
            wrong += !same;
        }
    EXPECT_GT(opaque, 0) << "page " << p;
    EXPECT_EQ(wrong, 0) << "page " << p;
}

TEST(MenuBuildDvdToolTest, EncodesEveryPageWithItsButtons) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    test::ScratchFolder source, out;
    const auto sample = SaveShortSample(source);
    ASSERT_TRUE(sample);

    const test::Result built = test::RunPeer(
        std::string("'") + PELVOR_DVDTOOL + "' menu build " + test::Quote(sample->file_name) +
        " --chapters 12 --audio English,French --subtitles English --encode " +
        test::Quote(out.path()));
    ASSERT_EQ(built.Status, 0) << built.Output;
    const std::string parts = " intro 0.480 main 0.960 outro 0.480";
    EXPECT_EQ(LinesStarting(built.Output, "page "),
              (std::vector<std::string>{"page 0 style MNUS_ROOT kind 0 type 0x00 intro 0.480 "
                                        "main 1.920 outro 0.480",
                                        "page 1 style MNUS_CHAPTER kind 0 type 0x87" + parts,
                                        "page 2 style MNUS_CHAPTER kind 1 type 0x00" + parts,
                                        "page 3 style MNUS_SETTINGS kind 0 type 0x85" + parts}))
        << built.Output;
    EXPECT_EQ(LinesStarting(built.Output, "button 2 5 "),
              std::vector<std::string>{"button 2 5 location ML_PLAY_CHAPTER param 11"});
    // Two audio streams and one subtitle stream: every settings entry is used.
    EXPECT_EQ(LinesStarting(built.Output, "button 3 ").size(), 5u) << built.Output;
    ASSERT_EQ(LinesStarting(built.Output, "encoded ").size(), 4u) << built.Output;

    TV4Menu_Encoder pages;
    BuildLikeTheTool(*sample, pages);
    ASSERT_EQ(pages.Count(), 4u);
    RegisterPictureLoaders();
    for (int p = 0; p < 4; ++p) {
        const std::filesystem::path stream = out / ("page_" + std::to_string(p) + ".mpg");
        // One probe: every stream's codec, and the video's rate and decoded pictures.
        std::vector<std::string> codecs;
        std::vector<test::ProbeRecord> videos;
        for (auto& [section, record] : test::ProbeCompact(
                 stream, "-count_frames -show_entries "
                         "stream=codec_name,codec_type,r_frame_rate,nb_read_frames")) {
            if (section != "stream") continue;
            if (record["codec_name"] != "dvd_nav_packet") codecs.push_back(record["codec_name"]);
            if (record["codec_type"] == "video") videos.push_back(record);
        }
        EXPECT_EQ(codecs, (std::vector<std::string>{"mpeg2video", "ac3", "dvd_subtitle"}));
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(videos[0]["r_frame_rate"], "25/1");
        EXPECT_NEAR(std::stod(videos[0]["nb_read_frames"]) / 25, pages.Page(p)->total_duration(),
                    0.04)
            << "page " << p;
        ExpectSubpictureReadsBack(*pages.Page(p), stream, out, p);
    }
    ClearImageLoaders();

    // The root page's fade: the sound's level rises from one half second to the next.
    const test::Result levels = test::RunPeer(
        "ffmpeg -nostdin -v error -i " + test::Quote(out / "page_0.mpg") +
        " -map 0:a -af asetnsamples=n=24000,astats=metadata=1:reset=1,ametadata=print:key="
        "lavfi.astats.Overall.RMS_level:file=- -f null -");
    ASSERT_EQ(levels.Status, 0) << levels.Output;
    const std::vector<std::string> rms =
        ProbeValues(levels.Output, "lavfi.astats.Overall.RMS_level");
    ASSERT_GE(rms.size(), 5u) << levels.Output;
    // Windows 1 to 4 lie in the fade (the main part starts at 0.48 s).
    for (std::size_t w = 2; w <= 4; ++w)
        EXPECT_GT(std::stod(rms[w]), std::stod(rms[w - 1]) + 1) << levels.Output;
    EXPECT_GT(std::stod(rms[4]) - std::stod(rms[1]), 10) << levels.Output;
#endif
}

} // namespace menu_build_dvdtool_test
} // namespace pelvor
