// The encoder as a whole: its muxer by extension, the duration it writes, chapters, and how
// an encode ends (cancel, failing header, a second encode, the events).
#include "media/encoding/mm_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

#include "media/encoding/output_format_choice.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace mm_encoder_test {

// The table covers upper and lower case, a longer extension ("mpeg", looked up by "mpe"), an
// unknown one and a name without any.
TEST(MMEncoderTest, ChoosesTheMuxerByTheFirstThreeCharactersOfTheExtension) {
    const struct {
        const char* file;
        const char* format; // null: none
    } cases[] = {
        {"x.MKV", "matroska"}, {"x.mov", "mp4"},   {"x.m2t", "mpegts"},
        {"x.vob", "dvd"},      {"x.IFO", "dvd"},   {"x.mpeg", "mpeg"},
        {"x.mp3", "mp3"},      {"x.xyz", nullptr}, {"noextension", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const AVOutputFormat* format = OutputFormatForFile(c.file);
        // The cases without a muxer end here, as the checks below read the format's name.
        if (!c.format) {
            EXPECT_EQ(format, nullptr);
            continue;
        }
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format->name, c.format);
    }
}

TEST(MMEncoderTest, AnUnknownExtensionFailsTheSetUpWithALogLine) {
    ScratchFolder folder;
    auto encoder = MakeEncoder(EncodeSources().wav44, folder / "x.xyz", {{"pcm_s16le", {}}});
    std::vector<EEncodeResult> ended;
    encoder->OnEncodingEnd = [&](TMMEncoder&, EEncodeResult result) { ended.push_back(result); };
    // The log is recorded from here on, after the set-up by MakeEncoder, so the one expected line
    // must come from encode() itself.
    RecordingLog log;
    EXPECT_EQ(encoder->encode(), ENCRES_INITFAILURE);
    EXPECT_EQ(log.Lines(), (std::vector<LoggedLine>{
                               {LK_ERROR, "Can't find the output format for file \"x.xyz\""}}));
    // The end event is due even though the encode failed before any output existed, and the folder
    // stays empty.
    EXPECT_EQ(ended, std::vector<EEncodeResult>{ENCRES_INITFAILURE});
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The source lasts 120 s: a request for 30 s shortens the output to 30, one for 300 s is itself
// lowered to 120.
TEST(MMEncoderTest, ARequestedDurationCutsTheOutputAndIsCutToTheSource) {
    ScratchFolder folder;
    for (const double asked : {30.0, 300.0}) {
        SCOPED_TRACE(asked);
        const auto output = folder / "cut.wav";
        auto encoder = MakeEncoder(EncodeSources().long_flac, output, {{"pcm_s16le", {}}});
        encoder->set_duration(asked);
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const double expected = std::min(asked, 120.0);
        // After the encode, duration() answers the lowered value exactly, whereas the file may
        // differ by up to 1024 samples at 8 kHz, which is 0.128 s.
        EXPECT_DOUBLE_EQ(encoder->duration(), expected);
        EXPECT_NEAR(PeerDuration(output), expected, 1024.0 / 8000);
    }
}

// A source that pauses its encoder at the fifth packet and says so.
class PausingSource : public TClusterEncoderSource {
public:
    // The encoder is kept by reference and has to outlive every decode_packet call.
    PausingSource(std::shared_ptr<TFFmpegInputFileCluster> cluster, TMMEncoder& encoder)
        : TClusterEncoderSource(std::move(cluster)), FEncoder(encoder) {}
    // Tells the test's thread that the pause was requested. A promise can be set just once; a
    // second set_value would throw.
    std::promise<void> paused;
    EDecoderStatus decode_packet(std::shared_ptr<TMultimediaStream>& stream) override {
        // The comparison with exactly 5 holds for one call, so the pause and the promise are each
        // used once.
        if (++FCalls == 5) {
            // The first request takes effect and the second is refused, since the encoder is
            // paused already. Neither may block, or the promise below would never be set.
            EXPECT_TRUE(FEncoder.Pause());
            EXPECT_FALSE(FEncoder.Pause());
            paused.set_value();
        }
        // The fifth packet is still delivered: the pause has to hold the encoder elsewhere, not
        // inside this call.
        return TClusterEncoderSource::decode_packet(stream);
    }

private:
    TMMEncoder& FEncoder;
    int FCalls = 0;
};

// Puts the encoder together by hand instead of through MakeEncoder, because the source must be the
// pausing one. The encode runs on a second thread while this one waits for the pause, cancels and
// collects the result.
TEST(MMEncoderTest, CancelWhilePausedEndsAtOnceAndLeavesNoFilesThreads) {
    ScratchFolder folder;
    const auto output = folder / "cancelled.wav";
    TMMEncoder encoder;
    const auto cluster = OpenCluster(EncodeSources().long_flac);
    ASSERT_TRUE(cluster);
    auto source = std::make_shared<PausingSource>(cluster, encoder);
    encoder.set_file_name(output.string());
    encoder.set_source(source);
    encoder.add_stream(CodecIdFromName("pcm_s16le"))
        .add_source(FirstStream(*cluster, AVMEDIA_TYPE_AUDIO));
    std::vector<EEncodeResult> ended;
    encoder.OnEncodingEnd = [&](TMMEncoder&, EEncodeResult result) { ended.push_back(result); };

    // encode() does not return while it is paused, so it needs a thread of its own for the test to
    // cancel it from here.
    auto result = std::async(std::launch::async, [&] { return encoder.encode(); });
    // Waiting for the promise instead of sleeping makes sure that the cancel comes after the pause
    // on every run.
    source->paused.get_future().wait();
    EXPECT_TRUE(encoder.encoding());
    // The cancel has to wake the paused encode by itself; otherwise result.get() would wait
    // forever.
    encoder.user_cancel();
    EXPECT_EQ(result.get(), ENCRES_USERCANCEL);
    EXPECT_FALSE(encoder.encoding());
    EXPECT_EQ(ended, std::vector<EEncodeResult>{ENCRES_USERCANCEL});
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    // With the encode over, nothing is left to resume.
    EXPECT_FALSE(encoder.Resume());
}

// Pictures are encoded on a thread of their own: an output of picture and sound is the same
// file on every run, whatever that thread's pace. FFmpeg's own slice threads hand their work
// over through atomics of the uninstrumented libraries, which ThreadSanitizer cannot see:
// decoder and encoder run without them, so only the encoding thread runs beside the caller.
TEST(MMEncoderTest, AVideoOutputIsTheSameFileOnEveryRunThreads) {
    ScratchFolder folder;
    const std::vector<OutputStreamSpec> streams{
        {"mpeg2video", {"b=2000000", "bf=2", "threads=1"}, AVMEDIA_TYPE_VIDEO},
        {"ac3", {}, AVMEDIA_TYPE_AUDIO}};
    std::string first;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const auto output = folder / ("run" + std::to_string(run) + ".mpg");
        auto encoder = MakeEncoder(EncodeSources().movie, output, streams);
        // The video is listed first in streams, so it is output stream 0, and its first input is
        // the source's picture stream.
        TMultimediaStream& picture_source = *encoder->Streams(0).input_streams().front();
        // Decoder options count when a decoder is opened, so the open ones are closed before the
        // single thread is requested.
        picture_source.close_decoders();
        picture_source.set_options({"threads=1"});
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        std::ifstream in(output, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Guards against short files that would match trivially: 2 s at 2000000 bits per second
        // come to about 500000 bytes, five times this bound.
        ASSERT_GT(bytes.size(), 100000u);
        if (run == 0) first = bytes;
        // A plain comparison keeps a failure from printing the contents of both files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(bytes == first) << "differs from the first run";
    }
}

TEST(MMEncoderTest, AStreamTheContainerCannotCarryIsAnInitFailureWithoutSpillFile) {
    ScratchFolder folder;
    // The m4a muxer takes no MP2, the mp4 muxer (a .mov file's too) no PCM: the encoder opens,
    // the stream is refused before the header. The container is named as the file names it.
    const struct {
        // The last field is a fragment of the log line, searched for as a substring, so it may
        // stop in the middle of a word.
        const char* file;
        const char* codec;
        const char* said;
    } cases[] = {
        {.file = "x.m4a", .codec = "mp2", .said = "is mp2, which an M4A file does not carry"},
        {.file = "x.mov", .codec = "pcm_s16le", .said = "is pcm_s16le, which a MOV file does not"},
        {.file = "x.mp4", .codec = "pcm_s16le", .said = "is pcm_s16le, which an MP4 file does no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto encoder =
            MakeEncoder(EncodeSources().wav44, folder / c.file, {{c.codec, {"ab=192000"}}});
        RecordingLog log;
        EXPECT_EQ(encoder->encode(), ENCRES_INITFAILURE);
        // One line names the stream, its codec and the container.
        const std::vector<LoggedLine> lines = log.Lines();
        // An assertion that ends the test, since the lines below read the first entry.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, LK_ERROR);
        EXPECT_NE(lines[0].text.find(c.said), std::string::npos) << lines[0].text;
        EXPECT_FALSE(encoder->encoding());
        // Neither the output nor a temporary file may remain after the refusal.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

// A sound track the source declares but never fills (every packet dropped): the pictures are
// written as they come, copied or encoded, and the empty track is said.
TEST(MMEncoderTest, AStreamTheSourceNeverFeedsIsSaidAndHoldsNothingBack) {
    ScratchFolder folder;
    const auto source =
        MakeMedia("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=d=2 "
                  "-c:v mpeg4 -c:a pcm_s16le -bsf:a noise=dropamount=1",
                  folder / "silent-track.mkv");
    // Both ways of treating the pictures are tried, as an empty codec name copies the packets and
    // a named one encodes them. The sound track is empty in both.
    const struct {
        const char* name;
        OutputStreamSpec video, audio;
    } roads[] = {
        {"copied", {"", {}, AVMEDIA_TYPE_VIDEO}, {"", {}, AVMEDIA_TYPE_AUDIO}},
        {"encoded", {"mpeg4", {"threads=1"}, AVMEDIA_TYPE_VIDEO}, {"ac3", {}, AVMEDIA_TYPE_AUDIO}}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const auto output = folder / (std::string(road.name) + ".mkv");
        auto encoder = MakeEncoder(source, output, {road.video, road.audio});
        ASSERT_TRUE(encoder);
        RecordingLog log;
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const std::vector<LoggedLine> lines = log.Lines();
        // Other log lines are allowed; just the warning about the empty track has to appear
        // exactly once.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const LoggedLine& line) {
                                    return line.kind == LK_WARNING &&
                                           line.text.find(
                                               "The source gave nothing for the stream") !=
                                               std::string::npos;
                                }),
                  1);
        // All pictures must arrive despite the empty sound track: 2 s at 25 per second are 50
        // packets, whether copied or encoded.
        EXPECT_EQ(PeerOutput("ffprobe -v error -count_packets -select_streams v -show_entries "
                             "stream=nb_read_packets -of csv=p=0 " +
                             Quote(output)),
                  "50\n");
    }
}

TEST(MMEncoderTest, ASecondEncodeWhileOneRunsIsBusyAndTheEventsComeOnce) {
    ScratchFolder folder;
    const auto output = folder / "once.wav";
    auto encoder = MakeEncoder(EncodeSources().wav44, output, {{"pcm_s16le", {}}});
    std::vector<EEncodeResult> nested, ended;
    int started = 0;
    // This handler runs inside encode(), so the nested call comes while the first is still active.
    // It has to return at once with ENCRES_BUSY, as waiting for the running encode would never
    // end.
    encoder->OnEncodingStart = [&](TMMEncoder& running) {
        ++started;
        nested.push_back(running.encode());
    };
    encoder->OnEncodingEnd = [&](TMMEncoder&, EEncodeResult result) { ended.push_back(result); };
    EXPECT_EQ(encoder->encode(), ENCRES_SUCCESS);
    EXPECT_EQ(started, 1);
    // The refused call raises no events: one start and one end are seen, both from the outer
    // encode, which still succeeds.
    EXPECT_EQ(nested, std::vector<EEncodeResult>{ENCRES_BUSY});
    EXPECT_EQ(ended, std::vector<EEncodeResult>{ENCRES_SUCCESS});
    EXPECT_TRUE(std::filesystem::exists(output));
    // The cache file beside the output must be gone after a successful encode.
    EXPECT_FALSE(std::filesystem::exists(output.string() + ".muxcache"));
}

// A plain chapter list, as the authoring layer's collection answers.
class ChapterList : public IEncoderChapters {
public:
    // Only the start is stored, in seconds; a chapter has no end of its own here.
    struct Chapter {
        double start;
        std::int64_t cell;
        std::string label;
    };
    explicit ChapterList(std::vector<Chapter> chapters) : FChapters(std::move(chapters)) {}
    // Counts the calls so that the test can tell how often the encoder asked.
    void prepare() override { ++prepared; }
    int count() const override { return int(FChapters.size()); }
    // The index is not checked, so callers must stay within 0 to count() - 1.
    double start(int i) const override { return FChapters[std::size_t(i)].start; }
    std::int64_t cell_id(int i) const override { return FChapters[std::size_t(i)].cell; }
    std::string final_label(int i) const override { return FChapters[std::size_t(i)].label; }
    int prepared = 0;

private:
    std::vector<Chapter> FChapters;
};

// One list serves both encodes, the Matroska one first, so its prepare() counter adds up over the
// two.
TEST(MMEncoderTest, ChaptersAndTheirTitlesReachAMatroskaOutputOnly) {
    ScratchFolder folder;
    auto chapters = std::make_shared<ChapterList>(
        std::vector<ChapterList::Chapter>{{0.0, 1, "Opening"}, {1.25, 2, ""}, {2.5, 3, "Ende"}});
    for (const char* name : {"chapters.mkv", "chapters.wav"}) {
        SCOPED_TRACE(name);
        const auto output = folder / name;
        auto encoder = MakeEncoder(EncodeSources().wav44, output, {{"pcm_s16le", {}}});
        encoder->set_chapters(chapters);
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const std::string listed =
            PeerOutput("ffprobe -v error -show_chapters -of csv=p=0 " + Quote(output));
        // The WAV output succeeds as well, but ffprobe lists no chapters in it.
        if (std::string(name).ends_with(".wav")) {
            EXPECT_EQ(listed, "");
            continue;
        }
        // Times are in nanoseconds, so 1.25 s appears as 1250000000. Each chapter ends where the
        // next one starts, and the last at the end of the 3 s source. The second has an empty
        // label and therefore no title column.
        EXPECT_EQ(listed, "1,1/1000000000,0,0.000000,1250000000,1.250000,Opening\n"
                          "2,1/1000000000,1250000000,1.250000,2500000000,2.500000\n"
                          "3,1/1000000000,2500000000,2.500000,3000000000,3.000000,Ende\n");
    }
    // Two encodes used the list, yet one prepare() is expected in total; a call from each run
    // would make this 2.
    EXPECT_EQ(chapters->prepared, 1);
}

} // namespace mm_encoder_test
} // namespace pelvor::test
