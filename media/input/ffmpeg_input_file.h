// One media file, or one file cluster read as one file, demuxed through FFmpeg or an own
// demuxer. Its packets come out on one zero-based timeline without the jumps of the file's
// own clock (the monotonizer); the timeline is kept in a side file so that a second opening
// knows the exact duration without reading the whole file. Streams register in a shared
// stream list, so decoders see one set of streams whatever file a packet comes from.
//
// Used by one thread at a time (the one driving its cluster).
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/av_records.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "media/input/damage_lines.h"
#include "media/input/pace_model.h"
#include "media/input/presentation_order_clock.h"
#include "media/input/presentation_stamp_check.h"
#include "media/input/section_side_file.h"
#include "media/input/vorbis_packet_lengths.h"
#include "media/monotonizer.h"
#include "media/streams/multimedia_stream_list.h"
#include "storage/file_cluster.h"

namespace pelvor {

// What parse_sections reports while it reads the whole file.
class IParseSectionsNotify {
public:
    virtual ~IParseSectionsNotify() = default;
    virtual void NewSection(const TMonotonizer& monotonizer, const TMonotonicSection& section) = 0;
    virtual void Progress(bool& abort, std::int64_t size, std::int64_t position, double duration,
                          double packet_ts) = 0;
    // May change `completed`.
    virtual void Finished(const TMonotonizer& monotonizer, bool& completed) = 0;
};

class TFFmpegInputFile : public IFFmpegInputFile {
public:
    using StreamPtr = TMultimediaStreamList::StreamPtr;

    TFFmpegInputFile();
    ~TFFmpegInputFile() override;
    TFFmpegInputFile(const TFFmpegInputFile&) = delete;
    TFFmpegInputFile& operator=(const TFFmpegInputFile&) = delete;

    // The first member's name. Setting it (ignored while opened) builds the members and the
    // demuxer's objects anew, through the registered input-file adapter when there is one
    // (a disc title's prototype name becomes its title's source and objects).
    std::string filename() const override;
    void set_filename(const std::string& name);
    TFileCluster& cluster() { return FCluster; }
    void set_cluster(const TFileCluster& cluster) { FCluster.Assign(cluster); }
    int play_index() const { return FPlay_index; }
    void set_play_index(int index);

    bool opened() const override { return Fopened; }
    bool eof_reached() const { return Feof_reached; }
    int last_error() const { return Flast_error; }
    TInputFormatRef AVcontainer() const { return FContainer; }
    AVFormatContext* AVcontext() const { return FSource ? FSource->context() : nullptr; }
    // Seconds on the zero-based timeline; a still shown for longer lasts as long as it shows.
    double duration() const { return std::max(FMonotonizer.ts_duration(), Fshown_length); }
    // A lone picture (a photo) shown for `seconds`: the file lasts that long and declares it,
    // so that the picture is held to its end.
    void set_shown_length(double seconds) { Fshown_length = seconds; }
    // Whether duration is the file's own rather than an estimate from its bit rate: the
    // timeline is complete (read to the end, or loaded from the side file) or the container
    // states it.
    bool duration_exact() const;
    void set_duration(double seconds) { FMonotonizer.Setts_duration(seconds); }
    // Where the timeline starts on the file's clock (see TMonotonizer::timeline_zero).
    double timeline_zero() const { return FMonotonizer.timeline_zero(); }
    double stream_start(int stream_index) const override;
    double packets_shown_from(int stream_index) const override;
    double packets_decoded_from(int stream_index) const override;
    bool lost_within(double from, double to) const override;
    bool joint_within(double from, double to) const override;
    std::optional<TDeclaredSpan> declared_span() const override;
    double offset_ts() const { return Foffset_ts; }
    void set_offset_ts(double seconds) { Foffset_ts = seconds; }
    // The time of the last packet handed out, or the position asked for by a seek.
    double packet_ts() const { return Fpacket_ts; }
    double seek_diff() const { return Fseek_diff; }
    const std::vector<std::string>& options() const override { return FOptions; }
    void set_options(const std::vector<std::string>& lines) override { FOptions = lines; }
    // Objects an own demuxer reads the source from (a disc title's structure or play list),
    // handed to every demuxer this file opens.
    const TDemuxObjects& objects() const { return FObjects; }
    void set_objects(TDemuxObjects objects) { FObjects = std::move(objects); }
    // "path=value" lines applied to the format context after opening.
    const std::vector<std::string>& AVstream_override() const { return FAVstream_Override; }
    void set_AVstream_override(const std::vector<std::string>& lines) {
        FAVstream_Override = lines;
    }
    TMonotonizer& monotonizer() { return FMonotonizer; }
    // The timing rules (by their names in TimingRules) this file leaves out: a test shows the
    // row each rule is needed for by reading it with the rule off.
    void set_timing_rules_off(std::set<std::string, std::less<>> names) {
        FRulesOff = std::move(names);
    }
    const std::shared_ptr<TMultimediaStreamList>& streams() const { return Fstreams; }

    // The demuxer for the members' bytes and the first member's extension; empty (logged)
    // when none fits.
    TInputFormatRef find_input_format();
    // Opens over the cluster's own read stream; probes unless a container is given.
    bool open(int play_index, TInputFormatRef container = {});
    bool close();
    // The next packet on the output timeline: true with the packet and its stream, false at
    // the end (or on a read failure). `time_offset` gains the stream's and the file's offsets.
    bool read_packet(TPacket& packet, AVStream*& stream_record, double& time_offset,
                     StreamPtr& stream);
    // Positions at `position` seconds of the zero-based timeline; `time_offset` is where the
    // file starts on its cluster's timeline.
    bool seek(double time_offset, double position);

    // With an empty name the side file beside the media, else the fallback (neither for a
    // source handed over as objects).
    bool load_sections(const std::string& name = {});
    bool save_sections(const std::string& name = {});
    // Reads the whole file to make the timeline complete, then saves the side file unless a
    // damage rule moved a time on the way. False when nothing was measured or the side file
    // could not be written.
    bool parse_sections(IParseSectionsNotify* notify = nullptr);

    // One timing rule of the reader: what it judges and where, and the packet rule that gives
    // its verdict (none for a step rule, which JudgeStep asks by name).
    struct TTimingRule {
        std::string_view name;
        std::string_view applies_to;
        std::string_view contradiction;
        void (TFFmpegInputFile::*judge)(TPacket& packet, const AVStream& st);
    };
    // Every timing rule of the reader, the packet rules in the order each packet meets them.
    static std::span<const TTimingRule> TimingRules();

    void Register_streamlist(const std::shared_ptr<TMultimediaStreamList>& list);
    bool remove_stream(int index);
    int enum_avstream(const std::function<void(const TExtAvStream&)>& proc, int media_type) const;
    bool find_stream(int index, StreamPtr& stream) const;
    bool read_meta(const std::string& key, std::string& value) const;
    bool avstream_readfield(const std::string& path, std::string& value) const;
    bool avstream_writefield(const std::string& path, const std::string& value);

private:
    std::optional<std::vector<std::uint8_t>> ReadHead(std::size_t size);
    bool OpenSource(TInputFormatRef container);
    void OpenStampChecks();
    bool RuleOn(std::string_view name) const { return !FRulesOff.contains(name); }
    void ForgetImpossibleLength(TPacket& packet, const AVStream& st);
    void ForgetDamagedOffset(TPacket& packet, const AVStream& st);
    void TakeStampOrder(TPacket& packet, const AVStream& st);
    void ApplyOverrides();
    void RegisterStreams();
    void RegisterStream(int index);
    void InitMonotonizer();
    // A picture or sound stream that no output takes, read for the timeline alone.
    bool ReadForTimelineOnly(const AVStream& st, const StreamPtr& direct) const;
    void KeepTimelineStreamsRead();
    void ReadAheadToFirstTimestamps();
    int ReadSourcePacket(TPacket& packet);
    // The source's next packet, measured: every packet read comes through here once.
    int ReadMeasured(TPacket& packet);
    // Reads the source's next packet through the presentation-order clock.
    TPaceModel::TSourceRead SourceRead();
    double ReorderSeconds(const AVPacket& packet, const AVStream& st);
    // The pause a stream at `ts` on the timeline may hold and stay in its section, as its own
    // steps tell (its pace); learns the step to `ts`.
    double LongestPause(int index, double ts);
    // Sets the pause the stream at `ts` may hold (LongestPause) and the step back it may take
    // in its section, or neither where the file's clock jumped, as the other streams tell
    // (ClassifyStep). Answers where a recording joined on the same clock starts, read ahead
    // across the streams stepping back with it (NaN for any other step).
    double JudgeStep(const AVStream& st, double ts, double duration);
    bool GoesOnFromStepBack(const AVStream& st, double ts, double duration, double leap);
    // How far each other continuous stream of the file leaps where `st` stands: infinite for
    // one that opened a later section already, NaN for one not under way, else its step
    // (OtherStreamStep) with the time of the packet that takes it.
    struct TOtherStep {
        double leap;
        double next;
    };
    std::vector<TOtherStep> OtherStreamsSteps(const AVStream& st);
    TOtherStep OtherStreamStep(int index, double line, const std::vector<double>& next);
    bool ShowTimeContradicted(const AVPacket& packet, const AVStream& st);
    // The presentation times of the pictures around a packet, and the slots of those near it
    // (AroundInDecodingOrder), in the stream's ticks.
    struct TTimesAround {
        std::vector<std::int64_t> shows;
        std::vector<std::int64_t> slots;
    };
    TTimesAround AroundInDecodingOrder(const AVPacket& packet, const AVStream& st);
    bool LeavesItsSlotEmpty(const AVPacket& packet, const AVStream& st);
    void JudgeFarShowTime(TPacket& packet, const AVStream& st);
    // Mends a decoding time the stream's next picture contradicts; false where none does.
    bool MendDecodingTime(AVPacket& packet, const AVStream& st);
    void PlaceAmongNeighbours(AVPacket& packet, const AVStream& st, double next);
    // The packet's time on the timeline in seconds: its decoding time plus its stream's
    // reorder delay; NaN without a decoding time.
    double TimelineSeconds(const AVPacket& packet, const AVStream& st);
    // The stream's next `count` packets, read ahead and kept to be handed out (fewer at the
    // read-ahead bounds): the one look-ahead every rule asks for the packet being judged.
    std::span<const AVPacket* const> Ahead(const AVStream& st, std::size_t count);
    std::vector<double> NextTimelineSeconds(const AVStream& st, std::size_t count);
    std::vector<double> NextSeconds(const AVStream& st, std::size_t count,
                                    const std::function<double(const AVPacket&)>& of);
    void ForgetLoneJump(TPacket& packet, const AVStream& st);
    void KeepProgrammeClock(TPacket& packet, const AVStream& st);
    // Whether the other streams stand where the stream was before it leapt (KeepProgrammeClock).
    bool LeapsAlone(const AVStream& st, double line, double leapt);
    // Where the stream's sound placed so far ends on the timeline (NaN before any).
    double SoundLine(const AVStream& st);
    // Where a sound packet's samples lie: as read, right after the sound before, or ending
    // where the stream's next packet begins.
    enum class ESoundPlace { AsRead, AfterSoundBefore, EndingAtNext };
    ESoundPlace SoundPacketPlace(const AVPacket& packet, const AVStream& st, double own);
    void PlaceSoundPacket(TPacket& packet, const AVStream& st);
    // `mp4_repair`: the index check of the file's earlier opening, when it is opened again.
    bool OpenDemuxer(TInputFormatRef container, const std::vector<std::string>& options,
                     std::shared_ptr<const TMp4IndexRepair> mp4_repair = nullptr);
    void UnregisterStreams();
    void PlaceStreamStarts();
    bool PlacePacket(TPacket& packet, AVStream& st, double time_offset);
    double SectionStart(const TMonotonicSection& section) const;
    std::size_t StreamCount() const;
    // The media file whose side file holds the timeline; empty when there is none.
    std::string SideFileMedia() const;

    // Data was lost between the packets handed out at `from` and `to`.
    void NoteLoss(double from, double to);
    void AddLostStretch(double from, double to);
    // The index of the timeline section the stream stands in.
    int StreamSection(int index);
    // The stream's bound in the section it stands in (nullptr where it has none).
    const TMonotonicStreamBound* StreamBound(int index);
    void SayFlaggedPacket(const TFlaggedPacket& flagged);
    void SayDroppedFlaggedPacket(int index, std::int64_t read_ts);

    TFileCluster FCluster;
    std::unique_ptr<TDemuxSource> FSource;
    // The lines said of the damaged times mended, here and by FPresentationTimed.
    TDamageLines FDamageLines;
    // Where the source reads through: decoding times of a container that stores none.
    TPresentationTimedSource FPresentationTimed;
    // What each Vorbis packet read plays, where its container states less.
    TVorbisPacketLengths FVorbisLengths;
    // Video streams whose stored decoding order may tell where their pictures show, by index.
    std::map<int, TPresentationStampCheck> FStampChecks;
    // Streams whose presentation times a damaged table set: each picture is placed by its
    // decoding time, as a decoder shows it.
    std::vector<int> FShownInDecodingOrder;
    // The streams' paces, the packets read ahead (at the opening, and for the rules' look-ahead),
    // the programme clocks, reorder delays and stream starts: what every timing rule asks.
    TPaceModel FPace;
    std::set<std::string, std::less<>> FRulesOff;
    TInputFormatRef FContainer;
    int FPlay_index = 0;
    int Flast_error = 0;
    bool Feof_reached = false;
    bool Fopened = false;
    double Fseek_diff = 0;
    double Foffset_ts = 0;
    double Fshown_length = 0;
    double FFileEnd = 0; // seconds on the file's clock (FileEnd)
    double Fpacket_ts = 0;
    bool Fhanded_out = false; // a packet was handed out since the opening or the last seek
    // Stretches of the timeline between packets handed out, the one after them read past
    // damaged data (FollowsLoss); a packet so marked was taken but none handed out since.
    struct TLostStretch {
        double from;
        double to;
    };
    std::vector<TLostStretch> FLostStretches;
    bool FLossPending = false;
    TMonotonizer FMonotonizer;
    // The media file the monotonizer's sections were measured from, as it was then.
    std::optional<TSourceStamp> FSectionsOf;
    // A damage rule moved or forgot a packet's time since the sections were cleared: where
    // such a packet lands depends on the sections known when it is read, so a reading that
    // starts from the finished sections would lay it elsewhere than this one did.
    bool FTimesMended = false;
    std::vector<std::string> FAVstream_Override;
    std::vector<std::string> FOptions;
    TDemuxObjects FObjects;
    std::vector<bool> FSeek_pending;
    // Seconds of an encoder's delay still to drop from the next packets, by stream: a delay
    // longer than its packet goes on into the packets after it.
    std::map<int, double> FDelayLeft;
    // Streams whose last packet's time ForgetLoneJump forgot: a run of them is said once.
    std::set<int> FDamagedRuns;
    std::vector<StreamPtr> FDirectStreamList;
    std::shared_ptr<TMultimediaStreamList> Fstreams;
};

} // namespace pelvor
