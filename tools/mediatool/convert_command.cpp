#include "convert_command.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "chapter_options.h"
#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "media/conversion/encoder_templates.h"
#include "media/conversion/video_converter.h"
#include "media/demux/mp4/mp4_index_memory.h"
#include "media/input/media_probe.h"
#include "media/streams/multimedia_interfaces.h"
#include "tools/common/interrupt_watch.h"
#include "tools/common/tool_usage.h"

namespace pelvor {
namespace {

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

// What a command line's input converts as, or why it is refused.
struct TConvertedInput {
    std::string input;
    std::string refusal;
};

// The refusal of a disc whose lost title sets may hold a longer title than the one it would
// convert: naming the lost sets and every title still readable, which converts by its name.
std::string LostMainFeatureRefusal(const std::string& disc, const std::vector<int>& lost_sets,
                                   const std::vector<std::string>& titles) {
    std::string sets;
    for (const int set : lost_sets)
        sets += (sets.empty() ? "" : ", ") + std::to_string(set);
    std::string text = Format("%s: title set %s cannot be read and may hold the disc's main "
                              "feature; the titles still readable convert by their names:",
                              disc, sets);
    for (const std::string& title : titles)
        text += "\n  " + title;
    return text;
}

// A disc named by its folder, its VIDEO_TS.IFO or its image converts its first main title: the
// first name `pelvor-dvdtool list` prints for it, whichever way the disc is named. Anything
// else (a media file, a title set's IFO or VOB, a title's prototype name) converts as named.
// Refused for a disc that lists no title, and for one whose lost title sets may hold a title
// longer than its first.
TConvertedInput ConvertedInput(const std::string& input) {
    std::error_code error;
    const std::string name = Utf8UpperCase(FileNamePart(input));
    const bool whole_disc = std::filesystem::is_directory(input, error) || name == "VIDEO_TS.IFO" ||
                            name == "VIDEO_TS.BUP" || FileExtPart(name) == ".ISO";
    const auto adapter = InputFileAdapter();
    if (!whole_disc || !adapter) return {input, {}};
    // A disc that lists no title (the log says why) has nothing to convert, named as it may be.
    std::vector<std::string> titles;
    if (!adapter->AddFile(input, titles) || titles.empty()) return {{}, "cannot read " + input};
    const std::vector<int> lost = adapter->GetPrototypeLargerLostTitleSets(titles.front());
    if (!lost.empty()) return {{}, LostMainFeatureRefusal(input, lost, titles)};
    return {titles.front(), {}};
}

} // namespace

int RunConvert(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    TChapterRequest chapter_request;
    std::string error;
    if (!TakeChapterOptions(args, chapter_request, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kToolUsageError;
    }
    if (args.size() != 3) return kToolUsageError;
    // The chapters' probe and the conversion open the input apart: its damage is said once.
    const TMp4RepairsSaidOnce said_once;
    // Ctrl-C and SIGTERM cancel the job, which removes what it wrote: watched before the
    // disc reading or the job starts a thread.
    TVideoConverter converter;
    const TInterruptWatch interrupts([&converter] { converter.RequestCancel(); });
    const std::string &profile_text = args[0], &output = args[2];
    const TConvertedInput converted = ConvertedInput(args[1]);
    if (converted.input.empty()) {
        std::fprintf(stderr, "%s\n", converted.refusal.c_str());
        return 1;
    }
    const std::string& input = converted.input;
    const auto profile = CommandLineProfile(profile_text, output);
    if (!profile) {
        std::fprintf(stderr, "no saved profile is named %s\n", profile_text.c_str());
        return 1;
    }
    std::shared_ptr<TChapter_collection> chapters;
    if (!RequestedChapters(chapter_request, input, chapters)) return 1;
    converter.set_chapters(chapters);
    TOptionLines output_options{"output_filename=" + output};
    if (!converter.Init(std::vector<std::string>{input}, output_options, *profile)) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
    }
    if (!converter.Encode()) {
        if (interrupts.Signal() != 0) {
            std::fprintf(stderr, "%s was not converted: interrupted\n", input.c_str());
            return interrupts.ExitStatus();
        }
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

} // namespace pelvor
