#include "tests/media_conversion/healthy_corpus.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/input/cluster_decoding.h"
#include "media/input/input_file_cluster.h"
#include "tests/common/made_once.h"
#include "tests/media/avi_stream_start.h"
#include "tests/media/input_test_support.h"
#include "tests/media/mp4_boxes.h"

namespace pelvor::test {
namespace healthy_corpus {

namespace fs = std::filesystem;

constexpr unsigned kMkv = CorpusBit(CorpusRoad::CopyMkv);
constexpr unsigned kMp4 = CorpusBit(CorpusRoad::CopyMp4);
constexpr unsigned kTs = CorpusBit(CorpusRoad::CopyTs);
constexpr unsigned kCopied = kCorpusCopyRoads;
constexpr unsigned kEveryRoad = ~0u;

// A video track turned a quarter: the display matrix of its "tkhd" (version 0) turns it, as a
// phone writes it.
void TurnFirstTrack(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    in.close();
    const std::size_t matrix = FindMp4Box(bytes, "tkhd", 0) + 48;
    const std::uint32_t turned[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        StoreBE32(&bytes[matrix + 4 * std::size_t(i)], turned[i]);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void StartSoundTwoSecondsLate(const fs::path& file) {
    SetAviStreamStart(file, 1, 2);
}

void StartPicturesTwoSecondsLate(const fs::path& file) {
    SetAviStreamStart(file, 0, 2);
}

// Pictures 0.5 s apart, the tenth held `still` seconds, as a slide show or a screencast
// shows them, and sound `sound` long (all of it). The pictures are taken from a 25 fps
// source, so that the encoder's clock ticks 25 times a second, as slides cut from a recording
// are timed.
std::string StillPictures(const std::string& still, const std::string& sound) {
    return "-f lavfi -i color=gray:size=96x72:rate=25:duration=0.84 -f lavfi -i "
           "sine=f=440:r=48000:d=" +
           sound + " -vf {bars},setpts='(N/2+gt(N\\,9)*(" + still + "-0.5))/TB' -fps_mode vfr ";
}

constexpr const char* kChapterList =
    ";FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND="
    "1000\\ntitle=One\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=1000"
    "\\nEND=2000\\ntitle=Two\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART="
    "2000\\nEND=3000\\ntitle=Three\\n";

// The thirty pictures a second, then twenty-four, of a phone changing rate with the light.
constexpr const char* kRateChange =
    "-f lavfi -i color=gray:size=96x72:rate=30:duration=1.5 -f lavfi -i "
    "color=gray:size=96x72:rate=24:duration=1.5 -f lavfi -i sine=f=440:r=48000:d=3 "
    "-filter_complex \"[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];[1:v]settb=1/90000,"
    "setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0,{bars}[v]\" -map \"[v]\" -map 2:a "
    "-fps_mode vfr";

// A radio programme's slide every `apart` seconds over a tone for `length` seconds, recorded
// from `offset` seconds on (a second recording joined after the first finds its clock a minute
// on).
std::string SlowTsPart(const std::string& bars, const std::string& tone, const std::string& offset,
                       const std::string& apart = "4", const std::string& length = "20") {
    return "-f lavfi -i color=gray:size=96x72:rate=1/" + apart + ":duration=" + length +
           " -f lavfi -i sine=f=" + tone + ":r=48000:d=" + length + " -vf {" + bars +
           "} -c:v mpeg2video -r 1/" + apart + " -c:a mp2 -output_ts_offset " + offset +
           " -f mpegts";
}

// Eighteen pictures 0.5 s apart with stills of 3, 40 and 8 s between their runs, as a slide
// show's pictures come; taken from a 25 fps source, so that they step 0.52 and 0.48 s in turn.
const std::string kSlideShow =
    "-f lavfi -i color=gray:size=96x72:rate=25:duration=0.72 -f lavfi -i "
    "sine=f=440:r=48000:d=58 -vf "
    "{bars},setpts='(N/2+gte(N\\,5)*2.5+gte(N\\,9)*39.5+gte(N\\,13)*7.5)/TB' -fps_mode vfr ";
// The same show as a list of photos gives it: each picture half a second, exactly, but for the
// stills, and no sound.
const std::string kSilentSlideShow =
    "-f lavfi -i color=gray:size=96x72:rate=2:duration=9 -vf "
    "{bars},setpts='(N/2+gte(N\\,5)*2.5+gte(N\\,9)*39.5+gte(N\\,13)*7.5)/TB' -fps_mode vfr "
    "-pix_fmt yuv420p ";

// One of two 2 s recordings made on one clock (a receiver's, a camcorder's), joined later with
// `cat`: its pictures numbered from `bars`, its clock `offset` seconds on (the second starts
// where the first's pictures end, or later).
std::string TsRecording(const std::string& bars, const std::string& codecs,
                        const std::string& offset) {
    return "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
           "sine=f=440:r=48000:d=2 -vf {" +
           bars + "} " + codecs + " -output_ts_offset " + offset;
}
constexpr const char* kMpeg2Mp2 = "-c:v mpeg2video -bf 2 -c:a mp2";
// The two recordings listed for ffmpeg's concat reading, which plays the second after the
// first, as the joined file plays, where their overlap would show two pictures at one time.
const CorpusStep kConcatList = {"list.txt", "printf \"file '%s'\\nfile '%s'\\n\" {0} {1} >", true,
                                true};
constexpr const char* kConcatReading = "-fflags +genpts -f concat -safe 0 -i {2} -c copy";

// A film as a DVD carries it (soft telecine): 23.976 pictures a second, each flagged to show
// for two or three fields of 29.97 fps video, so its pictures step by 33 and 50 ms in turn
// and lie up to a field off the line the one before draws. Its pictures numbered from `bars`.
CorpusStep FilmPictures(const char* file, const std::string& bars) {
    return {file,
            "ffmpeg -nostdin -v error -f lavfi -i color=gray:size=176x120:rate=24000/1001:"
            "duration=4 -vf {" +
                bars +
                "} -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 1500 -a 1 -n n -p "
                "-R 2 2>/dev/null -o",
            true};
}
// The film's recordings in program streams, their sound AC-3: step 0 the sound, then for each
// recording its pictures and its program stream; a joined row adds the `cat` of them.
std::vector<CorpusStep> FilmRecordings(int count) {
    std::vector<CorpusStep> steps = {
        {"film.ac3", "-f lavfi -i sine=f=440:r=48000:d=4 -c:a ac3 -b:a 96k"}};
    const char* const pictures[] = {"first.m2v", "second.m2v"};
    const char* const programs[] = {"first.mpg", "second.mpg"};
    for (int i = 0; i < count; ++i) {
        steps.push_back(FilmPictures(pictures[i], i == 0 ? "bars" : "bars96"));
        steps.push_back({programs[i],
                         "mplex -v 0 -f 3 {" + std::to_string(steps.size() - 1) + "} {0} -o",
                         true});
    }
    return steps;
}
// The same recordings remuxed into transport streams, joined with `cat` when two.
std::vector<CorpusStep> FilmInTransportStreams(int count) {
    std::vector<CorpusStep> steps = FilmRecordings(count);
    const char* const streams[] = {"first.ts", "second.ts"};
    for (int i = 0; i < count; ++i)
        steps.push_back({streams[i], "-i {" + std::to_string(2 + 2 * i) + "} -c copy -f mpegts"});
    return steps;
}
// The joined film is read as long as its two recordings, but ffmpeg's concat reading of them,
// the reference, times their pulldown pictures otherwise than its reading of either alone: the
// rows wait for a reference that holds for pulldown.
constexpr KnownFault kJoinedFilmStart = {
    kEveryRoad, "ffmpeg's concat reading of pulldown recordings is no reference for them yet"};
// A sound that ends before its recording's pictures: the pictures' roads keep the silence up to
// the joint, so the second recording's sound starts with its pictures, and so does ffmpeg's
// concat reading; MP3 keeps it too, where ffmpeg's conversion of the sound alone plays on.
constexpr KnownFault kSilenceAtJointInSoundAlone = {
    CorpusBit(CorpusRoad::Mp3),
    "MP3 keeps the silence up to a joint that ffmpeg's reading of the sound alone leaves out"};
// ffmpeg's concat reading of the two recordings, listed as step `list` (the PS's at 2 and 4, the
// TS's at 5 and 6).
std::vector<CorpusStep> JoinedFilm(std::vector<CorpusStep> steps, const char* joined) {
    const std::string first = steps.size() > 5 ? "{5}" : "{2}";
    const std::string second = steps.size() > 5 ? "{6}" : "{4}";
    steps.push_back({"list.txt",
                     "printf \"file '%s'\\nfile '%s'\\n\" " + first + " " + second + " >", true,
                     true});
    steps.push_back({joined, "cat " + first + " " + second + " >", true});
    return steps;
}

const std::vector<CorpusSource> kCorpus = {
    // AVI: the codecs cameras, capture cards and old encoders write.
    {.name = "avi_dv_pal_pcm",
     .steps = {{"dv.avi", "-f lavfi -i color=gray:size=720x576:rate=25:duration=3 -f lavfi -i "
                          "sine=f=440:r=48000:d=3 -vf {bars} -c:v dvvideo -pix_fmt yuv420p "
                          "-aspect 16:9 -c:a pcm_s16le -ac 2"}},
     .copies = kMkv},
    {.name = "avi_dv_ntsc_pcm_32k",
     .steps = {{"dv.avi", "-f lavfi -i color=gray:size=720x480:rate=30000/1001:duration=3 -f "
                          "lavfi -i sine=f=440:r=32000:d=3 -vf {bars} -c:v dvvideo -pix_fmt "
                          "yuv411p -c:a pcm_s16le -ac 2"}},
     .copies = kMkv},
    {.name = "avi_mjpeg_mp3_sound_late",
     .steps = {{"late.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
                            "sine=f=440:r=44100:d=2 -vf {bars} -c:v mjpeg -q:v 3 -c:a "
                            "libmp3lame"}},
     .copies = kMkv | kMp4,
     .finish = StartSoundTwoSecondsLate},
    {.name = "avi_huffyuv_rgb_pcm",
     .steps = {{"rgb.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                           "sine=f=440:r=48000:d=2 -vf {bars},format=rgb24 -c:v huffyuv -c:a "
                           "pcm_s16le"}},
     .copies = kMkv},
    {.name = "avi_mpeg4_ac3_still_b",
     .steps = {{"still.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                             "sine=f=440:r=48000:d=7 -vf {bars},setpts='(N+gt(N\\,24)*125)/25/"
                             "TB' -fps_mode vfr -c:v mpeg4 -q:v 3 -bf 2 -c:a ac3"}},
     .copies = kMkv | kMp4},
    {.name = "avi_h264_mp3_video_late",
     .steps = {{"late.avi", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                            "sine=f=440:r=44100:d=4 -vf {bars} -c:v libx264 -preset ultrafast "
                            "-bf 2 -c:a libmp3lame"}},
     .copies = 0,
     .finish = StartPicturesTwoSecondsLate},
    // Matroska and WebM: slide shows and screencasts, joins, pauses and rate changes.
    {.name = "mkv_h264_aac_still_5s_b",
     .steps = {{"still.mkv", StillPictures("5", "15") + "-c:v libx264 -preset ultrafast -bf 3 "
                                                        "-c:a aac"}},
     .copies = kMkv | kMp4},
    {.name = "mkv_h264_aac_still_60s_b",
     .steps = {{"still.mkv", StillPictures("60", "70") + "-c:v libx264 -preset ultrafast -bf 3 "
                                                         "-c:a aac"}},
     .copies = kMkv},
    {.name = "mkv_h264_vorbis_still_5s",
     .steps = {{"still.mkv", StillPictures("5", "15") + "-c:v libx264 -preset ultrafast -bf 0 "
                                                        "-c:a libvorbis"}},
     .copies = kMkv},
    {.name = "mkv_h264_flac_rate_change",
     .steps = {{"rates.mkv", kRateChange}},
     .copies = kMkv | kMp4},
    {.name = "mkv_concat_joined",
     .steps = {{"first.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                             "sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset ultrafast "
                             "-bf 2 -c:a aac"},
               {"second.mkv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                              "sine=f=440:r=48000:d=2 -vf {bars50} -c:v libx264 -preset "
                              "ultrafast -bf 2 -c:a aac"},
               kConcatList,
               {"joined.mkv", "-f concat -safe 0 -i {2} -c copy"}},
     .copies = kMkv | kMp4},
    {.name = "webm_vp9_opus_video_late",
     .steps = {{"late.webm", "-itsoffset 2 -f lavfi -i color=gray:size=96x72:rate=25:duration=2 "
                             "-f lavfi -i sine=f=440:r=48000:d=4 -vf {bars} -c:v libvpx-vp9 "
                             "-deadline realtime -cpu-used 8 -b:v 200k -c:a libopus"}},
     .copies = kMkv},
    {.name = "webm_vp8_vorbis_pause",
     .steps = {{"pause.webm", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi "
                              "-i sine=f=440:r=48000:d=4 -vf {bars},select='not(between(t\\,1\\,"
                              "2.5))' -fps_mode vfr -c:v libvpx -deadline realtime -cpu-used 8 "
                              "-b:v 200k -c:a libvorbis"}},
     .copies = kMkv},
    // MP4 and MOV, as phones, cameras and the web write them.
    {.name = "mp4_h264_aac_plain_b",
     .steps = {{"plain.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi -i "
                             "sine=f=440:r=48000:d=3 -vf {bars} -c:v libx264 -preset ultrafast "
                             "-bf 3 -c:a aac"}},
     .copies = kCopied},
    {.name = "mp4_fast_start_sound_late",
     .steps = {{"late.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -itsoffset 2 "
                            "-f lavfi -i sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset "
                            "ultrafast -bf 2 -c:a aac -movflags +faststart"}},
     .copies = kMkv | kMp4},
    {.name = "mp4_fragmented",
     .steps = {{"fragments.mp4",
                "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi -i "
                "sine=f=440:r=48000:d=3 -vf {bars} -c:v libx264 -preset ultrafast -bf 2 -g 25 "
                "-c:a aac -movflags frag_keyframe+empty_moov+default_base_moof"}},
     .copies = kCopied},
    {.name = "mp4_rotated",
     .steps = {{"turned.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                              "sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset ultrafast "
                              "-bf 2 -c:a aac"}},
     .copies = kMp4,
     .finish = TurnFirstTrack,
     .rotation = -90},
    {.name = "mp4_chapters",
     .steps = {{"chapters.txt", "printf '%b' '{chapters}' >", true},
               {"chapters.mp4", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi "
                                "-i sine=f=440:r=48000:d=3 -i {0} -map 0:v -map 1:a "
                                "-map_chapters 2 -vf {bars} -c:v libx264 -preset ultrafast "
                                "-c:a aac"}},
     .copies = kMkv | kMp4,
     .chapters = 3},
    {.name = "mp4_edit_list_video_late",
     .steps = {{"late.mp4", "-itsoffset 2 -f lavfi -i color=gray:size=96x72:rate=25:duration=2 "
                            "-f lavfi -i sine=f=440:r=48000:d=4 -vf {bars} -c:v libx264 -preset "
                            "ultrafast -bf 2 -fps_mode passthrough -c:a aac"}},
     .copies = kCopied},
    {.name = "mov_h264_pcm_still_5s_b",
     .steps = {{"still.mov", StillPictures("5", "15") + "-c:v libx264 -preset ultrafast -bf 3 "
                                                        "-c:a pcm_s16le"}},
     .copies = kMkv},
    // Slide shows of several stills, a radio programme's picture every ten seconds (the first
    // past the usual probe window), and 24-bit sound kept whole by a lossless road.
    {.name = "mp4_h264_aac_slide_show_b",
     .steps = {{"slides.mp4", kSlideShow + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac "
                                           "-video_track_timescale 1000"}},
     .copies = kCopied},
    {.name = "mp4_h264_aac_slide_show_no_edit_list",
     .steps = {{"slides.mp4", kSlideShow + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac "
                                           "-video_track_timescale 1000 -use_editlist 0"}},
     .copies = kCopied},
    {.name = "mkv_h264_vorbis_slide_show",
     .steps = {{"slides.mkv", kSlideShow + "-c:v libx264 -preset ultrafast -bf 0 -c:a libvorbis"}},
     .copies = kMkv},
    {.name = "mp4_h264_slide_show_silent",
     .steps = {{"slides.mp4", kSilentSlideShow + "-c:v libx264 -preset ultrafast -bf 3 "
                                                 "-video_track_timescale 1000"}},
     .copies = kMkv | kMp4,
     .silent = true},
    {.name = "mkv_h264_slide_show_silent",
     .steps = {{"slides.mkv", kSilentSlideShow + "-c:v libx264 -preset ultrafast -bf 3"}},
     .copies = kMkv,
     .silent = true},
    {.name = "ts_picture_every_10s_mp2",
     .steps = {{"radio.ts", SlowTsPart("bars", "440", "0", "10", "60")}},
     .copies = kMkv | kTs},
    {.name = "mov_h264_pcm_24bit",
     .steps = {{"deep.mov", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                            "sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset ultrafast "
                            "-c:a pcm_s24le"}},
     .copies = kMkv},
    // MPEG transport and program streams: broadcasts, DVDs and camcorders.
    {.name = "ts_h264_aac_rate_change",
     .steps = {{"rates.ts", std::string(kRateChange) + " -c:v libx264 -preset ultrafast -c:a aac"}},
     .copies = kCopied},
    // Two recordings of one clock joined with `cat`: the second's first times overlap the
    // first's last picture and sound frame, or lie a little after them.
    {.name = "ts_mpeg2_mp2_cat_joined",
     .steps = {{"first.ts", TsRecording("bars", kMpeg2Mp2, "0")},
               {"second.ts", TsRecording("bars50", kMpeg2Mp2, "2")},
               kConcatList,
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kMkv | kTs,
     .peer_reference = kConcatReading},
    // A recording whose sound ends a few frames before its pictures, joined to itself: the
    // second starts after the first's last picture, its sound with it.
    {.name = "ts_mpeg2_mp2_sound_ending_first_joined_to_itself",
     .steps = {{"recording.ts", "-f lavfi -i color=gray:size=96x72:rate=25:duration=2 -f lavfi -i "
                                "sine=f=440:r=48000:d=1.9 -vf {bars} " +
                                    std::string(kMpeg2Mp2)},
               {"list.txt", "printf \"file '%s'\\nfile '%s'\\n\" {0} {0} >", true, true},
               {"joined.ts", "cat {0} {0} >", true}},
     .copies = kMkv | kTs,
     .peer_reference = "-fflags +genpts -f concat -safe 0 -i {1} -c copy",
     .known_faults = {kSilenceAtJointInSoundAlone}},
    {.name = "ts_h264_aac_cat_joined",
     .steps = {{"first.ts",
                TsRecording("bars", "-c:v libx264 -preset ultrafast -bf 2 -c:a aac", "0")},
               {"second.ts",
                TsRecording("bars50", "-c:v libx264 -preset ultrafast -bf 2 -c:a aac", "2")},
               kConcatList,
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kCopied,
     .peer_reference = kConcatReading},
    // B pictures referring to B pictures: each recording's pictures show two steps after they
    // decode, and its sound leads them.
    {.name = "ts_h264_pyramid_aac_cat_joined",
     .steps = {{"first.ts",
                TsRecording("bars", "-c:v libx264 -preset veryfast -bf 3 -c:a aac", "0")},
               {"second.ts",
                TsRecording("bars50", "-c:v libx264 -preset veryfast -bf 3 -c:a aac", "2")},
               kConcatList,
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kCopied,
     .peer_reference = kConcatReading},
    // One recording joined to itself: its clock and every continuity count start again at the
    // joint, and its pictures start a fraction of a frame after its sound (AAC's priming), as
    // ffmpeg's conversion of the joined file lays them.
    {.name = "ts_h264_aac_29_97_joined_to_itself",
     .steps = {{"recording.ts",
                "-f lavfi -i color=gray:size=96x72:rate=30000/1001:duration=2 -f lavfi -i "
                "sine=f=440:r=48000:d=2 -vf {bars} -c:v libx264 -preset ultrafast -bf 2 -c:a aac"},
               {"joined.ts", "cat {0} {0} >", true}},
     .copies = kCopied,
     .peer_reference = "-i {1} -c:v ffv1 -c:a flac"},
    {.name = "ts_mp2_cat_joined",
     .steps = {{"first.ts", "-f lavfi -i sine=f=440:r=48000:d=2 -c:a mp2"},
               {"second.ts", "-f lavfi -i sine=f=880:r=48000:d=2 -c:a mp2 -output_ts_offset 2"},
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kMkv | kTs},
    {.name = "ps_mpeg2_mp2_cat_joined",
     .steps = {{"first.mpg", TsRecording("bars", kMpeg2Mp2, "0") + " -f vob"},
               {"second.mpg", TsRecording("bars50", kMpeg2Mp2, "2") + " -f vob"},
               kConcatList,
               {"joined.mpg", "cat {0} {1} >", true}},
     .copies = kMkv | kTs,
     .peer_reference = kConcatReading},
    {.name = "ts_mpeg2_mp2_cat_joined_later",
     .steps = {{"first.ts", TsRecording("bars", kMpeg2Mp2, "0")},
               {"second.ts", TsRecording("bars50", kMpeg2Mp2, "2.2")},
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kMkv | kTs,
     .says = {kSoundGapLine}},
    {.name = "ts_mpeg2_mp2_33_bit_wrap",
     .steps = {{"wrap.ts", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
                           "sine=f=440:r=48000:d=4 -vf {bars} -c:v mpeg2video -bf 2 -c:a mp2 "
                           "-output_ts_offset 95440.3"}},
     .copies = kMkv | kTs},
    {.name = "ts_mpeg2_mp2_pause",
     .steps = {{"pause.ts", "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -f lavfi -i "
                            "sine=f=440:r=48000:d=4 -vf {bars},select='not(between(t\\,1\\,2.5))' "
                            "-fps_mode vfr -c:v mpeg2video -bf 2 -c:a mp2"}},
     .copies = kMkv | kTs},
    {.name = "ts_slow_pictures_mp2",
     .steps = {{"slow.ts", SlowTsPart("bars", "440", "0")}},
     .copies = kMkv | kTs},
    {.name = "ts_slow_pictures_clock_jump",
     .steps = {{"first.ts", SlowTsPart("bars", "440", "0")},
               {"second.ts", SlowTsPart("bars5", "880", "80")},
               {"joined.ts", "cat {0} {1} >", true}},
     .copies = kMkv,
     .peer_reference = "-i {2} -c:v ffv1 -c:a flac"},
    {.name = "ps_mpeg2_ac3_b",
     .steps = {{"dvd.mpg", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi -i "
                           "sine=f=440:r=48000:d=3 -vf {bars} -c:v mpeg2video -bf 2 -g 12 -c:a "
                           "ac3 -f vob"}},
     .copies = kCopied},
    {.name = "ps_slow_pictures_mp2",
     .steps = {{"slow.mpg", "-f lavfi -i color=gray:size=96x72:rate=1:duration=5 -f lavfi -i "
                            "sine=f=440:r=48000:d=5 -vf {bars} -c:v mpeg2video -c:a mp2 -f vob"}},
     .copies = kMkv | kTs},
    // Music as it is bought: AAC with its cover picture.
    {.name = "m4a_aac_cover",
     .steps = {{"cover.png", "-f lavfi -i color=red:size=64x64 -frames:v 1"},
               {"cover.m4a", "-f lavfi -i sine=f=440:r=48000:d=3 -i {0} -map 0 -map 1 -c:a aac "
                             "-c:v png -disposition:v attached_pic"}},
     .copies = kMkv},
    // Ogg.
    {.name = "ogg_theora_vorbis",
     .steps = {{"theora.ogv", "-f lavfi -i color=gray:size=96x72:rate=25:duration=3 -f lavfi -i "
                              "sine=f=440:r=48000:d=3 -vf {bars} -c:v libtheora -q:v 7 -c:a "
                              "libvorbis"}},
     .copies = kMkv},
    // Film given pulldown (soft telecine), as DVDs and broadcasts carry it, alone and joined.
    {.name = "ps_film_pulldown_ac3", .steps = FilmRecordings(1), .copies = kMkv | kTs},
    {.name = "ps_film_pulldown_ac3_cat_joined",
     .steps = JoinedFilm(FilmRecordings(2), "joined.mpg"),
     .copies = kMkv | kTs,
     .peer_reference = "-fflags +genpts -f concat -safe 0 -i {5} -c copy -f vob",
     .known_faults = {kJoinedFilmStart}},
    {.name = "ts_film_pulldown_ac3", .steps = FilmInTransportStreams(1), .copies = kMkv | kTs},
    {.name = "ts_film_pulldown_ac3_cat_joined",
     .steps = JoinedFilm(FilmInTransportStreams(2), "joined.ts"),
     .copies = kMkv | kTs,
     .peer_reference = "-fflags +genpts -f concat -safe 0 -i {7} -c copy -f vob",
     .known_faults = {kJoinedFilmStart}},
};

// The corpus is made once per build tree: a row added or changed takes a new folder name.
fs::path CorpusRoot() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / "healthy-corpus-20";
}

fs::path StepPath(const CorpusSource& source, const CorpusStep& step) {
    return CorpusRoot() / (std::string(source.name) + "." + step.file);
}

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// `make` with the row's first `made` files and the chapter list in.
std::string StepCommand(const CorpusSource& source, std::string make, std::size_t made) {
    std::string command = WithNumberBars(std::move(make));
    for (std::size_t i = 0; i < made; ++i)
        command = Replaced(command, "{" + std::to_string(i) + "}",
                           Quoted(StepPath(source, source.steps[i])));
    return Replaced(command, "{chapters}", kChapterList);
}

// What decides a step's bytes: its recipe, with each file it reads standing as the recipe of
// that file. A file that names its inputs (a concat list) is its row's own.
std::string StepRecipe(const CorpusSource& source, std::size_t step,
                       const std::vector<std::string>& recipes) {
    const CorpusStep& made = source.steps[step];
    if (made.names_inputs) return StepPath(source, made).string();
    std::string recipe = std::string(made.file) + (made.shell ? "\nshell " : "\n") + made.make;
    for (std::size_t i = 0; i < step; ++i)
        recipe = Replaced(recipe, "{" + std::to_string(i) + "}", "<" + recipes[i] + ">");
    return recipe;
}

// Makes the row's files; one another row made by the same recipe (the recordings several
// joined rows share) is copied from `made`, which keeps each file made by its recipe.
void MakeSource(const CorpusSource& source, std::map<std::string, fs::path>& made) {
    std::vector<std::string> recipes;
    for (std::size_t i = 0; i < source.steps.size(); ++i) {
        const CorpusStep& step = source.steps[i];
        const fs::path file = StepPath(source, step);
        recipes.push_back(StepRecipe(source, i, recipes));
        if (const auto found = made.find(recipes.back()); found != made.end())
            fs::copy_file(found->second, file);
        else if (step.shell)
            PeerOutput(StepCommand(source, step.make, i) + " " + Quoted(file));
        else
            MakeMedia(StepCommand(source, step.make, i), file);
        // The row's finish writes into its last file: that one is no longer its recipe's.
        if (i + 1 < source.steps.size() || !source.finish) made.emplace(recipes.back(), file);
    }
    if (source.finish) source.finish(CorpusFile(source));
    if (source.peer_reference)
        MakeMedia(StepCommand(source, source.peer_reference, source.steps.size()),
                  CorpusReference(source));
}

} // namespace healthy_corpus

const std::vector<CorpusSource>& HealthyCorpus() {
    return healthy_corpus::kCorpus;
}

fs::path CorpusFile(const CorpusSource& source) {
    return healthy_corpus::StepPath(source, source.steps.back());
}

fs::path CorpusReference(const CorpusSource& source) {
    if (!source.peer_reference) return CorpusFile(source);
    return healthy_corpus::CorpusRoot() / (std::string(source.name) + ".peer.mkv");
}

void MakeHealthyCorpus() {
    MakeOnceUnderLock(healthy_corpus::CorpusRoot(), [](const fs::path& where) {
        fs::create_directories(where);
        std::map<std::string, fs::path> made;
        for (const CorpusSource& source : healthy_corpus::kCorpus)
            healthy_corpus::MakeSource(source, made);
        std::ofstream(where / "complete") << "1";
    });
}

ShownPictures PipelineDecoded(const fs::path& file) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file.string(), 0);
    ShownPictures decoded;
    decoded.opened = cluster->open_playback();
    if (!decoded.opened) return decoded;
    DecodeClusterToEnd(*cluster, [&](TMultimediaStream& stream) {
        if (stream.codec_type() == AVMEDIA_TYPE_VIDEO)
            decoded.times.push_back(stream.zerobased_ts());
        if (stream.codec_type() == AVMEDIA_TYPE_AUDIO) {
            decoded.sound_seconds += stream.lock_params().aud.get_duration();
            stream.unlock_params();
        }
    });
    cluster->close_playback();
    std::sort(decoded.times.begin(), decoded.times.end());
    return decoded;
}

} // namespace pelvor::test
