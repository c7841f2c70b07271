// One stream of an output file: its sources (streams of the decoded input), its encoder
// options as "name=value" lines, its FFmpeg stream and encoder. It either copies the
// sources' packets unchanged (raw copy) or encodes their decoded data: audio through the
// audio chain cut into encoder frames, bitmap subtitles rescaled to the output size, text
// subtitles handed to a text encoder as they are or rendered into DVD sub-pictures. Every
// packet leaves through its owner's packet path.
//
// Set-up: sources and options, then init_encoding (FFmpeg stream and encoder exist), then
// process for every decoded unit of a source, encode_end at the end, done_encoding.
// Everything runs on the encoding thread; a video encoder itself works on a thread of its own
// (encoder_thread.h).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/audio/gp_audio_filter.h"
#include "media/codec_id_dictionary.h"
#include "media/codec_registry.h"
#include "media/codec_seam.h"
#include "media/encoding/copied_picture_times.h"
#include "media/encoding/copied_sound_silence.h"
#include "media/encoding/encoder_judges.h"
#include "media/encoding/encoder_stream_owner.h"
#include "media/encoding/option_lines.h"
#include "media/encoding/picture_format_bridge.h"
#include "media/encoding/repeated_sound.h"
#include "media/encoding/source_gap_lines.h"
#include "media/streams/av_subtitle.h"
#include "media/streams/multimedia_stream.h"
#include "picture/core/av_owners.h"
#include "picture/core/picture_record.h"
#include "picture/filters/gp_image_filter.h"
#include "picture/text/ass_library.h"

namespace pelvor {

class TMMStream_base {
public:
    // The audio block an encoder without a frame size (PCM) takes at a time.
    static constexpr int kFreeFrameSize = 1024;
    // Room for one encoded subtitle.
    static constexpr int kSubtitleBufferSize = 131072;

    // `index` is the item's position in its encoder.
    TMMStream_base(IEncoderStreamOwner& owner, int index);
    ~TMMStream_base();
    TMMStream_base(const TMMStream_base&) = delete;
    TMMStream_base& operator=(const TMMStream_base&) = delete;

    // Identity. Setting the codec id also looks FFmpeg's encoder for it up.
    int index() const { return Findex; }
    TCodecID codec_id() const { return Fcodec_id; }
    void set_codec_id(TCodecID id);
    bool have_encoder() const { return bool(Fav_codec); }
    // The encoder's media type, else the one set here (unknown until set).
    AVMediaType media_type() const;
    void set_media_type(AVMediaType type) { Fmedia_type = type; }
    // How much later this stream's source starts than the earliest picture or sound stream
    // the output takes from the same file; its first unit offers its time less this as the
    // output's start.
    void set_source_lead(double seconds) { Fsource_lead = seconds; }
    // Where this stream's source starts as its first unit offers it (NaN: unknown): a copy
    // whose first packet shows after pictures it decodes before offers that start instead.
    void set_source_start(double seconds) { Fsource_start = seconds; }
    // The FFmpeg stream's index once it exists, else the item's index.
    int stream_index() const;
    int stream_id() const;
    void set_stream_id(int id);
    std::string description() const;
    void set_description(const std::string& text) { Fdescription = text; }
    std::string language() const { return OptionText(Fmetadata, "language"); }
    void set_language(const std::string& value) { SetOption(Fmetadata, "language", value); }
    bool raw_copy() const { return Fraw_copy; }
    void set_raw_copy(bool value) { Fraw_copy = value; }
    int frame_max() const { return Fframe_max; }
    void set_frame_max(int value) { Fframe_max = value; }
    bool completed() const { return Fcompleted; }
    // Audio: sound that ends before the pictures is made to last as long as they do, silent
    // after its input (a title whose last part has no sound); a copied sound gets silent
    // frames of its own kind there, before its first packet and in its gaps.
    void set_sound_until_pictures_end(bool value) { Fsound_until_pictures_end = value; }
    // The encoder's bit rate once open, else the "b" option (0 when neither).
    std::int64_t bitrate() const;

    // Encoder and filter options, metadata written into the FFmpeg stream, and the options
    // the FFmpeg encoder did not take.
    TOptionLines& options() { return Foptions; }
    const TOptionLines& options() const { return Foptions; }
    TOptionLines& metadata() { return Fmetadata; }
    const TOptionLines& ignored_options() const { return Fignored_options; }

    // Sources.
    // True when `source` is (now) a source: accepted when this stream's type is unknown or
    // the same, or when a subtitle feeds a video or subtitle stream.
    bool add_source(const std::shared_ptr<TMultimediaStream>& source);
    bool is_source(const IMultimediaStream* source) const;
    void clear_sources() { Finput_streams.clear(); }
    void clear_subtitles() { Fsubtitles.clear(); }
    const std::vector<std::shared_ptr<TMultimediaStream>>& input_streams() const {
        return Finput_streams;
    }

    // Creates the FFmpeg stream in the owner's output context and sets up the copy or the
    // encoder; false (with a log line) when it cannot.
    bool init_encoding();
    // Closes the encoder and drops the sources.
    bool done_encoding();

    // One decoded unit of the source S.
    void process(TMultimediaStream& S);
    // Encodes what waits; false when the encoder or the packet path failed.
    bool encode_frame();
    // Ends the stream: what waits is encoded and the encoder drained. A second call answers
    // true at once.
    bool encode_end();
    // Video: where the encoded pictures end on the source's timeline (0 before the first).
    double pictures_end() const;
    // Audio that is to last as long as the pictures: silence from where its input ended up to
    // `end`, encoded as it goes (a failure ends the stream as encode_end reports it).
    void extend_sound_until(double end);

    AVStream* av_stream() const { return Fav_stream; }
    const IEncoder* encoder() const { return Fencoder.get(); }
    int last_error() const { return Flast_error; }
    double last_inpts() const { return Flast_inpts; }
    // Whether a packet could not reach the output (the encode fails).
    bool output_failed() const { return Foutput_failed; }

    // Counters.
    int frames_received() const { return FFrame_received; }
    int frames_disordered() const { return FFrame_Disordered; }
    int frames_dropped() const { return FFrame_Dropped; }
    int frames_encoded() const { return FFrames_Encoded; }
    int frames_duplicated() const { return FFrame_Duplicated; }
    // Audio: the most sound that waited for the encoder at once, in seconds.
    double peak_sound_waiting() const { return Fpeak_sound_waiting; }

    // Video: an owning copy of the last picture encoded, for other threads; false for other
    // streams, raw copies and before the first picture.
    bool Getoutput_pict(TZelPictureBase& picture) const;

private:
    // A subtitle with rectangles of its own, freed with it.
    struct TWaitingSubtitle {
        TAVSubtitle stt;
        TWaitingSubtitle() = default;
        TWaitingSubtitle(TWaitingSubtitle&& other) noexcept : stt(other.stt) { other.stt.init(); }
        TWaitingSubtitle& operator=(TWaitingSubtitle&&) = delete;
        ~TWaitingSubtitle() { stt.free_rect(); }
    };

    // Set-up (mm_stream_setup.cpp).
    // False when the encode was cancelled while the source was read for its rate.
    bool FillDefaultOptions();
    bool FastestSourceRate(::AVRational& fastest) const;
    void FillDefaultsFrom(const AVStream& source);
    bool InitRawCopy();
    bool OutputCarriesStream();
    bool InitEncoder();
    bool OpenAudioEncoder();
    bool OpenSubtitleEncoder();
    // Text subtitles into a subtitle encoder (mm_stream_text_subtitle.cpp): what the encoder
    // takes of them, and the script header a text encoder writes its styles from.
    void ChooseTextRoute();
    bool GiveSubtitleHeader(AVCodecContext& context) const;
    bool OpenVideoEncoder();
    void FinishSetup();
    TCodecRef EncoderToOpen() const;

    // Processing (mm_stream_processing.cpp, mm_stream_audio.cpp, mm_stream_subtitle.cpp).
    void CopyPacket(TMultimediaStream& S, double ts);
    // What a copy reads of its source stream.
    struct TCopySource {
        ::AVRational time_base{0, 1};
        ::AVRational frame_rate{0, 1};
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        int video_delay = 0;
        int sample_rate = 0;
        double kept_codec_delay = 0; // KeptCodecDelay, seconds
    };
    TCopySource TakeCopySource(const AVStream& stream);
    double CopyStartOffer(const AVPacket& pkt, const TCopySource& source, double placed) const;
    // Gives a copied video packet the decoding time its reader left open; `placed` is where
    // the input file put it (seconds).
    void FillCopyDecodingTime(AVPacket& pkt, const TCopySource& source, double placed);
    // Writes a copied video packet once its presentation time is known.
    bool WriteCopiedPicture(TPacket packet);
    bool WriteReadyPictures(std::deque<TPacket>& ready);
    bool WriteCopiedSound(AVPacket& pkt);
    bool FillCopiedSilence(std::int64_t until, bool past);
    void CountReceived(double ts);
    // Offers the first unit's time as the output's start; answers the output's start.
    double StartOutput(double first_ts);
    // Where the output starts as the video and audio fixed it (0 while they have not): a
    // subtitle read before their first unit must not cut off what precedes it.
    double SubtitleOrigin() const;
    bool WritePacket(AVPacket& pkt, const TCodedFrameInfo* coded_frame = nullptr);
    TCodedFrameInfo DescribeCodedFrame(const AVPacket& pkt);
    void ProcessAudio(TMultimediaStream& S, double ts);
    // Places a decoded block after the sound before it: silence fills a gap. `stamp_unit` is
    // the seconds of the source stream's time base.
    void PlaceAudioBlock(TAudioSampleBase& block, double stamp_unit);
    void FillGap(const TAudioSampleBase& like, double from, double to);
    // Runs the block through the chain at its time, silence filling up to it from where the
    // input ends (always with `fill`, else past the rounding of a frame).
    void RunBlockAt(TAudioSampleBase& block, bool fill);
    void RunChain(TAudioSampleBase& block);
    bool EncodeAudioFrames(bool last);
    bool SendAudioFrame(int count);
    bool ShapeAudioFrame(AVFrame& frame, int count) const;
    void FlushAudioChain();
    // Silence from where the input ends up to `end`, encoded as it goes.
    void FillSilenceUntil(double end);
    void FillSoundToDeclaredEnd();
    void SayLateStart(double start);
    void SayNoSound(double from, double length);
    std::int64_t AudioSampleLimit() const;
    bool ReceivePackets();
    bool DrainEncoder();
    // What encode_end does for the stream's kind: what waits encoded, the encoder drained.
    bool EndStream();
    void ProcessSubtitle(TMultimediaStream& S, double ts);
    // A text subtitle as its encoder takes it: its events copied into `events`, or its span
    // to render into sub-pictures (once the source's lock is released).
    struct TTextSpan {
        Tass_track* track = nullptr;
        double start = 0;
        double end = 0;
    };
    void TakeTextSubtitle(const TAVSubtitle& stt, TWaitingSubtitle& events, TTextSpan& span);
    void StartTextSpan(const TTextSpan& span);
    void RenderTextUntil(double until);
    void ShowSubPicture(AVSubtitleRect& rendered, double time);
    void CloseSubPicture(double end);
    bool SetUpSubPictureRenderer();
    void store_stt_frame(TWaitingSubtitle subtitle);
    bool EncodeSubtitles();
    // Text sub-pictures: pins the interleaver at the first one not written once `written`
    // waiting ones are.
    void PinUnwritten(std::size_t written);
    void EndSubtitles();
    bool EncodeSubtitle(const TAVSubtitle& subtitle);
    // Video (mm_stream_video.cpp).
    void SetUpPictureFilter(const AVCodecContext& context);
    void ProcessVideo(TMultimediaStream& S, double ts);
    bool VideoLimitReached() const;
    // Whether output frame `frame` is the first at or after the start of one of the output's
    // chapters (the first frame excepted).
    bool StartsChapter(int frame) const;
    bool EncodePicture();
    // The filtered picture as a frame the encoder may keep; `decoded` is the source's last
    // decoded frame (may be null).
    bool TakePicture(const TZelPictureBase& filtered, const AVFrame* decoded, AVFrame& frame);
    bool PooledCopyOfPicture(const TZelPictureBase& picture, AVFrame& frame);
    // How far the input time `ts` lies ahead of the next output frame's, in frames.
    double FramesAhead(double ts) const;
    void RepeatPictureUntil(double ts);
    void NoteSourceGap(double ts);
    // Whether a reader of the stream's sources passed over damaged data between the times.
    bool SourceLost(double from, double to) const;
    // Whether a source's recordings join between the times (IFFmpegInputFile::joint_within).
    bool SourceJoined(double from, double to) const;
    // Whether any source of the stream answers yes.
    bool AnySource(const std::function<bool(const IFFmpegInputFile&)>& asks) const;
    // Black frames from the output's start up to the first picture, `ts`, of a source that
    // declares its own start.
    void FillLeadWithBlack(double ts);
    // Where the pictures start when the first, at `ts`, comes after the output's start.
    void StartPicturesAtFirst(double ts);
    void EndVideo();
    bool DrawsSubtitles() const;
    // Pictures are still taken: before the end, or while the end encodes what waits.
    bool VideoOpen() const;
    void EmitPendingPicture();
    // Fout_frame in the encoder's pixel format; false when it cannot be converted.
    bool IntoEncoderFormat();
    // Subtitles drawn into the pictures (mm_stream_overlay.cpp).
    void ProcessOverlaySubtitle(TMultimediaStream& S);
    // The waiting bitmap subtitle shown at the current output time; those that ended are
    // dropped.
    bool have_stt_frame(const TAVSubtitle*& subtitle);
    // Draws the subtitles shown at the current output time; true when anything was drawn.
    bool render_stt(TZelPictureBase& picture);
    bool RenderText(TZelPictureBase& picture);
    // The text renderer, made on first use, set to a frame; false when it cannot be made.
    bool SetUpTextRenderer(std::int32_t width, std::int32_t height, double storage_aspect,
                           double display_aspect);

    IEncoderStreamOwner& Fowner;
    int Findex;
    std::vector<std::shared_ptr<TMultimediaStream>> Finput_streams;
    TOptionLines Fmetadata;
    TOptionLines Foptions;
    TOptionLines Fignored_options;
    AVStream* Fav_stream = nullptr;
    TCodecRef Fav_codec;
    std::unique_ptr<IEncoder> Fencoder;
    TAvCodecContextPtr Fsubtitle_encoder;
    int Flast_error = 0;
    bool Foutput_failed = false;
    int FFrame_Disordered = 0;
    int FFrame_received = 0;
    int FFrame_Dropped = 0;
    int FFrames_Encoded = 0;
    std::int32_t Fcoded_pictures = 0;
    double Fsample_duration = 0;
    double Flast_inpts = 0;
    double Finpts_current = 0;
    double Finpts_next = 0;
    // Where the output starts on the source's timeline (the owner's choice, taken when the
    // stream's first unit arrives); times written are counted from it.
    double Forigin = 0;
    bool Fstarted = false;
    double Fsource_lead = 0;
    double Fsource_start = std::numeric_limits<double>::quiet_NaN();
    // Copies: where the next video packet decodes when it tells no time (seconds of the
    // source's timeline; NaN before the first).
    double Fcopy_next_dts = std::numeric_limits<double>::quiet_NaN();
    // Copies: the presentation times of pictures their reader left without (made with the
    // first picture).
    std::unique_ptr<TCopiedPictureTimes> Fcopy_times;
    // Copied sound lasting as long as the pictures: its silent frame, and where the sound
    // written so far ends (output time base).
    TCopiedSilence Fcopied_silence;
    std::int64_t Fcopied_sound_end = 0;
    // Audio, decoded or copied: what the source repeats is heard once.
    TRepeatedSound Frepeated_sound;
    TSourceGapLines Fsound_gaps{kSoundGapTexts};
    TSourceGapLines Fpicture_gaps{kPictureGapTexts};
    std::int64_t Ftotal_size = 0;

    // Audio: the chain, the samples waiting for the encoder, the frame handed to it.
    std::unique_ptr<TGpAudioFilter> Faudio_filter;
    TAudioSampleBase Faudio_out;
    TAvFramePtr Fwork_frame;
    // Video: the memory of the filtered pictures, waiting or held by the encoder, reused as
    // they are let go.
    TAvBufferPoolPtr Fpicture_pool;
    int Fpicture_pool_size = 0;
    int Fframe_size = 0;
    bool Fpad_last_frame = false;
    bool Fsound_until_pictures_end = false;
    std::int64_t Fsamples_sent = 0; // in the encoder's time base (1/sample rate)
    double Finput_end = 0;          // where the next input block should start, seconds
    double Finput_held = 0;         // where the sound given to the chain ends, seconds
    TAudioSampleBase Finput_format; // the last input block's format, for silence
    TAudioSampleBase Finput_rest;   // input the chain's first working stage left unconsumed
    double Fpeak_sound_waiting = 0; // seconds

    // Video: the picture chain, the last picture it gave (handed to the encoder, repeated
    // for a constant frame rate: its frame and a record over the frame's planes) under its
    // lock, and the last input frame's spacing.
    std::unique_ptr<TGpImageFilter> Fvideo_filter;
    TPictureFormatBridge Fformat_bridge; // for formats the chain cannot convert
    // The format the chain writes; where the encoder takes another, the shown picture is
    // bridged into it and its chain frame kept under out_pic.
    AVPixelFormat Fchain_format = AV_PIX_FMT_NONE;
    TPictureFormatBridge Fencoder_bridge;
    TAvFramePtr Fchain_frame;
    TAvFramePtr Fout_frame;
    TZelPictureBase out_pic;
    mutable std::recursive_mutex work_frame_cs; // the end may come from inside an encode
    int FFrame_Duplicated = 0;
    double Flast_interval = 0;
    // The time of the last source picture encoded and its step from the one before (0: none
    // yet), which tell a gap in the source.
    double Fshown_ts = std::numeric_limits<double>::quiet_NaN();
    double Fshown_step = 0;
    // Filtered pictures waiting for the subtitles of their time, in arrival order.
    struct TPendingPicture {
        TAvFramePtr frame;    // in pooled or the decoder's memory
        TZelPictureBase pict; // over the frame's planes
        double ts = 0;
    };
    std::deque<TPendingPicture> Fpending_pictures;
    bool Fvideo_ending = false;
    // How far the input must be past a picture before it is encoded with subtitles drawn.
    static constexpr double kSubtitleLead = 1.0;
    // Text subtitles drawn in: the source's track (not owned), how many texts it was given,
    // and the renderer made for it.
    Tass_track* Fass_track = nullptr;
    int Fhave_ass = 0;
    std::unique_ptr<Tass_renderer> Fass_renderer;

    // Subtitles waiting to be encoded, in arrival order.
    std::deque<TWaitingSubtitle> Fsubtitles;
    // What a subtitle encoder does with text subtitles: nothing (bitmap encoders other than
    // DVD sub-pictures), render them into sub-pictures, or take their events as they are.
    enum class ETextRoute { Dropped, SubPictures, Events };
    ETextRoute Ftext_route = ETextRoute::Dropped;
    // Text into sub-pictures is rendered only up to the latest subtitle's time, so that
    // every event shown by then is in the track: the track, the time rendered up to and the
    // end of the texts received (seconds of the source's timeline), and the sub-picture
    // shown, whose end is the next change.
    Tass_track* Ftext_track = nullptr;
    double Fass_ts = 0;
    double Ftext_end = 0;
    TWaitingSubtitle Fshown;

    int Fstream_id = 0;
    TCodecID Fcodec_id = TCodecID::None;
    std::string Fdescription;
    bool Fraw_copy = false;
    bool Fcompleted = false;
    int Fframe_max = 0;
    AVMediaType Fmedia_type = AVMEDIA_TYPE_UNKNOWN;
};

} // namespace pelvor
