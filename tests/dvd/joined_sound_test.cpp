// Titles joined from files of different sound ("a+b+c"), authored by pelvor-dvdtool: the title
// plays every part's sound in its one format, from its first picture to its last (silent where
// a part has none), without a silent run inside a tone, and with a chapter on each later file's
// first picture (the IFO's chapter mark and the NAV packs' times of its cell), also where the
// file's pictures start after its sound (an edit list, a late video track).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "foundation/format.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/dvd/vob_nav_checker.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace joined_sound_test {

#ifdef PELVOR_DVDTOOL
constexpr double kPictureSeconds = 1.6; // 40 PAL frames: a part of a second and a half or so
constexpr double kFrame = 1 / 25.0;
constexpr double kAc3Frame = 1536 / 48000.0; // what the title's sound is encoded in

// A part: small PAL pictures without B-frames and one of the sound kinds a join meets, its
// tone on every channel; some parts' pictures start after their sound.
struct SoundKind {
    const char* file;
    const char* sound;          // ffmpeg's audio options, empty for none
    double picture_delay = 0;   // where the pictures start on the file's clock
    const char* container = ""; // ffmpeg's output options that keep that start
    double seconds() const { return kPictureSeconds + picture_delay; }
};

const SoundKind kNone{"none.mkv", ""};
const SoundKind kAac2{"aac2.mp4", "-c:a aac -ac 2"};
const SoundKind kAac6{"aac6.mp4", "-c:a aac -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"};
const SoundKind kAc32{"ac3_2.mkv", "-c:a ac3 -ac 2"};
const SoundKind kAc36{"ac3_6.mkv", "-c:a ac3 -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"};
const SoundKind kMp3{"mp3.mkv", "-c:a libmp3lame -ac 2"};
const SoundKind kMp2{"mp2.mkv", "-c:a mp2 -ac 2 -b:a 192k"};
// The video track's edit list starts it late; the AAC track's cuts the encoder's priming.
const SoundKind kEditList{"edit_list.mp4", "-c:a aac -ac 2", 0.3, "-copyts -use_editlist 1"};
// The video track's first block comes later than the sound's (whose codec delay Matroska states).
const SoundKind kLateVideo{"late_video.mkv", "-c:a aac -ac 2", 0.3, "-copyts"};
constexpr double kMp3DecoderDelay = 529 / 48000.0;

const fs::path& Parts() {
    static const fs::path root = MakeMediaOnce("joined_sound_v3", [](const fs::path& f) {
        std::vector<std::string> commands;
        for (const SoundKind* kind :
             {&kNone, &kAac2, &kAac6, &kAc32, &kAc36, &kMp3, &kMp2, &kEditList, &kLateVideo})
            commands.push_back(
                Format("ffmpeg -nostdin -y -v error -itsoffset %g -f lavfi -i "
                       "testsrc2=size=320x240:rate=25:duration=%g ",
                       kind->picture_delay, kPictureSeconds) +
                (*kind->sound ? Format("-f lavfi -i sine=f=440:r=48000:d=%g ", kind->seconds())
                              : std::string()) +
                "-c:v mpeg4 -bf 0 -q:v 4 " + kind->sound + " " + kind->container + " " +
                Quote(f / kind->file));
        return commands;
    });
    return root;
}

using Join = std::vector<const SoundKind*>;

std::string JoinName(const ::testing::TestParamInfo<Join>& info) {
    std::string name;
    for (const SoundKind* part : info.param) {
        const std::string file = part->file;
        name += (name.empty() ? "" : "_then_") + file.substr(0, file.find('.'));
    }
    return name;
}

// Each pair in both orders: no sound, AAC and MP3 beside AC-3, AC-3 of two layouts, and files
// whose pictures start late; no sound between and after two sounding files, encoded or copied.
std::vector<Join> Joins() {
    const Join pairs[] = {{&kNone, &kAc32}, {&kAac2, &kAc32},     {&kAac6, &kAc36},
                          {&kMp3, &kAc36},  {&kAac2, &kMp3},      {&kAc32, &kAc36},
                          {&kNone, &kAac6}, {&kAc32, &kEditList}, {&kAc32, &kLateVideo}};
    std::vector<Join> joins;
    for (const Join& pair : pairs) {
        joins.push_back(pair);
        joins.push_back({pair[1], pair[0]});
    }
    joins.push_back({&kAc32, &kNone, &kAac2});
    joins.push_back({&kAac2, &kAc32, &kNone});
    // Copied sound with a silent part before, between and after.
    joins.push_back({&kAc32, &kNone, &kAc32});
    joins.push_back({&kAc36, &kAc36, &kNone});
    joins.push_back({&kNone, &kMp2, &kNone});
    return joins;
}

double Seconds(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s);
    return (h * 60 + m) * 60 + s;
}

// lsdvd's length of title 1 and of its chapters.
struct ListedTitle {
    double seconds = 0;
    std::vector<double> chapters;
};

ListedTitle LsdvdTitle(const fs::path& disc) {
    const Result listing = RunPeer("lsdvd -c " + Quote(disc) + " 2>/dev/null");
    ListedTitle title;
    std::smatch match;
    std::istringstream lines(listing.Output);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, std::regex("^Title: 01, Length: ([0-9:.]+)")))
            title.seconds = Seconds(match[1]);
        else if (std::regex_search(line, match, std::regex("Chapter: \\d+, Length: ([0-9:.]+)")))
            title.chapters.push_back(Seconds(match[1]));
    }
    return title;
}

// Where a tone sounds in decoded sound at 48 kHz: the silence before it, its length and the
// silence after it, in seconds.
struct ToneSpan {
    double head = 0, seconds = 0, tail = 0;
};

ToneSpan ToneSpanOf(const std::vector<float>& samples) {
    const auto loud = [](float sample) { return std::abs(sample) >= 0.001f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    if (first == samples.end()) return {double(samples.size()) / 48000, 0, 0};
    const auto head = std::size_t(first - samples.begin());
    const auto tail = std::size_t(last - samples.rbegin());
    return {head / 48000.0, double(samples.size() - head - tail) / 48000, tail / 48000.0};
}

// Where a stream of the title's VOB starts and ends, seconds.
struct StreamSpan {
    double start = INFINITY, end = -INFINITY;
};

// Where each kind of stream of the title's VOB ("video", "audio") starts and ends, seconds
// (ffprobe's packet times, one run for every stream).
std::map<std::string, StreamSpan> StreamSpansOf(const fs::path& vob) {
    std::map<std::string, StreamSpan> spans;
    for (auto& [section, packet] :
         ProbeCompact(vob, "-show_entries packet=codec_type,pts_time,duration_time")) {
        if (section != "packet" || packet["pts_time"] == "N/A") continue;
        const double pts = std::stod(packet["pts_time"]);
        const double length =
            packet["duration_time"] == "N/A" ? 0 : std::stod(packet["duration_time"]);
        StreamSpan& span = spans[packet["codec_type"]];
        span.start = std::min(span.start, pts);
        span.end = std::max(span.end, pts + length);
    }
    return spans;
}

// Every part starts with the same picture (the test pattern's first): where the title shows it
// again near each later part's nominal start, seconds from the title's first picture.
std::vector<double> LaterFirstPictures(const fs::path& vob, const Join& join) {
    constexpr std::size_t kPixels = 32 * 24;
    constexpr int kSearchFrames = 10;
    const std::string frames = PeerOutput("ffmpeg -nostdin -v error -i " + Quote(vob) +
                                          " -map 0:v:0 -vf scale=32:24,format=gray -f rawvideo -");
    const std::size_t count = frames.size() / kPixels;
    const auto difference = [&](std::size_t frame) {
        long sum = 0;
        for (std::size_t i = 0; i < kPixels; ++i)
            sum += std::abs(int(std::uint8_t(frames[frame * kPixels + i])) -
                            int(std::uint8_t(frames[i])));
        return sum;
    };
    std::vector<double> starts;
    double nominal = 0;
    for (std::size_t i = 1; i < join.size(); ++i) {
        nominal += join[i - 1]->seconds();
        const long centre = std::lround((nominal + join[i]->picture_delay) / kFrame);
        std::size_t best = 0;
        for (long f = std::max(1L, centre - kSearchFrames);
             f <= centre + kSearchFrames && std::size_t(f) < count; ++f)
            if (best == 0 || difference(std::size_t(f)) < difference(best)) best = std::size_t(f);
        starts.push_back(double(best) * kFrame);
    }
    return starts;
}

using OwnTones = std::map<const SoundKind*, ToneSpan>;

// Where each sounding part's own tone sounds, each part decoded once.
OwnTones OwnTonesOf(const Join& join) {
    OwnTones tones;
    for (const SoundKind* part : join)
        if (*part->sound && !tones.count(part))
            tones[part] = ToneSpanOf(DecodedAudioStream(Parts() / part->file, "a:0"));
    return tones;
}

// The longest quiet run the parts' own sound gives inside the title's tone: at each place
// where a tone ends and the next begins, the first's silent tail, the silent parts between and
// the next's silent head.
double QuietRunOfTheParts(const Join& join, const OwnTones& tones) {
    double longest = 0, quiet = NAN;
    for (const SoundKind* part : join) {
        if (!*part->sound) {
            quiet += part->seconds() + 0.004; // the container's length, a little over
            continue;
        }
        ToneSpan own = tones.at(part);
        // ffmpeg trims an MP3 decoder's delay that Matroska does not state; the title keeps it.
        if (part == &kMp3) own.head += kMp3DecoderDelay, own.tail += kMp3DecoderDelay;
        if (!std::isnan(quiet)) longest = std::max(longest, quiet + own.head);
        quiet = own.tail;
    }
    return longest;
}

class JoinedSound : public ::testing::TestWithParam<Join> {};

INSTANTIATE_TEST_SUITE_P(SoundKinds, JoinedSound, ::testing::ValuesIn(Joins()), JoinName);

TEST_P(JoinedSound, TheTitlePlaysEveryPartWithAChapterAtEach) {
    const Join& join = GetParam();
    std::string inputs;
    double seconds = 0;
    for (const SoundKind* part : join) {
        inputs += (inputs.empty() ? "" : "+") + Quote(Parts() / part->file);
        seconds += part->seconds();
    }
    ScratchFolder out;
    const Result authored =
        RunPeer(std::string(PELVOR_DVDTOOL) + " author " + Quote(out.path()) + " " + inputs);
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";

    const ListedTitle title = LsdvdTitle(out.path());
    // A late video track may start a frame later than asked (Matroska's codec delay).
    EXPECT_NEAR(title.seconds, seconds, 2 * kFrame + 0.001);
    ASSERT_EQ(title.chapters.size(), join.size());
    const std::vector<testing::CheckedVobu> vobus =
        testing::CheckVobNavPacks(testing::ReadVobFile(vob), true);
    std::vector<double> cell_starts;
    for (std::size_t i = 0; i < vobus.size(); ++i)
        if (i == 0 || vobus[i].cell_id != vobus[i - 1].cell_id)
            cell_starts.push_back((vobus[i].start_ptm - vobus.front().start_ptm) / 90000.0);
    ASSERT_EQ(cell_starts.size(), join.size()) << "a cell for each part";
    const std::vector<double> firsts = LaterFirstPictures(vob, join);
    // Within a frame: a part whose timeline does not end on a whole frame (an MP3's decoder
    // delay) may show its last picture once more after the chapter's start.
    double mark = 0;
    for (std::size_t i = 1; i < join.size(); ++i) {
        SCOPED_TRACE(Format("chapter %d", int(i) + 1));
        mark += title.chapters[i - 1];
        EXPECT_NEAR(mark, firsts[i - 1], 1.5 * kFrame) << "the IFO's mark";
        EXPECT_NEAR(cell_starts[i], firsts[i - 1], 1.5 * kFrame) << "the NAV pack's time";
    }

    // The sound runs from the first picture to the last, encoded or copied as it is (every
    // sounding part AC-3 of one layout), silent where a part has none.
    std::map<std::string, StreamSpan> spans = StreamSpansOf(vob);
    const StreamSpan pictures = spans["video"], sound = spans["audio"];
    EXPECT_NEAR(sound.start, pictures.start, kAc3Frame);
    EXPECT_GE(sound.end, pictures.end - kAc3Frame);

    // The tone sounds from the first part's to the last part's, without a silent run longer
    // than the parts' own silence at the joins (an encoder's delay or padding, a part without
    // sound) would give. It starts where the first sounding part's does: after the parts
    // without sound before it, and after that part's own silent head.
    const std::vector<float> decoded = DecodedAudioStream(vob, "a:0");
    const ToneSpan heard = ToneSpanOf(decoded);
    const OwnTones tones = OwnTonesOf(join);
    double expected_head = 0, expected_seconds = 0, silent_between = 0;
    for (const SoundKind* part : join) {
        const bool sounded = expected_seconds > 0;
        if (!*part->sound) {
            (sounded ? silent_between : expected_head) += part->seconds();
            continue;
        }
        const ToneSpan& own = tones.at(part);
        if (!sounded) expected_head += own.head;
        expected_seconds += silent_between + own.seconds;
        silent_between = 0;
    }
    EXPECT_NEAR(heard.head, expected_head, 0.05);
    EXPECT_NEAR(heard.seconds, expected_seconds, 0.05);
    EXPECT_LT(LongestQuiet(decoded, heard.head, heard.head + heard.seconds, 48000),
              QuietRunOfTheParts(join, tones) + 0.002);
}

#endif

} // namespace joined_sound_test
} // namespace pelvor::test
