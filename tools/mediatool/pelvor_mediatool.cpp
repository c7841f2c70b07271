// pelvor-mediatool decode FILE: decodes every stream of FILE through an input cluster and
// prints the frames each stream gave.
// pelvor-mediatool probe FILE: prints what the project's media probe answers, one fact a line.
// pelvor-mediatool convert [--chapters T,T,...] [--chapters-every S] PROFILE IN OUT: converts
// IN into OUT as one conversion job and prints the file written (OUT, or a free name beside
// it); chapters start at the seconds listed and every S seconds of IN (Matroska and DVD
// outputs keep them); PROFILE is an option text
// ("ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=192000,threads=1", the audio options
// of a profile for OUT's extension; lists for other media types follow ";" after their
// type: "video:codec=mpeg2video,b=6000000;audio:codec=ac3") or the name of a saved custom
// profile.
// pelvor-mediatool frames FILE: cuts a raw MPEG audio, AC-3/E-AC-3 or DTS file into frames
// with our own parsers and prints "offset size rate channels bit-rate" for each.
// pelvor-mediatool packets FILE: prints every packet the demuxer gives (packets_command.h).
// pelvor-mediatool demux FILE: reads every packet and prints their count and bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chapter_options.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/demux/dvd_demuxer.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/stderr_log.h"
#include "foundation/unicode_text.h"
#include "frames_command.h"
#include "media/conversion/encoder_templates.h"
#include "media/conversion/video_converter.h"
#include "media/ffmpeg_loader.h"
#include "media/input/input_file_cluster.h"
#include "media/input/media_probe.h"
#include "packets_command.h"
#include "tools/common/tool_usage.h"

namespace {

constexpr const char* kUsage =
    "usage: pelvor-mediatool decode|probe|frames|packets|demux FILE\n"
    "       pelvor-mediatool convert [--chapters T,T,...] [--chapters-every S] PROFILE IN OUT\n";

using namespace pelvor;

const char* TypeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

int Decode(const std::string& file) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file, 0);
    if (!cluster->open_playback()) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    std::map<int, long> frames;
    EDecoderStatus status = DECSTAT_READY;
    while (status != DECSTAT_END && status != DECSTAT_CLOSED && status != DECSTAT_CRASH) {
        TFFmpegInputFileCluster::StreamPtr stream;
        status = cluster->decode_packet(stream);
        if (status == DECSTAT_DATA && stream) ++frames[stream->stream_index()];
    }
    for (const auto& [index, count] : frames)
        std::printf("stream.%d.frames=%ld\n", index, count);
    std::printf("duration=%.6f\n", cluster->duration());
    cluster->close_playback();
    return 0;
}

int Probe(const std::string& file) {
    TMediaProbeResult result;
    const bool accepted = ProbeMediaFile(file, result);
    std::printf("accepted=%d\n", accepted ? 1 : 0);
    std::printf("duration=%.6f\n", result.duration);
    std::printf("audio_streams=%d\n", result.audio_stream_count);
    for (std::size_t i = 0; i < result.streams.size(); ++i)
        std::printf("stream.%zu=%s,%s\n", i, TypeName(result.streams[i].type),
                    result.streams[i].codec_name.c_str());
    return accepted ? 0 : 1;
}

// One list of an option text: "video:", "audio:" or "subtitle:" (none: audio) and the
// options, comma-separated.
void SetProfileList(TZELEncoderContext& profile, std::string_view list) {
    using Setter = void (TZELEncoderContext::*)(const std::string&);
    static const std::pair<std::string_view, Setter> kTypes[] = {
        {"video:", &TZELEncoderContext::SetVideoProfile},
        {"audio:", &TZELEncoderContext::SetAudioProfile},
        {"subtitle:", &TZELEncoderContext::SetSubtitleProfile}};
    Setter setter = &TZELEncoderContext::SetAudioProfile;
    for (const auto& [prefix, type_setter] : kTypes)
        if (list.starts_with(prefix)) {
            list.remove_prefix(prefix.size());
            setter = type_setter;
            break;
        }
    std::string lines;
    for (const std::string& line : OptionLinesFromDelimitedText(std::string(list), ','))
        lines += line + "\n";
    (profile.*setter)(lines);
}

// The profile a command line names: an option text ("ar=44100,...,codec=CODEC_ID_MP3", or
// lists by media type separated by ";") makes a profile for OUT's extension; any other text
// names a saved profile.
std::unique_ptr<TZELEncoderContext> CommandLineProfile(const std::string& text,
                                                       const std::string& output) {
    if (text.find('=') != std::string::npos) {
        auto profile = std::make_unique<TZELEncoderContext>();
        profile->SetContextName(text);
        profile->SetDefaultFileExtension(FileExtPart(output, true));
        for (const std::string& list : OptionLinesFromDelimitedText(text, ';'))
            SetProfileList(*profile, list);
        return profile;
    }
    TZELEncoderContextCollection saved;
    saved.LoadCustomContexts();
    for (std::size_t i = 0; i < saved.Count(); ++i) {
        TZELEncoderContext& candidate = *saved.GetContext(int(i));
        if (candidate.Dummy || CompareIgnoringCase(candidate.ContextName(), text) != 0) continue;
        auto profile = std::make_unique<TZELEncoderContext>();
        candidate.AssignTo(*profile);
        return profile;
    }
    return nullptr;
}

// The chapters asked for, or none; false when they cannot be made.
bool RequestedChapters(const TChapterRequest& request, const std::string& input,
                       std::shared_ptr<TChapter_collection>& chapters) {
    if (request.Empty()) return true;
    TMediaProbeResult probed;
    if (!std::isnan(request.every) && !ProbeMediaFile(input, probed)) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return false;
    }
    std::string error, warning;
    chapters = MakeRequestedChapters(request, probed.duration, error, warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    if (!chapters) std::fprintf(stderr, "%s\n", error.c_str());
    return chapters != nullptr;
}

int Convert(const std::string& profile_text, const std::string& input, const std::string& output,
            const TChapterRequest& chapter_request) {
    const auto profile = CommandLineProfile(profile_text, output);
    if (!profile) {
        std::fprintf(stderr, "no saved profile is named %s\n", profile_text.c_str());
        return 1;
    }
    std::shared_ptr<TChapter_collection> chapters;
    if (!RequestedChapters(chapter_request, input, chapters)) return 1;
    TVideoConverter converter;
    converter.set_chapters(chapters);
    TOptionLines output_options{"output_filename=" + output};
    if (!converter.Init(std::vector<std::string>{input}, output_options, *profile)) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
    }
    if (!converter.Encode()) {
        // A failure that leaves the result at success never reached the encoder.
        const bool encoded = converter.EncodeResult() != ENCRES_SUCCESS;
        std::fprintf(stderr, "%s\n",
                     encoded ? EncodeResultText(converter.EncodeResult()).c_str()
                             : "the conversion could not start");
        return 1;
    }
    std::printf("%s\n", converter.OutputFilePath().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (pelvor::AsksForHelp(argc, argv)) return pelvor::PrintToolUsage(kUsage, true);
    const std::string_view command = argc > 1 ? argv[1] : "";
    const bool convert = command == "convert";
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    pelvor::TChapterRequest chapters;
    std::string error;
    if (convert && !pelvor::TakeChapterOptions(args, chapters, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (args.size() != (convert ? 3u : 1u)) return pelvor::PrintToolUsage(kUsage, false);
    // Our parsers need nothing of FFmpeg's start-up.
    if (command == "frames") return pelvor::PrintAudioFrames(args[0].c_str());
    pelvor::RegisterDvdDemuxer();
    pelvor::RegisterDiscTitleAdapter();
    pelvor::LoadFFmpegLibraries();
    av_log_set_level(AV_LOG_ERROR);
    const TStderrLog log;
    if (command == "decode") return Decode(args[0]);
    if (command == "probe") return Probe(args[0]);
    if (command == "packets" || command == "demux")
        return PrintPackets(args[0].c_str(), command == "packets");
    if (convert) return Convert(args[0], args[1], args[2], chapters);
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return pelvor::PrintToolUsage(kUsage, false);
}
