// The authoring model filled from media files made by ffmpeg, checked against ffprobe; and
// pelvor-dvdtool plan on the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "dvd/authoring/input_titleset.h"
#include "tests/common/probe_compact.h"
#include "tests/dvd/dvd_fixtures.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tools/dvdtool/plan_command.h"

namespace pelvor::test {
namespace authoring_media_test {

using Record = ProbeRecord;

// One second each: a 720x576 MPEG-2 program stream with 5.1 AC-3; a 352x288 Matroska file
// with 44.1 kHz MP3, a second (AC-3) audio and SRT subtitles, languages tagged; a 704x576
// video-only Matroska file; a 48 kHz stereo WAV.
const fs::path& AuthoringMedia() {
    // The static makes the files on first use and hands the same folder to later callers in this
    // process.
    static const fs::path root = MakeMediaOnce("authoring_media_v1", [](const fs::path& f) {
        // With -nostdin ffmpeg does not read the terminal, and with -y it overwrites without
        // asking, so the commands cannot stop at a question.
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        // The order matters: s.srt has to be written before the command for mix.mkv reads it. The
        // sine source is mono, so pan copies it to six channels for av.mpg and -ac 2 doubles it
        // for snd.wav.
        return std::vector<std::string>{
            ffmpeg +
                "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -f lavfi -i "
                "sine=sample_rate=48000:duration=1 -filter_complex "
                "'[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' -map 0:v -map '[a]' "
                "-c:v mpeg2video -aspect 4:3 -c:a ac3 -b:a 384k -f vob " +
                Quote(f / "av.mpg"),
            "printf '1\\n00:00:00,000 --> 00:00:00,500\\nHello\\n' > " + Quote(f / "s.srt"),
            ffmpeg +
                "-f lavfi -i testsrc=size=352x288:rate=25:duration=1 -f lavfi -i "
                "sine=sample_rate=44100:duration=1 -f lavfi -i "
                "sine=frequency=880:sample_rate=48000:duration=1 -i " +
                Quote(f / "s.srt") +
                " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a:0 libmp3lame -c:a:1 ac3 -c:s srt "
                "-metadata:s:a:0 language=fre -metadata:s:a:1 language=ger "
                "-metadata:s:s:0 language=eng " +
                Quote(f / "mix.mkv"),
            ffmpeg + "-f lavfi -i testsrc=size=704x576:rate=25:duration=1 -c:v mpeg2video " +
                Quote(f / "vid.mkv"),
            ffmpeg + "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a pcm_s16le " +
                Quote(f / "snd.wav"),
        };
    });
    return root;
}

fs::path Media(const char* name) {
    return AuthoringMedia() / name;
}

// ffprobe -show_streams -show_format: the stream records, then the format record.
std::vector<Record> Probe(const fs::path& file) {
    std::vector<Record> records;
    // The section names are dropped. Callers tell the records apart by place, relying on the
    // format record coming last.
    for (auto& [section, record] : ProbeCompact(file, "-show_streams -show_format"))
        records.push_back(std::move(record));
    return records;
}

// Accepts "25/1", "16:15" or a plain number. A zero denominator, as in ffprobe's "0/0" for a
// stream without a frame rate, gives 0 instead of a division by zero.
double Ratio(const std::string& text) {
    const auto colon = text.find_first_of(":/");
    if (colon == std::string::npos) return std::stod(text);
    const double den = std::stod(text.substr(colon + 1));
    return den == 0 ? 0 : std::stod(text.substr(0, colon)) / den;
}

// A missing key and "N/A" both become 0, the value the model is expected to hold for something
// unknown, such as the bit rate of an audio stream that does not state one.
int Number(const Record& r, const char* key) {
    const auto found = r.find(key);
    return found == r.end() || found->second == "N/A" ? 0 : std::stoi(found->second);
}

// A stream without a language tag gives empty text, as the model does.
std::string Language(const Record& r) {
    const auto found = r.find("tag:language");
    return found == r.end() ? "" : found->second;
}

// The title set `plan` makes of TITLE.
Tinput_titleset& PlanTitle(Tinput_titlesets& list, const std::string& title) {
    // The reason for a refusal goes into the failure message. The returned title set belongs to
    // the list, so the list must outlive its use.
    std::string error;
    EXPECT_TRUE(AddPlanTitle(list, title, error)) << error;
    return *list.Last();
}

// The parameter is the name of a file in the media folder.
class AuthoringFromMedia : public ::testing::TestWithParam<const char*> {};

TEST_P(AuthoringFromMedia, FilesAndStreamsEqualWhatFfprobeReads) {
    const fs::path path = Media(GetParam());
    Tinput_titlesets list;
    const Tinput_file& file = *PlanTitle(list, path.string()).FileSet().GetFiles(0);
    const std::vector<Record> probed = Probe(path);
    // One record more than there are streams, for the format. The check has to stop the test, as
    // the loop below indexes the records by stream number.
    ASSERT_EQ(probed.size(), static_cast<std::size_t>(file.base_stream_count()) + 1);
    const Record& format = probed.back();
    EXPECT_EQ(file.file_name, path.string());
    EXPECT_EQ(file.file_type, format.at("format_name"));
    // Our timeline starts at the earliest decoding time, a frame before the first picture
    // when the video has B-frames.
    EXPECT_NEAR(static_cast<double>(file.duration_from_file) / 1e6,
                std::stod(format.at("duration")), 0.041);
    for (int i = 0; i < file.base_stream_count(); ++i) {
        const Record& p = probed[static_cast<std::size_t>(i)];
        const Tinput_stream& s = *file.streams().Getsegment_stream(i);
        SCOPED_TRACE(p.at("codec_name"));
        EXPECT_EQ(s.stream_index, Number(p, "index"));
        EXPECT_EQ(s.language, Language(p));
        // The wording of a description is left open; it just has to be there.
        EXPECT_FALSE(s.description.empty());
        if (p.at("codec_type") == "video") {
            EXPECT_EQ(s.stream_type, kMediaVideo);
            EXPECT_EQ(CodecIdToName(s.codec_id), p.at("codec_name"));
            EXPECT_EQ(s.Width, Number(p, "width"));
            EXPECT_EQ(s.Height, Number(p, "height"));
            EXPECT_DOUBLE_EQ(s.frame_rate, Ratio(p.at("avg_frame_rate")));
            // The file takes over the rate of its video stream, and the same goes for the pixel
            // shape below.
            EXPECT_DOUBLE_EQ(file.frame_rate, Ratio(p.at("avg_frame_rate")));
            // This is the shape of a pixel, not of the picture: 4:3 on 720x576 gives 4/3 times
            // 576/720, which is 16:15.
            EXPECT_DOUBLE_EQ(file.aspect_ratio, Ratio(p.at("sample_aspect_ratio")));
            EXPECT_DOUBLE_EQ(s.pixel_aspect_ratio(), Ratio(p.at("sample_aspect_ratio")));
        } else if (p.at("codec_type") == "audio") {
            EXPECT_EQ(s.stream_type, kMediaAudio);
            EXPECT_EQ(CodecIdToName(s.codec_id), p.at("codec_name"));
            EXPECT_EQ(s.Channels, Number(p, "channels"));
            EXPECT_EQ(s.SampleRate, Number(p, "sample_rate"));
            // Where ffprobe reports no bit rate, Number gives 0 and the model must hold 0 too.
            EXPECT_EQ(s.Bitrate, Number(p, "bit_rate"));
        } else {
            // For subtitles the kind is compared but not the codec name.
            EXPECT_EQ(s.stream_type, kMediaSubtitle);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, AuthoringFromMedia,
                         ::testing::Values("av.mpg", "mix.mkv", "vid.mkv", "snd.wav"));

TEST(AuthoringFromMediaFiles, StreamsGetTheirDvdCodesAndTheLargerPictureWins) {
    Tinput_titlesets list;
    Tinput_titleset& set =
        PlanTitle(list, Media("mix.mkv").string() + "," + Media("av.mpg").string());
    // The comma in the title puts the files side by side at the same position, so the second one
    // gets queue 1 and their video streams compete for one place.
    const Tinput_file& mix = *set.FileSet().GetFiles(0);
    const Tinput_file& av = *set.FileSet().GetFiles(1);
    EXPECT_EQ(av.Queue_ID, 1);
    // The 352x288 picture loses to the 720x576 one although its file comes first.
    EXPECT_TRUE(mix.streams().Getsegment_stream(0)->Discard);
    EXPECT_FALSE(av.streams().Getsegment_stream(0)->Discard);
    // The discarded video has code 0. The two audio streams and the subtitles get the first codes
    // of their ranges, and audio numbering runs on into the next file, which is why av.mpg's sound
    // gets 0x82.
    const int mixCodes[] = {0x00, 0x80, 0x81, 0x20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mix.streams().Getsegment_stream(i)->dest_stream_index, mixCodes[i]) << i;
    EXPECT_EQ(av.streams().Getsegment_stream(0)->dest_stream_index, 0xC0);
    EXPECT_EQ(av.streams().Getsegment_stream(1)->dest_stream_index, 0x82);
    // The 48 kHz AC-3 at 384 kbit/s goes in as it is; the MP3 at 44.1 kHz becomes AC-3.
    EXPECT_TRUE(set.output().audio().Streams(2)->source_copy);
    EXPECT_FALSE(set.output().audio().Streams(0)->source_copy);
    EXPECT_EQ(set.output().audio().Streams(0)->codec_id, kCodecAc3);
    // The language comes from the "fre" tag, while the codec is the one the output will have, not
    // the MP3 of the source.
    EXPECT_EQ(set.output().audio().Streams(0)->thumb_label(), "French, AC3, 1 ch.");
    // The files hold pictures of two sizes, but just one of them is in use.
    EXPECT_TRUE(set.output().is_src_res_constant());
}

#ifdef PELVOR_DVDTOOL
// "stream T F S index I type M codec C code 0xNN ..." lines as key/value records, keyed by
// the words after "stream T F S".
std::vector<Record> PlanLines(const std::string& output, const std::string& kind, int skip) {
    // Each line is cut at spaces, so a value has to be a single word for the pairs after it to
    // come out right.
    std::vector<Record> records;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        // An empty line leaves the word empty, which does not match the kind either.
        words >> word;
        if (word != kind) continue;
        for (int i = 0; i < skip; ++i)
            words >> word;
        Record record;
        // std::ws removes the space after the key, then the value runs up to the next space. The
        // last value ends with the line instead; getline still succeeds there, since it has read
        // characters.
        for (std::string key, value; words >> key && std::getline(words >> std::ws, value, ' ');)
            record[key] = value;
        records.push_back(std::move(record));
    }
    return records;
}

TEST(AuthoringPlanTool, PrintsTheMappingOfEachInputAsFfprobeSeesIt) {
    const Result plan = RunPeer(std::string(PELVOR_DVDTOOL) + " plan " + Quote(Media("av.mpg")) +
                                " " + Quote(Media("mix.mkv")) + " " + Quote(Media("vid.mkv")) +
                                "," + Quote(Media("snd.wav")));
    ASSERT_EQ(plan.Status, 0) << plan.Output;
    const std::vector<Record> streams = PlanLines(plan.Output, "stream", 3);
    // Records are joined in the order of the arguments, and the end() - 1 drops the format record
    // of each file, so entry i here belongs to stream line i of the tool.
    std::vector<Record> probed;
    for (const char* name : {"av.mpg", "mix.mkv", "vid.mkv", "snd.wav"}) {
        std::vector<Record> records = Probe(Media(name));
        probed.insert(probed.end(), records.begin(), records.end() - 1);
    }
    ASSERT_EQ(streams.size(), probed.size()) << plan.Output;
    // A stream of another kind would make at() throw, so an unexpected data stream cannot pass
    // unnoticed.
    const std::map<std::string, std::string> kinds = {
        {"video", "video"}, {"audio", "audio"}, {"subtitle", "subtitle"}};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Record& s = streams[i];
        const Record& p = probed[i];
        SCOPED_TRACE(plan.Output);
        EXPECT_EQ(s.at("type"), kinds.at(p.at("codec_type"))) << i;
        if (p.at("codec_type") != "subtitle") {
            EXPECT_EQ(s.at("codec"), p.at("codec_name")) << i;
        }
        // The tool prints 0 for a video stream, and Number gives 0 for the key that ffprobe leaves
        // out there.
        EXPECT_EQ(std::stoi(s.at("channels")), Number(p, "channels")) << i;
        EXPECT_EQ(std::stoi(s.at("rate")), Number(p, "sample_rate")) << i;
        // The tool prints "-" for a missing language, so the line keeps a value after the key.
        EXPECT_EQ(s.at("language"), Language(p).empty() ? "-" : Language(p)) << i;
    }
    // Codes start again with each title set: two for av.mpg, four for mix.mkv, then two for the
    // last pair, whose files share one title set. Without a rival, the video of mix.mkv now gets
    // 0xc0.
    const std::vector<std::string> codes = {"0xc0", "0x80", "0xc0", "0x80",
                                            "0x81", "0x20", "0xc0", "0x80"};
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(streams[i].at("code"), codes[i]) << i;

    const std::vector<Record> outputs = PlanLines(plan.Output, "output", 1);
    // Just the 5.1 AC-3 at 384 kbit/s is copied. The other sounds are encoded to AC-3 at 192
    // kbit/s and keep their one or two channels.
    const std::vector<std::string> expected = {
        "video 0 codec mpeg2video channels 0 rate 0 copy 0",
        "audio 0 codec ac3 channels 6 rate 384000 copy 1",
        "video 0 codec mpeg2video channels 0 rate 0 copy 0",
        "audio 0 codec ac3 channels 1 rate 192000 copy 0",
        "audio 1 codec ac3 channels 1 rate 192000 copy 0",
        "subtitle 0 codec dvd_subtitle channels 0 rate 0 copy 0",
        "video 0 codec mpeg2video channels 0 rate 0 copy 0",
        "audio 0 codec ac3 channels 2 rate 192000 copy 0",
    };
    std::vector<std::string> printed;
    std::istringstream lines(plan.Output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("output ", 0) == 0) {
            // "output " is seven characters long, so the search from 7 finds the space after the
            // title number. For "output 1 video 0" the text starts at 9, and it is cut before "
            // language".
            const auto start = line.find(' ', 7) + 1;
            printed.push_back(line.substr(start, line.find(" language") - start));
        }
    EXPECT_EQ(printed, expected);
    // The clip lasts one second, yet the title gives its length as about one minute. Its 352x288
    // picture makes the resolution SIF.
    EXPECT_NE(plan.Output.find("titleset 2 standard PAL (25 Fps) resolution SIF title Titleset "
                               "#2 - ~1 min. File: \"mix.mkv\""),
              std::string::npos)
        << plan.Output;
    EXPECT_NE(plan.Output.find("label French, AC3, 1 ch."), std::string::npos);
    EXPECT_EQ(outputs.size(), expected.size());
}

// A title of a disc is an input as a file is: the tool reads it through the DVD demuxer.
TEST(AuthoringPlanTool, PlansATitleOfADisc) {
    const fs::path ifo = testing::AuthoredDvd("pal_streams").folder / "VTS_01_0.IFO";
    const Result plan = RunPeer(std::string(PELVOR_DVDTOOL) + " plan " + Quote(ifo));
    ASSERT_EQ(plan.Status, 0) << plan.Output;
    const Result probe = RunPeer(std::string(PELVOR_MEDIATOOL) + " probe " + Quote(ifo));
    ASSERT_EQ(probe.Status, 0) << probe.Output;
    // Each match starts with a line break, so "stream." counts at the beginning of a line and not
    // inside one. The next search begins one character further on, past the match just found.
    std::size_t probed = 0;
    for (std::size_t at = probe.Output.find("\nstream."); at != std::string::npos;
         at = probe.Output.find("\nstream.", at + 1))
        ++probed;
    // Without this check, two empty listings would agree and the comparison below would prove
    // nothing.
    EXPECT_GT(probed, 1u) << probe.Output;
    EXPECT_EQ(PlanLines(plan.Output, "stream", 3).size(), probed) << plan.Output;
}

TEST(AuthoringPlanTool, RefusesWhatItCannotOpen) {
    // Status 2 answers a wrong command line, with no input or an unknown audio choice, and status
    // 1 an input that cannot be opened.
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"plan", 2},
        {"plan --audio loud " + Quote(Media("av.mpg")), 2},
        {"plan " + Quote(Media("missing.mpg")), 1},
        {"plan --ntsc --audio pcm_2ch " + Quote(Media("av.mpg")), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunPeer(std::string(PELVOR_DVDTOOL) + " " + c.arguments).Status, c.status)
            << c.arguments;
    // The same file has its AC-3 copied without options; asking for two-channel PCM forces an
    // encode. Its rate is 48,000 samples times 16 bits times 2 channels, or 1,536,000 bit/s.
    const Result ntsc = RunPeer(std::string(PELVOR_DVDTOOL) + " plan --ntsc --audio pcm_2ch " +
                                Quote(Media("av.mpg")));
    // The source is 576 lines high, but --ntsc decides the standard, and the resolution stays full
    // D1.
    EXPECT_NE(ntsc.Output.find("standard NTSC (30 Fps) resolution FULL D1"), std::string::npos)
        << ntsc.Output;
    EXPECT_NE(ntsc.Output.find("audio 0 codec pcm_s16be channels 2 rate 1536000 copy 0"),
              std::string::npos)
        << ntsc.Output;
}
#endif

} // namespace authoring_media_test
} // namespace pelvor::test
