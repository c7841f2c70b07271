// Sound streams an IFO declares, carried or not: a 31 s title (long enough to classify) with
// two AC-3 streams, one whose second stream starts 5 s in, and one whose IFO and backup
// declare a second stream its VOB lacks. Classify, a conversion of the sound and a copy each
// keep what the data carries, leave the lacking stream out and say so once; a healthy disc
// loses no stream in classify or a copy and says nothing of it. dvdauthor's discs of ffmpeg's
// clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/libav_peer.h"

namespace pelvor::test {
namespace declared_sound_streams_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)

constexpr const char* kLeftOut = "is declared by the IFO but not in the title's data: left out";

// The clip command of a 31 s title with a full AC-3 stream and, when `second_from` is not
// negative, a second one starting that many seconds in.
std::string ClipCommand(const fs::path& clip, int second_from) {
    std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=352x288:rate=25:"
                          "duration=31 -f lavfi -i sine=f=440:d=31 ";
    if (second_from >= 0)
        command += Format("-itsoffset %d -f lavfi -i sine=f=660:d=%d -map 0 -map 1 -map 2 ",
                          second_from, 31 - second_from);
    return command +
           "-target pal-dvd -s 352x288 -b:v 200k -maxrate 400k -bufsize 224k -threads 1 "
           "-c:a ac3 -b:a 64k " +
           Quote(clip);
}

// "one" (one stream), "two" (both from the start) and "late" (the second from 5 s).
const fs::path& Discs() {
    static const fs::path root = MakeMediaOnce("declared_sound_streams_v1", [](const fs::path& f) {
        std::vector<std::string> commands;
        for (const auto& [name, second_from] :
             {std::pair{"one", -1}, std::pair{"two", 0}, std::pair{"late", 5}}) {
            const fs::path clip = f / (std::string(name) + ".mpg");
            const std::string disc = Quote(f / name);
            commands.push_back(ClipCommand(clip, second_from));
            commands.push_back("VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -t " + Quote(clip) +
                               " >/dev/null 2>&1");
            commands.push_back("VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T >/dev/null 2>&1");
        }
        return commands;
    });
    return root;
}

// Made before the test shards, which read it side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, DeclaredSoundStreamDiscs) {
    EXPECT_TRUE(fs::exists(Discs() / "complete"));
}

// Declares a second sound stream as the first is, in the attributes and the title chain's
// controls (stream 0x81), in a title set's IFO or backup.
void DeclareSecondSound(const fs::path& ifo) {
    FileBytes bytes = ReadFileBytes(ifo);
    constexpr std::size_t kAudioCount = 0x202, kAudioAttributes = 0x204, kAttributeSize = 8;
    StoreBE16(&bytes[kAudioCount], 2);
    std::copy_n(bytes.begin() + kAudioAttributes, kAttributeSize,
                bytes.begin() + kAudioAttributes + kAttributeSize);
    const std::size_t chains = std::size_t(LoadBE32(&bytes[0xCC])) * 2048;
    const std::size_t chain = chains + LoadBE32(&bytes[chains + 12]);
    bytes[chain + 0x0C + 2] = 0x81; // available, stream number 1
    WriteFileBytes(ifo, bytes);
}

struct TDiscRow {
    std::string name;
    const char* disc;
    bool declares_lacking;
    int carried;
};

const TDiscRow kRows[] = {
    {"healthy: two declared, two carried", "two", false, 2},
    {"healthy: the second stream starts 5 s in", "late", false, 2},
    {"a declared stream the VOB lacks", "one", true, 1},
};

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(DeclaredSoundStreams, EveryRoadKeepsWhatTheDataCarriesAndSaysWhatItLacksOnce) {
    for (const TDiscRow& row : kRows) {
        SCOPED_TRACE(row.name);
        ScratchFolder scratch;
        const fs::path disc = scratch / "disc";
        fs::copy(Discs() / row.disc, disc, fs::copy_options::recursive);
        const fs::path ifo = disc / "VIDEO_TS" / "VTS_01_0.IFO";
        if (row.declares_lacking)
            for (const fs::path& file : {ifo, disc / "VIDEO_TS" / "VTS_01_0.BUP"})
                DeclareSecondSound(file);
        const int said = row.declares_lacking ? 1 : 0;

        const Result classified = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(disc));
        EXPECT_EQ(classified.Status, 0) << classified.Output;
        EXPECT_EQ(Occurrences(classified.Output, kLeftOut), said) << classified.Output;
        const char* kept = row.carried == 2 ? " audio 0x80 0x81\n" : " audio 0x80\n";
        EXPECT_NE(classified.Output.find(kept), std::string::npos) << classified.Output;

        // The title set's IFO (the demuxer's own reading) and the disc (the analysis's title).
        const std::pair<std::string, fs::path> roads[] = {
            {"video:codec=raw;audio:codec=mp2", ifo},
            {"video:codec=raw;audio:codec=flac", ifo},
            {"video:codec=raw;audio:codec=raw", ifo},
            {"video:codec=raw;audio:codec=raw", disc}};
        // A healthy disc keeps its streams on every road alike: its copy stands for them.
        for (const auto& [profile, input] :
             std::span(roads).subspan(row.declares_lacking ? 0 : 2, row.declares_lacking ? 4 : 1)) {
            SCOPED_TRACE(profile + " of " + input.filename().string());
            const fs::path output = scratch / "out.mkv";
            fs::remove(output);
            const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile +
                                       "' " + Quote(input) + " " + Quote(output));
            EXPECT_EQ(run.Status, 0) << run.Output;
            EXPECT_EQ(Occurrences(run.Output, kLeftOut), said) << run.Output;
            int audio_streams = 0;
            for (const auto& [index, stream] : PeerPacketSummary(output).streams)
                if (stream.type == "audio") {
                    ++audio_streams;
                    EXPECT_GT(stream.count, 100) << "stream " << index;
                }
            EXPECT_EQ(audio_streams, row.carried);
        }
    }
}

// The second stream of a title starts 5 s in: its silence before is said naming that
// stream, and the first stream, sounding from the start, has nothing said.
TEST(DeclaredSoundStreams, ALateStreamsSilenceIsSaidOfThatStream) {
    ScratchFolder scratch;
    const fs::path output = scratch / "out.mkv";
    const Result run =
        RunPeer(std::string(PELVOR_MEDIATOOL) + " convert 'video:codec=raw;audio:codec=flac' " +
                Quote(Discs() / "late" / "VIDEO_TS" / "VTS_01_0.IFO") + " " + Quote(output));
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::string line = "Sound: the source has none from";
    EXPECT_GE(Occurrences(run.Output, line), 1) << run.Output;
    EXPECT_EQ(Occurrences(run.Output, line), Occurrences(run.Output, "in sound stream 2"))
        << run.Output;
    EXPECT_EQ(Occurrences(run.Output, "in sound stream 1"), 0) << run.Output;
}

#endif

} // namespace declared_sound_streams_test
} // namespace pelvor::test
