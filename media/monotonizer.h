// Monotonic sections of a media file whose timestamps jump (joined recordings, transport
// streams whose clock restarts).
//
// Every demuxed packet goes through TMonotonizer::update_ts. Within one section each stream's
// timestamps move forward without large jumps; a jump back of more than thresold_rev seconds
// or forward of more than thresold_fwd seconds (or a slow stream's own longest pause) moves the
// packet to another section. Laid end
// to end the sections give a zero-based timeline without the gaps. The state is kept in the
// file's side file ("MONOTONIC SECTIONS" stream) so a later opening need not parse the file.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/selectable_collection.h"
#include "media/monotonic_stream_bound.h"

namespace pelvor {

class TStream;
class TMonotonizer;

class TMonotonicSection : public TSelectableCollectionItem {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    const std::string& name() const { return Fname; }
    void Setname(const std::string& value) { Fname = value; }

    TMonotonizer* Monotonizer() const;
    bool is_new() const { return Fts_count == 1; }
    std::int32_t ts_count() const { return Fts_count; }
    // No stream has a timestamp range yet.
    bool empty() const;
    // The section has bounds and all are complete.
    bool complete() const;
    // Smallest start of the continuous streams (0 without any; in the first section the
    // monotonizer's timeline_zero when that lies at most thresold_rev from it, or before it
    // when the source declared it); largest expected
    // end of all streams (NaN without any); their difference.
    double ts_min() const;
    double ts_max() const;
    double ts_duration() const { return ts_max() - ts_min(); }
    // A later section opened by the file's clock stepping back: where the streams that step
    // with it go on, read ahead, so that a stream whose first packet here comes after another's
    // yet starts earlier does not move the section's start under packets already placed.
    void Setstart_read_ahead(double seconds) { Fstart_read_ahead = seconds; }
    // The durations of the sections before this one.
    double ts_offset() const;
    // Smallest current timestamp of the continuous streams with a known one (0 without any).
    double min_ts_cur() const;
    // Byte range of the packets (0 without positions), and the position reached, interpolated
    // by time.
    std::int64_t pos_min() const;
    std::int64_t pos_max() const;
    std::int64_t pos_cur() const;

    // The stream's range starts at `start_time` (when known) and is not complete.
    void init_ts(int stream_index, bool continuous_stream, double start_time);
    // Takes the packet without any test.
    void store_ts(int stream_index, bool continuous_stream, double timestamp, double duration,
                  std::int64_t position, std::int64_t data_size);
    // Takes the packet when it belongs here (answer 0); -1 when it jumps back, 1 forward.
    int update_ts(int stream_index, bool continuous_stream, double timestamp, double duration,
                  std::int64_t position, std::int64_t data_size);
    // Completes the stream's bound; an index without a bound completes every bound.
    void complete_stream(int stream_index);
    // The stream's current timestamp; NaN without a range.
    double Getts_cur(int stream_index) const;
    // The stream's current timestamp on the zero-based timeline of all sections.
    double getzerobased_ts(int stream_index) const;
    // Puts every continuous stream at `zerobased_time` into the section; answers the source time.
    double set_zerobased_time(double zerobased_time);
    void current_ts_to_start();
    void current_ts_to_end();
    // The bound of a stream, or none.
    const TMonotonicStreamBound* GetBoundRec(int stream_index) const;
    const std::vector<TMonotonicStreamBound>& Bounds() const { return FStream_Bounds; }
    bool next(TMonotonicSection*& section) const;
    bool prev(TMonotonicSection*& section) const;

private:
    friend class TMonotonizer; // restores stored sections
    TMonotonicStreamBound& BoundFor(int stream_index);

    std::string Fname;
    std::vector<TMonotonicStreamBound> FStream_Bounds;
    std::int32_t Fts_count = 0;
    double Fstart_read_ahead = std::numeric_limits<double>::quiet_NaN();
};

class TMonotonizer : public TGenericCollection<TMonotonicSection> {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    float thresold_rev() const { return Fthresold_rev; }
    void Setthresold_rev(float value) { Fthresold_rev = value; }
    float thresold_fwd() const { return Fthresold_fwd; }
    void Setthresold_fwd(float value) { Fthresold_fwd = value; }
    // How far a stream's next packet may leap forward and stay in its section: thresold_fwd,
    // or the pause a slow stream (a timelapse, a slide show) may hold, which its reader sets
    // from the stream's own steps.
    double forward_threshold(int stream_index) const;
    void Setlongest_pause(int stream_index, double seconds);
    // How far a stream's next packet may step back and stay in its section: thresold_rev, or
    // -infinity where its reader found the file's clock jumped back (set per packet): no
    // section that holds the stream's earlier packets takes it.
    double backward_threshold(int stream_index) const;
    void Setclock_jumped_back(int stream_index, bool jumped);
    // The container's start time, seconds (0 when it states none).
    double start_ts() const { return Fstart_ts; }
    void Setstart_ts(double value) { Fstart_ts = value; }
    // The earliest picture shown or sample heard of the continuous streams, read ahead when
    // the file opened (NaN when unknown): the timeline's zero. It lies before start_ts when
    // priming packets precede the container's start.
    double timeline_zero() const { return Ftimeline_zero; }
    void Settimeline_zero(double value) { Ftimeline_zero = value; }
    // A zero the source declares: the first section starts there however late its first
    // packet comes.
    void Setdeclared_zero(double value) {
        Ftimeline_zero = value;
        Fzero_declared = true;
    }
    bool zero_declared() const { return Fzero_declared; }
    // The duration the container declares, corrected once the sections are final.
    double quick_duration() const { return Fduration; }
    void Setquick_duration(double value) { Fduration = value; }
    std::int64_t file_size() const { return FFile_size; }
    // The container may have discontinuous timestamps; without it one section takes all.
    bool Discont() const { return FDiscont; }
    // Set by the reader when it seeks.
    bool seeked() const { return Fseeked; }
    void Setseeked(bool value) { Fseeked = value; }

    // Removes the sections and the streams' current sections; start and duration become 0.
    void Clear();
    void ClearItems() override { Clear(); }
    // The container's start time and duration (FFmpeg's microseconds, AV_NOPTS_VALUE for
    // none), the file size and whether timestamps may jump.
    void avinit(std::int64_t avstart_time, std::int64_t avduration, std::int64_t file_size,
                bool ts_discont);

    // Files the packet in the section it belongs to, opening a new one after a jump; answers
    // that section (none for a negative stream index).
    TMonotonicSection* update_ts(int stream_index, bool continuous_stream, double timestamp,
                                 double duration, std::int64_t position, std::int64_t data_size);
    TMonotonicSection* store_ts(int stream_index, bool continuous_stream, double timestamp,
                                double duration, std::int64_t position, std::int64_t data_size);
    // The stream's current section: the selected (else the first, else a new) one at first.
    TMonotonicSection* GetOrCreateCurrentSection(int stream_index);
    TMonotonicSection* getcurrent_section() const { return TypedSelected(); }
    void Setcurrent_section(TMonotonicSection* section) { SetTypedSelected(section); }

    // The first section whose byte range holds `position` (above 0), or none.
    TMonotonicSection* find_position(std::int64_t position) const;
    // Moves every stream to `zerobased_time` and answers the source time there; the no-time
    // value (AV_NOPTS_VALUE as a double) beyond the end of a completed timeline.
    double Find_Section(double zerobased_time, bool AutoExtend);
    bool have_regressing_section() const;
    // At the end of the file (unless a seek happened): every range is final.
    void mark_complete();

    bool Completed() const;
    // Completed, and some stream's packets told time: only then is ts_duration the file's
    // length (packets without time measure next to nothing).
    bool Measured() const;
    double total_ts_duration() const;
    double total_ts_gaps() const;
    // The timeline's length: the sections' once complete, else at least the declared
    // duration placed on the timeline (ending where the container's end lies on it).
    double ts_duration() const;
    void Setts_duration(double value);

    // The "MONOTONIC SECTIONS" stream. Loading answers false and changes nothing unless the
    // whole stream was read, belongs to a file of the current file_size and some stream of it
    // measured time.
    bool SaveToStream(TStream& stream) const;
    bool LoadFromStream(TStream& stream);

private:
    TMonotonicSection& AppendSection();
    double DeclaredShift() const;

    float Fthresold_rev = 3.0f;
    float Fthresold_fwd = 25.0f;
    std::vector<double> FLongest_pause;   // by stream, seconds
    std::vector<bool> FClock_jumped_back; // by stream
    double Fstart_ts = 0;
    double Ftimeline_zero = std::numeric_limits<double>::quiet_NaN();
    bool Fzero_declared = false;
    double Fduration = 0;
    std::int64_t FFile_size = 0;
    bool FDiscont = false;
    bool Fseeked = false;
    std::vector<TMonotonicSection*> FCur_Sections; // per stream index
};

} // namespace pelvor
