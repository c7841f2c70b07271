/*
 * Runs one conversion job at a time. Init sorts the input lines and takes a copy of the profile;
 * Encode opens the inputs, maps their streams to output streams, claims the output name, runs the
 * encoder and then clears the job. Pause, Resume, Progress and the cancel calls may come while
 * Encode runs, so they reach the encoder under FEncoderLock. Thumbnail state has its own lock,
 * FThumbCs, which is taken after FEncoderLock where both are needed.
 */
#include "media/conversion/video_converter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "foundation/debug_out.h"
#include "foundation/format.h"
#include "foundation/iso639_table.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/ui_dispatcher.h"
#include "foundation/unicode_text.h"
#include "media/conversion/unique_file.h"
#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/output_audio_capacity.h"
#include "media/encoding/output_format_choice.h"
#include "media/encoding/source_chapters.h"
#include "media/ffmpeg_names.h"
#include "media/input/input_file_cluster.h"
#include "media/media_type_name.h"
#include "media/streams/multimedia_interfaces.h"

namespace pelvor {
namespace {

// Five digits keep a play index at 99999 or less, so the sum in SplitInputName cannot overflow an
// int.
constexpr std::size_t kMaxPlayIndexDigits = 5;

// A function-local static exists from its first use, so registering does not depend on the order
// in which static objects are set up. The reference lets RegisterConverterAuthoring replace the
// pointer.
std::shared_ptr<IConverterAuthoring>& Authoring() {
    static std::shared_ptr<IConverterAuthoring> authoring;
    return authoring;
}

// An existing file, or a disc title's prototype name the registered adapter finds, which the
// input file opens as it opens any name (as the media probe does).
bool NamesInput(const std::string& path) {
    if (path.empty()) return false;
    // The adapter decides for names it recognises as something other than plain files; the rest
    // must be regular files on disk.
    if (const auto adapter = InputFileAdapter();
        adapter && adapter->GetPrototypeKind(path) != lfkFiles)
        return adapter->CheckPrototype(path);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// An input name split into its path and play index: "path" (index 0) or "#n#path". False
// for a text that is neither form or names no input.
bool SplitInputName(const std::string& text, std::string& path, int& play_index) {
    // For "#12#/a/b.vob" the second "#" is at 3, which leaves two digits; the loop makes 1 and
    // then 12, and the path starts at 4. "##/a" has no digits and is refused. The outputs may
    // already be changed when the result is false, so they count only on true.
    path = text;
    play_index = 0;
    if (!text.empty() && text[0] == '#') {
        const std::size_t second = text.find('#', 1);
        const std::size_t digits = second == std::string::npos ? 0 : second - 1;
        if (digits == 0 || digits > kMaxPlayIndexDigits) return false;
        play_index = 0;
        for (std::size_t i = 1; i < second; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            play_index = play_index * 10 + (text[i] - '0');
        }
        path = text.substr(second + 1);
    }
    return NamesInput(path);
}

struct TResultText {
    TLog_Kind kind;
    std::string text;
};

// The log line of each encode result; ENCRES_BUSY writes none.
std::optional<TResultText> ResultText(EEncodeResult result) {
    switch (result) {
    case ENCRES_SUCCESS:
        return TResultText{LK_DECORATION, localise_string("File encoded successfully")};
    case ENCRES_USERCANCEL:
        return TResultText{LK_WARNING, localise_string("File encoding cancelled by user")};
    case ENCRES_INITFAILURE:
        return TResultText{LK_ERROR, localise_string("Error while initializing file")};
    case ENCRES_ENCODINGFAILURE:
        return TResultText{LK_ERROR, localise_string("Error while encoding file")};
    case ENCRES_OUTOFSPACE:
        return TResultText{
            LK_ERROR, localise_string("Not enought space on destination folder to encode file")};
    case ENCRES_OUTOFMEM:
        return TResultText{LK_ERROR, localise_string("Not enought free memory to encode file")};
    case ENCRES_BUSY:
        return std::nullopt;
    }
    return std::nullopt;
}

// The codec of the stream's current FFmpeg stream.
TCodecID SourceCodec(const TMultimediaStream& stream) {
    // None when the source has no FFmpeg stream at the moment.
    const AVStream* st = stream.av_stream();
    return st ? CodecIdFromFFmpeg(st->codecpar->codec_id) : TCodecID::None;
}

// FFmpeg's probe leaves a stream it saw no packet of (a transport stream's table declares it,
// none follows) without what a muxer's header needs: copied, it would fail the whole job.
bool HoldsCopyParameters(const TMultimediaStream& stream) {
    const AVStream* st = stream.av_stream();
    // Without an FFmpeg stream there is nothing to judge, so the stream passes. The same holds
    // below for types other than audio and video, such as subtitles.
    if (!st) return true;
    const AVCodecParameters& par = *st->codecpar;
    switch (par.codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        return par.sample_rate > 0 && par.ch_layout.nb_channels > 0;
    case AVMEDIA_TYPE_VIDEO:
        return par.width > 0 && par.height > 0;
    default:
        return true;
    }
}

} // namespace

// Empty for ENCRES_BUSY, which has no text.
std::string EncodeResultText(EEncodeResult result) {
    const auto text = ResultText(result);
    return text ? text->text : std::string();
}

void RegisterConverterAuthoring(std::shared_ptr<IConverterAuthoring> authoring) {
    Authoring() = std::move(authoring);
}

std::shared_ptr<IConverterAuthoring> ConverterAuthoring() {
    return Authoring();
}

TVideoConverter::TVideoConverter() = default;
TVideoConverter::~TVideoConverter() = default;

// Runs at the start of Init and at the end of Encode. The stream pointers cleared here are plain
// pointers to streams the encoder owns, so they must not outlast it. FChapters and FEncodeResult
// are left alone and survive the job.
void TVideoConverter::Reset() {
    FMainVideoStream = nullptr;
    FFirstAudioStream = nullptr;
    FOneAudioStream = false;
    FSubtitleCopyStream = nullptr;
    FCreatedStreams.clear();
    FInputFiles.clear();
    FDetailsList.clear();
    FInputOptions.clear();
    FOutputOptions.clear();
    FContext.reset();
    FSubtitleTracks.clear();
    {
        const std::lock_guard lock(FOutputFileLock);
        FOutputFile.clear();
    }
    FInputDuration = 0;
    FOutputDuration = 0;
    FVideoFramerate = 0;
    FInitialized = false;
    FEncoding = false;
    FCancelRequested = false;
    // Held to the end of the method, because FreeThumb and the two sizes need it.
    const std::lock_guard lock(FThumbCs);
    FreeThumb();
    FThumbWidth = 0;
    FThumbHeight = 0;
}

// Called with FThumbCs held. A caller that still holds a thumbnail from GetThumb keeps its
// picture, since the pointer is shared.
void TVideoConverter::FreeThumb() {
    FThumb.reset();
    FScal.reset();
    FScalSourceFormat = PFMT_NONE;
}

bool TVideoConverter::Init(const std::vector<std::string>& aInputOptions,
                           TOptionLines& aOutputOptions, const TZELEncoderContext& aContext) {
    std::vector<TConverterInputLine> lines;
    for (const std::string& text : aInputOptions)
        lines.push_back({text, nullptr, nullptr});
    return Init(lines, aOutputOptions, aContext);
}

// A line that names no input is not an error here: it stays in FInputOptions, and Encode hands it
// to the inputs as an option. Without a single input the result is false and FInitialized stays
// false, so Encode refuses to run. The caller's aOutputOptions is changed, as its
// "output_filename" line moves into FOutputFile.
bool TVideoConverter::Init(const std::vector<TConverterInputLine>& aInputOptions,
                           TOptionLines& aOutputOptions, const TZELEncoderContext& aContext) {
    Reset();
    for (const TConverterInputLine& line : aInputOptions) {
        std::string path;
        int play_index = 0;
        if (SplitInputName(line.text, path, play_index)) FInputFiles.push_back(line);
    }
    if (FInputFiles.empty()) return false;
    {
        const std::lock_guard lock(FOutputFileLock);
        FOutputFile = OptionText(aOutputOptions, "output_filename");
    }
    RemoveOption(aOutputOptions, "output_filename");
    // The job needs a profile of its own: reading a list through EncoderProfile adjusts it in
    // place, and AddOutputStream writes a computed "b" into the video list. The caller's profile
    // stays as it was.
    FContext = std::make_unique<TZELEncoderContext>();
    aContext.AssignTo(*FContext);
    FInputOptions = aInputOptions;
    FOutputOptions = aOutputOptions;
    FInitialized = true;
    return true;
}

std::string TVideoConverter::OutputFilePath() const {
    // Returns a copy made under the lock, because ClaimOutputName can replace the name while the
    // job runs.
    const std::lock_guard lock(FOutputFileLock);
    return FOutputFile;
}

double TVideoConverter::EncoderDuration() const {
    const std::lock_guard lock(FEncoderLock);
    return FEncoder ? FEncoder->duration() : 0;
}

// The value is remembered as well as passed on, so it also works before Encode has made the
// encoder. Encode applies a remembered duration only when it is above 0.
void TVideoConverter::SetEncoderDuration(double seconds) {
    FOutputDuration = seconds;
    const std::lock_guard lock(FEncoderLock);
    if (FEncoder) FEncoder->set_duration(seconds);
}

// Each way out of the try block, exceptions included, passes the same clean-up: end the encoding
// state, close the inputs, drop the encoder, reset the job. One Init therefore serves one Encode,
// and a second call returns false until Init has run again.
bool TVideoConverter::Encode() {
    if (!FInitialized) return false;
    bool result = false;
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    std::string written;
    try {
        for (const TConverterInputLine& line : FInputOptions)
            if (line.sections) cluster->set_sections(*line.sections);
        // The lines that name no input are options of the input files.
        std::vector<std::string> cluster_options;
        for (const TConverterInputLine& line : FInputOptions) {
            std::string path;
            int play_index = 0;
            if (!SplitInputName(line.text, path, play_index)) cluster_options.push_back(line.text);
        }
        cluster->set_options(cluster_options);
        {
            // Other methods test FEncoder under this lock, so it is set and later dropped under it
            // too.
            const std::lock_guard lock(FEncoderLock);
            FEncoder = std::make_unique<TMMEncoder>();
        }
        for (const std::string& line : FOutputOptions)
            FEncoder->Options().push_back(line);
        FEncoder->set_chapters(FChapters);
        std::string tracks;
        // A "main_subtitle_tracks" line switches the job to selective subtitles; without it
        // FSubtitleTracks stays empty and NamedInSubtitleTracks accepts each stream.
        if (OptionValue(*FContext->EncoderProfile(AVMEDIA_TYPE_SUBTITLE), "main_subtitle_tracks",
                        tracks))
            FSubtitleTracks = tracks;

        // Has to be known before AddInputs, since SelectStreams and Skipped go by it.
        FOneAudioStream = OutputHoldsOneAudioStream();
        // The order matters: a codec name that is unknown ends the job before an input is opened,
        // and playback opens after the inputs have been added.
        const bool inputs_ready =
            ProfileCodecsKnown() && AddInputs(*cluster) && cluster->open_playback();
        // Comes after the selection is complete. Until the last input has been added, a stream may
        // still find an output, and Skipped reads a discarded stream as one the caller has
        // excluded.
        if (inputs_ready) DiscardUnusedStreams(*cluster);
        // The name is claimed last, because claiming creates a file: a job with nothing to encode
        // leaves none behind.
        if (inputs_ready && FEncoder->Count() > 0 && ClaimOutputName()) {
            FEncoder->set_source(std::make_shared<TClusterEncoderSource>(cluster));
            FInputDuration = cluster->duration();
            FEncoder->set_file_name(OutputFilePath());
            if (FOutputDuration > 0) FEncoder->set_duration(FOutputDuration);
            // The encoder clears its cancel flag when it starts: a cancel asked before
            // then is passed on from here.
            FEncoder->OnEncodingStart = [this](TMMEncoder& encoder) {
                if (FCancelRequested) encoder.user_cancel();
            };
            for (const std::string& line : GetConversionDetailsList())
                AddLogFrom(this, LK_DECORATION, line);
            // From here on Pause, Resume and Progress act on the encoder, and Cancel waits.
            FEncoding = true;
            FEncodeResult = FEncoder->encode();
            result = FEncodeResult == ENCRES_SUCCESS;
            LogResult();
            // The menus are still the job: Cancel reaches them and waits for their end.
            if (result && Authoring() && !Authoring()->EncodeMenus(*this, FInputOptions)) {
                result = false;
                if (FCancelRequested) FEncodeResult = ENCRES_USERCANCEL;
            }
            EndEncoding();
            // The name is kept aside because Reset clears FOutputFile. It is put back at the end,
            // so OutputFilePath names the finished file after a success and is empty after a
            // failure.
            if (result) written = OutputFilePath();
        }
    } catch (const std::exception& e) {
        AddLogException(e);
        result = false;
    }
    // Needed for the paths that skipped the call above, such as an exception or a job that never
    // started. A second call just clears the flag again and posts another empty task.
    EndEncoding();

    // A claimed name the encode did not fill is given back.
    const std::string claimed = OutputFilePath();
    if (!result && !claimed.empty()) {
        std::error_code error;
        if (std::filesystem::file_size(claimed, error) == 0 && !error)
            std::filesystem::remove(claimed, error);
    }
    // An exception while closing is caught here so that the encoder is still dropped and the job
    // still reset.
    try {
        cluster->close_playback();
    } catch (const std::exception&) {
        DebugOut("Exception raised while closing input playback");
    }
    {
        // Progress holds this lock while it works with the encoder's streams, so they cannot
        // disappear in the middle of a call.
        const std::lock_guard lock(FEncoderLock);
        FEncoder.reset();
    }
    Reset();
    {
        const std::lock_guard lock(FOutputFileLock);
        FOutputFile = written;
    }
    return result;
}

// The flag has to fall before the post. The other way round, the waiting Cancel could test it too
// early and find no further post to wake it.
void TVideoConverter::EndEncoding() {
    FEncoding = false;
    // A Cancel waiting on the user-interface thread asks again after every post.
    UiDispatcher().Post([] {});
}

// Stops at the first input that cannot be added, read or used, which fails the job. The names are
// split again although Init has accepted them, so a file that has vanished since then is noticed
// here.
bool TVideoConverter::AddInputs(TFFmpegInputFileCluster& cluster) {
    for (const TConverterInputLine& line : FInputFiles) {
        std::string path;
        int play_index = 0;
        if (!SplitInputName(line.text, path, play_index)) return false;
        std::shared_ptr<TFFmpegInputFile> file;
        if (cluster.Add_file(path, play_index, file) < 0 || !file) return false;
        cluster.open(); // opens the files added since the last call
        if (!file->opened()) {
            AddLogFmtFrom(this, LK_ERROR, "Input file \"%s\" can't be read", path);
            return false;
        }
        if (!SelectStreams(line, *file, play_index)) {
            AddLogFmtFrom(this, LK_ERROR, "Input file \"%s\" holds no stream the profile takes",
                          path);
            return false;
        }
        // A disc's authoring sets the chapters of its titles itself.
        if (&line == &FInputFiles.front() && !line.authoring) TakeSourceChapters(*file);
    }
    return true;
}

// Without chapters of the job's own, the output keeps those of the file it starts with, as
// ffmpeg keeps its first input's.
void TVideoConverter::TakeSourceChapters(const TFFmpegInputFile& file) {
    const AVFormatContext* context = file.AVcontext();
    // Chapters given to the job win. Those of the file go to the encoder alone and are not stored
    // in FChapters, so they do not carry over to a later job.
    if (FChapters || !context) return;
    // The point the chapter times are counted from: the file's timeline zero when it is finite,
    // else the container's start time in seconds (1500000 / AV_TIME_BASE is 1.5), else 0.
    double zero = file.timeline_zero();
    if (!std::isfinite(zero))
        zero =
            context->start_time != AV_NOPTS_VALUE ? double(context->start_time) / AV_TIME_BASE : 0;
    auto chapters = std::make_shared<TSourceChapters>(*context, zero);
    if (!chapters->empty()) FEncoder->set_chapters(std::move(chapters));
}

// Streams that feed no output are not decoded.
void TVideoConverter::DiscardUnusedStreams(const TFFmpegInputFileCluster& cluster) const {
    for (const auto& stream : cluster.streams()->Streams()) {
        bool used = false;
        for (int i = 0; i < FEncoder->Count() && !used; ++i)
            used = FEncoder->Streams(i).is_source(stream.get());
        if (!used) stream->set_Discard(AVDISCARD_ALL);
    }
}

// The profile says so (single_track_container), or the output's muxer takes no second audio
// stream (an MP3 file).
bool TVideoConverter::OutputHoldsOneAudioStream() const {
    // The presence of a value decides, not what it says: "single_track_container=0" counts as
    // well.
    for (const AVMediaType type : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO})
        if (!OptionText(*FContext->RawProfile(type), "single_track_container").empty()) return true;
    const AVOutputFormat* format = OutputFormatForFile(OutputFilePath());
    if (!format) return false;
    const std::string codec = OptionText(*FContext->RawProfile(AVMEDIA_TYPE_AUDIO), "codec");
    // No input is open yet, so the codec of a copied stream is not known; the muxer is then asked
    // without one.
    const AVCodecID codec_id = codec.empty() || codec == "raw"
                                   ? AV_CODEC_ID_NONE
                                   : CodecIdToFFmpeg(CodecIdFromName(codec));
    return OutputTakesOneAudioStream(*format, codec_id);
}

// Comparing the type catches two mistakes at once: a name FFmpeg does not know and a codec in the
// wrong list, such as an audio codec in the video list. Lists that copy or have no codec pass.
bool TVideoConverter::ProfileCodecsKnown() const {
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
        const std::string codec = OptionText(*FContext->RawProfile(type), "codec");
        if (codec.empty() || codec == "raw") continue;
        if (avcodec_get_type(CodecIdToFFmpeg(CodecIdFromName(codec))) == type) continue;
        AddLogFmtFrom(this, LK_ERROR, "The %s codec \"%s\" is unknown",
                      std::string(MediaTypeName(type).value_or("")), codec);
        return false;
    }
    return true;
}

// The audio stream of the file an output of one audio stream takes: the default-flagged
// one, else the first; streams discarded by the caller are not offered. A stream declared but
// never sent is taken only when no other is there: it would leave the output without sound.
std::shared_ptr<TMultimediaStream>
TVideoConverter::ChosenAudioStream(const TFFmpegInputFile& file) const {
    std::shared_ptr<TMultimediaStream> chosen;
    int chosen_rank = -1;
    for (const auto& stream : file.streams()->Streams()) {
        if (!stream->contains(&file) || stream->codec_type() != AVMEDIA_TYPE_AUDIO ||
            stream->Discard() == AVDISCARD_ALL)
            continue;
        const AVStream* st = stream->av_stream();
        // Usable parameters weigh 2 and the default flag 1. A plain stream with parameters (2)
        // thus beats a flagged one without them (1), and one with both (3) beats either. The
        // comparison is strict, so the first of equal streams stays, and starting from -1 lets a
        // stream of rank 0 be taken when nothing better is there.
        const int rank = 2 * HoldsCopyParameters(*stream) +
                         (st && (st->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0);
        if (rank > chosen_rank) {
            chosen = stream;
            chosen_rank = rank;
        }
    }
    return chosen;
}

bool TVideoConverter::Skipped(const TMultimediaStream& stream,
                              const TMultimediaStream* chosen_audio, int play_index) const {
    const TOptionLines& video = *FContext->RawProfile(AVMEDIA_TYPE_VIDEO);
    const TOptionLines& subtitle = *FContext->RawProfile(AVMEDIA_TYPE_SUBTITLE);
    const std::string video_codec = OptionText(video, "codec");
    if (stream.Discard() == AVDISCARD_ALL) return true;
    switch (stream.codec_type()) {
    case AVMEDIA_TYPE_VIDEO:
        // One output video stream per job: once there is a main stream, further ones are passed
        // over.
        return FMainVideoStream || video_codec.empty();
    case AVMEDIA_TYPE_AUDIO:
        // A later file's stream joins the one audio stream; a file beside it has none to add.
        return FOneAudioStream &&
               (&stream != chosen_audio || (FFirstAudioStream && play_index == 0));
    case AVMEDIA_TYPE_SUBTITLE:
        return video_codec.empty() ||
               (OptionText(subtitle, "codec").empty() && video_codec != "raw");
    default:
        return true;
    }
}

// True when the file contributes at least one stream; AddInputs fails the job otherwise. A cover
// picture alone does not count.
bool TVideoConverter::SelectStreams(const TConverterInputLine& line, TFFmpegInputFile& file,
                                    int play_index) {
    if (line.authoring)
        return Authoring() && Authoring()->SelectStreams(*this, line, file, play_index);
    bool taken = false;
    // Null when the output takes several audio streams; Skipped does not look at it then.
    const auto chosen_audio = FOneAudioStream ? ChosenAudioStream(file) : nullptr;
    for (const auto& stream : file.streams()->Streams()) {
        if (!stream->contains(&file) || TakeCover(*stream)) continue;
        // A source stream can span several files. One that already feeds an output counts as taken
        // for this file too, but must not be added a second time.
        if (FeedsOutputStream(*stream))
            taken = true;
        else if (!Skipped(*stream, chosen_audio.get(), play_index))
            taken = AddOutputStream(stream, play_index, file) || taken;
    }
    return taken;
}

// The first cover picture reaches an output that keeps one, copied: it is no stream of
// pictures to encode.
bool TVideoConverter::TakeCover(const TMultimediaStream& stream) {
    // True means the stream is dealt with, also for a second cover, which is dropped. False sends
    // it on through the normal choice of streams.
    const AVStream* st = stream.av_stream();
    if (!st || !TCoverPicture::IsCover(*st)) return false;
    const AVOutputFormat* format = OutputFormatForFile(OutputFilePath());
    if (!format || !TCoverPicture::OutputKeeps(*format)) return false;
    if (!FEncoder->has_cover()) FEncoder->set_cover(std::make_unique<TCoverPicture>(*st));
    return true;
}

bool TVideoConverter::FeedsOutputStream(const TMultimediaStream& stream) const {
    return std::any_of(FCreatedStreams.begin(), FCreatedStreams.end(),
                       [&](const TMMStream_base* output) { return output->is_source(&stream); });
}

// Outside selective mode every subtitle stream counts as named.
bool TVideoConverter::NamedInSubtitleTracks(const TMultimediaStream& stream) const {
    return FSubtitleTracks.empty() ||
           FSubtitleTracks.find(std::to_string(stream.stream_id())) != std::string::npos;
}

bool TVideoConverter::AddOutputStream(const std::shared_ptr<TMultimediaStream>& source,
                                      int play_index, const TFFmpegInputFile& file) {
    const AVMediaType type = source->codec_type();
    // This is the job's own list, not a copy, so a change made here is seen by later readers of
    // the profile.
    TOptionLines* list = FContext->EncoderProfile(type);
    if (!list) return false;
    const std::string codec = OptionText(*list, "codec");

    // Subtitles without a codec of their own are drawn into the main picture.
    if (type == AVMEDIA_TYPE_SUBTITLE && codec.empty()) {
        // Drawing needs a main picture that is encoded; a copied one is never decoded for it. The
        // video stream therefore has to be added before its subtitles.
        if (!FMainVideoStream || FMainVideoStream->raw_copy()) return false;
        if (!NamedInSubtitleTracks(*source)) source->set_only_forced_sub(true);
        return FMainVideoStream->add_source(source);
    }
    // Files played later join the first stream of their type that has room for them.
    if (play_index > 0) {
        // An output has room while it has at most play_index sources. For index 1, an output with
        // one source takes the stream, while one with two is passed over, so the second audio
        // stream of a file lands in the second audio output. Without room anywhere the code below
        // makes a new output.
        for (TMMStream_base* output : FCreatedStreams)
            if (output->media_type() == type &&
                output->input_streams().size() <= std::size_t(play_index))
                return output->add_source(source);
    }

    TMMStream_base* output = nullptr;
    if (codec == "raw") {
        // Tested before add_stream, so a stream that is left out leaves no empty output behind.
        if (!HoldsCopyParameters(*source)) {
            AddLogFmtFrom(this, LK_WARNING,
                          "The stream \"%s\" of the input file \"%s\" has no data to copy: "
                          "it is left out",
                          source->desc(), FileNamePart(file.filename()));
            return false;
        }
        output = &FEncoder->add_stream(SourceCodec(*source));
        output->set_raw_copy(true);
        output->options() = *list;
        // Set from the source, because SourceCodec may have given None, which tells nothing about
        // the type.
        output->set_media_type(type);
        if (const std::string language = source->language_iso639_2(); !language.empty())
            output->set_language(language);
    } else {
        const TCodecID codec_id = CodecIdFromName(codec);
        switch (avcodec_get_type(CodecIdToFFmpeg(codec_id))) {
        case AVMEDIA_TYPE_VIDEO:
            // The rate goes into the list before the list is copied to the output's options below.
            // A "b" already there is kept.
            if (OptionText(*list, "b").empty())
                SetOption(*list, "b", std::to_string(VideoBitrate(*list, *source, file)));
            break;
        case AVMEDIA_TYPE_AUDIO:
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (!NamedInSubtitleTracks(*source)) {
                source->set_only_forced_sub(true);
                // Streams not named share one output. The return skips the registration below, so
                // this output is not in FCreatedStreams and later files do not join it there.
                TMMStream_base& copy = SubtitleCopyStream(*source);
                return copy.add_source(source);
            }
            break;
        default:
            return false;
        }
        output = &FEncoder->add_stream(codec_id);
        output->options() = *list;
        // The new stream is already counted, hence the minus one: ids run from 0 within each type,
        // so the second audio stream gets 1.
        output->set_stream_id(FEncoder->count_by_type(output->media_type()) - 1);
        SetLanguage(*output, *source);
    }

    if (type == AVMEDIA_TYPE_VIDEO && !FMainVideoStream) FMainVideoStream = output;
    if (type == AVMEDIA_TYPE_AUDIO && !FFirstAudioStream) FFirstAudioStream = output;
    output->add_source(source);
    FCreatedStreams.push_back(output);
    return true;
}

// The rate a video list without "b" gets: the estimate for its picture size, else for the
// input file's rate, at most the profile's maximum.
std::int64_t TVideoConverter::VideoBitrate(const TOptionLines& list,
                                           const TMultimediaStream& source,
                                           const TFFmpegInputFile& file) const {
    // Example: H.264 at 1280 x 720 with max_bitrate=5000000 and ab=128000 has an average of
    // 4,872,000 and a maximum of 4,750,000, so the latter is used. In the other branch a file
    // whose size cannot be read counts as 0 bytes, which makes the estimate 0.
    std::int64_t average = 0;
    if (!OptionText(list, "width").empty() && !OptionText(list, "height").empty()) {
        average = FContext->AverageBitrate(0, 0);
    } else {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file.filename(), error);
        average = FContext->AverageBitrate(SourceCodec(source), error ? 0 : std::int64_t(size),
                                           file.duration());
    }
    return std::min(FContext->MaxVideoBitrate(), average);
}

// The job's one stream for the subtitles kept apart in selective mode, made on first need.
TMMStream_base& TVideoConverter::SubtitleCopyStream(const TMultimediaStream& source) {
    // The first source decides the codec and the language; later ones are added to the same
    // stream. The encoder owns it, so the pointer is good until Encode drops the encoder.
    if (FSubtitleCopyStream) return *FSubtitleCopyStream;
    const TOptionLines& list = *FContext->EncoderProfile(AVMEDIA_TYPE_SUBTITLE);
    const bool raw = OptionText(list, "codec") == "raw";
    TMMStream_base& copy = FEncoder->add_stream(raw ? SourceCodec(source) : TCodecID::None);
    copy.options() = list;
    copy.set_media_type(AVMEDIA_TYPE_SUBTITLE);
    copy.set_raw_copy(raw);
    if (const std::string language = source.language_iso639_2(); !language.empty())
        copy.set_language(language);
    FSubtitleCopyStream = &copy;
    return copy;
}

void TVideoConverter::SetLanguage(TMMStream_base& output, const TMultimediaStream& source) const {
    // The first row stands for an undetermined language, and rows are compared by address. A
    // "language" option on the source goes before the language the stream itself reports; when
    // neither is known the output keeps its setting.
    const TISO639_Table* undetermined = &Iso639Rows()[0];
    const TISO639_Table* row = &Iso639ByCode(OptionText(source.options(), "language"));
    if (row == undetermined) row = &Iso639ByCode(source.language_iso639_2());
    if (row != undetermined) output.set_language(row->Iso639_2);
}

// The name may change here: when "film.mkv" exists the job writes "film_1.mkv". Encode therefore
// reads OutputFilePath again afterwards to tell the encoder.
bool TVideoConverter::ClaimOutputName() {
    const std::string wanted = OutputFilePath();
    // An empty name matches no output format; the encoder reports it.
    if (wanted.empty()) return true;
    const auto claimed = ClaimUniqueFile(wanted);
    if (!claimed) AddLogFmtFrom(this, LK_ERROR, "Output file \"%s\" can't be created", wanted);
    const std::lock_guard lock(FOutputFileLock);
    if (claimed) FOutputFile = claimed->string();
    return bool(claimed);
}

// Must run before Reset, which drops the profile whose names it prints.
void TVideoConverter::LogResult() const {
    const auto text = ResultText(FEncodeResult);
    if (!text) return;
    AddLogFmtFrom(this, text->kind, "*** %s: %s - %s %s ***", text->text,
                  FileNamePart(OutputFilePath()), FContext->TemplateName(),
                  FContext->ContextName());
}

// False when nothing is being encoded, including the time when Encode is still opening its inputs.
bool TVideoConverter::Pause() {
    const std::lock_guard lock(FEncoderLock);
    return FEncoding && FEncoder && FEncoder->Pause();
}

bool TVideoConverter::Resume() {
    const std::lock_guard lock(FEncoderLock);
    return FEncoding && FEncoder && FEncoder->Resume();
}

void TVideoConverter::RequestCancel() {
    const std::lock_guard lock(FEncoderLock);
    // Set before the tests below, so a request that comes before the encoder runs is not lost:
    // OnEncodingStart finds it.
    FCancelRequested = true;
    // Runs with FEncoderLock held, like the call in the TCancelRoute constructor.
    if (FRoutedCancel) FRoutedCancel();
    if (!FEncoding || !FEncoder) return;
    // A paused encoder is resumed first, so that it can get on to notice the cancel.
    FEncoder->Resume();
    FEncoder->user_cancel();
}

// Runs pending user-interface work until FEncoding falls, and returns at once when no encode is
// running. Encode may still be closing its inputs when this returns, as the flag falls before
// that.
bool TVideoConverter::Cancel() {
    RequestCancel();
    UiDispatcher().RunPendingUntil([this] { return !FEncoding; });
    return true;
}

// Sends cancel requests to another piece of work for as long as the route exists. A cancel asked
// before the route was made is passed on at once. With a null converter the route does nothing.
TVideoConverter::TCancelRoute::TCancelRoute(TVideoConverter* converter,
                                            std::function<void()> cancel)
    : FConverter(converter) {
    if (!FConverter) return;
    const std::lock_guard lock(FConverter->FEncoderLock);
    FConverter->FRoutedCancel = std::move(cancel);
    if (FConverter->FCancelRequested) FConverter->FRoutedCancel();
}

TVideoConverter::TCancelRoute::~TCancelRoute() {
    if (!FConverter) return;
    // Under the same lock as RequestCancel, so the function cannot be running or be called once
    // the route is gone.
    const std::lock_guard lock(FConverter->FEncoderLock);
    FConverter->FRoutedCancel = nullptr;
}

double TVideoConverter::Progress() {
    const std::lock_guard lock(FEncoderLock);
    if (!FEncoding || !FEncoder) return 0;
    // A source whose container indexes no picture times is read once before the encode.
    const double read = FEncoder->source_read_share();
    // NaN stands for no such reading, and the share of the encode is used: at 50 of 200 seconds
    // that is 0.25.
    if (!std::isnan(read)) return read;
    if (FEncoder->duration() <= 0) return 0;
    // Thumbnails are made here, so they advance only as often as Progress is called.
    UpdateThumb();
    return FEncoder->Last_Ts() / FEncoder->duration();
}

std::shared_ptr<const TZelPicture> TVideoConverter::GetThumb(std::int32_t aWidth,
                                                             std::int32_t aHeight) {
    // A request and its answer are separate calls. The first one with a new size notes it and
    // returns null; a later Progress has UpdateThumb make the picture, and the next call with that
    // size gets it. A width or height of 0 or less ends the requests and frees the thumbnail.
    const std::lock_guard lock(FThumbCs);
    if (aWidth <= 0 || aHeight <= 0) {
        FreeThumb();
        FThumbWidth = 0;
        FThumbHeight = 0;
        return nullptr;
    }
    if (FEncoding && FThumb && FThumb->width() == aWidth && FThumb->height() == aHeight)
        return FThumb;
    FThumbWidth = aWidth;
    FThumbHeight = aHeight;
    return nullptr;
}

// Scales the latest picture of the main video stream into the thumbnail. Called with the
// encoder held, so the stream outlives the call.
void TVideoConverter::UpdateThumb() {
    // A copied stream has no pictures to show.
    if (!FMainVideoStream || FMainVideoStream->raw_copy()) return;
    const std::lock_guard lock(FThumbCs);
    if (FThumbWidth <= 0 || FThumbHeight <= 0) return;
    if (FThumb && (FThumb->width() != FThumbWidth || FThumb->height() != FThumbHeight))
        FThumb.reset();
    TZelPictureBase latest;
    if (!FMainVideoStream->Getoutput_pict(latest)) return;
    // A thumbnail held by a caller is left as it is: the new picture gets a new one.
    std::shared_ptr<TZelPicture> target;
    // A count of 1 means that FThumb is the sole holder. GetThumb hands out copies under the same
    // lock, so the count cannot rise while the picture is overwritten.
    if (FThumb && FThumb.use_count() == 1) {
        target = FThumb;
    } else {
        target = std::make_shared<TZelPicture>(FThumbWidth, FThumbHeight, PFMT_YUV420P, false);
        if (target->picture()->is_empty()) return; // no memory for that size
    }
    // The scaler reads the planes as laid out for the picture it was made for.
    if (FScal &&
        (FScal->SrcRect() != latest.BoundsRect() || FScal->DstRect() != target->BoundsRect() ||
         FScalSourceFormat != latest.pixel_format))
        FScal.reset();
    if (!FScal) {
        FScal = std::make_unique<TZelScaler>(latest.width, latest.height, latest.pixel_format,
                                             FThumbWidth, FThumbHeight, PFMT_YUV420P,
                                             SCALER_ZEL_FASTLINEAR);
        FScalSourceFormat = latest.pixel_format;
    }
    // When a fresh picture fails to scale, the former thumbnail stays, as it was not touched.
    if (FScal->scale(&latest, target->picture()))
        FThumb = std::move(target);
    else if (target == FThumb)
        FThumb.reset(); // half written
}

double TVideoConverter::VideoFramerate() {
    const std::lock_guard lock(FEncoderLock);
    // Once found, the rate is kept until Reset. An unknown rate such as 0/0 leaves it at 0, so the
    // next call tries again; 30000/1001 gives about 29.97.
    if (FEncoding && FVideoFramerate == 0 && FMainVideoStream && FMainVideoStream->av_stream()) {
        const ::AVRational rate = FMainVideoStream->av_stream()->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0) FVideoFramerate = av_q2d(rate);
    }
    return FVideoFramerate;
}

// Built on the first call that finds output streams, then kept until Reset. Later changes to the
// streams do not show in it.
const std::vector<std::string>& TVideoConverter::GetConversionDetailsList() {
    if (FDetailsList.empty() && FEncoder && FEncoder->Count() > 0) BuildDetails();
    return FDetailsList;
}

void TVideoConverter::BuildDetails() {
    const std::string stars = "*************";
    FDetailsList.push_back(Format("%s  %s: %s - %s  %s", stars, FileNamePart(OutputFilePath()),
                                  FContext->TemplateName(), FContext->ContextName(), stars));
    const std::string extra =
        OptionText(*FContext->EncoderProfile(AVMEDIA_TYPE_VIDEO), "additional_log_entry");
    if (!extra.empty()) FDetailsList.push_back(extra);
    // Lists the filters of the first video stream without their 7-character prefix, so
    // "filter.yadif=1" shows as "yadif=1".
    if (const TMMStream_base* video = FEncoder->stream_by_type(AVMEDIA_TYPE_VIDEO, 0))
        for (const std::string& line : video->options())
            if (line.starts_with("filter.") && line.find("watermark") == std::string::npos)
                FDetailsList.push_back(line.substr(7));
    for (int i = 0; i < FEncoder->Count(); ++i) {
        const TMMStream_base& output = FEncoder->Streams(i);
        // Two lines per source, input above output; an output fed by three files appears three
        // times.
        for (const auto& source : output.input_streams()) {
            FDetailsList.push_back(Format("╚══ [%s %s]",
                                          MediaTypeName(source->codec_type()).value_or("unknown"),
                                          source->desc()));
            FDetailsList.push_back(Format("╔═> [%s %s]",
                                          MediaTypeName(output.media_type()).value_or("unknown"),
                                          output.description()));
        }
    }
    // Counted in UTF-16 units rather than bytes, since a letter such as "é" takes two bytes in
    // UTF-8 and would make the closing line too long.
    FDetailsList.push_back(std::string(Utf8ToUtf16(FDetailsList.front()).size(), '*'));
}

} // namespace pelvor
