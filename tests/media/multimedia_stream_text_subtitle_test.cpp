// Text subtitles decoded through a stream become events of its subtitle track: SRT from the
// common Matroska fixture, SSA/ASS from a script ffmpeg muxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "media/av_owners.h"
#include "media/demux_source.h"
#include "media/streams/ass_dialogue.h"
#include "media/streams/multimedia_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace multimedia_stream_text_subtitle_test {

namespace fs = std::filesystem;

// Ten columns in the order of the script's Format line. Text comes last, which lets it contain
// commas.
constexpr const char* kAssFormat =
    "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// The event is the comma-separated text FFmpeg's decoders emit: read order, layer, style, name,
// three margins, effect, text. It carries no times, so start and end come separately in
// milliseconds.
struct DialogueCase {
    const char* event;
    const char* format;
    long long start, end;
    const char* expected;
};

TEST(AssDialogue, FfmpegEventsBecomeDialogueLinesOfTheTracksFormat) {
    // Columns are matched by name: a format without Style simply drops it, and Marked receives the
    // layer value. Times round to hundredths with carry, so 3723456 ms becomes 1:02:03.46 and
    // 3723999 ms becomes 1:02:04.00, while -5 is raised to zero. An event with too few fields
    // gives an empty line.
    for (const DialogueCase& c : {
             DialogueCase{"0,1,Sign,Bob,10,20,30,Fx,Hello, world", kAssFormat, 1000, 2500,
                          "Dialogue: 1,0:00:01.00,0:00:02.50,Sign,Bob,10,20,30,Fx,Hello, world"},
             {"4,0,Default,,0,0,0,,Hi", "Layer, Start, End, Text", 3723456, 3723999,
              "Dialogue: 0,1:02:03.46,1:02:04.00,Hi"},
             {"0,2,Default,,0,0,0,,Hi",
              "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", -5, 0,
              "Dialogue: 2,0:00:00.00,0:00:00.00,Default,,0,0,0,,Hi"},
             {"0,0,Default", kAssFormat, 0, 1000, ""},
         })
        EXPECT_EQ(DialogueLine(c.event, c.format, c.start, c.end), c.expected) << c.event;
}

// Every packet of the file's first subtitle stream through a stream; the events its track
// holds afterwards.
std::vector<TAssEventRecord> DecodeText(const fs::path& file,
                                        const std::function<void(TMultimediaStream&)>& check) {
    const test::DemuxedStream demuxed = test::OpenFirstStream(file, AVMEDIA_TYPE_SUBTITLE);
    AVStream* st = demuxed.st;
    // A function that returns a value cannot use the ASSERT macros, so it leaves with an empty
    // list; callers then fail on the number of events.
    if (!st) return {};
    TMultimediaStream stream(st);
    EXPECT_NE(stream.ass_track(), nullptr);
    if (!stream.ass_track()) return {};
    TPacket packet;
    // Any nonzero result, be it the end of the file or an error, ends the loop.
    while (demuxed.source->ReadPacket(packet) == 0) {
        if (packet->stream_index != st->index) continue;
        EXPECT_EQ(stream.process(*packet.get(), st), DECSTAT_DATA);
        // Comparing with EXPECT rather than leaving the loop makes sure that unlock_params()
        // follows each lock_params(), even after a mismatch.
        EXPECT_EQ(stream.lock_params().stt.ass_track, stream.ass_track())
            << "the renderer finds the track through the subtitle";
        stream.unlock_params();
    }
    // The check runs while the stream is still alive and after all packets are in, so it may
    // inspect or change the track; changes to events would show in the returned list.
    check(stream);
    return stream.ass_track()->events();
}

// Compares whole lines, so "[Sign]" inside a longer line does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MultimediaStreamTextSubtitles, SrtEventsKeepTheirPacketTimes) {
    const fs::path& file = test::Fixtures().mkv;
    const std::vector<TAssEventRecord> events = DecodeText(file, [](TMultimediaStream& stream) {
        EXPECT_TRUE(HasLine(stream.metadata(), "[Default]"));
    });
    // ffprobe prints one "start,duration" line per packet in seconds, giving times to compare with
    // that were not read by the code under test.
    std::istringstream peer(test::PeerOutput("ffprobe -v error -select_streams s:0 -show_entries "
                                             "packet=pts_time,duration_time -of csv=p=0 '" +
                                             file.string() + "'"));
    const char* texts[] = {"One", "Two"};
    // Must stop the test on a mismatch, since the loop indexes texts by event number.
    ASSERT_EQ(events.size(), std::size(texts));
    for (std::size_t i = 0; i < events.size(); ++i) {
        double start = 0, duration = 0;
        char comma;
        ASSERT_TRUE(peer >> start >> comma >> duration);
        // Script times count in hundredths of a second.
        EXPECT_NEAR(double(events[i].Start), start * 1000, 5) << i;
        // Start and end are each rounded by up to 5 ms, so their difference may be off by 10 ms,
        // twice the tolerance of the start.
        EXPECT_NEAR(double(events[i].Duration), duration * 1000, 10) << i;
        EXPECT_EQ(events[i].Text, texts[i]);
    }
}

// The movie is made on the first call and reused afterwards. The folder is declared before the
// path and the file made in it, so it exists first and is destroyed last.
const fs::path& AssMovie() {
    static const test::ScratchFolder folder;
    static const fs::path movie = [] {
        const fs::path script = folder.path() / "signs.ass";
        // The stream is a temporary that is closed at the end of this statement, so the whole
        // script is on disk before ffmpeg opens it.
        std::ofstream(script)
            << "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n"
               "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
               "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
               "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
               "MarginV, Encoding\n"
               "Style: Sign,DejaVu Sans,20,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,"
               "100,100,0,0,1,2,0,8,10,10,10,1\n\n"
               "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
               "Effect, Text\n"
               "Dialogue: 1,0:00:00.50,0:00:01.25,Sign,,0,0,0,,Hello, {\\i1}world\n";
        const fs::path mkv = folder.path() / "signs.mkv";
        // Copying the subtitles as ass keeps style, layer and override tags, which a plain text
        // format would lose.
        test::PeerOutput("ffmpeg -nostdin -y -v error -i '" + script.string() + "' -c:s ass '" +
                         mkv.string() + "'");
        return mkv;
    }();
    return movie;
}

TEST(MultimediaStreamTextSubtitles, AssEventsKeepStyleLayerAndText) {
    const std::vector<TAssEventRecord> events =
        DecodeText(AssMovie(), [](TMultimediaStream& stream) {
            EXPECT_TRUE(HasLine(stream.metadata(), "[Sign]"));
            // Options reach the track as style overrides.
            stream.set_options({"Sign.Fontsize=33"});
            const ASS_Track* track = stream.ass_track()->track();
            // An ASSERT inside the lambda leaves only the lambda; DecodeText still returns the
            // events and the checks after it run.
            ASSERT_NE(track, nullptr);
            ASSERT_GE(track->n_styles, 1);
            const auto* style =
                std::find_if(track->styles, track->styles + track->n_styles,
                             [](const ASS_Style& s) { return std::string(s.Name) == "Sign"; });
            ASSERT_NE(style, track->styles + track->n_styles);
            EXPECT_EQ(style->FontSize, 33);
        });
    ASSERT_EQ(events.size(), 1u);
    // From 0.50 s to 1.25 s gives a start of 500 ms and a duration of 750 ms.
    EXPECT_EQ((std::array{events[0].Start, events[0].Duration}), (std::array{500LL, 750LL}));
    EXPECT_EQ(events[0].Style, "Sign");
    EXPECT_EQ(events[0].Layer, 1);
    // The comma after Hello and the italic tag belong to the text and must survive both the muxing
    // and the line built for the track.
    EXPECT_EQ(events[0].Text, "Hello, {\\i1}world");
}

TEST(MultimediaStreamTextSubtitles, OtherStreamsHaveNoTrack) {
    const TAvFormatContextPtr context(avformat_alloc_context());
    AVStream* st = avformat_new_stream(context.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    // DVD subtitles are pictures, not text, so there is nothing to put into a track of script
    // events.
    st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    EXPECT_EQ(TMultimediaStream(st).ass_track(), nullptr);
}

} // namespace multimedia_stream_text_subtitle_test
} // namespace pelvor
