// Titles joined from files of different sound ("a+b"), authored by pelvor-dvdtool: the title
// plays every part's sound in its one format, as long as the parts together (lsdvd), without a
// silent run inside a tone, and with a chapter at each later file's first picture (the IFO's
// chapter mark and the NAV packs' times of its cell).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/dvd/vob_nav_checker.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace joined_sound_test {

#ifdef PELVOR_DVDTOOL
constexpr double kPartSeconds = 1.6; // 40 PAL frames: a part of a second and a half or so
constexpr double kFrame = 1 / 25.0;

// A part: small PAL pictures without B-frames and one of the sound kinds a join meets, its
// tone on every channel.
struct SoundKind {
    const char* file;
    const char* sound; // ffmpeg's audio options, empty for none
};

const SoundKind kNone{"none.mkv", ""};
const SoundKind kAac2{"aac2.mp4", "-c:a aac -ac 2"};
const SoundKind kAac6{"aac6.mp4", "-c:a aac -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"};
const SoundKind kAc32{"ac3_2.mkv", "-c:a ac3 -ac 2"};
const SoundKind kAc36{"ac3_6.mkv", "-c:a ac3 -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"};
const SoundKind kMp3{"mp3.mkv", "-c:a libmp3lame -ac 2"};
constexpr double kMp3DecoderDelay = 529 / 48000.0;

const fs::path& Parts() {
    static const fs::path root = MakeMediaOnce("joined_sound_v1", [](const fs::path& f) {
        std::vector<std::string> commands;
        for (const SoundKind* kind : {&kNone, &kAac2, &kAac6, &kAc32, &kAc36, &kMp3})
            commands.push_back(
                Format("ffmpeg -nostdin -y -v error -f lavfi -i "
                       "testsrc2=size=320x240:rate=25:duration=%g ",
                       kPartSeconds) +
                (*kind->sound ? Format("-f lavfi -i sine=f=440:r=48000:d=%g ", kPartSeconds)
                              : std::string()) +
                "-c:v mpeg4 -bf 0 -q:v 4 " + kind->sound + " " + Quote(f / kind->file));
        return commands;
    });
    return root;
}

struct Join {
    const SoundKind* first;
    const SoundKind* second;
};

std::string JoinName(const ::testing::TestParamInfo<Join>& info) {
    const auto stem = [](const SoundKind& kind) {
        const std::string file = kind.file;
        return file.substr(0, file.find('.'));
    };
    return stem(*info.param.first) + "_then_" + stem(*info.param.second);
}

// Each pair in both orders: no sound, AAC and MP3 beside AC-3, and AC-3 of two layouts.
std::vector<Join> Joins() {
    const Join pairs[] = {{&kNone, &kAc32}, {&kAac2, &kAc32}, {&kAac6, &kAc36}, {&kMp3, &kAc36},
                          {&kAac2, &kMp3},  {&kAc32, &kAc36}, {&kNone, &kAac6}};
    std::vector<Join> joins;
    for (const Join& pair : pairs) {
        joins.push_back(pair);
        joins.push_back({pair.second, pair.first});
    }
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

class JoinedSound : public ::testing::TestWithParam<Join> {};

INSTANTIATE_TEST_SUITE_P(SoundKinds, JoinedSound, ::testing::ValuesIn(Joins()), JoinName);

TEST_P(JoinedSound, TheTitlePlaysEveryPartWithAChapterAtEach) {
    const Join& join = GetParam();
    ScratchFolder out;
    const Result authored =
        RunPeer(std::string(PELVOR_DVDTOOL) + " author " + Quote(out.path()) + " " +
                Quote(Parts() / join.first->file) + "+" + Quote(Parts() / join.second->file));
    ASSERT_EQ(authored.Status, 0) << authored.Output;

    const ListedTitle title = LsdvdTitle(out.path());
    EXPECT_NEAR(title.seconds, 2 * kPartSeconds, kFrame + 0.001);
    ASSERT_EQ(title.chapters.size(), 2u);
    EXPECT_NEAR(title.chapters[0], kPartSeconds, kFrame / 2) << "the IFO's mark of chapter 2";

    const std::vector<testing::CheckedVobu> vobus =
        testing::CheckVobNavPacks(testing::ReadVobFile(out / "VIDEO_TS" / "VTS_01_1.VOB"), true);
    ASSERT_FALSE(vobus.empty());
    const auto second = std::find_if(vobus.begin(), vobus.end(), [&](const auto& vobu) {
        return vobu.cell_id != vobus.front().cell_id;
    });
    ASSERT_NE(second, vobus.end()) << "a cell for the second part";
    EXPECT_NEAR((second->start_ptm - vobus.front().start_ptm) / 90000.0, kPartSeconds, kFrame / 2)
        << "the NAV pack's time of chapter 2's first VOBU";

    // The tone sounds from the first part's to the last part's, without a silent run longer
    // than the parts' own silence at the join (an encoder's delay or padding) would give.
    const std::vector<float> sound = DecodedAudioStream(out / "VIDEO_TS" / "VTS_01_1.VOB", "a:0");
    const ToneSpan heard = ToneSpanOf(sound);
    double expected_seconds = 0, allowed_gap = 0.002;
    for (const SoundKind* part : {join.first, join.second})
        if (*part->sound) {
            const ToneSpan own = ToneSpanOf(DecodedAudioStream(Parts() / part->file, "a:0"));
            expected_seconds += own.seconds;
            allowed_gap += part == join.first ? own.tail : own.head;
            // ffmpeg trims an MP3 decoder's delay that Matroska does not state; the title keeps it.
            if (part == &kMp3) allowed_gap += kMp3DecoderDelay;
        }
    EXPECT_NEAR(heard.seconds, expected_seconds, 0.05);
    EXPECT_LT(LongestQuiet(sound, heard.head, heard.head + heard.seconds, 48000), allowed_gap);
}

#endif

} // namespace joined_sound_test
} // namespace pelvor::test
