// Discs authored from short clips by pelvor-dvdtool author and by the front end: lsdvd lists
// their titles, libdvdread reads every IFO as we do, ffprobe reads every VOB and every VOBU's
// NAV pack is sound; a disc that fails leaves the output folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "dvd/authoring/dvd_folder_author.h"
#include "dvd/authoring/input_titleset.h"
#include "dvd/ifo/ifo.h"
#include "foundation/format.h"
#include "tests/common/kept_peer_run.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvdnav_walk.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/vob_nav_checker.h"
#include "tools/dvdtool/plan_command.h"

namespace pelvor::test {
namespace dvd_author_tool_test {

#ifdef PELVOR_DVDTOOL
// Grainy clips of 2-4 s: PAL with 5.1 AC-3; PAL with English and French stereo; an SRT;
// 16:9 PAL; NTSC; PAL with MPEG audio of 384 kbit/s (1,152-byte frames, one to a pack); bytes
// no demuxer takes; and a small 29.97 fps H.264 clip with AAC, as cameras and phones give. Photos:
// a 1024x768 JPEG, a portrait 600x900 PNG and a small 160x120 JPEG, each a picture of its own kind.
const fs::path& AuthorMedia() {
    static const fs::path root = MakeMediaOnce("dvd_author_v6", [](const fs::path& f) {
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const auto video = [](const char* size, const char* rate, int seconds) {
            return Format(
                "-f lavfi -i 'testsrc2=size=%s:rate=%s:duration=%d,noise=alls=12:allf=t' ", size,
                rate, seconds);
        };
        const auto sine = [](int frequency, int seconds) {
            return Format("-f lavfi -i sine=frequency=%d:sample_rate=48000:duration=%d ", frequency,
                          seconds);
        };
        return std::vector<std::string>{
            ffmpeg + video("720x576", "25", 4) + sine(440, 4) +
                "-filter_complex '[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' "
                "-map 0:v -map '[a]' -c:v mpeg4 -q:v 2 -c:a ac3 -b:a 448k " +
                Quote(f / "surround.mkv"),
            ffmpeg + video("720x576", "25", 3) + sine(440, 3) + sine(880, 3) +
                "-map 0:v -map 1:a -map 2:a -ac 2 -metadata:s:a:0 language=eng "
                "-metadata:s:a:1 language=fre -c:v mpeg4 -q:v 2 -c:a ac3 -b:a 192k " +
                Quote(f / "languages.mkv"),
            "printf '1\\n00:00:00,500 --> 00:00:02,900\\nHello\\n' > " + Quote(f / "hello.srt"),
            ffmpeg + video("720x576", "25", 2) + sine(440, 2) +
                "-ac 2 -aspect 16:9 -c:v mpeg4 -q:v 2 -c:a ac3 " + Quote(f / "wide.mkv"),
            ffmpeg + video("720x480", "30000/1001", 2) + sine(440, 2) +
                "-ac 2 -c:v mpeg4 -q:v 2 -c:a ac3 " + Quote(f / "ntsc.mkv"),
            ffmpeg + video("720x576", "25", 2) + sine(440, 2) +
                "-ac 2 -c:v mpeg4 -q:v 2 -c:a mp2 -b:a 384k " + Quote(f / "mp2.mkv"),
            "head -c 65536 /dev/urandom > " + Quote(f / "noise.mkv"),
            ffmpeg + "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=4 " +
                sine(440, 4) + "-c:v libx264 -pix_fmt yuv420p -c:a aac " + Quote(f / "small.mp4"),
            ffmpeg + "-f lavfi -i testsrc2=size=1024x768 -frames:v 1 " + Quote(f / "wide.jpg"),
            ffmpeg + "-f lavfi -i smptebars=size=600x900 -frames:v 1 " + Quote(f / "tall.png"),
            ffmpeg + "-f lavfi -i mandelbrot=size=160x120 -frames:v 1 " + Quote(f / "small.jpg"),
        };
    });
    return root;
}

struct ListedTitle {
    double seconds = 0;
    int chapters = 0;
    int subpictures = 0;
    std::string format, aspect;
    std::vector<std::string> languages; // of the audio streams
    std::vector<int> channels;
};

double Seconds(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s);
    return (h * 60 + m) * 60 + s;
}

// The titles `lsdvd -x` lists for the disc folder.
std::vector<ListedTitle> Lsdvd(const fs::path& disc) {
    const Result listing = RunPeer("lsdvd -x " + Quote(disc));
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    const std::regex title("^Title: \\d+, Length: ([0-9:.]+) Chapters: (\\d+), Cells: \\d+, "
                           "Audio streams: \\d+, Subpictures: (\\d+)");
    const std::regex video("Format: (PAL|NTSC), Aspect ratio: ([0-9/]+)");
    const std::regex audio("^\\s*Audio: \\d+, Language: (\\w+) .*Channels: (\\d+)");
    std::vector<ListedTitle> titles;
    std::istringstream lines(listing.Output);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, title)) {
            ListedTitle& listed = titles.emplace_back();
            listed.seconds = Seconds(match[1]);
            listed.chapters = std::stoi(match[2]);
            listed.subpictures = std::stoi(match[3]);
        } else if (titles.empty()) {
            continue;
        } else if (std::regex_search(line, match, video)) {
            titles.back().format = match[1];
            titles.back().aspect = match[2];
        } else if (std::regex_search(line, match, audio)) {
            titles.back().languages.push_back(match[1]);
            titles.back().channels.push_back(std::stoi(match[2]));
        }
    }
    return titles;
}

std::vector<std::uint8_t> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every IFO as libdvdread reads it, every VOB through ffprobe, every title VOBU's NAV pack.
void ExpectSoundFolder(const fs::path& videoTs, int titles, bool pal) {
    for (int t = 0; t <= titles; ++t) {
        SCOPED_TRACE(t);
        const std::string stem = t == 0 ? "VIDEO_TS" : Format("VTS_%.2d_0", t);
        TIfo ifo;
        ifo.LoadFromFile(videoTs / (stem + ".IFO"));
        ASSERT_TRUE(ifo.GoodIFO());
        testing::ExpectSameAsLibdvdread(ifo, videoTs, t);
        EXPECT_EQ(FileBytes(videoTs / (stem + ".IFO")), FileBytes(videoTs / (stem + ".BUP")));
        std::vector<fs::path> vobs = {videoTs / (stem + ".VOB")};
        if (t > 0) vobs.push_back(videoTs / Format("VTS_%.2d_1.VOB", t));
        for (const fs::path& vob : vobs) {
            const auto video = ProbeCompact(vob, "-select_streams v -show_streams");
            ASSERT_EQ(video.size(), 1u) << vob;
            EXPECT_EQ(video.front().second.at("codec_name"), "mpeg2video") << vob;
        }
        if (t > 0) {
            EXPECT_FALSE(testing::CheckVobNavPacks(FileBytes(vobs[1]), pal).empty());
        }
    }
}

// Files and folders left in the output folder.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Result Author(const std::string& arguments) {
    return RunPeer(std::string(PELVOR_DVDTOOL) + " author " + arguments);
}

// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, DvdAuthorMedia) {
    EXPECT_TRUE(fs::exists(AuthorMedia() / "complete"));
}

TEST(DvdAuthorTool, TwoTitlesWithJoinedFilesSurroundAndLanguages) {
    const fs::path& media = AuthorMedia();
    ScratchFolder out;
    const Result authored =
        Author("--target-mb 3 --chapters-every 2 " + Quote(out.path()) + " " +
               Quote(media / "surround.mkv") + "+" + Quote(media / "surround.mkv") + " " +
               Quote(media / "languages.mkv"));
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"VIDEO_TS"});

    const std::vector<ListedTitle> titles = Lsdvd(out.path());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NEAR(titles[0].seconds, 8, 0.5);
    // 0, 2, the second file at 4 (in place of the 4 s chapter), and 6 s.
    EXPECT_EQ(titles[0].chapters, 4);
    EXPECT_EQ(titles[0].channels, std::vector<int>{6});
    EXPECT_NEAR(titles[1].seconds, 3, 0.5);
    EXPECT_EQ(titles[1].chapters, 2);
    EXPECT_EQ(titles[1].languages, (std::vector<std::string>{"en", "fr"}));
    for (const ListedTitle& title : titles) {
        EXPECT_EQ(title.format, "PAL");
        EXPECT_EQ(title.aspect, "4/3");
        EXPECT_EQ(title.subpictures, 0);
    }
    ExpectSoundFolder(out.path() / "VIDEO_TS", 2, true);
}

// An SRT beside a clip: its sub-picture stream joins the title, and the pictures before the
// first subtitle are kept (as many as the clip alone gives, every VOBU holding some).
TEST(DvdAuthorTool, ASubtitleBesideAClipBecomesASubPictureStream) {
    ScratchFolder out;
    const Result authored =
        Author("--target-mb 2 " + Quote(out.path()) + " " + Quote(AuthorMedia() / "languages.mkv") +
               "," + Quote(AuthorMedia() / "hello.srt"));
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    const std::vector<ListedTitle> titles = Lsdvd(out.path());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].subpictures, 1);
    EXPECT_EQ(titles[0].languages, (std::vector<std::string>{"en", "fr"}));
    const fs::path videoTs = out.path() / "VIDEO_TS";
    ExpectSoundFolder(videoTs, 1, true);
    // One probe of the title's streams, their pictures counted.
    std::map<std::string, std::vector<ProbeRecord>> streams;
    for (auto& [section, record] :
         ProbeCompact(videoTs / "VTS_01_1.VOB", "-count_frames -show_streams"))
        if (section == "stream") streams[record["codec_type"]].push_back(record);
    ASSERT_EQ(streams["subtitle"].size(), 1u);
    EXPECT_EQ(streams["subtitle"].front()["codec_name"], "dvd_subtitle");
    ASSERT_EQ(streams["video"].size(), 1u);
    EXPECT_EQ(streams["video"].front()["nb_read_frames"], "75");
}

TEST(DvdAuthorTool, WidePalAndNtscDiscs) {
    const struct {
        const char* options;
        const char* clip;
        bool pal;
        const char* aspect;
    } cases[] = {
        {"--target-mb 1 --wide --auto-play ", "wide.mkv", true, "16/9"},
        {"--target-mb 1 --ntsc --loop --chapters 0.5,1 ", "ntsc.mkv", false, "4/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        ScratchFolder scratch;
        const fs::path out = scratch / "new" / "disc"; // made by the author
        const Result authored =
            Author(c.options + Quote(out) + " " + Quote(AuthorMedia() / c.clip));
        ASSERT_EQ(authored.Status, 0) << authored.Output;
        EXPECT_EQ(Entries(out), std::vector<std::string>{"VIDEO_TS"});
        const std::vector<ListedTitle> titles = Lsdvd(out);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_NEAR(titles[0].seconds, 2, 0.5);
        EXPECT_EQ(titles[0].chapters, c.pal ? 1 : 2); // 0.5 s is too close to the start
        EXPECT_EQ(titles[0].format, c.pal ? "PAL" : "NTSC");
        EXPECT_EQ(titles[0].aspect, c.aspect);
        ExpectSoundFolder(out / "VIDEO_TS", 1, c.pal);
    }
}

// A clip lasts as long as its pictures whatever its sound, copied or encoded: the sound goes
// into the VOBUs of its pictures' times, so every VOBU of the title holds pictures and none of
// sound alone follows the last picture (lsdvd and players would count it), and lsdvd,
// libdvdnav's walk and the pictures ffprobe finds in the VOB agree on the title's length.
TEST(DvdAuthorTool, AClipWithSoundLastsAsLongAsItsPictures) {
    const struct {
        const char* options;
        const char* clip;
        double seconds;
    } rows[] = {
        {"", "surround.mkv", 4},              // AC-3 5.1 copied
        {"", "mp2.mkv", 2},                   // MPEG audio copied, a frame to a pack
        {"--audio mpeg_2ch ", "wide.mkv", 2}, // MPEG audio encoded
        {"--audio pcm_2ch ", "wide.mkv", 2},  // LPCM
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.options) + row.clip);
        ScratchFolder out;
        const Result authored =
            Author(row.options + Quote(out.path()) + " " + Quote(AuthorMedia() / row.clip));
        ASSERT_EQ(authored.Status, 0) << authored.Output;
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        double pictures = 0;
        for (auto& [section, fields] : ProbeCompact(vob, "-select_streams v -count_packets "
                                                         "-show_entries stream=nb_read_packets"))
            if (section == "stream") pictures = std::stod(fields["nb_read_packets"]) / 25;
        EXPECT_NEAR(pictures, row.seconds, 0.001);
        const std::vector<ListedTitle> titles = Lsdvd(out.path());
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_NEAR(titles[0].seconds, pictures, 0.001);
        const testing::DiscWalk walk = testing::WalkFromFirstPlay(out.path(), 4);
        ASSERT_EQ(walk.cells.size(), 1u) << walk.error;
        EXPECT_NEAR(walk.cells[0].seconds, pictures, 0.001);
        const std::vector<testing::CheckedVobu> vobus =
            testing::CheckVobNavPacks(FileBytes(vob), true);
        ASSERT_FALSE(vobus.empty());
        EXPECT_TRUE(std::all_of(vobus.begin(), vobus.end(),
                                [](const testing::CheckedVobu& vobu) { return vobu.video; }));
        EXPECT_NEAR((vobus.back().end_ptm - vobus.front().start_ptm) / 90000.0, pictures, 0.001);
    }
}

// Every picture of the file's video, decoded by ffmpeg and scaled whole into a small grey
// thumbnail.
std::vector<std::string> Thumbnails(const fs::path& file) {
    constexpr std::size_t kThumbnailBytes = 32 * 24;
    const Result decoded = KeptPeerRun("ffmpeg",
                                       "ffmpeg -nostdin -v error -i " + Quote(file) +
                                           " -map 0:v -vf scale=32:24,format=gray -f rawvideo -",
                                       {file});
    EXPECT_EQ(decoded.Status, 0) << file;
    std::vector<std::string> pictures;
    for (std::size_t at = 0; at + kThumbnailBytes <= decoded.Output.size(); at += kThumbnailBytes)
        pictures.push_back(decoded.Output.substr(at, kThumbnailBytes));
    return pictures;
}

double MeanDifference(const std::string& a, const std::string& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

// A 320x240 clip at 29.97 fps fills the NTSC picture whole (both are 4:3), keeps its length
// and gives every picture once, in its order: each picture of the disc looks like the
// source's picture at its place and less like that picture's neighbours.
TEST(DvdAuthorTool, ASmallNtscClipKeepsEveryWholePictureInItsOrder) {
    ScratchFolder scratch;
    const fs::path clip = AuthorMedia() / "small.mp4";
    const Result authored = Author("--ntsc " + Quote(scratch / "disc") + " " + Quote(clip));
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    const std::vector<ListedTitle> titles = Lsdvd(scratch / "disc");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].seconds, 4, 0.1);
    const std::vector<std::string> source = Thumbnails(clip);
    const std::vector<std::string> disc =
        Thumbnails(scratch / "disc" / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_EQ(disc.size(), source.size());
    ASSERT_EQ(source.size(), 120u);
    // Neighbouring pictures of the source differ by more than 1.5 grey levels on average.
    constexpr double kSamePicture = 1.0;
    std::vector<std::size_t> unlike, out_of_place;
    for (std::size_t i = 0; i < disc.size(); ++i) {
        const double same = MeanDifference(disc[i], source[i]);
        if (same >= kSamePicture) unlike.push_back(i);
        if ((i > 0 && MeanDifference(disc[i], source[i - 1]) <= same) ||
            (i + 1 < disc.size() && MeanDifference(disc[i], source[i + 1]) <= same))
            out_of_place.push_back(i);
    }
    EXPECT_EQ(unlike, std::vector<std::size_t>{});
    EXPECT_EQ(out_of_place, std::vector<std::size_t>{});
}

// A photo as the disc shows it: fitted whole into the 4:3 frame (768x576 square pixels),
// centred between black bars, as a 32x24 grey thumbnail.
std::string FittedThumbnail(const fs::path& photo) {
    const Result made = KeptPeerRun("ffmpeg",
                                    "ffmpeg -nostdin -v error -i " + Quote(photo) +
                                        " -vf scale=768:576:force_original_aspect_ratio=decrease,"
                                        "pad=768:576:-1:-1,scale=32:24,format=gray -f rawvideo -",
                                    {photo});
    EXPECT_EQ(made.Status, 0) << photo;
    return made.Output;
}

// Photos alone, before a clip, after one or between two: each shows for the few seconds a
// still is given, fitted whole into the frame whatever its size and shape, in its order; lsdvd
// lists the title that long and libdvdnav plays its cells for that time.
TEST(DvdAuthorTool, PhotosShowForTheirTimeFittedToTheFrame) {
    constexpr double kStill = 5;
    struct TClip {
        const char* name = nullptr; // none for no clip there
        double seconds = 0;
    };
    const TClip wide{"wide.mkv", 2};
    const fs::path& media = AuthorMedia();
    const struct {
        const char* name;
        TClip before;
        std::vector<const char*> photos;
        TClip after;
    } rows[] = {
        {"a slideshow of JPEGs and a PNG", {}, {"wide.jpg", "tall.png", "small.jpg"}, {}},
        {"one JPEG alone", {}, {"wide.jpg"}, {}},
        {"one PNG alone", {}, {"tall.png"}, {}},
        {"photos, then a clip", {}, {"small.jpg", "tall.png"}, wide},
        {"a clip, then photos", wide, {"wide.jpg", "tall.png"}, {}},
        {"a photo between clips", wide, {"small.jpg"}, wide},
    };
    // Each photo as the disc should show it, made once for every row.
    std::map<fs::path, std::string> fitted;
    for (const char* photo : {"wide.jpg", "tall.png", "small.jpg"})
        fitted[media / photo] = FittedThumbnail(media / photo);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder out;
        std::vector<const char*> files = row.photos;
        if (row.before.name) files.insert(files.begin(), row.before.name);
        if (row.after.name) files.push_back(row.after.name);
        std::string title;
        for (const char* file : files)
            title += (title.empty() ? "" : "+") + (media / file).string();
        const Result authored = Author(Quote(out / "disc") + " " + Quote(title));
        ASSERT_EQ(authored.Status, 0) << authored.Output;
        EXPECT_EQ(authored.Output.find("no picture"), std::string::npos) << authored.Output;
        EXPECT_EQ(authored.Output.find("Sound:"), std::string::npos) << authored.Output;
        const double before = row.before.seconds;
        const double seconds = before + kStill * double(row.photos.size()) + row.after.seconds;
        const std::vector<ListedTitle> listed = Lsdvd(out / "disc");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_NEAR(listed[0].seconds, seconds, 0.1);
        const testing::DiscWalk walk = testing::WalkFromFirstPlay(out / "disc", 20);
        double played = 0;
        for (const testing::PlayedCell& cell : walk.cells)
            played += cell.seconds + cell.held_seconds;
        EXPECT_NEAR(played, seconds, 0.1) << walk.error;
        const std::vector<std::string> disc =
            Thumbnails(out / "disc" / "VIDEO_TS" / "VTS_01_1.VOB");
        EXPECT_NEAR(double(disc.size()), seconds * 25, 2);
        // The middle of each photo's time shows that photo, and none of the others.
        for (std::size_t p = 0; p < row.photos.size(); ++p) {
            const std::size_t frame = std::size_t((before + kStill * (double(p) + 0.5)) * 25);
            ASSERT_LT(frame, disc.size());
            const fs::path photo = media / row.photos[p];
            const double own = MeanDifference(disc[frame], fitted.at(photo));
            EXPECT_LT(own, 6) << photo;
            for (const auto& [other, thumbnail] : fitted) {
                if (other == photo) continue;
                EXPECT_GT(MeanDifference(disc[frame], thumbnail), own)
                    << photo << " against " << other;
            }
        }
    }
}

// Neither the disc nor the output folders the author made for it are left behind.
TEST(DvdAuthorTool, AClipThatCannotBeDecodedWritesNothing) {
    ScratchFolder out;
    for (const fs::path& disc : {out.path(), out / "new" / "disc"}) {
        const Result authored = Author(Quote(disc) + " " + Quote(AuthorMedia() / "ntsc.mkv") + " " +
                                       Quote(AuthorMedia() / "noise.mkv"));
        EXPECT_NE(authored.Status, 0);
        EXPECT_TRUE(Entries(out.path()).empty()) << disc;
    }
}

// A folder that cannot be made is reported with the system's reason.
TEST(DvdAuthorTool, AnOutputFolderThatCannotBeMadeIsReportedWithTheReason) {
    ScratchFolder out;
    std::ofstream(out / "file") << "not a folder";
    const Result authored =
        Author(Quote(out / "file" / "disc") + " " + Quote(AuthorMedia() / "wide.mkv"));
    EXPECT_EQ(authored.Status, 1);
    EXPECT_NE(authored.Output.find("cannot be created: Not a directory"), std::string::npos)
        << authored.Output;
}

// At the default target a few seconds would get the whole mux rate: the video's peak rate
// gives way to the audio, its average stays below that peak, and no pack of the disc arrives
// after its decode time.
TEST(DvdAuthorTool, AShortDiscAtTheDefaultTargetStaysWithinTheMuxRate) {
    const std::string title = Quote(AuthorMedia() / "surround.mkv");
    const Result plan = RunPeer(std::string(PELVOR_DVDTOOL) + " plan --target-mb 4300 " + title);
    ASSERT_EQ(plan.Status, 0) << plan.Output;
    const auto number = [&](const char* pattern) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(plan.Output, match, std::regex(pattern))) << pattern;
        return match.empty() ? 0LL : std::stoll(match[1]);
    };
    const long long audio = number("audio_rate (\\d+)");
    const long long peak = number("\noption 1 video maxrate=(\\d+)\n");
    EXPECT_GT(audio, 0);
    EXPECT_EQ(peak + audio + number("stt_rate (\\d+)"), 9'800'000);
    EXPECT_LT(number("\noption 1 video b=(\\d+)\n"), peak);

    ScratchFolder out;
    const Result authored = Author(Quote(out.path()) + " " + title);
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    EXPECT_EQ(authored.Output.find("decode time"), std::string::npos) << authored.Output;
    EXPECT_EQ(authored.Output.find("impossible bitrate"), std::string::npos) << authored.Output;
    ExpectSoundFolder(out.path() / "VIDEO_TS", 1, true);
}

// The front end itself: the second title's clip is spoilt once planned, so its encode fails
// after the first title's VOBs are written. The folder already there stays as it was.
TEST(DvdAuthorTool, AFailedDiscLeavesTheExistingFolderAsItWas) {
    ScratchFolder out;
    fs::create_directories(out / "VIDEO_TS");
    std::ofstream(out / "VIDEO_TS" / "VIDEO_TS.IFO") << "the disc authored before";
    const fs::path spoilt = out / "spoilt.mkv";
    fs::copy_file(AuthorMedia() / "wide.mkv", spoilt);

    Tinput_titlesets titles;
    std::string error;
    ASSERT_TRUE(AddPlanTitle(titles, (AuthorMedia() / "wide.mkv").string(), error)) << error;
    ASSERT_TRUE(AddPlanTitle(titles, spoilt.string(), error)) << error;
    fs::copy_file(AuthorMedia() / "noise.mkv", spoilt, fs::copy_options::overwrite_existing);
    TDvdFolderAuthor author;
    EXPECT_FALSE(author.Author(titles, TDvdAuthorSettings{}, out.path()));
    EXPECT_EQ(Entries(out.path()), (std::vector<std::string>{"VIDEO_TS", "spoilt.mkv"}));
    EXPECT_EQ(Entries(out / "VIDEO_TS"), std::vector<std::string>{"VIDEO_TS.IFO"});

    // Authored again from good clips, the disc replaces the old folder as a whole.
    fs::copy_file(AuthorMedia() / "wide.mkv", spoilt, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(author.Author(titles, TDvdAuthorSettings{}, out.path()));
    EXPECT_EQ(Entries(out.path()), (std::vector<std::string>{"VIDEO_TS", "spoilt.mkv"}));
    EXPECT_EQ(Lsdvd(out.path()).size(), 2u);
}

// Cancelled once the first title's VOB is being written, the front end writes nothing.
TEST(DvdAuthorTool, ACancelledDiscLeavesNothing) {
    ScratchFolder out;
    Tinput_titlesets titles;
    std::string error;
    const fs::path clip = AuthorMedia() / "surround.mkv";
    ASSERT_TRUE(AddPlanTitle(titles, clip.string() + "+" + clip.string(), error)) << error;
    TDvdFolderAuthor author;
    std::atomic<bool> ended = false;
    std::thread canceller([&] {
        const auto writing = [&] {
            for (const auto& entry : fs::directory_iterator(out.path()))
                if (fs::exists(entry.path() / "VTS_01_1.VOB")) return true;
            return false;
        };
        while (!ended && !writing())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        author.Cancel();
    });
    EXPECT_FALSE(author.Author(titles, TDvdAuthorSettings{}, out.path()));
    ended = true;
    canceller.join();
    EXPECT_TRUE(Entries(out.path()).empty());
}
#endif

} // namespace dvd_author_tool_test
} // namespace pelvor::test
