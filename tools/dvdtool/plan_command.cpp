// pelvor-dvdtool plan [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] TITLE...: one title
// set per TITLE (16:9 with --wide), printed one fact a line:
//   titleset T standard S resolution R title DISPLAYTITLE
//   file T F pos P queue Q type K container C duration US name NAME
//   stream T F S index I type M codec C code 0xNN discard 0|1 width W height H fps R
//          channels N rate HZ bitrate B language L
//   output T KIND N codec C channels N rate B copy 0|1 language L default 0|1 label LABEL
// With --target-mb, the video rate that fills N megabytes (of 1,024,000 bytes), and per title
// set what its encode would be given (sizes in bytes, rates in bit/s):
//   preset NAME rate R
//   estimate T audio_size A stt_size S headers_size H menu_size M audio_rate R stt_rate R
//            max_video_rate V video_rate V
//   option T input|output|video|audio|subtitle NAME=VALUE
// FORMAT is automatic, ac3_6ch, ac3_2ch, mpeg_2ch, pcm_2ch or pcm_6ch. A language is "-"
// when there is none.
#include "plan_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "dvd/authoring/input_titleset.h"
#include "media/input/ffmpeg_input_file.h"

namespace pelvor {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The kind of a file by the streams it holds.
EAVFileType FileKind(const Tinput_file& file) {
    bool video = false, audio = false;
    for (int i = 0; i < file.base_stream_count(); ++i) {
        video |= file.Getbase_stream(i)->stream_type == kMediaVideo;
        audio |= file.Getbase_stream(i)->stream_type == kMediaAudio;
    }
    if (video) return audio ? AVF_AUDIOVIDEO : AVF_VIDEO;
    return audio ? AVF_AUDIO : AVF_SUBTITLE;
}

bool AddFile(Tinput_files& files, const std::string& path, int pos, int queue, std::string& error) {
    TFFmpegInputFile input;
    input.set_filename(path);
    if (!input.open(0)) {
        error = path + " cannot be opened as a media file";
        return false;
    }
    Tinput_file& file = files.Add();
    file.Assign_mm(input);
    file.SetQueue_Pos(static_cast<std::uint16_t>(pos));
    file.Queue_ID = queue;
    file.av_file_type = FileKind(file);
    input.close();
    return true;
}

std::string Word(const std::string& text) {
    return text.empty() ? "-" : text;
}

std::string_view MediaName(std::int32_t type) {
    switch (type) {
    case kMediaVideo:
        return "video";
    case kMediaAudio:
        return "audio";
    case kMediaSubtitle:
        return "subtitle";
    case kMediaData:
        return "data";
    }
    return "other";
}

void PrintTitleset(const Tinput_titleset& set, int t) {
    std::printf("titleset %d standard %s resolution %s title %s\n", t,
                set.video_standard_name().c_str(), set.output_resolution_name().c_str(),
                set.DisplayTitle().c_str());
    const Tinput_files& files = set.FileSet();
    for (int f = 0; f < static_cast<int>(files.Count()); ++f) {
        const Tinput_file& file = *files.GetFiles(f);
        std::printf("file %d %d pos %d queue %d type %s container %s duration %lld name %s\n", t, f,
                    file.Queue_Pos(), file.Queue_ID,
                    std::string(kAVFileTypeNames[file.av_file_type]).c_str(),
                    file.file_type.c_str(), static_cast<long long>(file.duration_from_user()),
                    file.file_name.c_str());
        for (int s = 0; s < file.base_stream_count(); ++s) {
            const Tinput_stream& st = *file.streams().Getsegment_stream(s);
            std::printf("stream %d %d %d index %d type %s codec %s code 0x%02x discard %d "
                        "width %d height %d fps %.3f channels %d rate %d bitrate %d language %s\n",
                        t, f, s, st.stream_index, std::string(MediaName(st.stream_type)).c_str(),
                        std::string(CodecIdToName(st.codec_id)).c_str(), st.dest_stream_index,
                        st.Discard ? 1 : 0, st.Width, st.Height, st.frame_rate, st.Channels,
                        st.SampleRate, st.Bitrate, Word(st.language).c_str());
        }
    }
    const TTitleset_output& output = set.output();
    for (const Tbase_output_streams* kind : {&output.video(), &output.audio(), &output.subtitle()})
        for (int i = 0; i < static_cast<int>(kind->Count()); ++i) {
            const Tbase_output_stream& out = *kind->Streams(i);
            std::printf("output %d %s %d codec %s channels %d rate %d copy %d language %s "
                        "default %d label %s\n",
                        t, std::string(MediaName(kind->stream_type())).c_str(), i,
                        std::string(CodecIdToName(out.codec_id)).c_str(), out.channels,
                        out.bit_rate, out.source_copy ? 1 : 0, Word(out.language()).c_str(),
                        out.default_stream() ? 1 : 0, out.thumb_label().c_str());
        }
}

bool ParseAudioFormat(std::string_view name, e_audio_format& format) {
    for (std::size_t i = 0; i < std::size(kAudioFormatNames); ++i)
        if (kAudioFormatNames[i].substr(3) == name) {
            format = static_cast<e_audio_format>(i);
            return true;
        }
    return false;
}

// The encoder's option lists of each title set; false when one leaves the video no room.
bool PrintEncodePlan(Tinput_titlesets& titles) {
    const TVideoEncoderPreset preset = titles.Recommended_encoder_preset(-1);
    std::printf("preset %s rate %.0f\n", std::string(kVideoEncoderPresetNames[preset]).c_str(),
                titles.Compute_video_bitrate(-1));
    bool fits = true;
    for (int t = 0; t < static_cast<int>(titles.Count()); ++t) {
        Tinput_titleset& set = *titles.GetSegment(t);
        std::printf("estimate %d audio_size %lld stt_size %lld headers_size %lld menu_size %lld "
                    "audio_rate %lld stt_rate %lld max_video_rate %lld video_rate %d\n",
                    t + 1, static_cast<long long>(set.output_audio_size()),
                    static_cast<long long>(set.output_stt_size()),
                    static_cast<long long>(set.output_headers_size()),
                    static_cast<long long>(set.estimate_menu_size(titles.menu_template())),
                    static_cast<long long>(set.output_audio_bitrate()),
                    static_cast<long long>(set.output_stt_bitrate()),
                    static_cast<long long>(set.max_output_video_bitrate()),
                    set.output_video_bitrate());
        TOptionLines lists[5];
        set.fill_input_options(lists[0]);
        set.fill_output_options(lists[1]);
        if (!set.fill_video_options(lists[2])) {
            std::fprintf(stderr,
                         "title set %d: its audio and subpicture streams leave the video "
                         "no room\n",
                         t + 1);
            fits = false;
        }
        set.fill_audio_options(lists[3]);
        set.fill_subtitle_options(lists[4]);
        const char* kinds[] = {"input", "output", "video", "audio", "subtitle"};
        for (int k = 0; k < 5; ++k)
            for (const std::string& line : lists[k])
                std::printf("option %d %s %s\n", t + 1, kinds[k], line.c_str());
    }
    return fits;
}

} // namespace

bool AddPlanTitle(Tinput_titlesets& titles, const std::string& title, std::string& error) {
    Tinput_titleset& set = titles.Add();
    Tinput_files& files = set.FileSet();
    const std::vector<std::string> positions = Split(title, '+');
    for (std::size_t pos = 0; pos < positions.size(); ++pos) {
        const std::vector<std::string> queue = Split(positions[pos], ',');
        for (std::size_t q = 0; q < queue.size(); ++q)
            if (!AddFile(files, queue[q], static_cast<int>(pos), static_cast<int>(q), error)) {
                titles.Remove_titleset(set.Index());
                return false;
            }
    }
    files.fix_positions();
    files.select_best_video();
    files.map_dvd_output();
    // The encode's picture settings: one entry, for the video in use.
    if (set.video_stream_count() > 0)
        set.img_processings().add_processor(set.getvideo_stream(0)->stream_uid, TImageProcessing(),
                                            false);
    set.title_menu().Settext_value(
        std::filesystem::path(files.GetFiles(0)->file_name).filename().string());
    return true;
}

int ReadPlanTitles(int argc, char** argv, int words, Tinput_titlesets& titles, bool* targeted) {
    bool pal = true;
    bool wide = false;
    int arg = 2;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--ntsc") == 0) {
            pal = false;
        } else if (std::strcmp(argv[arg], "--wide") == 0) {
            wide = true;
        } else if (std::strcmp(argv[arg], "--audio") == 0 && arg + 1 < argc) {
            if (!ParseAudioFormat(argv[++arg], titles.audio_format)) {
                std::fprintf(stderr, "unknown audio format %s\n", argv[arg]);
                return 0;
            }
        } else if (std::strcmp(argv[arg], "--target-mb") == 0 && arg + 1 < argc) {
            titles.target_size_mb = std::atoll(argv[++arg]);
            if (targeted) *targeted = true;
        } else {
            return 0;
        }
    }
    const int first = arg;
    if (argc - first <= words) return 0;
    for (arg = first + words; arg < argc; ++arg) {
        std::string error;
        if (!AddPlanTitle(titles, argv[arg], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return -1;
        }
        titles.Last()->SetPal(pal);
        titles.Last()->SetWide(wide);
        titles.Last()->Setoutput_resolution(ORM_AUTOMATIC);
    }
    return first;
}

int RunPlan(int argc, char** argv) {
    Tinput_titlesets titles;
    bool encodePlan = false;
    const int read = ReadPlanTitles(argc, argv, 0, titles, &encodePlan);
    if (read <= 0) return read == 0 ? 2 : 1;
    for (int t = 0; t < static_cast<int>(titles.Count()); ++t)
        PrintTitleset(*titles.GetSegment(t), t + 1);
    return !encodePlan || PrintEncodePlan(titles) ? 0 : 1;
}

} // namespace pelvor
