#include "media/encoding/mm_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "foundation/log.h"
#include "foundation/path_names.h"
#include "media/avio_stream.h"
#include "media/encoding/early_writeback_stream.h"
#include "media/encoding/encoder_judges.h"
#include "media/encoding/output_format_choice.h"
#include "media/encoding/stated_picture_end.h"
#include "media/ffmpeg_line_fold.h"
#include "platform/atomic_output.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

// FFmpeg's text for one of its error codes.
std::string EncoderErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

constexpr ::AVRational kChapterTimeBase{1, 1000000};

// The muxers that write chapters of their own.
bool CarriesChapters(const AVOutputFormat& format) {
    constexpr std::string_view kChapterFormats[] = {"matroska", "dvd", "mp4", "mov"};
    return std::find(std::begin(kChapterFormats), std::end(kChapterFormats), format.name) !=
           std::end(kChapterFormats);
}

// The output file is written in pieces of this size: a stream copy writes as fast as it
// reads, and smaller pieces cost a system call for every 32 KiB.
constexpr int kOutputAvioBufferSize = 256 * 1024;

bool IsTimedType(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

std::string SpillFileName(const std::string& output) {
    return output + ".muxcache";
}

} // namespace

TMMEncoder::TMMEncoder() = default;

TMMEncoder::~TMMEncoder() {
    ReleaseOutput();
}

TMMStream_base& TMMEncoder::add_stream(TCodecID codec_id) {
    FStreams.push_back(std::make_unique<TMMStream_base>(*this, int(FStreams.size())));
    FStreams.back()->set_codec_id(codec_id);
    return *FStreams.back();
}

TMMStream_base* TMMEncoder::stream_by_type(AVMediaType media_type, int n) const {
    for (const auto& stream : FStreams)
        if (stream->media_type() == media_type && n-- == 0) return stream.get();
    return nullptr;
}

int TMMEncoder::count_by_type(AVMediaType media_type) const {
    int count = 0;
    for (const auto& stream : FStreams)
        count += stream->media_type() == media_type ? 1 : 0;
    return count;
}

void TMMEncoder::set_output_format(const AVOutputFormat* format) {
    if (!Foutput_context) Foutput_format = format;
}

std::shared_ptr<TMultimediaStream> TMMEncoder::MainInputVideoStream() {
    if (!FMainInputVideoStream) {
        const TMMStream_base* video = stream_by_type(AVMEDIA_TYPE_VIDEO, 0);
        if (video && !video->input_streams().empty())
            FMainInputVideoStream = video->input_streams().front();
    }
    return FMainInputVideoStream;
}

// ---- set-up -------------------------------------------------------------------------

bool TMMEncoder::init_output_context() {
    if (Foutput_context) return true;
    if (!Foutput_format) {
        Foutput_format = Ffile_name.empty() ? nullptr : OutputFormatForFile(Ffile_name);
        if (!Foutput_format) {
            AddLogFmt(LK_ERROR, "Can't find the output format for file \"%s\"",
                      FileNamePart(Ffile_name));
            return false;
        }
    }
    if (avformat_alloc_output_context2(&Foutput_context, Foutput_format, nullptr, nullptr) < 0 ||
        !Foutput_context) {
        AddLogFmt(LK_ERROR, "Output context for %s format can't be allocated",
                  std::string(Foutput_format->name));
        return false;
    }
    Foutput_context->duration = std::llround(Fduration.load() * AV_TIME_BASE);
    AddChapters();
    return true;
}

void TMMEncoder::AddChapters() {
    if (!Fchapters || !CarriesChapters(*Foutput_format)) return;
    Fchapters->prepare();
    const int count = Fchapters->count();
    std::vector<std::int64_t> starts;
    for (int i = 0; i < count; ++i)
        starts.push_back(std::int64_t(std::trunc(Fchapters->start(i) * 1e6)));
    for (int i = 0; i < count; ++i) {
        const double own_end = Fchapters->end(i);
        const std::int64_t end = std::isfinite(own_end) ? std::int64_t(std::trunc(own_end * 1e6))
                                 : i + 1 < count        ? starts[std::size_t(i) + 1]
                                                        : Foutput_context->duration;
        if (!AddChapter(*Foutput_context, Fchapters->cell_id(i), kChapterTimeBase,
                        starts[std::size_t(i)], end, Fchapters->final_label(i)))
            return;
    }
}

bool TMMEncoder::init_output_stream() {
    if (!Foutput_context) return false;
    if (Foutput_context->pb) return true;
    av_freep(&Foutput_context->url);
    Foutput_context->url = av_strdup(Ffile_name.c_str());
    if (Fmuxer || (Foutput_format->flags & AVFMT_NOFILE)) return true;

    Foutput_file =
        std::make_unique<platform::AtomicOutput>(Ffile_name, platform::AtomicOutput::Shape::File);
    auto file = TZelFileStream::Create_to_write(Foutput_file->PartialPath().string());
    if (!file->Opened()) {
        AddLogFmt(LK_ERROR, "Output file \"%s\" can't be created", Ffile_name);
        return false;
    }
    auto recording = std::make_unique<TWriteErrorStream>(
        std::make_unique<TEarlyWritebackStream>(std::move(file)));
    TWriteErrorStream* stream = recording.get();
    Foutput_context->pb = CreateStreamAvio(std::move(recording), true, kOutputAvioBufferSize);
    if (!Foutput_context->pb) {
        AddLog(LK_ERROR, "Output AVIOContext can't be allocated");
        return false;
    }
    // A file takes whole buffers: the muxers' flush points made one write per DVD pack.
    Foutput_context->pb->min_packet_size = kOutputAvioBufferSize;
    Foutput_stream = stream;
    return true;
}

bool TMMEncoder::open_encoders() {
    for (const auto& stream : FStreams)
        if (!stream->init_encoding()) return false;
    return true;
}

void TMMEncoder::close_encoders() {
    for (const auto& stream : FStreams)
        stream->done_encoding();
}

// ---- pause and cancel ---------------------------------------------------------------

bool TMMEncoder::Pause() {
    std::lock_guard guard(FPauseLock);
    if (!encoding() || FPaused) return false;
    FPaused = true;
    return true;
}

bool TMMEncoder::Resume() {
    {
        std::lock_guard guard(FPauseLock);
        if (!encoding() || !FPaused) return false;
        FPaused = false;
    }
    FPauseChanged.notify_all();
    return true;
}

void TMMEncoder::user_cancel() {
    {
        std::lock_guard guard(FPauseLock);
        Fuser_cancelled = true;
    }
    FPauseChanged.notify_all();
}

void TMMEncoder::WaitWhilePaused() {
    std::unique_lock lock(FPauseLock);
    FPauseChanged.wait(lock, [this] { return !FPaused || Fuser_cancelled.load(); });
}

// ---- the packet path ----------------------------------------------------------------

bool TMMEncoder::write_packet(TMMStream_base&, const AVPacket& pkt,
                              const TCodedFrameInfo* coded_frame) {
    if (!Fpacket_cache || Fpacket_lost) return false;
    if (!Fpacket_cache->push(pkt.stream_index, pkt, coded_frame)) {
        Fpacket_lost = true;
        return false;
    }
    return WriteReleased(false);
}

double TMMEncoder::lock_stream(int stream_index, double ts) {
    return Fpacket_cache ? Fpacket_cache->lock(stream_index, ts)
                         : std::numeric_limits<double>::quiet_NaN();
}

// The picture and sound streams of one file start the output together at the earliest of
// them, whichever one's first unit reaches its encoder first (a file may store its sound
// seconds ahead of the picture that shows first, and a picture may be decoded before the sound
// that starts a fraction of a frame earlier): the file's opening found where each starts.
// Each start is counted as the stream offers it (TMMStream_base::CopyStartOffer): a copy
// offers where its packets are first heard or shown into a muxer that hides what lies before
// zero, where they are first shown, priming samples and cut packets included (from the end
// of the decoder delay it keeps as the track's own: Opus's in Matroska), into one that
// stores no decoding times, and where they first decode into any other; so the output starts
// at the earliest of them whichever stream offers first. A source that declares its start (a
// DVD title) offers where its first units are shown or heard: the output starts there.
void TMMEncoder::MeasureSourceLeads() {
    const AVOutputFormat& format = *Foutput_context->oformat;
    const bool declared = Fdeclared.has_value();
    const auto start_of = [&format, declared](const TMMStream_base& stream,
                                              const TExtAvStream& source) {
        const int index = source.St->index;
        if (!stream.raw_copy() || declared || format.flags & AVFMT_TS_NEGATIVE)
            return source.owner->stream_start(index);
        return StoresNoDecodingTimes(format)
                   ? source.owner->packets_shown_from(index) +
                         KeptCodecDelay(format, *source.St->codecpar, source.St->time_base)
                   : source.owner->packets_decoded_from(index);
    };
    std::vector<std::pair<TMMStream_base*, TExtAvStream>> measured;
    std::map<const IFFmpegInputFile*, double> earliest;
    for (const auto& stream : FStreams) {
        stream->set_source_lead(0);
        stream->set_source_start(std::numeric_limits<double>::quiet_NaN());
        const bool joins = stream->media_type() == AVMEDIA_TYPE_AUDIO ||
                           stream->media_type() == AVMEDIA_TYPE_VIDEO;
        if (!joins || stream->input_streams().empty()) continue;
        const std::vector<TExtAvStream> entries = stream->input_streams().front()->entries();
        if (entries.empty() || !entries.front().owner || !entries.front().St) continue;
        const TExtAvStream& source = entries.front();
        const double start = start_of(*stream, source);
        if (std::isnan(start)) continue;
        measured.emplace_back(stream.get(), source);
        const auto [at, added] = earliest.try_emplace(source.owner, start);
        if (!added) at->second = std::min(at->second, start);
    }
    for (const auto& [stream, source] : measured) {
        if (!declared) stream->set_source_start(start_of(*stream, source));
        stream->set_source_lead(start_of(*stream, source) - earliest[source.owner]);
    }
}

// A file that declares its own start and length (a DVD title) sets the output's when every
// video and audio stream comes from it alone: the output starts at its start however late its
// first packets come, and lasts to its end. A joined file's length is not the output's,
// unless the whole source was declared (`set_declared_span`).
void TMMEncoder::TakeDeclaredSpan() {
    Fstated_picture_end.reset();
    Fdeclared = Fset_span;
    if (Fdeclared) return;
    const IFFmpegInputFile* declaring = nullptr;
    std::optional<double> stated_picture_end;
    for (const auto& stream : FStreams) {
        if (!IsTimedType(stream->media_type()) || stream->input_streams().empty()) continue;
        const std::vector<TExtAvStream> entries = stream->input_streams().front()->entries();
        if (entries.size() != 1 || !entries.front().owner ||
            (declaring && declaring != entries.front().owner))
            return;
        declaring = entries.front().owner;
        if (stream->media_type() == AVMEDIA_TYPE_VIDEO)
            stated_picture_end = StatedPictureEnd(entries.front());
    }
    if (!declaring) return;
    Fdeclared = declaring->declared_span();
    Fstated_picture_end = stated_picture_end;
}

std::optional<double> TMMEncoder::declared_end() const {
    if (!Fdeclared) return std::nullopt;
    const double end = Fdeclared->start + Fdeclared->length;
    return Frequested_duration > 0 ? std::min(end, double(Frequested_duration)) : end;
}

// A stream's gap over a hold may start up to a second before it (a cell's last sound, muxed
// after its pictures, is heard after the still): the gap is moved on towards the hold's start
// by up to that much before it is measured against the hold, so that a still of a second or
// two is known as well as a long one.
double TMMEncoder::declared_held(double from, double to) const {
    constexpr double kMuxedAhead = 1.0;
    if (!Fdeclared) return 0;
    double held = 0;
    for (const TTimeStretch& hold : Fdeclared->holds) {
        const double shift = std::clamp(hold.start - from, 0.0, kMuxedAhead);
        const double covered =
            std::min(to + shift, hold.start + hold.length) - std::max(from + shift, hold.start);
        if (covered > hold.length / 2) held += hold.length;
    }
    return held;
}

void TMMEncoder::source_read(std::int64_t read, std::int64_t size) {
    if (size > 0) Fsource_read_share = std::clamp(double(read) / double(size), 0.0, 1.0);
}

double TMMEncoder::timeline_origin(double offered) {
    if (count_by_type(AVMEDIA_TYPE_VIDEO) + count_by_type(AVMEDIA_TYPE_AUDIO) == 0) return 0;
    if (std::isnan(Ftimeline_origin) && std::isfinite(offered))
        Ftimeline_origin = Fdeclared ? std::min(offered, Fdeclared->start) : offered;
    return std::isnan(Ftimeline_origin) ? 0 : Ftimeline_origin;
}

bool TMMEncoder::WriteReleased(bool flush) {
    TPacket pkt;
    for (;;) {
        const EInterleaverPop popped = Fpacket_cache->pop(pkt, flush);
        if (popped == EInterleaverPop::Nothing) return true;
        if (popped == EInterleaverPop::Failed) break;
        if (!WriteOutputPacket(pkt)) {
            AddLogFmt(LK_ERROR, "A packet of stream %d can't be written into \"%s\": %s",
                      pkt->stream_index, Ffile_name, EncoderErrorText(Flast_error));
            break;
        }
    }
    Fpacket_lost = true;
    return false;
}

bool TMMEncoder::WriteOutputPacket(const TPacket& pkt) {
    if (!Fmuxer) {
        Flast_error = av_write_frame(Foutput_context, pkt.get());
        return Flast_error >= 0;
    }
    TCodedFrameInfo frame;
    const bool described = ParseCodedFrameRecord(pkt.priv(), frame);
    if (Fmuxer->write_packet(*pkt.get(), described ? &frame : nullptr)) return true;
    Flast_error = AVERROR_EXTERNAL;
    return false;
}

bool TMMEncoder::OutputLost() const {
    return Fpacket_lost || std::any_of(FStreams.begin(), FStreams.end(),
                                       [](const auto& stream) { return stream->output_failed(); });
}

EEncodeResult TMMEncoder::OutputFailure() const {
    const int spill = Fpacket_cache ? Fpacket_cache->spill_errno() : 0;
    const int output = Foutput_stream ? Foutput_stream->write_errno() : 0;
    return spill == ENOSPC || output == ENOSPC ? ENCRES_OUTOFSPACE : ENCRES_ENCODINGFAILURE;
}

// ---- the encode ---------------------------------------------------------------------

EEncodeResult TMMEncoder::encode() {
    if (Fencoding.exchange(true)) return ENCRES_BUSY;
    Fuser_cancelled = false;
    FPaused = false;
    FCompleted = false;
    Fpacket_lost = false;
    if (OnEncodingStart) OnEncodingStart(*this);
    EEncodeResult result = ENCRES_ENCODINGFAILURE;
    try {
        result = RunEncode();
    } catch (const std::bad_alloc&) {
        result = ENCRES_OUTOFMEM;
    } catch (const std::exception& e) {
        AddLogException(e);
    }
    ReleaseOutput();
    Fencoding = false;
    if (OnEncodingEnd) OnEncodingEnd(*this, result);
    return result;
}

EEncodeResult TMMEncoder::RunEncode() {
    Fend_time = Frequested_duration.load();
    UpdateExpectedDuration();
    if (!Fsource || !init_output_context() || !init_output_stream()) return ENCRES_INITFAILURE;
    const bool opened = open_encoders();
    Fsource_read_share = std::numeric_limits<double>::quiet_NaN();
    if (Fuser_cancelled) return ENCRES_USERCANCEL;
    if (!opened) return ENCRES_INITFAILURE;

    // Without a usable spill file every waiting packet stays in memory.
    auto spill = TZelFileStream::Create_to_write(SpillFileName(Ffile_name));
    TStream* spill_stream = spill->Opened() ? spill.get() : nullptr;
    try {
        if (spill_stream) spill_stream->SetSize(0); // a stale file from a crash
    } catch (const EStreamError&) {
        spill_stream = nullptr;
    }
    Fmux_cache = std::move(spill);
    Fpacket_cache = std::make_unique<Tavpacket_interleaver>(
        spill_stream, Tavpacket_interleaver::kDefaultMemoryLimit);
    FLast_Ts = 0;
    Ftimeline_origin = std::numeric_limits<double>::quiet_NaN();
    std::int64_t bit_rate = 0;
    for (const auto& stream : FStreams)
        bit_rate += stream->bitrate();
    Foutput_context->bit_rate = bit_rate;

    Fsource_opened = Fsource->open();
    if (!Fsource_opened) return ENCRES_INITFAILURE;
    TakeDeclaredSpan();
    MeasureSourceLeads();
    if (!AddCoverStream() || !OpenOutput()) return ENCRES_INITFAILURE;
    // The muxer has fixed the streams' time bases now.
    Fpacket_cache->register_streams(*Foutput_context);
    FOptions.clear();
    if (!WriteCover()) return OutputFailure();

    EEncodeResult result = DecodeLoop();
    // What FFmpeg said too often to say each time, said once with its count.
    ReportFoldedFFmpegLines();
    if (result == ENCRES_SUCCESS && Fuser_cancelled) result = ENCRES_USERCANCEL;
    if (result == ENCRES_SUCCESS && NothingReceived()) {
        AddLogFmt(LK_ERROR, "Nothing could be decoded for the output file \"%s\"", Ffile_name);
        result = ENCRES_ENCODINGFAILURE;
    }
    if (result == ENCRES_SUCCESS) result = FinishOutput();
    return result;
}

bool TMMEncoder::AddCoverStream() {
    if (!Fcover || Fcover->AddStream(*Foutput_context)) return true;
    AddLogFmt(LK_ERROR, "The cover picture can't be added to the output file \"%s\"", Ffile_name);
    return false;
}

bool TMMEncoder::WriteCover() {
    if (!Fcover || Fcover->attached_file()) return true;
    Fpacket_cache->lock(Fcover->index(), std::numeric_limits<double>::quiet_NaN());
    const TPacket picture = Fcover->Packet();
    if (picture->data && WriteOutputPacket(picture)) return true;
    AddLogFmt(LK_ERROR, "The cover picture can't be written into \"%s\": %s", Ffile_name,
              EncoderErrorText(Flast_error));
    return false;
}

bool TMMEncoder::OpenOutput() {
    if (Fmuxer) {
        std::vector<const AVCodecContext*> encoders;
        for (const auto& stream : FStreams)
            encoders.push_back(stream->encoder() ? stream->encoder()->Context() : nullptr);
        if (Fmuxer->open(*Foutput_context, encoders)) return true;
        AddLogFmt(LK_ERROR, "The output \"%s\" can't be opened", Ffile_name);
        return false;
    }
    AVDictionary* options = AVDictionaryFromStrings(FOptions);
    Flast_error = avformat_write_header(Foutput_context, &options);
    av_dict_free(&options);
    if (Flast_error >= 0) return true;
    AddLogFmt(LK_ERROR, "The %s header of output file \"%s\" can't be written: %s",
              std::string(Foutput_format->name), Ffile_name, EncoderErrorText(Flast_error));
    return false;
}

EEncodeResult TMMEncoder::DecodeLoop() {
    while (!Fuser_cancelled && !FCompleted) {
        if (FPaused) {
            WaitWhilePaused();
            continue;
        }
        std::shared_ptr<TMultimediaStream> producer;
        switch (Fsource->decode_packet(producer)) {
        case DECSTAT_CLOSED:
        case DECSTAT_CRASH:
            FCompleted = true;
            return ENCRES_ENCODINGFAILURE;
        case DECSTAT_END:
            FCompleted = true;
            break;
        case DECSTAT_DATA:
            ProcessData(producer);
            break;
        case DECSTAT_ERROR:
        case DECSTAT_READY:
            break;
        }
        if (OutputLost()) return OutputFailure();
    }
    return ENCRES_SUCCESS;
}

void TMMEncoder::ProcessData(const std::shared_ptr<TMultimediaStream>& producer) {
    // Video and audio streams decide when the output is complete; an output without them
    // runs until the source ends. Only a requested duration ends reading early: a whole
    // source ends where its packets end, which the duration its container states (on a
    // timeline of its own origin) may fall short of.
    const double cut = Frequested_duration;
    bool completed = count_by_type(AVMEDIA_TYPE_VIDEO) + count_by_type(AVMEDIA_TYPE_AUDIO) > 0;
    for (const auto& stream : FStreams) {
        if (producer && stream->is_source(producer.get())) stream->process(*producer);
        if (!IsTimedType(stream->media_type())) continue;
        FLast_Ts = stream->last_inpts();
        completed = (cut > 0 && FLast_Ts > cut) || (completed && stream->completed());
    }
    FCompleted = completed;
    UpdateExpectedDuration();
}

// An output whose streams received nothing holds no content: written, it would pass for a
// conversion of a source that cannot be decoded.
// A picture or sound stream that was given data yet encoded none would leave a file that
// looks whole without it.
const TMMStream_base* TMMEncoder::StreamLeftEmpty() const {
    for (const auto& stream : FStreams) {
        const AVMediaType type = stream->media_type();
        if (!stream->raw_copy() && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
            stream->frames_received() > 0 && stream->frames_encoded() == 0)
            return stream.get();
    }
    return nullptr;
}

bool TMMEncoder::NothingReceived() const {
    for (const auto& stream : FStreams)
        if (stream->frames_received() > 0) return false;
    return true;
}

// A source's duration may be an estimate that reading corrects, or a length a probe measured:
// progress is measured against it, but the output ends there only when the source itself
// ends there (a generated page), never before the decoder's output does.
void TMMEncoder::UpdateExpectedDuration() {
    const double source_duration = Fsource ? Fsource->duration() : 0;
    const double requested = Frequested_duration;
    if (source_duration <= 0) return;
    const double expected = requested > 0 ? std::min(requested, source_duration) : source_duration;
    Fduration = expected;
    if (Fsource->duration_exact()) Fend_time = expected;
}

// A picture or sound stream the source declared but never fed is written as an empty track
// once the header holds it: said, so the output is not taken for the whole source.
void TMMEncoder::SayStreamsLeftWithout() const {
    for (const auto& stream : FStreams)
        if (IsTimedType(stream->media_type()) && stream->frames_received() == 0)
            AddLogFmt(LK_WARNING,
                      "The source gave nothing for the stream \"%s\" of the output file \"%s\": "
                      "its track is empty",
                      stream->description(), Ffile_name);
}

EEncodeResult TMMEncoder::FinishOutput() {
    SayStreamsLeftWithout();
    // The pictures end first, so that a sound that is to last as long as they do is filled up
    // to where they ended.
    double pictures_end = 0;
    for (const auto& stream : FStreams)
        if (stream->media_type() == AVMEDIA_TYPE_VIDEO) {
            stream->encode_end();
            pictures_end = std::max(pictures_end, stream->pictures_end());
        }
    for (const auto& stream : FStreams) {
        stream->extend_sound_until(pictures_end);
        stream->encode_end();
    }
    if (const TMMStream_base* empty = StreamLeftEmpty()) {
        AddLogFmt(LK_ERROR,
                  "Nothing could be encoded for the stream \"%s\" of the output file \"%s\"",
                  empty->description(), Ffile_name);
        return ENCRES_ENCODINGFAILURE;
    }
    if (OutputLost() || !WriteReleased(true)) return OutputFailure();
    if (Fmuxer) return Fmuxer->finish() ? ENCRES_SUCCESS : OutputFailure();
    Flast_error = av_write_trailer(Foutput_context);
    if (Flast_error < 0) return OutputFailure();
    if (Foutput_context->pb) {
        avio_flush(Foutput_context->pb);
        if (Foutput_context->pb->error < 0) return OutputFailure();
    }
    if (!Foutput_file) return ENCRES_SUCCESS;
    // Close the partial file before it is renamed into place.
    FreeStreamAvio(Foutput_context->pb);
    Foutput_stream = nullptr;
    std::string failed;
    if (!Foutput_file->Commit(failed)) {
        AddLogFmt(LK_ERROR, "Output file \"%s\" can't be written", failed);
        return errno == ENOSPC ? ENCRES_OUTOFSPACE : ENCRES_ENCODINGFAILURE;
    }
    return ENCRES_SUCCESS;
}

void TMMEncoder::ReleaseOutput() {
    close_encoders();
    if (Foutput_context) {
        FreeStreamAvio(Foutput_context->pb);
        avformat_free_context(Foutput_context);
        Foutput_context = nullptr;
    }
    Foutput_stream = nullptr;
    Foutput_file.reset(); // an output not committed is removed
    if (Fsource_opened) Fsource->close();
    Fsource_opened = false;
    Fpacket_cache.reset();
    if (Fmux_cache) {
        Fmux_cache.reset();
        std::error_code ignored;
        std::filesystem::remove(SpillFileName(Ffile_name), ignored);
    }
    FMainInputVideoStream.reset();
}

} // namespace pelvor
