// One conversion job: input media files become one output file, encoded under an encoder
// profile. The inputs form a file cluster (same play index side by side, increasing play
// indices one after another); the converter chooses which input streams reach the output
// and whether they are encoded or copied, hands the work to an encoder and writes a summary
// of the job to the log.
//
// Made to run as a job of the job queue: Encode runs on a worker thread; Progress, Pause,
// Resume, Cancel, VideoFramerate and GetThumb are called from the user-interface thread
// meanwhile.
// Encode resets the converter whatever the outcome, so a new job needs a new Init; only
// EncodeResult and OutputFilePath (the file written) stay.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/conversion/encoder_profile.h"
#include "media/encoding/mm_encoder.h"
#include "media/section_collection.h"
#include "picture/core/picture_object.h"
#include "picture/scale/scaler.h"

namespace pelvor {

class TFFmpegInputFile;
class TFFmpegInputFileCluster;

// One line of the input list: an input name ("path" or "#n#path", n the play index of 1 to
// 5 digits) or another input option, with what the caller attached to it.
struct TConverterInputLine {
    std::string text;
    // Playback limited to these sections.
    std::shared_ptr<TZelSectionCollection> sections;
    // An object of the DVD authoring, handled by the registered extension only.
    std::shared_ptr<void> authoring;
};

class TVideoConverter;

// Where DVD authoring joins a conversion: inputs that carry its objects choose their streams
// through it, and after a successful encode it builds its menus. Nothing is registered until
// the DVD authoring is.
class IConverterAuthoring {
public:
    virtual ~IConverterAuthoring() = default;
    // Adds the streams of `file` for an input line carrying an authoring object; true when
    // at least one was added (through TVideoConverter::AddOutputStream).
    virtual bool SelectStreams(TVideoConverter& converter, const TConverterInputLine& line,
                               TFFmpegInputFile& file, int play_index) = 0;
    // After a successful encode, still part of the job (a TCancelRoute takes the job's
    // cancel to it); false when the menus failed or were cancelled.
    virtual bool EncodeMenus(TVideoConverter& converter,
                             const std::vector<TConverterInputLine>& input_lines) = 0;
};
void RegisterConverterAuthoring(std::shared_ptr<IConverterAuthoring> authoring);
// The one registered, null while none is.
std::shared_ptr<IConverterAuthoring> ConverterAuthoring();

// The text the log gives an encode result (translated); empty for ENCRES_BUSY.
std::string EncodeResultText(EEncodeResult result);

class TVideoConverter {
public:
    TVideoConverter();
    ~TVideoConverter();
    TVideoConverter(const TVideoConverter&) = delete;
    TVideoConverter& operator=(const TVideoConverter&) = delete;

    // Prepares a job: keeps the input lines that name existing files (false when none does),
    // takes the output path from the "output_filename" line of `aOutputOptions` (removed
    // there) and copies the profile and both option lists.
    bool Init(const std::vector<TConverterInputLine>& aInputOptions, TOptionLines& aOutputOptions,
              const TZELEncoderContext& aContext);
    bool Init(const std::vector<std::string>& aInputOptions, TOptionLines& aOutputOptions,
              const TZELEncoderContext& aContext);

    // Runs the whole job; true only for ENCRES_SUCCESS (EncodeResult tells more).
    bool Encode();
    bool Pause();
    bool Resume();
    // Ends a running encode (a paused one is resumed first), or the authoring's menus after
    // it, and returns once it has ended, running the work posted to the user-interface
    // thread meanwhile; true.
    bool Cancel();
    // Cancel's asking alone, from any thread, without waiting: Encode then ends as cancelled
    // (removing what it wrote), or does not start the encode when asked before it.
    void RequestCancel();
    // The fraction of the output timeline written (not clamped); 0 while not encoding. Before
    // that, the fraction of the source read while the set-up reads it for its pictures'
    // times (a container that indexes none of them). While
    // a thumbnail size is set it also scales the latest picture of the main video stream
    // into the thumbnail.
    double Progress();
    // The frame rate of the first video output stream, once known.
    double VideoFramerate();
    // The thumbnail when one of exactly aWidth x aHeight exists during an encode; otherwise
    // null, and the size is kept for the following Progress calls to make one. A zero width
    // or height frees the thumbnail and stops thumbnails. A thumbnail handed out never
    // changes and stays valid while it is held: ask again for a newer one.
    std::shared_ptr<const TZelPicture> GetThumb(std::int32_t aWidth, std::int32_t aHeight);
    // The job summary: the output, the profile, the filters and each source and output
    // stream; built once the encoder has streams.
    const std::vector<std::string>& GetConversionDetailsList();

    const TZELEncoderContext* Context() const { return FContext.get(); }
    // The output path; after Encode the file actually written (empty when none was).
    std::string OutputFilePath() const;
    std::string OutputDescription() const { return {}; }
    double EncoderDuration() const;
    void SetEncoderDuration(double seconds);
    double InputDuration() const { return FInputDuration; }
    TMMEncoder* Encoder() const { return FEncoder.get(); }
    // The chapters each encode of the job writes.
    void set_chapters(std::shared_ptr<IEncoderChapters> chapters) {
        FChapters = std::move(chapters);
    }
    EEncodeResult EncodeResult() const { return FEncodeResult; }

    // For the authoring extension's work after the encode (its menus), which Cancel ends
    // too: while an object of this lives, Cancel calls `cancel` from the cancelling thread,
    // at once when a cancel was asked already. Nothing is routed without a converter.
    class TCancelRoute {
    public:
        TCancelRoute(TVideoConverter* converter, std::function<void()> cancel);
        ~TCancelRoute();
        TCancelRoute(const TCancelRoute&) = delete;
        TCancelRoute& operator=(const TCancelRoute&) = delete;

    private:
        TVideoConverter* FConverter;
    };

    // For the authoring extension: adds an output stream fed by `source` as the profile says.
    bool AddOutputStream(const std::shared_ptr<TMultimediaStream>& source, int play_index,
                         const TFFmpegInputFile& file);

private:
    void Reset();
    bool AddInputs(TFFmpegInputFileCluster& cluster);
    void TakeSourceChapters(const TFFmpegInputFile& file);
    void DiscardUnusedStreams(const TFFmpegInputFileCluster& cluster) const;
    bool SelectStreams(const TConverterInputLine& line, TFFmpegInputFile& file, int play_index);
    bool OutputHoldsOneAudioStream() const;
    // Whether every codec the profile names is one of its list's media type; a name nothing
    // answers to is logged (it would leave its streams out of an output that looks whole).
    bool ProfileCodecsKnown() const;
    std::shared_ptr<TMultimediaStream> ChosenAudioStream(const TFFmpegInputFile& file) const;
    bool Skipped(const TMultimediaStream& stream, const TMultimediaStream* chosen_audio,
                 int play_index) const;
    TMMStream_base& SubtitleCopyStream(const TMultimediaStream& source);
    std::int64_t VideoBitrate(const TOptionLines& list, const TMultimediaStream& source,
                              const TFFmpegInputFile& file) const;
    void SetLanguage(TMMStream_base& output, const TMultimediaStream& source) const;
    bool NamedInSubtitleTracks(const TMultimediaStream& stream) const;
    // A stream the cluster joined to one an output stream already reads (a later file's
    // pictures): the file is taken through it.
    bool FeedsOutputStream(const TMultimediaStream& stream) const;
    // Whether `stream` is a cover picture the output keeps (handed to the encoder).
    bool TakeCover(const TMultimediaStream& stream);
    bool ClaimOutputName();
    void LogResult() const;
    void EndEncoding();
    void BuildDetails();
    void UpdateThumb();
    void FreeThumb();

    std::unique_ptr<TMMEncoder> FEncoder;
    std::shared_ptr<IEncoderChapters> FChapters;
    std::vector<TConverterInputLine> FInputFiles;
    mutable std::mutex FOutputFileLock;
    std::string FOutputFile;
    std::unique_ptr<TZELEncoderContext> FContext;
    bool FInitialized = false;
    double FInputDuration = 0;
    double FOutputDuration = 0;
    EEncodeResult FEncodeResult = ENCRES_SUCCESS;
    std::atomic<bool> FEncoding{false};
    std::atomic<bool> FCancelRequested{false};
    double FVideoFramerate = 0;
    std::vector<TConverterInputLine> FInputOptions;
    TOptionLines FOutputOptions;
    std::vector<std::string> FDetailsList;
    TMMStream_base* FMainVideoStream = nullptr;
    TMMStream_base* FFirstAudioStream = nullptr;
    // The output holds one audio stream: each input offers only its chosen one.
    bool FOneAudioStream = false;
    TMMStream_base* FSubtitleCopyStream = nullptr;
    std::vector<TMMStream_base*> FCreatedStreams;
    std::string FSubtitleTracks;
    // Guards the encoder's existence and the cancel route against the user-interface calls.
    mutable std::mutex FEncoderLock;
    std::function<void()> FRoutedCancel;
    // Guards the thumbnail, its scaler and the size asked for. Taken after FEncoderLock; the
    // main video stream's picture is copied under that stream's own lock.
    std::mutex FThumbCs;
    std::shared_ptr<TZelPicture> FThumb;
    std::unique_ptr<TZelScaler> FScal;
    EPixelFormat FScalSourceFormat = PFMT_NONE;
    std::int32_t FThumbWidth = 0;
    std::int32_t FThumbHeight = 0;
};

} // namespace pelvor
