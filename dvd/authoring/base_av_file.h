// One source file of a DVD title set and the set of them, laid out on a grid: a file's
// position says when it plays (position 0 first), its queue id which parallel queue it
// belongs to (a video file and a separate audio file side by side at one position).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/authoring/base_stream.h"

namespace pelvor {

class TBase_av_files;
class TTitleset_output;

class TBase_av_file : public TSelectableCollectionItem {
public:
    TBase_av_file();

    std::string file_name;
    std::string file_type; // the container format's name
    EAVFileType av_file_type = AVF_AUDIOVIDEO;
    std::int64_t duration_from_file = 0; // microseconds
    std::int32_t Queue_ID = 0;
    // The user interface's tree node: stored, never dereferenced.
    void* visu_node = nullptr;

    std::uint16_t Queue_Pos() const { return FQueue_Pos; }
    virtual void SetQueue_Pos(std::uint16_t value) { FQueue_Pos = value; }
    // The user's duration when set (above 0), else the file's.
    std::int64_t duration_from_user() const;
    void Setduration_from_user(std::int64_t value) { Fduration_from_user = value; }
    TTypeSettingList& TypeSettings() const { return *FTypeSettings; }

    TBase_av_files* Files() const;
    // Where the file's position starts: the durations of the positions before it.
    std::int64_t pos_start_time() const;
    // The file of the same queue at the nearest later position; none at the queue's end.
    TBase_av_file* next_file() const;

    virtual TBase_stream* Getbase_stream(int index) const = 0;
    virtual int base_stream_count() const = 0;
    int list_all_streams(std::vector<TBase_stream*>& list) const;

    // Information rows of a list showing the file and its streams: fixed rows by file
    // kind, then one row per stream.
    int Stream_info_count() const;
    int getStream_info_type(int row) const;
    TBase_stream* getstream_by_info_index(int row) const;
    virtual std::string getstream_info_value(int kind) const;

    // Position, queue, durations, kind, names and text styles.
    void Assign(const TBase_av_file& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    int FixedInfoRows() const;

    std::int64_t Fduration_from_user = 0;
    std::uint16_t FQueue_Pos = 0;
    std::unique_ptr<TTypeSettingList> FTypeSettings;
};

class TBase_av_files : public TSelectableCollection {
public:
    TBase_av_files(TPersistent* owner, std::string item_class_name, ItemFactory factory,
                   TTitleset_output* output);

    TPersistent* Owner() const { return FOwner; }
    TTitleset_output* Output() const { return FOutput; }
    // The owner calls it before freeing the output streams.
    void UnregisterOutput() { FOutput = nullptr; }
    void* visu_node = nullptr;

    TBase_av_file* Getav_Files(int index) const;

    int pos_count() const;
    int id_count() const;
    int Getav_file_count_at_pos(int queue_pos) const;
    int Getav_file_count_at_id(int queue_id) const;
    int max_av_file_count_at_pos() const;
    int max_av_file_count_at_id() const;
    TBase_av_file* Getav_file_at_pos(int queue_pos, int index) const;
    TBase_av_file* Getav_file_at_id(int queue_id, int index) const;
    TBase_av_file* Getav_file_at_posid(int queue_pos, int queue_id) const;
    EAVFileTypes Getav_file_types_at_pos(int queue_pos) const;

    // Append the matching files (to L when given) and answer how many there are; sorted by
    // queue id for a position, by position for a queue.
    int list_at_pos(int aPos, std::vector<TBase_av_file*>* L, bool do_sort) const;
    int list_at_id(int aId, std::vector<TBase_av_file*>* L, bool do_sort) const;
    // The file at the highest position of every queue that has files.
    int list_ending(std::vector<TBase_av_file*>& L) const;
    // The streams at the position, files by queue id, streams in file order (L is cleared).
    int list_stream_at_pos(int aPos, std::vector<TBase_stream*>& L) const;
    int list_all_streams(std::vector<TBase_stream*>& SL) const;

    // The longest audio or video file at the position, microseconds; an unknown duration
    // counts as none.
    std::int64_t Getduration_at_pos(int queue_pos) const;
    std::int64_t TotalDuration() const;
    // The same in days.
    double GetDtduration_at_pos(int queue_pos) const;
    double TotalDtDuration() const;

    int Swap_Queue_Pos(int Old_Pos, int new_pos);
    // Closes gaps in positions and queue ids; answers whether the grid is playable.
    bool fix_positions();
    // Keeps the best video stream of each position's queue; answers whether the last
    // position with streams had one.
    bool select_best_video();
    // The streams at the same index of the same queue's other files take S's Discard.
    int sync_stream_queue(const TBase_stream& S);
    // Maps every source stream anew from the positions and flags; answers gaplessness.
    bool map_dvd_output();
    // Rebuilds the output streams' sources from the stored DVD stream codes.
    void sync_output();

private:
    template <typename Match> int CountWhere(Match match) const;
    template <typename Match> int ListWhere(Match match, std::vector<TBase_av_file*>* L) const;
    template <typename Match> TBase_av_file* NthWhere(Match match, int index) const;
    // The values 0 and above that `get` reads become 0, 1, 2... in their old order.
    template <typename Get, typename Set> void Renumber(Get get, Set set);

    TPersistent* FOwner;
    TTitleset_output* FOutput;
};

inline constexpr double kMicrosecondsPerDay = 86'400'000'000.0;

// A file's duration, counting an unknown one as 0.
std::int64_t KnownDuration(std::int64_t microseconds);
// Audio and video files, whose durations make a position's.
bool PlaysSound(const TBase_av_file& file);

} // namespace pelvor
