#include "media/demux_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "media/avio_stream.h"
#include "media/data_loss_mark.h"
#include "media/demux/mp4/mp4_index_memory.h"
#include "media/demux/mp4/mp4_index_repair.h"
#include "media/ffmpeg_log.h"
#include "media/late_picture_probe.h"
#include "media/picture_format_probe.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

namespace {

constexpr const char* kMp4DemuxerName = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr int kFirstProbeSize = 2048;
constexpr int kLastProbeSize = 1 << 20;
// How far an own demuxer's packets are read to find a key picture of each stream whose pixel
// format is unknown.
constexpr int kPictureSearchPackets = 256;
constexpr std::int64_t kPictureSearchBytes = 16 << 20;
// A demuxer that keeps asking to be tried again without ever giving a packet has ended.
constexpr int kAgainRetries = 10000;

// A picture stream whose layout or size only decoding tells, and that FFmpeg can decode.
bool PictureFormatUnknown(const AVStream& st) {
    const AVCodecParameters& par = *st.codecpar;
    return par.codec_type == AVMEDIA_TYPE_VIDEO &&
           (par.format < 0 || par.width <= 0 || par.height <= 0) &&
           !(st.disposition & AV_DISPOSITION_ATTACHED_PIC) && avcodec_find_decoder(par.codec_id);
}

// Probes as FFmpeg does: growing reads from the start until a format scores above
// AVPROBE_SCORE_RETRY, or any score once the whole stream or the last size was read.
TInputFormatRef ProbeStream(TStream& stream, const std::string& file_name) {
    std::vector<std::uint8_t> buffer;
    for (int size = kFirstProbeSize; size <= kLastProbeSize; size *= 2) {
        buffer.assign(static_cast<std::size_t>(size) + AVPROBE_PADDING_SIZE, 0);
        stream.Seek(0, TSeekOrigin::soBeginning);
        const std::int32_t got = stream.Read(buffer.data(), size);
        if (got <= 0) return {};
        AVProbeData data{};
        data.filename = file_name.c_str();
        data.buf = buffer.data();
        data.buf_size = got;
        const bool last = got < size || size == kLastProbeSize;
        int score = 0;
        const TInputFormatRef format = ProbeInputFormat(data, true, score);
        if (format && (score > AVPROBE_SCORE_RETRY || last)) return format;
        if (last) return {};
    }
    return {};
}

std::unique_ptr<TStream> SourceStream(TDemuxOpenRequest& request) {
    if (request.stream) return std::move(request.stream);
    if (request.file_name.empty()) return nullptr;
    auto file = TZelFileStream::Create_to_read(std::string(StripVevavuPrefix(request.file_name)));
    if (!file->Opened()) return nullptr;
    return file;
}

// The index check's findings for the request's file: remembered from an earlier opening unless
// a check is left out.
std::shared_ptr<const TMp4IndexRepair> CheckMp4IndexOf(const TDemuxOpenRequest& request,
                                                       TStream& stream) {
    if (request.mp4_time_checks.lone_far_offset)
        return CheckMp4IndexOnce(request.file_name, stream);
    auto repair =
        std::make_shared<const TMp4IndexRepair>(CheckMp4Index(stream, request.mp4_time_checks));
    SayMp4IndexRepair(*repair);
    return repair;
}

} // namespace

int TDemuxSource::Open(TDemuxOpenRequest request, std::unique_ptr<TDemuxSource>& source) {
    source.reset();
    std::unique_ptr<TStream> stream;
    try {
        stream = SourceStream(request);
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
    if (!stream) return AVERROR(ENOENT);
    request.file_name = std::string(StripVevavuPrefix(request.file_name));
    std::unique_ptr<TDemuxSource> opened(new TDemuxSource);
    opened->FReaderJudgesFlagged = request.reader_judges_flagged_packets;
    int result = 0;
    try {
        if (request.format) {
            opened->FFormat = request.format;
        } else if (!request.format_name.empty()) {
            opened->FFormat = FindInputFormat(request.format_name);
            if (!opened->FFormat) return AVERROR_DEMUXER_NOT_FOUND;
        } else {
            opened->FFormat = ProbeStream(*stream, request.file_name);
            if (!opened->FFormat) return AVERROR_INVALIDDATA;
        }
        stream->Seek(0, TSeekOrigin::soBeginning);
        result = opened->FFormat.own ? opened->OpenOwn(request, std::move(stream))
                                     : opened->OpenFFmpeg(request, std::move(stream));
    } catch (const std::exception&) {
        result = AVERROR(EIO);
    }
    if (result < 0) return result;
    source = std::move(opened);
    return 0;
}

const std::vector<std::uint32_t>& TDemuxSource::damaged_offset_tracks() const {
    static const std::vector<std::uint32_t> kNone;
    return FMp4Repair ? FMp4Repair->damaged_offset_tracks : kNone;
}

TDemuxSource::~TDemuxSource() {
    FParsers.clear();
    FreeFormatContext(FContext);
}

int TDemuxSource::OpenFFmpeg(const TDemuxOpenRequest& request, std::unique_ptr<TStream> stream,
                             bool wide) {
    // FFmpeg's MP4 reader gives up a whole file over one damaged index field (the stream of
    // a wide probe is already the repaired one).
    if (!wide && std::strcmp(FFormat.ffmpeg->name, kMp4DemuxerName) == 0) {
        FMp4Repair = request.mp4_repair ? request.mp4_repair : CheckMp4IndexOf(request, *stream);
        stream = ApplyMp4IndexRepair(std::move(stream), FMp4Repair);
    }
    int result = OpenInputWithStream(FContext, request.file_name, FFormat.ffmpeg,
                                     &FRemainingOptions, request.options, std::move(stream));
    if (result < 0) return result;
    if (wide) WidenProbeWindow(*FContext);
    result = avformat_find_stream_info(FContext, nullptr);
    // FFmpeg's stream-info step runs once per context: a wider probe opens the bytes again.
    if (result >= 0 && !wide && PictureSizeUnknown(*FContext)) {
        std::unique_ptr<TStream> again = TakeStreamAvio(FContext->pb);
        FreeFormatContext(FContext);
        if (!again) return AVERROR(EIO);
        again->Seek(0, TSeekOrigin::soBeginning);
        return OpenFFmpeg(request, std::move(again), true);
    }
    return std::min(result, 0);
}

int TDemuxSource::OpenOwn(const TDemuxOpenRequest& request, std::unique_ptr<TStream> stream) {
    FContext = avformat_alloc_context();
    if (!FContext) return AVERROR(ENOMEM);
    if (!FFormat.own->create) return AVERROR(ENOSYS);
    FContext->pb = CreateStreamAvio(std::move(stream), false);
    FOwnDemuxer = FFormat.own->create();
    if (!FContext->pb || !FOwnDemuxer) return AVERROR(ENOMEM);
    if (!request.file_name.empty()) FContext->url = av_strdup(request.file_name.c_str());
    FRemainingOptions = request.options;
    const int result = FOwnDemuxer->ReadHeader(*FContext, request);
    if (result == kOwnDemuxerHandOver) return HandOver(request);
    if (result < 0) return result;
    AddParserStages();
    LearnPictureFormats();
    return 0;
}

// As FFmpeg's stream-info step does, the first key picture of a stream whose pixel format
// the header leaves unknown is decoded; the packets read to find it are handed out first.
void TDemuxSource::LearnPictureFormats() {
    std::vector<bool> unknown;
    for (AVStream* st : streams())
        unknown.push_back(PictureFormatUnknown(*st));
    std::deque<TPacket> read;
    std::int64_t bytes = 0;
    for (int n = 0; n < kPictureSearchPackets && bytes < kPictureSearchBytes &&
                    std::find(unknown.begin(), unknown.end(), true) != unknown.end();
         ++n) {
        TPacket packet;
        if (ReadOwnPacket(packet) < 0) break;
        const auto index = static_cast<std::size_t>(packet->stream_index);
        bytes += packet->size;
        read.push_back(std::move(packet));
        const AVPacket& last = *read.back().get();
        if (index >= unknown.size() || !unknown[index] || !(last.flags & AV_PKT_FLAG_KEY)) continue;
        unknown[index] = !FillPictureFormat(*FContext->streams[index]->codecpar, last);
    }
    FParsed.insert(FParsed.begin(), std::make_move_iterator(read.begin()),
                   std::make_move_iterator(read.end()));
}

int TDemuxSource::HandOver(const TDemuxOpenRequest& request) {
    const char* name = FOwnDemuxer->HandOverFormat();
    const AVInputFormat* format = name ? av_find_input_format(name) : nullptr;
    FOwnDemuxer.reset();
    std::unique_ptr<TStream> stream = TakeStreamAvio(FContext->pb);
    FreeFormatContext(FContext);
    if (!format) return AVERROR_DEMUXER_NOT_FOUND;
    if (!stream) return AVERROR(EIO);
    stream->Seek(0, TSeekOrigin::soBeginning);
    FFormat = {.ffmpeg = format};
    return OpenFFmpeg(request, std::move(stream));
}

std::unique_ptr<TParserStage> TDemuxSource::MakeParserStage(AVStream& stream) const {
    const EStreamParsing mode = FOwnDemuxer->NeedsParsing(stream.index);
    std::unique_ptr<IParser> parser;
    if (mode != EStreamParsing::None) parser = OpenParser(stream.codecpar->codec_id);
    return parser ? std::make_unique<TParserStage>(std::move(parser), *stream.codecpar,
                                                   stream.time_base, mode)
                  : nullptr;
}

void TDemuxSource::AddParserStages() {
    for (AVStream* stream : streams().subspan(FParsers.size()))
        FParsers.push_back(MakeParserStage(*stream));
}

// Hands out what the parser stages hold, as it stands.
void TDemuxSource::FlushParserStages() {
    for (std::size_t i = 0; i < FParsers.size(); ++i) {
        if (i < FLossPending.size() && FLossPending[i]) {
            FLossPending[i] = false;
            RestartParserStage(i);
        }
        if (FParsers[i]) FParsers[i]->Feed(nullptr, static_cast<int>(i), FParsed);
    }
}

// A gap in an MPEG video stream's bytes is settled by the stream's next packet
// (FeedParserStage); any other stream's stage restarts.
void TDemuxSource::RestartParserStages(const std::vector<int>& lost) {
    for (const int index : lost) {
        if (index < 0 || static_cast<std::size_t>(index) >= FParsers.size()) continue;
        const auto at = static_cast<std::size_t>(index);
        if (!FParsers[at]) continue;
        if (!FParsers[at]->WaitsAfterLoss()) {
            RestartParserStage(at);
            continue;
        }
        FLossPending.resize(FParsers.size());
        FLossPending[at] = true;
    }
}

// After a gap in a stream's bytes its parser starts afresh: what it held ends where the gap
// begins, and nothing of it belongs to the frames after it. The other streams' parsers go on.
void TDemuxSource::RestartParserStage(std::size_t index) {
    std::unique_ptr<TParserStage>& stage = FParsers[index];
    stage->FlushAtLoss(static_cast<int>(index), FParsed);
    std::unique_ptr<TParserStage> fresh = MakeParserStage(*FContext->streams[index]);
    if (fresh)
        fresh->StartAfterLoss(*stage);
    else
        stage->Feed(nullptr, static_cast<int>(index), FParsed); // what its picture clock holds
    stage = std::move(fresh);
    FMarkAfterLoss.resize(FParsers.size());
    FMarkAfterLoss[index] = true;
}

// The stream's first packet handed out after its stage restarted at a loss follows the loss
// (what the stage held before it was handed out first); `before`: FParsed's size before the
// stream's latest packets were added.
void TDemuxSource::MarkFirstAfterLoss(std::size_t index, std::size_t before) {
    if (index >= FMarkAfterLoss.size() || !FMarkAfterLoss[index] || FParsed.size() <= before)
        return;
    MarkAfterLoss(*FParsed[before].get());
    FMarkAfterLoss[index] = false;
}

// A loss inside a picture took some of its slices: the bytes after it go on with the picture
// as a decoder takes them, the slices after the loss with their own start codes. A loss that
// took a picture's end restarts the stage where the stream's next start code shows it.
void TDemuxSource::FeedParserStage(std::size_t index, TPacket& raw) {
    if (index < FLossPending.size() && FLossPending[index]) {
        const TParserStage::EAfterLoss settled = FParsers[index]->LossSettledBy(*raw.get());
        FLossPending[index] = settled == TParserStage::EAfterLoss::Undecided;
        if (settled == TParserStage::EAfterLoss::Restarts) {
            RestartParserStage(index);
            if (!FParsers[index]) {
                FParsed.push_back(std::move(raw));
                MarkFirstAfterLoss(index, FParsed.size() - 1);
                return;
            }
        }
    }
    const std::size_t before = FParsed.size();
    FParsers[index]->Feed(raw.get(), static_cast<int>(index), FParsed);
    MarkFirstAfterLoss(index, before);
}

int TDemuxSource::ReadPacket(TPacket& packet) {
    const TFFmpegErrorLines errors;
    const std::int64_t reached = FOwnDemuxer || !FContext->pb ? -1 : AvioTell(FContext->pb);
    int result;
    int retries = 0;
    do {
        packet.av_init();
        result = FOwnDemuxer ? ReadOwnPacket(packet) : av_read_frame(FContext, packet.get());
    } while (result == AVERROR(EAGAIN) && ++retries < kAgainRetries);
    if (result < 0) {
        if (result != AVERROR_EOF) ReportReadError(result);
        FLostAtEnd = FLostAtEnd || errors.count() > 0 || FLossFrom.has_value();
        return result;
    }
    FReadErrorReported = false;
    if (errors.count() > 0 && !FLossFrom) FLossFrom = reached;
    if ((packet->flags & AV_PKT_FLAG_CORRUPT) && !FReaderJudgesFlagged) {
        SayDamagedPacket(packet->stream_index,
                         packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts);
        MarkAfterLoss(*packet.get());
    }
    MarkIfPastLoss(*packet.get());
    const std::int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (ts != AV_NOPTS_VALUE && static_cast<unsigned>(packet->stream_index) < FContext->nb_streams)
        FSecondsRead =
            std::max(FSecondsRead, static_cast<double>(ts) *
                                       av_q2d(FContext->streams[packet->stream_index]->time_base));
    return result;
}

// Demuxers flag a packet read across damage (a transport stream's lost packets break its
// continuity count): it may still decode in part, but the loss is told, with where it lies.
void TDemuxSource::SayDamagedPacket(int stream_index, std::int64_t read_ts) const {
    if (read_ts == AV_NOPTS_VALUE || stream_index < 0 ||
        static_cast<unsigned>(stream_index) >= FContext->nb_streams) {
        av_log(FContext, AV_LOG_ERROR, "Damaged data in stream %d\n", stream_index);
        return;
    }
    const AVRational time_base = FContext->streams[stream_index]->time_base;
    av_log(FContext, AV_LOG_ERROR, "Damaged data in stream %d at %.3f s\n", stream_index,
           static_cast<double>(read_ts) * av_q2d(time_base));
}

// FFmpeg's demuxer reads ahead of the packets it gives (a parser holds a sound frame until
// the next one's header), so the read that meets damaged data may still give a packet read
// before it: the loss lies between the packets read before the reading stood at `FLossFrom`
// and those from there on. Our own demuxers give the packet after the damage they report,
// and so does a read without a position on either side: the packet itself follows the loss.
void TDemuxSource::MarkIfPastLoss(AVPacket& packet) {
    if (!FLossFrom || (*FLossFrom >= 0 && packet.pos >= 0 && packet.pos < *FLossFrom)) return;
    MarkAfterLoss(packet);
    FLossFrom.reset();
}

void TDemuxSource::ReportReadError(int error) {
    if (FReadErrorReported) return;
    FReadErrorReported = true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    const long long position = FContext->pb ? static_cast<long long>(avio_tell(FContext->pb)) : -1;
    av_log(FContext, AV_LOG_ERROR,
           "Damaged data at byte %lld, after %.3f s: reading stopped (%s)\n", position,
           FSecondsRead, text);
}

int TDemuxSource::Seek(int stream_index, std::int64_t timestamp, int flags) {
    FReadErrorReported = false; // the damage is told again when reading meets it again
    FLostAtEnd = false;
    FLossFrom.reset();
    if (!FOwnDemuxer) {
        // FFmpeg reads the stream of any index it is given.
        if (stream_index < -1 || stream_index >= int(FContext->nb_streams)) return AVERROR(EINVAL);
        return av_seek_frame(FContext, stream_index, timestamp, flags);
    }
    const int result = FOwnDemuxer->Seek(*FContext, stream_index, timestamp, flags);
    if (result < 0) return result;
    // What the parser stages hold belongs to the old position.
    FParsed.clear();
    FParsers.clear();
    FLossPending.clear();
    FMarkAfterLoss.clear();
    AddParserStages();
    FOwnDemuxerEnded = false;
    return result;
}

int TDemuxSource::ReadOwnPacket(TPacket& packet) {
    while (FParsed.empty()) {
        if (FOwnDemuxerEnded) {
            FLostAtEnd =
                FLostAtEnd || std::ranges::find(FMarkAfterLoss, true) != FMarkAfterLoss.end();
            return AVERROR_EOF;
        }
        TPacket raw;
        const int result = FOwnDemuxer->ReadPacket(*FContext, *raw.get());
        if (result == AVERROR_EOF) {
            FOwnDemuxerEnded = true;
            FlushParserStages();
            continue;
        }
        if (result < 0) return result;
        AddParserStages(); // for streams the demuxer found after its header
        RestartParserStages(FOwnDemuxer->TakeDataLoss());
        const int index = raw->stream_index;
        if (index < 0 || static_cast<std::size_t>(index) >= FParsers.size())
            return AVERROR_INVALIDDATA;
        // An unparsed packet follows the frames a restart handed out.
        if (!FParsers[static_cast<std::size_t>(index)])
            FParsed.push_back(std::move(raw));
        else
            FeedParserStage(static_cast<std::size_t>(index), raw);
    }
    packet = std::move(FParsed.front());
    FParsed.pop_front();
    return 0;
}

} // namespace pelvor
