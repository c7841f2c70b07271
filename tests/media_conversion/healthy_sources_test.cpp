// Healthy files that look like damage: times that step where the samples run on (Ogg Vorbis
// with short blocks), sound a decoder trims (Opus pre-skip, AAC priming, an MP3's encoder
// delay), sound that starts after or before the pictures, a screen capture that pauses, a
// join whose clip has no sound, times a stream copy stamps, a join that reorders more deeply,
// pictures sparse on their stream's ticks.
// Decoded, converted and copied, each keeps what ffmpeg decodes of it: no warning is said but
// the ones a row expects, nothing is refused, no silence is put into its sound, the sound
// starts and ends where it does, and every picture shows at its time. The rules that
// take something for damage are tested on damaged files elsewhere; these rows hold them to
// healthy ones. A new source is one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/made_once.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/avi_stream_start.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/healthy_corpus.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace healthy_sources_test {

namespace fs = std::filesystem;

// One file ffmpeg makes: its name and ffmpeg's arguments, then what is written into it by
// hand where ffmpeg writes no such file.
struct Part {
    const char* file;
    const char* make;
    void (*finish)(const fs::path&) = nullptr;
};

struct HealthySource {
    const char* name;
    std::vector<Part> parts; // more than one: joined one after another
    // ffmpeg's own rendering of a join ({partN}: the clips), which the output is held against
    // (a clip without sound heard as silence).
    const char* joined = nullptr;
    // Where ffmpeg's own reading of the source's sound is wrong, and so no reference here:
    // the test that holds the sound's times instead.
    const char* sound_held_by = nullptr;
    // A mend this row waits for: the row is skipped until it lands (its copy alone, for
    // `copy_waits_for`).
    const char* waits_for = nullptr;
    const char* copy_waits_for = nullptr;
    // The one file the row reads, made from its parts by a further ffmpeg run ({partN}: the
    // parts, {list}: a concat list of them), as a stream copy of them makes it.
    Part made = {};
    // ffmpeg's stream copy keeps times the source's writer stamped wrongly: the copy is held
    // against the source as ffmpeg decodes it (its best-effort times) instead.
    bool copy_held_against_source = false;
    // ffmpeg's best-effort time of the last picture is the writer's wrong stamp (no packet
    // follows to tell its time by the decoding order): the reference shows it a picture after
    // the one before.
    bool peer_keeps_last_stamp = false;
    // Parts of the warnings the row's runs say, the only ones they may say (a pause the
    // source really has).
    std::vector<std::string> says = {};
};

// Pictures and sound as ffmpeg writes them into an AVI, both from 0, for a header to move.
constexpr const char* kAviLateMaking =
    "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i sine=f=440:r=48000:d=2 "
    "-vf {bars} -c:v mpeg4 -q:v 3 -c:a libmp3lame";

const HealthySource kSources[] = {
    {"ogg_vorbis_short_blocks",
     {{"clicks.ogg", "-f lavfi -i \"aevalsrc='0.1*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.003)\\,"
                     "0.9*sin(2*PI*3000*t)\\,0)':s=44100:d=3\" -ac 2 -c:a libvorbis -q:a 4"}}},
    {"opus", {{"tone.opus", "-f lavfi -i sine=f=440:r=48000:d=3 -c:a libopus"}}},
    {"mp3_xing", {{"tone.mp3", "-f lavfi -i sine=f=440:r=44100:d=3 -c:a libmp3lame"}}},
    {"aac_priming", {{"tone.m4a", "-f lavfi -i sine=f=440:r=48000:d=3 -c:a aac"}}},
    {"eac3_late_mkv",
     {{"late.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -itsoffset 0.7 -f lavfi "
                   "-i sine=f=440:r=48000:d=2.3 -vf {bars} -c:v mpeg4 -q:v 3 -c:a eac3"}}},
    {"eac3_late_mp4",
     {{"late.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -itsoffset 0.7 -f lavfi "
                   "-i sine=f=440:r=48000:d=2.3 -vf {bars} -c:v mpeg4 -q:v 3 -c:a eac3"}}},
    {"eac3_late_ts",
     {{"late.ts", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -itsoffset 0.7 -f lavfi "
                  "-i sine=f=440:r=48000:d=2.3 -vf {bars} -c:v mpeg4 -q:v 3 -c:a eac3"}}},
    {"sound_early",
     {{"early.mkv", "-itsoffset 0.5 -f lavfi -i color=gray:size=96x72:rate=25:duration=2.5 "
                    "-f lavfi -i sine=f=440:r=48000:d=3 -vf {bars} -c:v mpeg4 -q:v 3 -c:a aac"}}},
    // A screen capture sends no picture while nothing moves.
    {.name = "vfr_pause",
     .parts = {{"pause.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=8 -f lavfi -i "
                             "sine=f=440:r=48000:d=8 -vf {bars},\"select='not(between(t,3,5))'\" "
                             "-fps_mode vfr -c:v libx264 -preset ultrafast -c:a aac"}}},
    // H.264's presentation times lead its decoding times by seconds at half a picture a
    // second.
    {"slide_show_b_pictures",
     {{"slides.mp4", "-f lavfi -i color=gray:size=96x72:rate=1/2:duration=20 -vf {bars} -c:v "
                     "libx264 -preset ultrafast -bf 3 -pix_fmt yuv420p"}}},
    // A Matroska slide show with B pictures and a still of a minute: its reference pictures
    // show a minute after they decode, the B picture between them before.
    {.name = "mkv_still_b_pictures",
     .parts = {{"still.mkv",
                "-f lavfi -i color=gray:size=96x72:rate=25 -frames:v 22 -vf "
                "{bars},\"setpts='(N*0.5+gte(N\\,10)*60)/TB'\" -fps_mode vfr -c:v libx264 "
                "-preset ultrafast -bf 3 -pix_fmt yuv420p"}}},
    // Tracks whose own clocks are slow or fine, each agreeing with the movie: a picture every
    // four seconds beside sound, and the 90 kHz and millisecond clocks other writers use (the
    // latter with pictures at irregular times).
    {"mp4_quarter_rate_slides",
     {{"slides.mp4", "-f lavfi -i color=gray:size=96x72:rate=1/4:duration=12 -f lavfi -i "
                     "sine=f=440:r=48000:d=12 -vf {bars} -c:v libx264 -preset ultrafast -bf 2 "
                     "-c:a aac"}}},
    {"mp4_clock_90000",
     {{"clock.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                    "sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset ultrafast -bf 2 "
                    "-c:a aac -video_track_timescale 90000"}}},
    {"mp4_clock_1000_vfr",
     {{"clock.mp4", "-f lavfi -i color=gray:size=96x72:rate=15:duration=3 -f lavfi -i "
                    "sine=f=440:r=48000:d=3 -vf {bars},\"select='gt(floor(n*0.6)\\,floor((n-1)*"
                    "0.6))'\" -fps_mode vfr -c:v libx264 -preset ultrafast -c:a aac "
                    "-video_track_timescale 1000"}}},
    // Pictures reordered deeply (H.264's B pyramid, HEVC's B pictures), whose composition
    // offsets and the edit that cuts the encoder's delay vary from picture to picture.
    {"mp4_b_pyramid",
     {{"pyramid.mp4", "-f lavfi -i testsrc2=size=96x72:rate=25:duration=3 -f lavfi -i "
                      "sine=f=440:r=48000:d=3 -vf {bars} -c:v libx264 -preset ultrafast "
                      "-x264-params bframes=3:b-pyramid=normal:b-adapt=0 -c:a aac"}}},
    {"mp4_hevc_b_pictures",
     {{"hevc.mp4", "-f lavfi -i testsrc2=size=96x72:rate=25:duration=3 -f lavfi -i "
                   "sine=f=440:r=48000:d=3 -vf {bars} -c:v libx265 -preset ultrafast "
                   "-x265-params bframes=4:log-level=error -c:a aac"}}},
    // Edit lists that start the pictures late (an empty edit first) or cut a copy's start
    // inside a group of pictures.
    {"mp4_pictures_start_late",
     {{"late.mp4", "-itsoffset 0.6 -f lavfi -i color=gray:size=96x72:rate=25:duration=2.4 "
                   "-f lavfi -i sine=f=440:r=48000:d=3 -vf {bars} -c:v libx264 -preset "
                   "ultrafast -bf 2 -fps_mode passthrough -c:a aac"}}},
    {.name = "mp4_copy_cut_inside_group",
     .parts = {{"whole.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
                             "sine=f=440:r=48000:d=4 -vf {bars} -c:v libx264 -preset ultrafast "
                             "-bf 2 -g 25 -c:a aac"}},
     .made = {"cut.mp4", "-ss 1.3 -i {part0} -c copy"}},
    // ffmpeg's muxer writes the second without sound as empty chunks.
    {"vorbis_avi_gap",
     {{"gap.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=6 -f lavfi -i "
                  "sine=f=440:r=48000:d=6 -vf {bars} -af \"aselect='not(between(t,3,4))'\" "
                  "-c:v mpeg4 -q:v 3 -c:a libvorbis"}},
     nullptr,
     "AviDemuxer.VorbisAfterAHoleKeepsItsTime (ffmpeg times Vorbis in AVI by its samples, "
     "running early past the gap)",
     nullptr,
     nullptr,
     {},
     false,
     false,
     {"Sound: the source has none from 3.011 s for 1.003 s"}},
    {"join_silent_first",
     {{"silent.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -vf {bars0} -c:v "
                     "mpeg4 -q:v 3"},
      {"sounding.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                       "sine=f=440:r=48000:d=2 -vf {bars50} -c:v mpeg4 -q:v 3 -c:a flac"}},
     "-i {part0} -i {part1} -f lavfi -i anullsrc=r=48000:cl=mono:d=2 -filter_complex "
     "\"[0:v][2:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]\" -map \"[v]\" -map \"[a]\" -c:v ffv1 "
     "-c:a flac"},
    {"join_silent_middle",
     {{"first.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                    "sine=f=440:r=48000:d=2 -vf {bars0} -c:v mpeg4 -q:v 3 -c:a flac"},
      {"silent.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -vf {bars50} -c:v "
                     "mpeg4 -q:v 3"},
      {"last.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                   "sine=f=440:r=48000:d=2 -vf {bars100} -c:v mpeg4 -q:v 3 -c:a flac"}},
     "-i {part0} -i {part1} -i {part2} -f lavfi -i anullsrc=r=48000:cl=mono:d=2 -filter_complex "
     "\"[0:v][0:a][1:v][3:a][2:v][2:a]concat=n=3:v=1:a=1[v][a]\" -map \"[v]\" -map \"[a]\" "
     "-c:v ffv1 -c:a flac",
     nullptr,
     nullptr,
     nullptr,
     {},
     false,
     false,
     {"Sound: the source has none from 2.000 s for 2.000 s"}},
    // Times a writer stamps: FFmpeg's stream copy of a program stream stamps each picture
    // that had no time of its own with its decoding time, a reference picture's among them.
    {.name = "mpeg2_ps_copy_pal",
     .parts = {{"ps.mpg",
                "-f lavfi -i testsrc=size=352x288:rate=25:duration=4 -f lavfi -i "
                "sine=d=4 -vf {bars} -c:v mpeg2video -bf 2 -g 12 -b:v 2M -c:a mp2 -f vob"}},
     .made = {"copy.mp4", "-i {part0} -c copy"},
     .copy_held_against_source = true,
     .peer_keeps_last_stamp = true},
    {.name = "mpeg2_ps_copy_ntsc",
     .parts = {{"ps.mpg", "-f lavfi -i testsrc=size=352x240:rate=30000/1001:duration=4 -f lavfi "
                          "-i sine=d=4 -vf {bars} -c:v mpeg2video -bf 2 -g 15 -b:v 2M -c:a mp2 "
                          "-f vob"}},
     .made = {"copy.mp4", "-i {part0} -c copy"},
     .copy_held_against_source = true,
     .peer_keeps_last_stamp = true},
    // A clip without B pictures joined to one with a pyramid of them: the reordering deepens
    // after more pictures than are read ahead (ffmpeg's copy bends the times to fit).
    {.name = "joined_mkv_deeper_reordering",
     .parts = {{"flat.mp4", "-f lavfi -i testsrc2=size=96x72:rate=25:duration=2.4 -vf {bars} -c:v "
                            "libx264 -x264-params bframes=0"},
               {"pyramid.mp4", "-f lavfi -i testsrc2=size=96x72:rate=25:duration=4 -vf {bars60} "
                               "-c:v libx264 -x264-params bframes=3:b-pyramid=normal:b-adapt=0"}},
     .made = {"joined.mkv", "-f concat -safe 0 -i {list} -c copy"},
     .copy_held_against_source = true},
    // Ogg's sound remuxed into Matroska, which rounds every time to a millisecond (ffmpeg's
    // stream copy reads the Ogg it writes into a pipe).
    {"vorbis_remuxed_mkv",
     {{"clicks.mkv",
       "-f lavfi -i \"aevalsrc='0.1*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.003)\\,"
       "0.9*sin(2*PI*3000*t)\\,0)':s=44100:d=3\" -ac 2 -c:a libvorbis -q:a 4 -f ogg - "
       "| ffmpeg -nostdin -y -v error -i - -c copy"}}},
    {"opus_remuxed_mkv",
     {{"tone.mkv", "-f lavfi -i sine=f=440:r=48000:d=3 -c:a libopus -f ogg - | ffmpeg -nostdin "
                   "-y -v error -i - -c copy"}}},
    // AVIs whose header starts a stream late (dwStart), as other writers make them: the
    // sound two seconds after the pictures (MP3, AC-3, PCM), or the pictures after the sound.
    {"avi_mp3_starts_late",
     {{"late.avi", kAviLateMaking, [](const fs::path& f) { SetAviStreamStart(f, 1, 1.992); }}}},
    {"avi_ac3_starts_late",
     {{"late.avi",
       "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
       "sine=f=440:r=48000:d=2 -vf {bars} -c:v mpeg4 -q:v 3 -c:a ac3",
       [](const fs::path& f) { SetAviStreamStart(f, 1, 2); }}}},
    {"avi_pcm_starts_late",
     {{"late.avi",
       "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
       "sine=f=440:r=48000:d=2 -vf {bars} -c:v mpeg4 -q:v 3 -c:a pcm_s16le",
       [](const fs::path& f) { SetAviStreamStart(f, 1, 2); }}}},
    {"avi_pictures_start_late",
     {{"late.avi", kAviLateMaking, [](const fs::path& f) { SetAviStreamStart(f, 0, 1); }}}},
    // Pictures one and three ticks apart in turn: three ticks after one is a slower step, not
    // a gap, however the times round.
    {"sparse_one_and_three_ticks",
     {{"sparse.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -vf "
                     "{bars},\"select='lt(mod(n\\,4)\\,2)'\" -fps_mode vfr -c:v mpeg4 -q:v 3"}}},
    // DV's frames say 16:15 pixels and its AVI header 1:1: a copy takes one aspect for both.
    // Its stereo PCM track's index counts bytes, four a sample: no clock is stretched.
    {"dv_avi",
     {{"dv.avi",
       "-f lavfi -i color=gray:size=720x576:rate=25:duration=3 -f lavfi -i "
       "sine=f=440:r=48000:d=3 -vf {bars} -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2"}}},
    // Pictures kept now and then from a 25 fps stream, 1 to 102 ticks apart (a screen capture
    // that sends one when something moves): no grid of their steps holds them, and runs of them
    // average about two a second; the 25th's ticks hold each at its time. Their pauses are
    // the capture's, not said.
    {.name = "mkv_sparse_uneven_picks",
     .parts = {{"sparse.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=30 -vf "
                              "{bars},\"select='lt(random(1)\\,0.042)'\" -fps_mode vfr -c:v "
                              "libx264 -preset ultrafast"}}},
    // A capture written at a tick a picture whose pictures come 6 or 7 ticks apart: no grid
    // holds them but the tick.
    {"avi_sparse_irregular_ticks",
     {{"sparse.avi", "-f lavfi -i color=gray:size=96x72:rate=15:duration=6 -vf "
                     "{bars},\"select='gt(floor(n*0.15)\\,floor((n-1)*0.15))'\" -fps_mode vfr "
                     "-c:v mpeg4 -q:v 3"}}},
};

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// The sources are made once per build tree: a row added or changed takes a new folder name.
fs::path Root() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / "healthy-sources-9";
}

fs::path PartPath(const HealthySource& source, const Part& part) {
    return Root() / (std::string(source.name) + "." + part.file);
}

fs::path JoinedPath(const HealthySource& source) {
    return Root() / (std::string(source.name) + ".joined.mkv");
}

// The file a row reads: the one made from its parts, else its first part.
fs::path SourcePath(const HealthySource& source) {
    return source.made.file ? PartPath(source, source.made) : PartPath(source, source.parts[0]);
}

// ffmpeg's arguments with the parts' paths in: {partN} each, {list} a concat list of them.
std::string WithParts(const HealthySource& source, std::string arguments) {
    const fs::path list = Root() / (std::string(source.name) + ".parts.txt");
    std::ofstream listed(list);
    for (std::size_t i = 0; i < source.parts.size(); ++i) {
        const fs::path part = PartPath(source, source.parts[i]);
        listed << "file '" << part.string() << "'\n";
        arguments = Replaced(arguments, "{part" + std::to_string(i) + "}", Quoted(part));
    }
    return Replaced(arguments, "{list}", Quoted(list));
}

void MakeSources() {
    MakeOnceUnderLock(Root(), [](const fs::path& where) {
        fs::create_directories(where);
        for (const HealthySource& source : kSources) {
            for (const Part& part : source.parts) {
                MakeMedia(WithNumberBars(part.make), PartPath(source, part));
                if (part.finish) part.finish(PartPath(source, part));
            }
            if (source.made.file)
                MakeMedia(WithParts(source, source.made.make), PartPath(source, source.made));
            if (source.joined) MakeMedia(WithParts(source, source.joined), JoinedPath(source));
        }
        std::ofstream(where / "complete") << "1";
    });
}

// The roads a source takes through the pipeline. A join has no decoding of its own (each
// clip decodes as a file) and its copy keeps the sound's times as they are.
enum class Road { Decode, Convert, Copy };

struct Case {
    const HealthySource* source;
    Road road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const HealthySource& source : kSources)
        for (const Road road : {Road::Decode, Road::Convert, Road::Copy})
            if (!source.joined || road == Road::Convert) cases.push_back({&source, road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    static const std::map<Road, std::string> names{
        {Road::Decode, "decode"}, {Road::Convert, "convert"}, {Road::Copy, "copy"}};
    return std::string(info.param.source->name) + "_" + names.at(info.param.road);
}

std::vector<std::string> InputLines(const HealthySource& source) {
    if (source.made.file) return {SourcePath(source).string()};
    std::vector<std::string> lines;
    for (const Part& part : source.parts)
        lines.push_back((lines.empty() ? "" : "#" + std::to_string(lines.size()) + "#") +
                        PartPath(source, part).string());
    return lines;
}

// Lossless pictures and sound into Matroska, or each stream copied as it is.
fs::path Converted(const HealthySource& source, Road road, const ScratchFolder& folder) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile(road == Road::Copy ? "codec=raw\n" : "codec=ffv1\n");
    profile.SetAudioProfile(road == Road::Copy ? "codec=raw\n" : "codec=flac\n");
    const fs::path output = folder / "out.mkv";
    EXPECT_EQ(UnexpectedLines(ConvertLogged(InputLines(source), profile, output), source.says), "");
    return output;
}

// The times the output and its source are held against each other at: the second picture
// (the first may be shown from earlier, while a sound that starts first plays), else the
// first sample.
struct Anchors {
    double source = 0;
    double output = 0;
};
Anchors AnchorsOf(const ShownPictures& source, const ShownPictures& output) {
    if (source.numbers.size() < 2) return {source.sound_start, output.sound_start};
    const auto second = std::find(output.numbers.begin(), output.numbers.end(), source.numbers[1]);
    if (second == output.numbers.end()) return {source.times[1], output.times.front()};
    return {source.times[1], output.times[std::size_t(second - output.numbers.begin())]};
}

void ExpectPicturesInPlace(const ShownPictures& source, const ShownPictures& output,
                           const Anchors& anchors) {
    // Each picture once and in order; a conversion at a steady rate repeats the last one
    // shown through a pause.
    std::vector<int> distinct;
    for (const int number : output.numbers)
        if (distinct.empty() || distinct.back() != number) distinct.push_back(number);
    EXPECT_EQ(distinct, source.numbers);
    const double sound_lead = source.times.empty() || std::isnan(source.sound_start)
                                  ? 0
                                  : std::max(0.0, source.times.front() - source.sound_start);
    EXPECT_EQ(MisplacedPictures(source, output, 0, anchors.source, anchors.output, sound_lead), "");
}

std::string QuietRuns(const ShownPictures& shown, double anchor) {
    std::string runs;
    for (const double start : shown.quiet_runs)
        runs += std::to_string(std::lround((start - anchor) * 100) / 100.0) + " s ";
    return runs;
}

// The sound is heard from and to where the source has it, with no silent run the source
// lacks; a copy decodes to as many samples as the source (a conversion fills with silence
// up to a late sound, a copy leaves that to the player).
void ExpectSoundInPlace(const ShownPictures& source, const ShownPictures& output,
                        const Anchors& anchors, Road road) {
    if (std::isnan(source.first_heard)) return;
    ASSERT_FALSE(std::isnan(output.first_heard));
    // Held against a picture, which an output at a steady rate shows up to a picture late.
    const double tolerance = source.times.size() >= 2 ? source.times[1] - source.times[0] : 0.005;
    EXPECT_NEAR(output.first_heard - anchors.output, source.first_heard - anchors.source,
                tolerance);
    EXPECT_NEAR(output.last_heard - anchors.output, source.last_heard - anchors.source, tolerance);
    EXPECT_EQ(QuietRuns(output, anchors.output), QuietRuns(source, anchors.source));
    if (road == Road::Copy) {
        EXPECT_NEAR(output.sound_seconds, source.sound_seconds, 0.002);
    }
}

class HealthySources : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeSources();
    }
};

// What ffmpeg's stream copy of the source into Matroska decodes to: what a copy is held
// against (Matroska keeps no MP3 or AAC priming for the decoder to trim, whoever copies).
ShownPictures PeerCopy(const fs::path& source, const ScratchFolder& folder) {
    return ReadShownPictures(MakeMedia("-i " + Quoted(source) + " -c copy", folder / "peer.mkv"));
}

void ShowLastPictureAfterTheOneBefore(ShownPictures& shown) {
    const std::size_t count = shown.times.size();
    if (count >= 3) shown.times[count - 1] = 2 * shown.times[count - 2] - shown.times[count - 3];
}

TEST_P(HealthySources, KeepWhatFfmpegDecodesAndSayNoDamage) {
    const Case& c = GetParam();
    if (c.source->waits_for) GTEST_SKIP() << "waits for: " << c.source->waits_for;
    if (c.road == Road::Copy && c.source->copy_waits_for)
        GTEST_SKIP() << "waits for: " << c.source->copy_waits_for;
    const fs::path first = SourcePath(*c.source);
    const fs::path reference = c.source->joined ? JoinedPath(*c.source) : first;
    ScratchFolder folder;
    ShownPictures source = c.road == Road::Copy && !c.source->copy_held_against_source
                               ? PeerCopy(reference, folder)
                               : ReadShownPictures(reference);
    if (c.source->peer_keeps_last_stamp) ShowLastPictureAfterTheOneBefore(source);
    ASSERT_TRUE(source.opened);
    if (c.road == Road::Decode) {
        RecordingLog log;
        const ShownPictures decoded = PipelineDecoded(first);
        ASSERT_TRUE(decoded.opened);
        ASSERT_EQ(decoded.times.size(), source.times.size());
        for (std::size_t i = 0; i < source.times.size(); ++i)
            EXPECT_NEAR(decoded.times[i] - decoded.times.front(),
                        source.times[i] - source.times.front(), 0.001)
                << "picture " << i;
        EXPECT_NEAR(decoded.sound_seconds, source.sound_seconds, 0.002);
        EXPECT_EQ(UnexpectedLines(log.Lines(), c.source->says), "");
        return;
    }
    const ShownPictures output = ReadShownPictures(Converted(*c.source, c.road, folder));
    ASSERT_TRUE(output.opened);
    const Anchors anchors = AnchorsOf(source, output);
    ExpectPicturesInPlace(source, output, anchors);
    if (!c.source->sound_held_by) ExpectSoundInPlace(source, output, anchors, c.road);
}

INSTANTIATE_TEST_SUITE_P(Rows, HealthySources, testing::ValuesIn(Cases()), CaseName);

} // namespace healthy_sources_test
} // namespace pelvor::test
