// A demux source: one media file or file cluster read through our stream, demuxed by
// FFmpeg through AVIO or by one of our own demuxers (codec_registry.h decides by probing).
//
// Both kinds give the same records: FFmpeg's AVStream (codec parameters, time base, id,
// metadata, discard, start, duration, frame rates) and refcounted packets. Every byte comes
// from the stream, which may hold anything: a failure is an FFmpeg error code, never a crash.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/av_records.h"
#include "media/codec_registry.h"
#include "media/demux/mp4/mp4_time_tables_check.h"
#include "media/parser_stage.h"
#include "storage/stream.h"

namespace pelvor {

class THdStructure;
class TVscDvdVtst;
struct TMp4IndexRepair;

// Objects some own demuxers read their source from; they travel only here, never through
// FFmpeg's options, and are shared with whoever made them.
struct TDemuxObjects {
    std::shared_ptr<THdStructure> hd_object;   // a Blu-ray or AVCHD structure of one title
    std::shared_ptr<TVscDvdVtst> dvd_playlist; // a DVD-Video play list

    bool any() const { return hd_object || dvd_playlist; }
};

struct TDemuxOpenRequest {
    // Names the source (FFmpeg's url, probing by extension); when `stream` is null the file
    // of that name (a "vevavu:" prefix stripped) is opened read-only.
    std::string file_name;
    std::unique_ptr<TStream> stream;
    // A format chosen beforehand (by the caller's own probe) is taken as it is; else a
    // format name forces that demuxer; empty: the best probe wins.
    TInputFormatRef format;
    std::string format_name;
    // "name=value" lines for the demuxer.
    std::vector<std::string> options;
    TDemuxObjects objects;
    // The MP4 index check of an earlier opening of the same file (opened again with other
    // options): its findings stand, and the file's index is neither read nor said again.
    std::shared_ptr<const TMp4IndexRepair> mp4_repair;
    // The MP4 time checks made; a test leaves one out to show the file that needs it (the
    // findings are then neither remembered nor taken from an earlier opening).
    TMp4TimeChecks mp4_time_checks;
    // The reader judges the packets the demuxer flags as read across damage by the stream's
    // packet after them (a joint of two recordings breaks every continuity count and loses
    // nothing): they come as read, neither said nor marked here; the reader says those that
    // lost data (SayDamagedPacket).
    bool reader_judges_flagged_packets = false;
};

class TDemuxSource {
public:
    // 0 and the open source, or FFmpeg's error code: AVERROR(ENOENT) for a missing file,
    // AVERROR_DEMUXER_NOT_FOUND for an unknown format name, AVERROR_INVALIDDATA when no
    // demuxer recognises the bytes.
    static int Open(TDemuxOpenRequest request, std::unique_ptr<TDemuxSource>& source);
    ~TDemuxSource();
    TDemuxSource(const TDemuxSource&) = delete;
    TDemuxSource& operator=(const TDemuxSource&) = delete;

    AVFormatContext* context() const { return FContext; }
    std::span<AVStream* const> streams() const { return Streams(FContext); }
    TInputFormatRef format() const { return FFormat; }
    // The ids of the MP4 tracks whose composition offsets give two pictures one time
    // (mp4_index_repair.h): their pictures are shown in the order they decode to.
    const std::vector<std::uint32_t>& damaged_offset_tracks() const;
    // The MP4 index check's findings; none for another format.
    const std::shared_ptr<const TMp4IndexRepair>& mp4_repair() const { return FMp4Repair; }
    // The option lines the demuxer did not take.
    const std::vector<std::string>& remaining_options() const { return FRemainingOptions; }
    // IOwnDemuxer::DeclaredStart of the own demuxer, in seconds; FFmpeg's declare none.
    std::optional<double> declared_start() const {
        if (!FOwnDemuxer) return std::nullopt;
        const std::optional<std::int64_t> start = FOwnDemuxer->DeclaredStart();
        return start ? std::optional<double>(double(*start) / AV_TIME_BASE) : std::nullopt;
    }
    // IOwnDemuxer::DeclaredHolds of the own demuxer; FFmpeg's declare none.
    std::vector<TOwnDeclaredHold> declared_holds() const {
        return FOwnDemuxer ? FOwnDemuxer->DeclaredHolds() : std::vector<TOwnDeclaredHold>{};
    }
    // IOwnDemuxer::DeclaredSeams of the own demuxer; FFmpeg's declare none.
    std::vector<std::int64_t> declared_seams() const {
        return FOwnDemuxer ? FOwnDemuxer->DeclaredSeams() : std::vector<std::int64_t>{};
    }

    // The next packet: 0, AVERROR_EOF after the last, or another FFmpeg error (the next
    // call may still succeed). A demuxer asking to be tried again (FFmpeg's transport-stream
    // demuxer searching past damage for its sync bytes) is asked again here, a bounded
    // number of times, so every reader reads as far past damage as any other. An error
    // other than the end is logged once (where it lies, the time read up to), so that every
    // reader that stops there says why.
    // A read that passes over damaged data says so at error level (FFmpeg's demuxers, ours,
    // the corrupt packets reported here): the first packet from the bytes past where the
    // reading then stood, or a corrupt packet itself, is marked as following a loss
    // (MarkAfterLoss), and a reading that ends before one comes loses the rest
    // (`lost_at_end`).
    int ReadPacket(TPacket& packet);
    bool lost_at_end() const { return FLostAtEnd; }
    // Says that the stream's packet read at `read_ts` (its decoding time, else its
    // presentation time, in the stream's time base) was read across damage.
    void SayDamagedPacket(int stream_index, std::int64_t read_ts) const;
    // FFmpeg's av_seek_frame contract, for own demuxers too (AVERROR(ENOSYS) when one
    // cannot seek); packets still held by the parser stage are dropped. FFmpeg's demuxers
    // answer AVERROR(EINVAL) for a stream index beyond the streams.
    int Seek(int stream_index, std::int64_t timestamp, int flags);

private:
    TDemuxSource() = default;
    // `wide`: probed over the window of a picture stream whose first picture lies late.
    int OpenFFmpeg(const TDemuxOpenRequest& request, std::unique_ptr<TStream> stream,
                   bool wide = false);
    int OpenOwn(const TDemuxOpenRequest& request, std::unique_ptr<TStream> stream);
    // The own demuxer answered kOwnDemuxerHandOver: the same bytes go to FFmpeg's demuxer.
    int HandOver(const TDemuxOpenRequest& request);
    int ReadOwnPacket(TPacket& packet);
    // The parser stage of a stream; null when its packets pass as they come.
    std::unique_ptr<TParserStage> MakeParserStage(AVStream& stream) const;
    // A parser stage (or none) for each stream that has none yet.
    void AddParserStages();
    void FlushParserStages();
    void RestartParserStages(const std::vector<int>& lost);
    void RestartParserStage(std::size_t index);
    // Feeds the stream's packet to its stage: after a loss, its stage goes on or restarts.
    void FeedParserStage(std::size_t index, TPacket& raw);
    void MarkFirstAfterLoss(std::size_t index, std::size_t before);
    void MarkIfPastLoss(AVPacket& packet);
    void LearnPictureFormats();
    void ReportReadError(int error);

    AVFormatContext* FContext = nullptr;
    TInputFormatRef FFormat;
    bool FLostAtEnd = false;
    bool FReaderJudgesFlagged = false;
    // Where the reading stood (a byte, -1 unknown) when a read met damaged data whose packets
    // after it have not come yet.
    std::optional<std::int64_t> FLossFrom;
    // Per stream: its parser stage restarted at a loss, and no packet of it came out since.
    std::vector<bool> FMarkAfterLoss;
    std::vector<std::string> FRemainingOptions;
    std::unique_ptr<IOwnDemuxer> FOwnDemuxer;
    std::vector<std::unique_ptr<TParserStage>> FParsers; // per stream; null: not parsed
    std::deque<TPacket> FParsed;
    // By stream: bytes were lost and the stream's next packet decides how its stage goes on.
    std::vector<bool> FLossPending;
    bool FOwnDemuxerEnded = false;
    double FSecondsRead = 0; // the latest packet time read
    bool FReadErrorReported = false;
    std::shared_ptr<const TMp4IndexRepair> FMp4Repair;
};

} // namespace pelvor
