// The gate every timing rule passes: each file of the healthy corpus decoded by the pipeline,
// converted (lossless pictures and sound into Matroska, and MP3, as a project's profiles
// convert) and copied into each container its codecs fit, every result held against
// FFmpeg's own reading of the same file: every picture, with its pixels, at its best-effort
// time within half a picture of the output's grid, the sound heard from and to where FFmpeg
// hears it with no silence it lacks and as long, the rotation, chapters, cover and sample depth
// kept, and not one warning line.
// Never against our own reading: a rule that moves a healthy file's time fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media_conversion/healthy_corpus.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace healthy_corpus_test {

namespace fs = std::filesystem;

// The longest sound frame among the corpus's codecs (Vorbis's long block at 44.1 kHz): what a
// road may add or cut at either end of the sound.
constexpr double kSoundFrame = 0.05;

struct Road {
    CorpusRoad road;
    const char* name;
    const char* ext;
    const char* video; // profile lists, as the tool's option texts give them
    const char* audio;
};

const Road kRoads[] = {
    {CorpusRoad::Decode, "decode", nullptr, nullptr, nullptr},
    {CorpusRoad::Lossless, "lossless", "mkv", "codec=ffv1\n", "codec=flac\n"},
    {CorpusRoad::Mp3, "mp3", "mp3", nullptr,
     "ar=44100\nsample_fmt=s16\nac=2\ncodec=CODEC_ID_MP3\nab=192000\n"},
    {CorpusRoad::CopyMkv, "copymkv", "mkv", "codec=raw\n", "codec=raw\n"},
    {CorpusRoad::CopyMp4, "copymp4", "mp4", "codec=raw\n", "codec=raw\n"},
    {CorpusRoad::CopyTs, "copyts", "ts", "codec=raw\n", "codec=raw\n"},
};

bool IsCopy(CorpusRoad road) {
    return (CorpusBit(road) & kCorpusCopyRoads) != 0;
}

struct Case {
    const CorpusSource* source;
    const Road* road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const CorpusSource& source : HealthyCorpus())
        for (const Road& road : kRoads)
            if (IsCopy(road.road) ? (source.copies & CorpusBit(road.road)) != 0
                                  : !(source.silent && road.road == CorpusRoad::Mp3))
                cases.push_back({&source, &road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.source->name) + "_" + info.param.road->name;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.source->name << ' ' << c.road->name;
}

// The fault the case shows today, which skips it; none where PELVOR_CORPUS_KNOWN_FAULTS is
// set, so that a fixer sees what still fails before removing the mark.
const char* KnownFaultOf(const Case& c) {
    if (std::getenv("PELVOR_CORPUS_KNOWN_FAULTS")) return nullptr;
    for (const KnownFault& fault : c.source->known_faults)
        if (fault.roads & CorpusBit(c.road->road)) return fault.text;
    return nullptr;
}

// The road run into `folder`: the output file and the lines said meanwhile.
fs::path Converted(const Case& c, const ScratchFolder& folder, std::vector<LoggedLine>& said) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(c.road->ext);
    if (c.road->video) profile.SetVideoProfile(c.road->video);
    profile.SetAudioProfile(c.road->audio);
    const fs::path output = folder / (std::string("out.") + c.road->ext);
    said = ConvertLogged({CorpusFile(*c.source).string()}, profile, output);
    return output;
}

// Half the shortest step between two pictures the output shows (its grid), and a
// millisecond more for the times' rounding.
double HalfGrid(const ShownPictures& shown) {
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < shown.times.size(); ++i)
        if (shown.times[i] > shown.times[i - 1])
            step = std::min(step, shown.times[i] - shown.times[i - 1]);
    return std::isinf(step) ? 0.001 : step / 2 + 0.001;
}

// Where the two files are held against each other: a time of the source and the time of the
// output it is shown at.
struct Anchors {
    double source = 0;
    double output = 0;
};

// Each picture the output shows with the time it is first shown (a steady output repeats one
// through a still). A turned output's bars no longer read across: there each is one.
struct FirstShown {
    std::vector<int> numbers;
    std::vector<double> times;
};
FirstShown FirstShownPictures(const ShownPictures& output, bool turned) {
    FirstShown shown;
    for (std::size_t i = 0; i < output.numbers.size(); ++i)
        if (i == 0 || output.numbers[i] != output.numbers[i - 1] || turned) {
            shown.numbers.push_back(output.numbers[i]);
            shown.times.push_back(output.times[i]);
        }
    return shown;
}

// The output's timeline against the source's: an output grid moves each picture by up to
// `tolerance` (half a picture), which way it may, so the offset is the middle of the window
// `2 * tolerance` wide that holds the most of the pictures' offsets from their source times
// (a healthy road's all; a fault's outliers stand out against the rest). The first picture
// has no say: it may be shown from earlier, while a sound that starts first plays.
Anchors PictureAnchors(const ShownPictures& source, const FirstShown& shown, double tolerance) {
    std::vector<double> offsets;
    for (std::size_t i = 1; i < std::min(source.times.size(), shown.times.size()); ++i)
        offsets.push_back(shown.times[i] - source.times[i]);
    if (offsets.empty()) return {source.times.front(), shown.times.front()};
    std::sort(offsets.begin(), offsets.end());
    std::size_t best = 0, best_end = 0;
    for (std::size_t first = 0, end = 0; first < offsets.size(); ++first) {
        while (end < offsets.size() && offsets[end] - offsets[first] <= 2 * tolerance)
            ++end;
        if (end - first > best_end - best) std::tie(best, best_end) = std::pair(first, end);
    }
    return {0, (offsets[best] + offsets[best_end - 1]) / 2};
}

// Each source picture once, in order, each shown within `tolerance` of ffmpeg's time and after
// the one before; the first may be shown from as early as the sound starts.
void ExpectPicturesAsPeer(const ShownPictures& source, const FirstShown& shown,
                          const Anchors& anchors, double tolerance, bool turned) {
    if (!turned) {
        EXPECT_EQ(ListedNumbers(shown.numbers), ListedNumbers(source.numbers));
    }
    ASSERT_EQ(shown.times.size(), source.times.size());
    const double sound_lead = std::isnan(source.sound_start)
                                  ? 0
                                  : std::max(0.0, source.times.front() - source.sound_start);
    int faults = 0;
    for (std::size_t i = 0; i < shown.times.size() && faults < 8; ++i) {
        const double time = shown.times[i] - anchors.output;
        const double expected = source.times[i] - anchors.source;
        const double earliest = expected - tolerance - (i == 0 ? sound_lead : 0);
        if (time < earliest || time > expected + tolerance)
            ADD_FAILURE() << "picture " << source.numbers[i] << " shown at " << time
                          << " s, by ffmpeg at " << expected << " s (" << ++faults << ")";
        else if (i > 0 && !(shown.times[i] > shown.times[i - 1]))
            ADD_FAILURE() << "picture " << source.numbers[i] << " shown at " << time
                          << " s, with the one before (" << ++faults << ")";
    }
}

// Every picture the output shows holds the pixels ffmpeg decodes of the source picture of its
// number, where both are of one pixel format (a copy's always are; a lossless conversion's
// are where the encoder takes the source's format). A conversion deinterlaces pictures coded
// as two fields, as the picture chain does by default: it keeps their even lines.
void ExpectSourcePixels(const ShownPictures& source, const ShownPictures& output, bool converted) {
    if (output.pixel_format != source.pixel_format) return;
    const bool field_only = converted && source.interlaced;
    const auto& source_hashes = field_only ? source.field_hashes : source.hashes;
    const auto& output_hashes = field_only ? output.field_hashes : output.hashes;
    std::map<int, std::string> hashes;
    for (std::size_t i = 0; i < source.numbers.size(); ++i)
        hashes.emplace(source.numbers[i], source_hashes[i]);
    std::string differing;
    for (std::size_t i = 0; i < output.numbers.size(); ++i)
        if (const auto found = hashes.find(output.numbers[i]);
            found != hashes.end() && found->second != output_hashes[i])
            differing += std::to_string(output.numbers[i]) + " ";
    EXPECT_EQ(differing, "") << "pictures whose pixels differ from ffmpeg's";
}

// The starts of the quiet runs of `shown`, from `anchor`.
std::string QuietRuns(const ShownPictures& shown, double anchor) {
    std::ostringstream runs;
    for (const double start : shown.quiet_runs)
        runs << start - anchor << " s ";
    return runs.str();
}

// The sound heard from and to where ffmpeg hears it, with no quiet run it lacks; `whole`
// (a copy, sound alone), as long as ffmpeg decodes it too (a conversion of a film fills with
// silence up to a late sound).
void ExpectSoundAsPeer(const ShownPictures& source, const ShownPictures& output,
                       const Anchors& anchors, double tolerance, bool whole) {
    if (std::isnan(source.first_heard)) return;
    ASSERT_FALSE(std::isnan(output.first_heard)) << "no sound heard";
    EXPECT_NEAR(output.first_heard - anchors.output, source.first_heard - anchors.source,
                tolerance);
    EXPECT_NEAR(output.last_heard - anchors.output, source.last_heard - anchors.source, tolerance);
    bool runs_match = output.quiet_runs.size() == source.quiet_runs.size();
    for (std::size_t i = 0; runs_match && i < source.quiet_runs.size(); ++i)
        runs_match = std::abs((output.quiet_runs[i] - anchors.output) -
                              (source.quiet_runs[i] - anchors.source)) <= tolerance;
    EXPECT_TRUE(runs_match) << "quiet runs from " << QuietRuns(output, anchors.output)
                            << "; ffmpeg's from " << QuietRuns(source, anchors.source);
    if (whole) {
        EXPECT_NEAR(output.sound_seconds, source.sound_seconds, kSoundFrame);
    }
}

// What ffprobe tells of a file's first video stream's shape, of its chapters and of its cover
// pictures.
struct Shape {
    int width = 0;
    int height = 0;
    int rotation = 0;
    int chapters = 0;
    int covers = 0; // attached pictures
    // Bits of the first sound stream's samples, where it states them, or a float's 24 (the
    // mantissa ffmpeg's FLAC keeps of it).
    int sound_depth = 0;
};
Shape ProbedShape(const fs::path& file) {
    Shape shape;
    bool sound_seen = false;
    for (const auto& [section, record] : ProbeCompact(
             file, "-show_chapters -show_entries stream=codec_type,width,height,sample_fmt,"
                   "bits_per_raw_sample:"
                   "stream_side_data="
                   "rotation:stream_disposition=attached_pic:chapter=id")) {
        if (section == "chapter") ++shape.chapters;
        const auto number = [&](const char* key, int& into) {
            if (const auto found = record.find(key);
                found != record.end() && found->second != "N/A")
                into = std::stoi(found->second);
        };
        number("width", shape.width);
        number("height", shape.height);
        number("rotation", shape.rotation);
        int cover = 0;
        number("disposition:attached_pic", cover);
        shape.covers += cover;
        const auto type = record.find("codec_type");
        if (type == record.end() || type->second != "audio" || sound_seen) continue;
        sound_seen = true;
        number("bits_per_raw_sample", shape.sound_depth);
        if (const auto format = record.find("sample_fmt");
            shape.sound_depth == 0 && format != record.end() &&
            (format->second == "flt" || format->second == "fltp"))
            shape.sound_depth = 24;
    }
    return shape;
}

// What ffmpeg reads of a source, and what ffprobe tells of it: read once per test process,
// however many roads the source takes.
struct PeerReading {
    ShownPictures file;      // ffprobe's reading of the file itself
    ShownPictures reference; // what the outputs are held to
    Shape shape;
};
const PeerReading& PeerReadingOf(const CorpusSource& source) {
    static std::map<const CorpusSource*, PeerReading> read;
    if (const auto found = read.find(&source); found != read.end()) return found->second;
    const ShownPictures file = ReadShownPictures(CorpusFile(source));
    const ShownPictures reference =
        source.peer_reference ? ReadShownPictures(CorpusReference(source)) : file;
    return read[&source] = {file, reference, ProbedShape(CorpusFile(source))};
}

class HealthyCorpusTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeHealthyCorpus();
    }
};

// The pipeline's own reading: every picture at ffmpeg's time, every sample, not a word. Where
// a seam is laid, the layer chooses where the next section goes on, within a sound frame of
// the streams' ends (ffmpeg's and ours differ by a few milliseconds).
void ExpectDecodedAsPeer(const CorpusSource& source, const ShownPictures& peer) {
    const double tolerance = source.peer_reference ? kSoundFrame : 0.001;
    RecordingLog log;
    const ShownPictures decoded = PipelineDecoded(CorpusFile(source));
    ASSERT_TRUE(decoded.opened);
    ASSERT_EQ(decoded.times.size(), peer.times.size());
    std::vector<double> peer_times = peer.times;
    std::sort(peer_times.begin(), peer_times.end());
    for (std::size_t i = 0; i < peer_times.size(); ++i)
        EXPECT_NEAR(decoded.times[i] - decoded.times.front(), peer_times[i] - peer_times.front(),
                    tolerance)
            << "picture " << i;
    EXPECT_NEAR(decoded.sound_seconds, peer.sound_seconds, 0.002);
    EXPECT_EQ(UnexpectedLines(log.Lines(), source.says), "");
}

TEST_P(HealthyCorpusTest, KeepsWhatFfmpegReadsAndSaysNothing) {
    const Case& c = GetParam();
    if (const char* fault = KnownFaultOf(c)) GTEST_SKIP() << "known fault: " << fault;
    // Every road is held to ffprobe's reading of the file, or to ffmpeg's making of what it
    // plays as where the reading keeps a seam (a clock jump its conversion closes, joined
    // recordings its concat reading lays end to end): the pipeline's timeline lays it once
    // for every road, decoding too.
    const PeerReading& read = PeerReadingOf(*c.source);
    ASSERT_TRUE(read.file.opened && read.reference.opened);
    const ShownPictures& peer = read.reference;
    if (c.road->road == CorpusRoad::Decode) return ExpectDecodedAsPeer(*c.source, peer);
    const Shape& source_shape = read.shape;

    const ScratchFolder folder;
    std::vector<LoggedLine> said;
    const fs::path file = Converted(c, folder, said);
    EXPECT_EQ(UnexpectedLines(said, c.source->says), "");
    const ShownPictures output = ReadShownPictures(file);
    ASSERT_TRUE(output.opened);
    const Shape shape = ProbedShape(file);
    EXPECT_EQ(shape.covers, source_shape.covers);
    // A lossless road keeps every bit of the samples (24-bit PCM and float sound become 24-bit
    // FLAC).
    if (c.road->road == CorpusRoad::Lossless && source_shape.sound_depth > 0) {
        EXPECT_EQ(shape.sound_depth, source_shape.sound_depth);
    }
    // Sound alone (a cover picture is no moving picture), or an MP3 of a film's sound.
    if (c.road->road == CorpusRoad::Mp3 || peer.numbers.size() < 2) {
        // A gap in the source's sound is silence at its time in a plain stream, so the
        // stream is longer than the sound it kept: its ends and quiet runs show every sample.
        const bool gap = std::ranges::find(c.source->says, kSoundGapLine) != c.source->says.end();
        return ExpectSoundAsPeer(peer, output, {peer.first_heard, output.first_heard}, kSoundFrame,
                                 !gap);
    }
    ASSERT_GE(output.numbers.size(), 2u);
    const bool turned = c.road->road == CorpusRoad::Lossless && source_shape.rotation % 180 != 0;
    const FirstShown shown = FirstShownPictures(output, turned);
    const double tolerance = HalfGrid(output);
    const Anchors anchors = PictureAnchors(peer, shown, tolerance);
    ExpectPicturesAsPeer(peer, shown, anchors, tolerance, turned);
    if (!turned) ExpectSourcePixels(peer, output, !IsCopy(c.road->road));
    ExpectSoundAsPeer(peer, output, anchors, tolerance + kSoundFrame, IsCopy(c.road->road));
    EXPECT_EQ(source_shape.rotation, c.source->rotation);
    if (turned) {
        EXPECT_EQ(shape.width, source_shape.height);
        EXPECT_EQ(shape.rotation, 0);
    } else {
        EXPECT_EQ(shape.rotation, source_shape.rotation);
    }
    if (c.road->road != CorpusRoad::CopyTs) {
        EXPECT_EQ(shape.chapters, c.source->chapters);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, HealthyCorpusTest, testing::ValuesIn(Cases()), CaseName);

// Made before the shards that read them (the executable's ctest fixtures).
TEST(HealthyCorpusFixtures, Files) {
    MakeHealthyCorpus();
}

} // namespace healthy_corpus_test
} // namespace pelvor::test
