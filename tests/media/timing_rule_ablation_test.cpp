// Every timing rule of the reader earns its place: each row is a file ffmpeg reads with
// consistent times, read once with every rule and once with the row's rule left out. With the
// rule the timeline lasts as long as ffmpeg's reading of the same bytes, each picture at a time
// of its own; without it the timeline is farther off than the row allows or pictures share a
// time, so the rule is the one that keeps the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/input/ffmpeg_input_file.h"
#include "media/input/section_side_file.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media/mp4_boxes.h"
#include "tests/media/pes_time_damage.h"
#include "tests/media/programme_splice.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/matroska_elements.h"

namespace pelvor {
namespace timing_rule_ablation_test {

namespace fs = std::filesystem;
using test::MakeMedia;
using test::Quoted;

// A row's file and the length ffmpeg reads it as.
struct RowFile {
    fs::path file;
    double peer_seconds = 0;
};

struct AblationRow {
    const char* rule;
    const char* shape; // the test's name
    std::function<RowFile(const fs::path& folder)> make;
    // How far off ffmpeg's length the reading may end: a picture or sound frame at each end;
    // more where damage leaves a packet or two that ffmpeg reads otherwise.
    double tolerance = 0.25;
    // ffmpeg decodes the row's sound whole: no sound packet may end before its next begins.
    bool sound_whole = false;
    // How long before its showing time a picture may decode: a decoder holds back a few
    // pictures, a still's reference picture its still (the rows' stills last under 10 s); a
    // slow stream's few pictures last longer.
    double most_decoding_lead = 10;
};

// A millisecond-timed container's rounding at each end of a sound packet.
constexpr double kSoundGapTolerance = 0.002;

// How a reading of a row's file went: how far its length missed ffmpeg's, and the longest
// stretch between a sound packet's end and its stream's next packet.
struct Reading {
    double length_miss = 0;
    double sound_gap = 0;
    // Pictures handed out with a presentation time a picture of their stream already has: a
    // decoder shows each picture at its own time, and an encoder drops the second.
    int repeated_times = 0;
    // The longest a picture decodes before it shows, in seconds: a decoding time moved far back
    // leaves the shown span alone but holds every packet after it out of place for a muxer.
    double decoding_lead = 0;
};

bool LikeFfmpeg(const Reading& reading, const AblationRow& row) {
    return reading.length_miss <= row.tolerance && reading.repeated_times == 0 &&
           reading.decoding_lead <= row.most_decoding_lead &&
           (!row.sound_whole || reading.sound_gap <= kSoundGapTolerance);
}

std::ostream& operator<<(std::ostream& out, const AblationRow& row) {
    return out << row.rule << " on " << row.shape;
}

constexpr const char* kMpeg2Mp2Ts = "-c:v mpeg2video -c:a mp2 -f mpegts";

fs::path Joined(const fs::path& first, const fs::path& second, const fs::path& joined) {
    test::PeerOutput("cat " + Quoted(first) + " " + Quoted(second) + " > " + Quoted(joined));
    return joined;
}

// Two transport stream recordings made by ffmpeg's `options` joined, each starting its clock
// at its own offset in seconds.
fs::path RecordingsJoined(const fs::path& folder, const std::string& options, int first_offset,
                          int second_offset) {
    const auto recording = [&](int offset, const char* name) {
        return MakeMedia(options + " -output_ts_offset " + std::to_string(offset), folder / name);
    };
    return Joined(recording(first_offset, "first.ts"), recording(second_offset, "second.ts"),
                  folder / "joined.ts");
}

// The first video stream's pictures as ffprobe reads the packets, at `rate` a second: where a
// damaged time sends pictures back, ffmpeg's decoding drops those that come too late.
double ReadPictureSeconds(const fs::path& file, double rate) {
    return double(test::ProbeRecords("packet=pts", file, "-select_streams v:0").size()) / rate;
}

// Pictures of the `video` streams counted as ffmpeg decodes them, at `rate` a second.
double DecodedPictureSeconds(const fs::path& file, double rate, const std::string& video = "0:v") {
    return double(test::PeerHashes("-i " + Quoted(file) + " -map " + video).size()) / rate;
}

RowFile LoneTimesFarAhead(const fs::path& folder) {
    const fs::path file = MakeMedia(std::string("-f lavfi -i testsrc=size=64x48:rate=25:duration=6 "
                                                "-f lavfi -i sine=duration=6 ") +
                                        kMpeg2Mp2Ts,
                                    folder / "lone.ts");
    test::ShiftVideoPesTimes(file, {40, 90, 120}, 15);
    return {file, DecodedPictureSeconds(file, 25)};
}

RowFile TwoRecordingsJoined(const fs::path& folder) {
    const fs::path first =
        MakeMedia(std::string("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 "
                              "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ") +
                      kMpeg2Mp2Ts,
                  folder / "first.ts");
    return {Joined(first, first, folder / "joined.ts"), 2 * test::PeerDuration(first)};
}

RowFile SoundAloneJoined(const fs::path& folder) {
    const fs::path first =
        MakeMedia("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -c:a mp2 -f mpegts",
                  folder / "first.ts");
    return {Joined(first, first, folder / "joined.ts"), 2 * test::PeerDuration(first)};
}

// A timelapse of a picture every 4 s that pauses 40 s: ten of its steps, its own time.
RowFile SlowPicturesPause(const fs::path& folder) {
    const fs::path joined = RecordingsJoined(folder,
                                             "-f lavfi -i testsrc=size=64x48:rate=1/4:duration=12 "
                                             "-c:v libx264 -bf 0 -r 1/4 -f mpegts",
                                             0, 52);
    return {joined, test::ProbeTimelineDuration(joined)};
}

// A program stream whose first picture's decoding time alone lies a minute early.
RowFile LoneDamagedDecodingTime(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=4 -c:v mpeg2video -bf 2 "
                  "-output_ts_offset 100 -f vob",
                  folder / "damaged.mpg");
    const double peer = DecodedPictureSeconds(file, 25);
    test::FileBytes data = test::ReadFileBytes(file);
    const std::uint8_t video_pes[] = {0, 0, 1, 0xe0};
    const auto pes =
        std::search(data.begin(), data.end(), std::begin(video_pes), std::end(video_pes));
    if (pes + 19 >= data.end() || (pes[7] & 0xc0) != 0xc0) {
        ADD_FAILURE() << "the first picture carries no decoding time";
        return {file, peer};
    }
    test::ShiftPesTime(&pes[14], -60);
    test::WriteFileBytes(file, data);
    return {file, peer};
}

// A finding of the fuzz target (its first byte the road): a transport stream of half a second
// whose second picture claims to show at 5,966 s, its stream ending two pictures later.
RowFile LonePictureShownPastTheEnd(const fs::path& folder) {
    const test::FileBytes finding =
        test::ReadFileBytes(fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "stream-copy" /
                            "encode-ts-lone-picture-5966s-739d0531.bin");
    const fs::path file = folder / "lone.ts";
    test::WriteFileBytes(file, test::FileBytes(finding.begin() + 1, finding.end()));
    return {file, test::ProbeTimelineDuration(file)};
}

// A timelapse of a picture every 4 s in a transport stream, its sixteenth picture shown 30 s
// after it decodes, as a damaged PES header times it: too few of the pictures after it show
// before it to contradict it, but no picture shows where it decodes, and it lands between two
// pictures shown a picture apart.
RowFile TimelapseOnePictureLate(const fs::path& folder) {
    const fs::path file = MakeMedia("-f lavfi -i testsrc=size=96x72:rate=1/4:duration=120 "
                                    "-c:v libx264 -preset veryfast -pix_fmt yuv420p",
                                    folder / "late.ts");
    test::ShiftVideoPesTimes(file, {15}, 30, false);
    return {file, ReadPictureSeconds(file, 1 / 4.0)};
}

// A Matroska file whose pictures' default duration is the largest its field holds.
RowFile LongestDefaultDuration(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libx264 -f matroska",
                  folder / "damaged.mkv");
    test::FileBytes data = test::ReadFileBytes(file);
    const std::vector<char> chars(data.begin(), data.end());
    constexpr std::uint64_t kDefaultDuration = 0x23E383;
    const auto elements = test::MatroskaElements(chars);
    const auto field = std::ranges::find(elements, kDefaultDuration, &test::MatroskaElement::id);
    if (field == elements.end()) {
        ADD_FAILURE() << "the file has no default duration";
        return {file, 0};
    }
    std::fill_n(data.begin() + std::ptrdiff_t(field->body), field->size, 0xFF);
    test::WriteFileBytes(file, data);
    return {file, DecodedPictureSeconds(file, 25)};
}

// Two seconds of a film whose sound after its first block is stamped a minute late (a damaged
// time field moves every block after it): its pictures, all stored before that sound, stay
// where the sound was. ffmpeg decodes its two seconds of pictures.
RowFile SoundStampedAMinuteLate(const fs::path& folder) {
    const fs::path file = MakeMedia(
        "-f lavfi -i testsrc=size=96x72:rate=2:duration=2 -f lavfi -i sine=f=1000:r=44100:d=2 "
        "-af 'asetpts=PTS+gte(N\\,1)*60/TB' -c:v mpeg4 -c:a pcm_s16le -f matroska",
        folder / "late.mkv");
    return {file, DecodedPictureSeconds(file, 2)};
}

// Two programmes of ten seconds whose second's clock jumps a minute on at 6.4 s; ffmpeg
// decodes the second programme's pictures, ten seconds of them, one after the other.
RowFile SecondProgrammeJumps(const fs::path& folder) {
    const std::string mux =
        "-f lavfi -i color=gray:size=96x72:rate=25:duration=10 -f lavfi -i "
        "sine=f=440:r=48000:d=10 -f lavfi -i color=white:size=96x72:rate=25:duration=10 -f lavfi "
        "-i sine=f=880:r=48000:d=10 -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast "
        "-c:a aac -program title=P1:st=0:st=1 -program title=P2:st=2:st=3 -f mpegts";
    const fs::path first = MakeMedia(mux, folder / "first.ts");
    const fs::path later = MakeMedia(mux + " -output_ts_offset 60", folder / "later.ts");
    const fs::path jumped = folder / "jumped.ts";
    test::SpliceSecondProgramme(first, later, 6.4, jumped);
    return {jumped, DecodedPictureSeconds(jumped, 25, "0:v:1")};
}

// A fragmented MP4 whose first AAC packet has no length, its next one's beginning a frame and
// more after it (the encoder's priming).
RowFile FragmentedMp4(const fs::path& folder) {
    const fs::path file = MakeMedia(
        "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi -i sine=f=440:r=48000:d=3 "
        "-c:v libx264 -preset ultrafast -bf 2 -g 25 -c:a aac "
        "-movflags frag_keyframe+empty_moov+default_base_moof -f mp4",
        folder / "fragments.mp4");
    return {file, test::ProbeTimelineDuration(file)};
}

// Vorbis in Ogg whose clicks make the encoder follow long blocks with short ones: ffmpeg times
// such a page's first packet back from the page's end as if a short block came before it.
RowFile OggVorbisShortBlocks(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i \"aevalsrc='0.1*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.003)\\,"
                  "0.9*sin(2*PI*3000*t)\\,0)':s=44100:d=3\" -ac 2 -c:a libvorbis -q:a 4",
                  folder / "clicks.ogg");
    return {file, test::PeerDecodedFrames(file).at("audio")};
}

// ffmpeg's stream copy of an MPEG-2 program stream into MP4: each picture whose packets began
// without a time is stamped with its decoding time, a reference picture's among them.
RowFile ProgramStreamCopiedIntoMp4(const fs::path& folder) {
    const fs::path program_stream =
        MakeMedia("-f lavfi -i testsrc=size=352x288:rate=25:duration=4 -f lavfi -i sine=d=4 "
                  "-c:v mpeg2video -bf 2 -g 12 -b:v 2M -c:a mp2 -f vob",
                  folder / "ps.mpg");
    const fs::path file =
        MakeMedia("-i " + Quoted(program_stream) + " -c copy", folder / "copy.mp4");
    return {file, DecodedPictureSeconds(file, 25)};
}

// Rewrites the 32-bit field `offset` bytes into the pictures' (the first track's) `box`.
void RewriteMp4Field(const fs::path& file, const char* box, std::size_t offset,
                     const std::function<std::uint32_t(std::uint32_t)>& rewrite) {
    test::FileBytes data = test::ReadFileBytes(file);
    const std::size_t at = test::FindMp4Box(data, box, 0) + offset;
    if (at + 4 > data.size()) {
        ADD_FAILURE() << "the pictures' " << box << " box is cut short";
        return;
    }
    StoreBE32(&data[at], rewrite(LoadBE32(&data[at])));
    test::WriteFileBytes(file, data);
}

// An MP4 whose pictures' first presentation offset entry counts no picture: every later
// picture takes the offset of the one before.
RowFile FirstOffsetEntryCountsNone(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=1 -f lavfi -i "
                  "sine=f=440:r=44100:d=1 -c:v libx264 -preset veryfast -bf 2 -g 10 -c:a aac",
                  folder / "damaged.mp4");
    RewriteMp4Field(file, "ctts", 16, [](std::uint32_t) { return 0u; });
    return {file, DecodedPictureSeconds(file, 25)};
}

// Pictures alone in a transport stream, two recordings joined whose second starts its clock
// `second_offset` seconds on from the first's start (a minute before it, or after it).
RowFile PicturesJoinedAMinuteApart(const fs::path& folder, int second_offset) {
    const fs::path joined = RecordingsJoined(
        folder, "-f lavfi -i testsrc=size=64x48:rate=25:duration=4 -c:v mpeg2video -f mpegts", 100,
        100 + second_offset);
    return {joined, DecodedPictureSeconds(joined, 25)};
}

// H.264 at 5 pictures a second with B pictures: its pictures show two of them, 0.4 s, after
// they decode.
RowFile SlowPicturesReordered(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=5:duration=6 -c:v libx264 -bf 2 -f mpegts",
                  folder / "reordered.ts");
    return {file, DecodedPictureSeconds(file, 5)};
}

// MP3 at 8 kHz alone: the LAME tag states the encoder's delay, 1105 samples, 0.14 s.
RowFile LameTaggedSound(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=4 -c:a libmp3lame",
                  folder / "sound.mp3");
    return {file, test::PeerDecodedFrames(file).at("audio")};
}

// ffmpeg's stream copy of an MP4 from a time within a group of pictures: its edit list cuts
// away the pictures from the key picture before it.
RowFile Mp4CutWithinAGroup(const fs::path& folder) {
    const fs::path whole =
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=6 -f lavfi -i sine=d=6 "
                  "-c:v libx264 -g 100 -c:a aac",
                  folder / "whole.mp4");
    const fs::path cut = MakeMedia("-ss 2.5 -i " + Quoted(whole) + " -c copy", folder / "cut.mp4");
    return {cut, test::ProbeTimelineDuration(cut)};
}

// An MP4 whose pictures' time scale is a thousandth of its own: the track spans a thousand
// times the movie its sound track agrees with. ffmpeg's edit list cuts nearly every picture
// away; the pictures of the intact file are the length.
RowFile Mp4PictureClockStretched(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i sine=d=2 "
                  "-c:v libx264 -c:a aac",
                  folder / "damaged.mp4");
    const double intact = DecodedPictureSeconds(file, 25);
    RewriteMp4Field(file, "mdhd", 20, [](std::uint32_t scale) { return scale / 1000; });
    return {file, intact};
}

// Seconds of 25 pictures a second in Matroska clusters of about a second; `codecs` as ffmpeg's
// options.
fs::path MatroskaClusters(const fs::path& folder, const std::string& codecs, const char* name,
                          int seconds = 2) {
    return MakeMedia("-f lavfi -i testsrc2=size=64x36:rate=25:duration=" + std::to_string(seconds) +
                         " " + codecs + " -g 25 -cluster_time_limit 900",
                     folder / name);
}

// The `occurrence`-th element of `id` set to what `damage` makes of its value, in as many
// bytes as it had; false (a failure added) where the file has no such element.
bool DamageMatroskaField(const fs::path& file, std::uint64_t id, std::size_t occurrence,
                         const std::function<std::uint64_t(std::uint64_t)>& damage) {
    test::FileBytes data = test::ReadFileBytes(file);
    const std::vector<char> chars(data.begin(), data.end());
    std::vector<test::MatroskaElement> found;
    for (const test::MatroskaElement& element : test::MatroskaElements(chars))
        if (element.id == id) found.push_back(element);
    if (found.size() <= occurrence || found[occurrence].size > 8) {
        ADD_FAILURE() << "the file has too few elements " << id;
        return false;
    }
    const test::MatroskaElement& field = found[occurrence];
    const std::uint64_t value = damage(test::MatroskaUnsigned(chars, field));
    for (std::size_t i = 0; i < field.size; ++i)
        data[field.body + i] = std::uint8_t(value >> (8 * (field.size - 1 - i)));
    test::WriteFileBytes(file, data);
    return true;
}

constexpr std::uint64_t kClusterTime = 0xE7;
constexpr std::uint64_t kPictureMilliseconds = 40;
constexpr const char* kH264WithBPictures = "-c:v libx264 -preset veryfast -bf 3";

// H.264 with B pictures whose second cluster's time went back two pictures: its pictures land
// on times the pictures before them show at.
RowFile ClusterTwoPicturesBack(const fs::path& folder) {
    const fs::path file = MatroskaClusters(folder, kH264WithBPictures, "damaged.mkv");
    DamageMatroskaField(file, kClusterTime, 1,
                        [](std::uint64_t time) { return time - 2 * kPictureMilliseconds; });
    return {file, DecodedPictureSeconds(file, 25)};
}

// The same whose second cluster's time went back to the file's start: its pictures go back
// behind more pictures than a decoder holds back.
RowFile ClusterBackToTheStart(const fs::path& folder) {
    const fs::path file = MatroskaClusters(folder, kH264WithBPictures, "damaged.mkv");
    DamageMatroskaField(file, kClusterTime, 1, [](std::uint64_t) { return 0; });
    return {file, ReadPictureSeconds(file, 25)};
}

// Three seconds of the same whose second cluster's time went an hour on, the third's back.
RowFile ClusterAnHourOn(const fs::path& folder) {
    const fs::path file = MatroskaClusters(folder, kH264WithBPictures, "damaged.mkv", 3);
    DamageMatroskaField(file, kClusterTime, 1, [](std::uint64_t time) { return time + 3'600'000; });
    return {file, ReadPictureSeconds(file, 25)};
}

// VP9 with Opus sound whose second cluster's time went back two pictures: its sound steps back
// over the sound before it, and the sound after it goes on from where it would have ended.
RowFile SoundClusterTwoPicturesBack(const fs::path& folder) {
    const fs::path file = MatroskaClusters(
        folder,
        "-f lavfi -i sine=f=440:r=48000:d=2 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 "
        "-c:a libopus",
        "damaged.webm");
    DamageMatroskaField(file, kClusterTime, 1,
                        [](std::uint64_t time) { return time - 2 * kPictureMilliseconds; });
    return {file, DecodedPictureSeconds(file, 25)};
}

// An MP4 of H.264 with B pictures whose eighth picture's composition offset lies an hour
// early: ffmpeg moves every decoding time an hour back by it.
RowFile Mp4PictureOffsetAnHourEarly(const fs::path& folder) {
    const fs::path file =
        MakeMedia("-f lavfi -i testsrc2=size=64x36:rate=25:duration=2 -c:v libx264 -preset "
                  "veryfast -bf 2 -g 25",
                  folder / "damaged.mp4");
    const test::FileBytes data = test::ReadFileBytes(file);
    const std::size_t time_scale = test::FindMp4Box(data, "mdhd", 0) + 20;
    if (time_scale + 4 > data.size()) {
        ADD_FAILURE() << "the pictures' mdhd box is cut short";
        return {file, 0};
    }
    const std::uint32_t hour = 3600 * LoadBE32(&data[time_scale]);
    constexpr std::size_t kEighthOffset = 20 + 8 * 7;
    RewriteMp4Field(file, "ctts", kEighthOffset,
                    [hour](std::uint32_t offset) { return offset - hour; });
    return {file, DecodedPictureSeconds(file, 25)};
}

const AblationRow kRows[] = {
    {"track-clock", "Mp4PictureClockAThousandTimesCoarse", Mp4PictureClockStretched},
    {"reorder-delay", "TsSlowPicturesReordered", SlowPicturesReordered},
    // Sound alone, which ffmpeg decodes to the sample: a hundredth of a second.
    {"encoder-delay", "Mp3LameTaggedSound", LameTaggedSound, 0.01},
    {"timeline-start", "Mp4CutWithinAGroupOfPictures", Mp4CutWithinAGroup},
    {"backward-threshold", "TsPicturesJoinedSecondAMinuteEarlier",
     [](const fs::path& folder) { return PicturesJoinedAMinuteApart(folder, -60); }},
    {"forward-threshold", "TsPicturesJoinedSecondAMinuteLater",
     [](const fs::path& folder) { return PicturesJoinedAMinuteApart(folder, 60); }},
    {"stamp-order", "MpegPsCopiedIntoMp4", ProgramStreamCopiedIntoMp4},
    {"damaged-offset-track", "Mp4FirstOffsetEntryCountingNone", FirstOffsetEntryCountsNone},
    {"sound-packet-place", "Mp4FragmentsFirstSoundPacketWithoutLength", FragmentedMp4, 0.25, true},
    {"sound-packet-place", "OggVorbisShortBlocksAfterLongOnes", OggVorbisShortBlocks, 0.25, true},
    {"impossible-picture-length", "MkvDefaultDurationAtItsLargest", LongestDefaultDuration},
    {"programme-clock", "TsSecondProgrammesClockJumpsAMinute", SecondProgrammeJumps},
    {"programme-clock", "MkvSoundStampedAMinuteLate", SoundStampedAMinuteLate, 0.25, true},
    {"far-show-time", "TsPictureShownPastTheFileEnd", LonePictureShownPastTheEnd, 0.5},
    // Its reference pictures decode up to five pictures (20 s) before they show.
    {"far-show-time", "TsTimelapseOnePictureTimed30SecondsLate", TimelapseOnePictureLate, 0.25,
     false, 24},
    {"lone-jump", "TsPicturesTimedFifteenSecondsAhead", LoneTimesFarAhead},
    {"far-show-time", "PsPictureDecodingAMinuteEarly", LoneDamagedDecodingTime},
    {"joint-step", "TwoTsRecordingsOfOneClockJoined", TwoRecordingsJoined},
    {"joint-step", "MpegSoundAloneJoined", SoundAloneJoined},
    {"pause", "TimelapseThatPausesFortySeconds", SlowPicturesPause},
    {"shallow-backward-run", "MkvClusterTwoPicturesBack", ClusterTwoPicturesBack},
    {"backward-run", "MkvClusterBackToTheStart", ClusterBackToTheStart},
    {"clock-lone-jump", "MkvClusterAnHourOn", ClusterAnHourOn},
    {"displaced-sound-run", "WebmSoundClusterTwoPicturesBack", SoundClusterTwoPicturesBack, 0.25,
     true},
    {"lone-far-offset", "Mp4PictureOffsetAnHourEarly", Mp4PictureOffsetAnHourEarly},
};

// The sound a decoder drops of a packet, in seconds: the encoder's delay at the stream's start
// (which may pass the packet: MP3 drops 1105 samples of frames of 576) and its padding at the
// end, as the packet's side data states them.
struct DroppedSound {
    double start = 0;
    double end = 0;
};

DroppedSound DroppedSoundOf(const AVPacket& packet, const AVCodecParameters& codec) {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 8 || codec.sample_rate <= 0) return {};
    return {LoadLE32(data) / double(codec.sample_rate),
            LoadLE32(data + 4) / double(codec.sample_rate)};
}

// How far a reading of the file misses `peer_seconds`: its timeline's length, and the span of
// the packets it hands out from the first shown or heard to the last one's end (a packet placed
// far off its neighbours stretches that alone; packets an edit list cuts away show nothing,
// and the sound a decoder drops at either end is not heard), the file read from its start
// without the side file of an earlier reading; and how long before it shows a picture decodes.
Reading Read(const fs::path& file, double peer_seconds,
             std::set<std::string, std::less<>> rules_off) {
    fs::remove(PrimarySideFile(file.string()));
    TFFmpegInputFile input;
    input.set_filename(file.string());
    input.set_timing_rules_off(std::move(rules_off));
    EXPECT_TRUE(input.open(0));
    double first = INFINITY;
    double last = -INFINITY;
    TPacket packet;
    AVStream* record = nullptr;
    TFFmpegInputFile::StreamPtr stream;
    double offset = 0;
    std::map<int, double> sound_ends;
    std::map<int, double> heard_from; // by sound stream, after the encoder's delay
    double sound_gap = 0;
    std::map<int, std::set<std::int64_t>> shown_times;
    int repeated_times = 0;
    double decoding_lead = 0;
    while (input.read_packet(packet, record, offset, stream)) {
        offset = 0;
        const double time_base = av_q2d(record->time_base);
        const std::int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // A sound packet without a time plays right after the sound before it, where the
        // reader places it.
        const auto sound_end = sound_ends.find(record->index);
        if (at == AV_NOPTS_VALUE && sound_end != sound_ends.end()) {
            sound_end->second += double(packet->duration) * time_base;
            last = std::max(last, sound_end->second);
            continue;
        }
        if (at == AV_NOPTS_VALUE || record->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE ||
            (packet->flags & AV_PKT_FLAG_DISCARD))
            continue;
        const std::int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : at;
        double start = double(shown) * time_base;
        double end = double(shown + packet->duration) * time_base;
        if (record->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const DroppedSound dropped = DroppedSoundOf(*packet.get(), *record->codecpar);
            start = std::max(
                start, heard_from.try_emplace(record->index, start + dropped.start).first->second);
            end -= dropped.end;
        }
        first = std::min(first, start);
        last = std::max(last, end);
        if (record->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE)
            repeated_times += !shown_times[record->index].insert(packet->pts).second;
        if (record->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            decoding_lead = std::max(decoding_lead, double(shown - at) * time_base);
        if (record->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (sound_end != sound_ends.end())
            sound_gap = std::max(sound_gap, double(at) * time_base - sound_end->second);
        sound_ends[record->index] = double(at + packet->duration) * time_base;
    }
    return {
        std::max(std::abs(input.duration() - peer_seconds), std::abs(last - first - peer_seconds)),
        sound_gap, repeated_times, decoding_lead};
}

class TimingRuleAblation : public ::testing::TestWithParam<AblationRow> {
protected:
    const test::ScratchFolder folder_;
    const test::ScratchDataFolder data_folder_;
};

TEST_P(TimingRuleAblation, TheRuleKeepsFfmpegsLengthWhichGoesWithoutIt) {
    const AblationRow& row = GetParam();
    const RowFile made = row.make(folder_.path());
    ASSERT_GT(made.peer_seconds, 0);
    const Reading with_rule = Read(made.file, made.peer_seconds, {});
    EXPECT_TRUE(LikeFfmpeg(with_rule, row))
        << "length off by " << with_rule.length_miss << " s, sound gap " << with_rule.sound_gap
        << ", " << with_rule.repeated_times << " pictures at a time already shown, a picture "
        << with_rule.decoding_lead << " s decoded before it shows";
    EXPECT_FALSE(LikeFfmpeg(Read(made.file, made.peer_seconds, {row.rule}), row))
        << "no longer needed by this row: " << row.rule;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimingRuleAblation, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.shape); });

// A rule earns its place by a row that reads worse without it: a rule added without one, or a
// row left naming a rule that was merged away, shows here rather than in a table that drifts.
TEST(TimingRuleAblationTable, EveryRuleOfTheReaderHasARowAndEveryRowARule) {
    std::set<std::string, std::less<>> rules;
    for (const TFFmpegInputFile::TTimingRule& rule : TFFmpegInputFile::TimingRules())
        rules.emplace(rule.name);
    std::set<std::string, std::less<>> with_rows;
    for (const AblationRow& row : kRows) {
        EXPECT_TRUE(rules.contains(row.rule)) << "the row " << row.shape << " names no rule";
        with_rows.emplace(row.rule);
    }
    for (const std::string& rule : rules)
        EXPECT_TRUE(with_rows.contains(rule)) << rule << " has no row that needs it";
}

} // namespace timing_rule_ablation_test
} // namespace pelvor
