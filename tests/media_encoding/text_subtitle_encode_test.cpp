// Text subtitles into subtitle encoders: rendered into DVD sub-pictures shown while the texts
// are, or handed to a text encoder with their texts, times and styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace text_subtitle_encode_test {

namespace fs = std::filesystem;

// Sub-pictures follow the text's picture in steps of 0.12 s.
constexpr double kStep = 0.12;

struct Span {
    double start;
    double end;
};

// The display spans of the first subtitle stream's packets, as ffprobe reads them.
std::vector<Span> PacketSpans(const fs::path& file) {
    std::istringstream lines(PeerOutput("ffprobe -v error -select_streams s:0 -show_entries "
                                        "packet=pts_time,duration_time -of csv=p=0 " +
                                        Quote(file)));
    std::vector<Span> spans;
    double pts = 0, duration = 0;
    char comma = 0;
    while (lines >> pts >> comma >> duration)
        spans.push_back({pts, pts + duration});
    return spans;
}

bool Covers(const std::vector<Span>& spans, double t) {
    for (const Span& span : spans)
        if (t >= span.start && t < span.end) return true;
    return false;
}

// An mkv holding one SRT stream made by ffmpeg from the given SubRip text.
fs::path SrtMovie(const fs::path& folder, const std::string& name, const std::string& srt) {
    const fs::path script = folder / (name + ".srt");
    std::ofstream(script) << srt;
    const fs::path mkv = folder / (name + ".mkv");
    PeerOutput("ffmpeg -nostdin -y -v error -i " + Quote(script) + " -c:s srt " + Quote(mkv));
    return mkv;
}

// Frames of the sub-pictures drawn by ffmpeg over a black 720x576 picture at 25 frames a
// second, in grey, from one run that draws them once.
std::vector<std::vector<std::uint8_t>> DrawnFrames(const fs::path& file,
                                                   const std::vector<int>& numbers) {
    std::string graph = "[0:v][1:s]overlay,split=" + std::to_string(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        graph += "[drawn" + std::to_string(i) + "]";
    std::string outputs;
    const auto raw = [&](std::size_t i) {
        return file.string() + "." + std::to_string(numbers[i]) + ".grey";
    };
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string label = std::to_string(i);
        graph += ";[drawn" + label + "]select=eq(n\\," + std::to_string(numbers[i]) + ")[frame" +
                 label + "]";
        outputs +=
            " -map '[frame" + label + "]' -frames:v 1 -f rawvideo -pix_fmt gray " + Quote(raw(i));
    }
    PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i color=black:s=720x576:r=25:d=2 -i " +
               Quote(file) + " -filter_complex '" + graph + "'" + outputs);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::ifstream in(raw(i), std::ios::binary);
        std::vector<std::uint8_t> grey{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(grey.size(), 720u * 576u) << numbers[i];
        grey.resize(720u * 576u);
        frames.push_back(std::move(grey));
    }
    return frames;
}

// Bright pixels in the rows from `top` to `bottom`.
int BrightPixels(const std::vector<std::uint8_t>& grey, int top = 0, int bottom = 576) {
    return int(std::count_if(grey.begin() + top * 720, grey.begin() + bottom * 720,
                             [](std::uint8_t c) { return c > 128; }));
}

TEST(TextSubtitleEncodeTest, SrtBecomesDvdSubPicturesShownWhileTheTextsAre) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        fs::path source;
    };
    const Case cases[] = {
        {"apart", Fixtures().mkv}, // "One" 0.2-0.9 s, "Two" 1.0-1.5 s
        // The second text looks like the first: it still gets a sub-picture of its own.
        {"alike", SrtMovie(folder.path(), "alike",
                           "1\n00:00:00,200 --> 00:00:00,900\nSame\n\n"
                           "2\n00:00:00,900 --> 00:00:01,500\nSame\n\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder / (std::string(c.name) + "-dvd.mkv");
        ASSERT_EQ(Encode(c.source, output, {{"dvd_subtitle", {}, AVMEDIA_TYPE_SUBTITLE}}),
                  ENCRES_SUCCESS);
        const std::vector<Span> texts = PacketSpans(c.source);
        ASSERT_EQ(texts.size(), 2u);
        const std::vector<Span> shown = PacketSpans(output);
        const auto near_edge = [&](double t) {
            for (const Span& text : texts)
                if (std::abs(t - text.start) <= kStep || std::abs(t - text.end) <= kStep)
                    return true;
            return false;
        };
        std::vector<double> wrong; // times shown without a text, or a text without a picture
        for (int ms = 0; ms < 2000; ms += 10) {
            const double t = ms / 1000.0;
            if (!near_edge(t) && Covers(shown, t) != Covers(texts, t)) wrong.push_back(t);
        }
        EXPECT_EQ(wrong, std::vector<double>{});
        EXPECT_EQ(PeerOutput("ffmpeg -nostdin -v error -i " + Quote(output) +
                             " -map 0:s -c:s dvdsub -f null -"),
                  "")
            << "the sub-pictures decode";
    }
    // Drawn by ffmpeg, the pictures hold the texts while shown and nothing between them.
    const auto drawn = DrawnFrames(folder / "apart-dvd.mkv", {12, 24, 30});
    EXPECT_GT(BrightPixels(drawn[0]), 20) << "One";
    EXPECT_EQ(BrightPixels(drawn[1]), 0) << "between";
    EXPECT_GT(BrightPixels(drawn[2]), 20) << "Two";
}

// An ASS script with two events that start together and one that starts while they are
// shown, each in a band of its own (top, middle, bottom): all three are shown at 1 s.
fs::path BandsScript(const fs::path& folder) {
    const fs::path script = folder / "bands.ass";
    std::ofstream(script)
        << "[Script Info]\nScriptType: v4.00+\nPlayResX: 720\nPlayResY: 576\n\n"
           "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
           "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
           "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
           "MarginV, Encoding\n"
           "Style: Default,DejaVu Sans,40,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,"
           "100,100,0,0,1,2,0,2,10,10,20,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
           "Effect, Text\n"
           "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,{\\an8}Top\n"
           "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,{\\an2}Bottom\n"
           "Dialogue: 0,0:00:00.80,0:00:01.20,Default,,0,0,0,,{\\an5}Middle\n";
    return script;
}

TEST(TextSubtitleEncodeTest, SubPicturesShowEveryEventOnScreenAtTheirTime) {
    ScratchFolder folder;
    const fs::path script = BandsScript(folder.path());
    const fs::path source = folder / "bands.mkv";
    PeerOutput("ffmpeg -nostdin -y -v error -i " + Quote(script) + " -c:s ass " + Quote(source));
    const fs::path output = folder / "bands-dvd.mkv";
    ASSERT_EQ(Encode(source, output, {{"dvd_subtitle", {}, AVMEDIA_TYPE_SUBTITLE}}),
              ENCRES_SUCCESS);
    const std::vector<std::uint8_t> drawn = DrawnFrames(output, {25})[0];
    EXPECT_GT(BrightPixels(drawn, 0, 192), 20) << "Top";
    EXPECT_GT(BrightPixels(drawn, 192, 384), 20) << "Middle";
    EXPECT_GT(BrightPixels(drawn, 384, 576), 20) << "Bottom";
}

TEST(TextSubtitleEncodeTest, SubPicturesKeepTheirTimeBesideThePictures) {
    ScratchFolder folder;
    const fs::path source = folder / "movie.mkv";
    PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=s=320x240:r=25:d=3 -i " +
               Quote(BandsScript(folder.path())) + " -c:v mpeg2video -c:s ass " + Quote(source));
    const fs::path output = folder / "movie-dvd.mkv";
    ASSERT_EQ(Encode(source, output,
                     {{"mpeg2video", {"time_base=1/25"}, AVMEDIA_TYPE_VIDEO},
                      {"dvd_subtitle", {}, AVMEDIA_TYPE_SUBTITLE}}),
              ENCRES_SUCCESS);
    // Every packet in file order: stream, pts and dts (seconds).
    std::istringstream lines(PeerOutput("ffprobe -v error -show_entries "
                                        "packet=stream_index,pts_time,dts_time -of csv=p=0 " +
                                        Quote(output)));
    struct Packet {
        int stream;
        double pts, dts;
    };
    std::vector<Packet> packets;
    Packet p{};
    char comma = 0;
    while (lines >> p.stream >> comma >> p.pts >> comma >> p.dts)
        packets.push_back(p);
    // The picture changes at 0.5 s (Top, Bottom), 0.8 s (Middle too) and when Middle has
    // gone, within a step after 1.2 s: the sub-pictures start there on the picture's
    // timeline, each written after the pictures before its time and before those after it.
    std::vector<double> starts;
    double last_picture = -1;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].stream == 0) {
            last_picture = packets[i].dts;
            continue;
        }
        starts.push_back(packets[i].pts);
        EXPECT_LE(last_picture, packets[i].pts + 0.001) << "sub-picture at " << packets[i].pts;
        const auto next = std::find_if(packets.begin() + i, packets.end(),
                                       [](const Packet& q) { return q.stream == 0; });
        if (next != packets.end()) {
            EXPECT_GE(next->dts, packets[i].pts - 0.001) << "sub-picture at " << packets[i].pts;
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 0.5, 0.001);
    EXPECT_NEAR(starts[1], 0.8, 0.001);
    EXPECT_NEAR(starts[2], 1.2 + kStep / 2, kStep / 2);
}

// ffmpeg's SubRip reading of the first subtitle stream of each file, every event with its
// times and text, from one run.
std::vector<std::string> SrtExtractions(const fs::path& folder,
                                        const std::vector<fs::path>& files) {
    std::string inputs, outputs;
    const auto extraction = [&](std::size_t i) { return folder / (std::to_string(i) + ".srt"); };
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += " -i " + Quote(files[i]);
        outputs += " -map " + std::to_string(i) + ":s:0 -f srt " + Quote(extraction(i));
    }
    PeerOutput("ffmpeg -nostdin -y -v error" + inputs + outputs);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(extraction(i), std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

TEST(TextSubtitleEncodeTest, TextEncodersKeepEveryEventWithItsTextAndTimes) {
    ScratchFolder folder;
    const fs::path source = Fixtures().mkv; // "One" 0.2-0.9 s, "Two" 1.0-1.5 s
    struct Case {
        const char* codec;
        const char* file;
        const char* codec_name;
    };
    const Case cases[] = {Case{"ssa", "events.mkv", "ass"}, Case{"srt", "events.srt", "subrip"},
                          Case{"mov_text", "events.mp4", "mov_text"}};
    std::vector<fs::path> extracted = {source}; // the source's, then each output's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const fs::path output = folder / (std::string(c.codec) + "-" + c.file);
        ASSERT_EQ(Encode(source, output, {{c.codec, {}, AVMEDIA_TYPE_SUBTITLE}}), ENCRES_SUCCESS);
        EXPECT_EQ(ProbeStream(output, "s").at("codec_name"), c.codec_name);
        extracted.push_back(output);
    }
    const std::vector<std::string> texts = SrtExtractions(folder.path(), extracted);
    const std::string& expected = texts[0];
    ASSERT_NE(expected.find("\nTwo\n"), std::string::npos);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(texts[i + 1], expected) << cases[i].codec;
}

TEST(TextSubtitleEncodeTest, AnSsaStreamIntoAssKeepsItsStylesAndEvents) {
    ScratchFolder folder;
    const fs::path script = folder / "two-styles.ssa";
    std::ofstream(script)
        << "[Script Info]\nScriptType: v4.00\nPlayResX: 640\nPlayResY: 480\n\n"
           "[V4 Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
           "TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, AlphaLevel, Encoding\n"
           "Style: Sign,DejaVu Sans,20,16777215,16777215,0,0,-1,0,1,2,0,6,10,10,10,0,1\n"
           "Style: Note,DejaVu Serif,30,255,255,0,0,0,-1,1,1,0,2,20,20,40,0,1\n\n"
           "[Events]\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, "
           "Effect, Text\n"
           "Dialogue: Marked=0,0:00:00.50,0:00:01.25,Sign,,0000,0000,0000,,Exit\n"
           "Dialogue: Marked=0,0:00:01.50,0:00:02.00,Note,,0000,0000,0000,,Later\n";
    const fs::path source = folder / "two-styles.mkv";
    PeerOutput("ffmpeg -nostdin -y -v error -i " + Quote(script) + " -c:s ssa " + Quote(source));
    const fs::path output = folder / "restyled.ass";
    ASSERT_EQ(Encode(source, output, {{"ssa", {}, AVMEDIA_TYPE_SUBTITLE}}), ENCRES_SUCCESS);
    std::ifstream in(output);
    std::string written{std::istreambuf_iterator<char>(in), {}};
    std::erase(written, '\r');
    // The source's own script comes through whole: its styles, and events naming them.
    for (const char* expected : {
             "\nStyle: Sign,DejaVu Sans,20,16777215,16777215,0,0,-1,0,1,2,0,6,10,10,10,0,1\n",
             "\nStyle: Note,DejaVu Serif,30,255,255,0,0,0,-1,1,1,0,2,20,20,40,0,1\n",
             "\nDialogue: Marked=0,0:00:00.50,0:00:01.25,Sign,,0000,0000,0000,,Exit\n",
             "\nDialogue: Marked=0,0:00:01.50,0:00:02.00,Note,,0000,0000,0000,,Later\n",
         })
        EXPECT_NE(written.find(expected), std::string::npos) << expected << "\nin\n" << written;
}

} // namespace text_subtitle_encode_test
} // namespace pelvor::test
