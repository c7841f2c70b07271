// Fonts attached to a media file join the subtitle library's catalogue when the file opens.
#include <gtest/gtest.h>

#include "media/av_owners.h"
#include "media/input/attached_fonts.h"
#include "media/input/ffmpeg_input_file.h"
#include "picture/text/ass_library.h"
#include "picture/text/ass_track.h"
#include "picture/text/font_catalogue.h"
#include "tests/media/input_test_support.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace attached_font_test {

// The width of "iiiiiiii" drawn in a style of the given font family.
int TextWidth(const std::string& family) {
    // Builds a one-line script in memory, renders it once and measures the box of what was drawn.
    Tass_lib& lib = GlobalAssLib();
    Tass_renderer renderer(lib);
    // The frame has the script's PlayRes size, 320 by 240, so script units and pixels are the
    // same.
    renderer.set_width(320);
    renderer.set_height(240);
    renderer.set_storage_aspect_ratio(1.0);
    renderer.set_display_aspect_ratio(1.0);
    Tass_track track(lib);
    // The family is pasted into a comma-separated style line, so it must not contain a comma
    // itself.
    track.process_extradata("[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
                            "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default," +
                            family + ",24\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n");
    track.process_data("Dialogue: 0,0:00:00.00,0:00:05.00,Default,iiiiiiii");
    int changed = 0;
    TPictureRect box;
    // Time 1.0 lies inside the line's 0 to 5 seconds. A result of 0 means that nothing was drawn.
    return track.render_zel(1.0, changed, &renderer, box) ? box.Width() : 0;
}

TEST(AttachedFonts, AnAttachedFontIsRegisteredUnderItsFileNameAndDrawsItsStyle) {
    // The monospaced face is in none of the folders the test's font configuration names.
    const test::TextTestFolders& fonts = test::TextTestEnvironment();
    const test::ScratchFolder folder;
    // The copy gets a file name of its own, so that the lookup by name below is about the
    // attachment and not about the original font file.
    const std::filesystem::path font = folder.path() / "attached_mono_44.ttf";
    std::filesystem::copy_file(fonts.spare / "DejaVuSansMono.ttf", font);
    // The Matroska muxer needs a MIME type for an attachment, so the command sets it by hand.
    const std::filesystem::path movie = test::MakeMedia(
        "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -attach " + test::Quoted(font) +
            " -metadata:s:t mimetype=application/x-truetype-font -c:v mpeg4",
        folder.path() / "with_font.mkv");

    TFFmpegInputFile file;
    file.set_filename(movie.string());
    ASSERT_TRUE(file.open(0));
    const TFontFile_MetaInfo* entry = GlobalFontCache().file_entry("attached_mono_44.ttf");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->faces().empty());
    EXPECT_TRUE(GlobalFontCache().has_family("DejaVu Sans Mono"));
    // Narrow letters: the monospaced face draws them far wider than the proportional one.
    const int proportional = TextWidth("DejaVu Sans");
    // With a width of 0 the bound in the next check would be 0 too and prove little.
    ASSERT_GT(proportional, 0);
    // If the family were missing and the proportional face stood in, both widths would be equal
    // and this would fail. For a proportional width of 40, the monospaced one has to exceed 60.
    EXPECT_GT(TextWidth("DejaVu Sans Mono"), proportional * 3 / 2);
}

TEST(AttachedFonts, NameComesFromTheStreamOrItsIndex) {
    struct Case {
        const char* filename; // nullptr: no metadata
        const char* expected;
    };
    const Case cases[] = {{"Title Font.ttf", "Title Font.ttf"},
                          {nullptr, "internal_font_#1.ttf"},
                          {"", "internal_font_#1.ttf"}};
    for (const Case& c : cases) {
        const TAvFormatContextPtr context(avformat_alloc_context());
        ASSERT_NE(context.get(), nullptr);
        // This first stream only takes index 0, so the stream under test gets index 1, the number
        // in "internal_font_#1.ttf".
        avformat_new_stream(context.get(), nullptr);
        AVStream* stream = avformat_new_stream(context.get(), nullptr);
        ASSERT_NE(stream, nullptr);
        // For a null name the call is skipped and the stream carries no filename entry at all.
        if (c.filename) av_dict_set(&stream->metadata, "filename", c.filename, 0);
        EXPECT_EQ(AttachedFontName(*stream), c.expected);
    }
}

TEST(AttachedFonts, AttachmentsWithoutBytesAreSkipped) {
    const TAvFormatContextPtr context(avformat_alloc_context());
    ASSERT_NE(context.get(), nullptr);
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    // Type and codec mark the stream as a TrueType attachment, so only the missing extradata is
    // left as a reason for registering nothing.
    stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    stream->codecpar->codec_id = AV_CODEC_ID_TTF;
    EXPECT_EQ(RegisterAttachedFonts(*context), 0);
}

} // namespace attached_font_test
} // namespace pelvor
