/*
 * Lays the source files of a title set out by position and queue, measures and renumbers that
 * grid, and ties the files' streams to DVD output streams. The queries scan the collection on
 * every call and keep no results, so a changed position or queue id counts from the next call on.
 * map_dvd_output chooses outputs anew from positions and flags and leaves a DVD code in each
 * source stream; sync_output goes the other way and rebuilds the links from those codes. The
 * mapping reads the Discard flags, so select_best_video and sync_stream_queue affect it only when
 * they run first. Without an output, neither of the two does anything.
 */
#include "dvd/authoring/base_av_file.h"

#include <algorithm>
#include <map>
#include <set>

#include "dvd/authoring/output_streams.h"
#include "foundation/format.h"

namespace pelvor {

namespace {

// Cuts off what is below a millisecond: 3,723,004,500 microseconds give "01:02:03.004". Hours do
// not wrap at 24. Any negative time gives an empty text, and so does kNoTime, which is INT64_MIN.
std::string TimeOfDay(std::int64_t microseconds) {
    if (microseconds < 0) return {};
    const std::int64_t ms = microseconds / 1000;
    return SafeFormat("%.2d:%.2d:%.2d.%.3d", static_cast<int>(ms / 3'600'000),
                      static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                      static_cast<int>(ms % 1000));
}

} // namespace

// Turns the marker for an unknown time into a length that can be compared and added; INT64_MIN in
// a sum would ruin it.
std::int64_t KnownDuration(std::int64_t microseconds) {
    return microseconds == kNoTime ? 0 : microseconds;
}

// AVF_SUBTITLE is the one kind left out, so a subtitle file never lengthens its position, however
// long it is.
bool PlaysSound(const TBase_av_file& file) {
    return file.av_file_type == AVF_AUDIOVIDEO || file.av_file_type == AVF_VIDEO ||
           file.av_file_type == AVF_AUDIO;
}

TBase_av_file::TBase_av_file() : FTypeSettings(std::make_unique<TTypeSettingList>(TSU_SUBTITLE)) {}

// The result can still be kNoTime when the user set nothing and the file's own duration is
// unknown; callers that calculate with it pass it through KnownDuration first.
std::int64_t TBase_av_file::duration_from_user() const {
    return Fduration_from_user > 0 ? Fduration_from_user : duration_from_file;
}

// Null when the file is in no collection or in one of another type, so callers check it before
// use.
TBase_av_files* TBase_av_file::Files() const {
    return dynamic_cast<TBase_av_files*>(Collection());
}

// Adds the longest duration of each earlier position, not those of the file's own queue, because
// all queues start a position together. With 62 s at position 0 and 30 s at position 1, a file at
// position 2 starts at 92 s. An empty position adds 0, and a file outside a collection starts at
// 0.
std::int64_t TBase_av_file::pos_start_time() const {
    const TBase_av_files* files = Files();
    std::int64_t start = 0;
    if (files)
        for (int pos = 0; pos < FQueue_Pos; ++pos)
            start += files->Getduration_at_pos(pos);
    return start;
}

// Looks at every file, since collection order need not be play order, and keeps the lowest
// position above this one. A gap in the queue is stepped over: from position 1 with files at 3 and
// 5, the answer is the file at 3.
TBase_av_file* TBase_av_file::next_file() const {
    const TBase_av_files* files = Files();
    if (!files) return nullptr;
    TBase_av_file* next = nullptr;
    for (int i = 0; i < static_cast<int>(files->Count()); ++i) {
        TBase_av_file* other = files->Getav_Files(i);
        if (other == this || other->Queue_ID != Queue_ID || other->FQueue_Pos <= FQueue_Pos)
            continue;
        if (!next || other->FQueue_Pos < next->FQueue_Pos) next = other;
    }
    return next;
}

// Appends to the list without clearing it, so the streams of several files can be gathered in one
// list; the result counts this file's streams alone.
int TBase_av_file::list_all_streams(std::vector<TBase_stream*>& list) const {
    const int count = base_stream_count();
    for (int i = 0; i < count; ++i)
        list.push_back(Getbase_stream(i));
    return count;
}

// The row counts must match the tables in getStream_info_type: 3 for kAudioRows, 4 for
// kSubtitleRows, and 6 for files with video, whose rows are their own kinds. A file kind outside
// the enum gives -1, which callers treat as having no rows.
int TBase_av_file::FixedInfoRows() const {
    switch (av_file_type) {
    case AVF_AUDIOVIDEO:
    case AVF_VIDEO:
        return 6;
    case AVF_AUDIO:
        return 3;
    case AVF_SUBTITLE:
        return 4;
    }
    return -1;
}

int TBase_av_file::Stream_info_count() const {
    const int fixed = FixedInfoRows();
    return fixed < 0 ? 0 : fixed + base_stream_count();
}

// Translates a row into the kind that getstream_info_value takes, so that a value has one number
// whatever the file kind. Row 1 of an audio file is kind 2, the duration. Rows after the fixed
// ones give 100 plus the stream's index: row 4 of an audio file is 101, its second stream.
int TBase_av_file::getStream_info_type(int row) const {
    static constexpr int kAudioRows[] = {0, 2, 5};
    static constexpr int kSubtitleRows[] = {0, 2, 4, 5};
    const int fixed = FixedInfoRows();
    if (fixed < 0 || row >= fixed) return row - (fixed < 0 ? 0 : fixed) + 100;
    if (av_file_type == AVF_AUDIO) return kAudioRows[row];
    if (av_file_type == AVF_SUBTITLE) return kSubtitleRows[row];
    return row;
}

TBase_stream* TBase_av_file::getstream_by_info_index(int row) const {
    const int fixed = FixedInfoRows();
    if (fixed < 0) return nullptr;
    return Getbase_stream(row - fixed);
}

// Kinds without a case here, such as 1 and 3, give an empty text; the method is virtual, so a
// derived class can fill them in.
std::string TBase_av_file::getstream_info_value(int kind) const {
    switch (kind) {
    case 0:
        return file_type;
    case 2:
        return TimeOfDay(duration_from_user());
    case 4:
        return std::to_string(FTypeSettings->Count());
    case 5:
        return std::to_string(base_stream_count());
    }
    return {};
}

// Copies the user's duration field itself, not the result of duration_from_user(), so a duration
// the user never set stays unset in the copy. The position is written directly too, so an override
// of SetQueue_Pos does not run.
void TBase_av_file::Assign(const TBase_av_file& source) {
    FQueue_Pos = source.FQueue_Pos;
    Queue_ID = source.Queue_ID;
    Fduration_from_user = source.Fduration_from_user;
    duration_from_file = source.duration_from_file;
    av_file_type = source.av_file_type;
    file_name = source.file_name;
    file_type = source.file_type;
    FTypeSettings->Assign(*source.FTypeSettings);
}

const PropertyTable& TBase_av_file::Table() {
    using F = TBase_av_file;
    // Built once, at the first call, and shared by all files. Queue_Pos and duration_from_user go
    // through their accessors, so loading a position reaches an overridden SetQueue_Pos.
    static const PropertyTable table(
        "TBase_av_file",
        {Prop("file_name", &F::file_name), Prop("av_file_type", &F::av_file_type),
         Prop("file_type", &F::file_type), Prop("TypeSettings", &F::FTypeSettings),
         Prop("Queue_ID", &F::Queue_ID), Prop("Queue_Pos", &F::Queue_Pos, &F::SetQueue_Pos),
         Prop("duration_from_file", &F::duration_from_file),
         Prop("duration_from_user", &F::duration_from_user, &F::Setduration_from_user)});
    return table;
}

// ---------------------------------------------------------------------------------------

TBase_av_files::TBase_av_files(TPersistent* owner, std::string item_class_name, ItemFactory factory,
                               TTitleset_output* output)
    : TSelectableCollection(std::move(item_class_name), std::move(factory)), FOwner(owner),
      FOutput(output) {}

// Null for an index out of range. The cast is unchecked: it relies on the collection's factory
// making nothing but TBase_av_file items.
TBase_av_file* TBase_av_files::Getav_Files(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Count()) return nullptr;
    return static_cast<TBase_av_file*>(&ItemAt(static_cast<std::size_t>(index)));
}

template <typename Match> int TBase_av_files::CountWhere(Match match) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += match(*Getav_Files(i)) ? 1 : 0;
    return count;
}

// With a null list it only counts.
template <typename Match>
int TBase_av_files::ListWhere(Match match, std::vector<TBase_av_file*>* L) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (TBase_av_file* file = Getav_Files(i); match(*file)) {
            ++count;
            if (L) L->push_back(file);
        }
    return count;
}

// `index` counts down on matching files only, because && evaluates the decrement after a match.
// For index 1 the first match lowers it to 0 and the second is returned. A negative index never
// meets 0 and gives null.
template <typename Match> TBase_av_file* TBase_av_files::NthWhere(Match match, int index) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (TBase_av_file* file = Getav_Files(i); match(*file) && index-- == 0) return file;
    return nullptr;
}

// One more than the highest position, not the number of occupied ones: files at 0 and 4 give 5.
// Loops up to this bound therefore have to cope with empty positions. No files give 0.
int TBase_av_files::pos_count() const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count = std::max(count, Getav_Files(i)->Queue_Pos() + 1);
    return count;
}

// Negative queue ids do not raise the bound, so loops from 0 to id_count() pass over files that
// stand outside the queues.
int TBase_av_files::id_count() const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count = std::max(count, Getav_Files(i)->Queue_ID + 1);
    return count;
}

int TBase_av_files::Getav_file_count_at_pos(int queue_pos) const {
    return CountWhere([&](const TBase_av_file& f) { return f.Queue_Pos() == queue_pos; });
}

int TBase_av_files::Getav_file_count_at_id(int queue_id) const {
    return CountWhere([&](const TBase_av_file& f) { return f.Queue_ID == queue_id; });
}

int TBase_av_files::max_av_file_count_at_pos() const {
    int most = 0;
    for (int pos = 0; pos < pos_count(); ++pos)
        most = std::max(most, Getav_file_count_at_pos(pos));
    return most;
}

int TBase_av_files::max_av_file_count_at_id() const {
    int most = 0;
    for (int id = 0; id < id_count(); ++id)
        most = std::max(most, Getav_file_count_at_id(id));
    return most;
}

// `index` picks among the files at the position in collection order, not by queue id.
TBase_av_file* TBase_av_files::Getav_file_at_pos(int queue_pos, int index) const {
    return NthWhere([&](const TBase_av_file& f) { return f.Queue_Pos() == queue_pos; }, index);
}

TBase_av_file* TBase_av_files::Getav_file_at_id(int queue_id, int index) const {
    return NthWhere([&](const TBase_av_file& f) { return f.Queue_ID == queue_id; }, index);
}

TBase_av_file* TBase_av_files::Getav_file_at_posid(int queue_pos, int queue_id) const {
    return NthWhere(
        [&](const TBase_av_file& f) {
            return f.Queue_Pos() == queue_pos && f.Queue_ID == queue_id;
        },
        0);
}

EAVFileTypes TBase_av_files::Getav_file_types_at_pos(int queue_pos) const {
    EAVFileTypes types;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Getav_Files(i)->Queue_Pos() == queue_pos) types.Include(Getav_Files(i)->av_file_type);
    return types;
}

// Collects into a list of its own first, so that sorting leaves the entries already in L where
// they are. The stable sort keeps files with equal queue ids in collection order.
int TBase_av_files::list_at_pos(int aPos, std::vector<TBase_av_file*>* L, bool do_sort) const {
    std::vector<TBase_av_file*> found;
    const int count =
        ListWhere([&](const TBase_av_file& f) { return f.Queue_Pos() == aPos; }, &found);
    if (do_sort)
        std::stable_sort(found.begin(), found.end(),
                         [](auto* a, auto* b) { return a->Queue_ID < b->Queue_ID; });
    if (L) L->insert(L->end(), found.begin(), found.end());
    return count;
}

int TBase_av_files::list_at_id(int aId, std::vector<TBase_av_file*>* L, bool do_sort) const {
    std::vector<TBase_av_file*> found;
    const int count = ListWhere([&](const TBase_av_file& f) { return f.Queue_ID == aId; }, &found);
    if (do_sort)
        std::stable_sort(found.begin(), found.end(),
                         [](auto* a, auto* b) { return a->Queue_Pos() < b->Queue_Pos(); });
    if (L) L->insert(L->end(), found.begin(), found.end());
    return count;
}

// Goes through the ids from 0 up, so the result is in queue order and files with negative ids are
// left out. Of two files at the same highest position, the first in the collection wins, because
// the comparison is strict.
int TBase_av_files::list_ending(std::vector<TBase_av_file*>& L) const {
    int count = 0;
    for (int id = 0; id < id_count(); ++id) {
        TBase_av_file* last = nullptr;
        for (int i = 0; i < static_cast<int>(Count()); ++i)
            if (TBase_av_file* f = Getav_Files(i);
                f->Queue_ID == id && (!last || f->Queue_Pos() > last->Queue_Pos()))
                last = f;
        if (last) {
            L.push_back(last);
            ++count;
        }
    }
    return count;
}

// The sort by queue id fixes the order of the streams, and map_dvd_output hands out output indexes
// in that order: the streams of queue 0 come before those of queue 1.
int TBase_av_files::list_stream_at_pos(int aPos, std::vector<TBase_stream*>& L) const {
    L.clear();
    std::vector<TBase_av_file*> files;
    list_at_pos(aPos, &files, true);
    for (TBase_av_file* file : files)
        file->list_all_streams(L);
    return static_cast<int>(L.size());
}

int TBase_av_files::list_all_streams(std::vector<TBase_stream*>& SL) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        count += Getav_Files(i)->list_all_streams(SL);
    return count;
}

// Files at one position play side by side, so the longest counts, not the sum: a 60 s video with a
// 62 s audio file makes 62 s. Starting from 0 keeps negative durations out as well.
std::int64_t TBase_av_files::Getduration_at_pos(int queue_pos) const {
    std::int64_t longest = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (const TBase_av_file* f = Getav_Files(i); f->Queue_Pos() == queue_pos && PlaysSound(*f))
            longest = std::max(longest, KnownDuration(f->duration_from_user()));
    return longest;
}

std::int64_t TBase_av_files::TotalDuration() const {
    std::int64_t total = 0;
    for (int pos = 0; pos < pos_count(); ++pos)
        total += Getduration_at_pos(pos);
    return total;
}

double TBase_av_files::GetDtduration_at_pos(int queue_pos) const {
    return static_cast<double>(Getduration_at_pos(queue_pos)) / kMicrosecondsPerDay;
}

double TBase_av_files::TotalDtDuration() const {
    return static_cast<double>(TotalDuration()) / kMicrosecondsPerDay;
}

// Does both directions in one pass; the else keeps a file just moved to new_pos from being moved
// back. Two separate passes would merge the positions. The result counts the files found at either
// position, so swapping a position with itself still counts its files.
int TBase_av_files::Swap_Queue_Pos(int Old_Pos, int new_pos) {
    int moved = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TBase_av_file* f = Getav_Files(i);
        if (f->Queue_Pos() == Old_Pos) {
            f->SetQueue_Pos(static_cast<std::uint16_t>(new_pos));
            ++moved;
        } else if (f->Queue_Pos() == new_pos) {
            f->SetQueue_Pos(static_cast<std::uint16_t>(Old_Pos));
            ++moved;
        }
    }
    return moved;
}

// Gathers the values in use in sorted order before it changes any file, then gives each its rank:
// 0, 3 and 7 become 0, 1 and 2. Files that shared a value still share one, so files side by side
// stay together. Negative values are neither ranked nor changed.
template <typename Get, typename Set> void TBase_av_files::Renumber(Get get, Set set) {
    std::set<int> used;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (const int value = get(*Getav_Files(i)); value >= 0) used.insert(value);
    std::map<int, int> renumbered;
    for (const int old : used)
        renumbered.emplace(old, static_cast<int>(renumbered.size()));
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (TBase_av_file* f = Getav_Files(i); get(*f) >= 0) set(*f, renumbered[get(*f)]);
}

// The renumbering stands even when the answer is false. Playable means that position 0 holds video
// and that each later position holds video too and as many files as position 0. An empty
// collection is not playable, since position 0 then has no file types.
bool TBase_av_files::fix_positions() {
    Renumber([](const TBase_av_file& f) { return static_cast<int>(f.Queue_Pos()); },
             [](TBase_av_file& f, int pos) { f.SetQueue_Pos(static_cast<std::uint16_t>(pos)); });
    // Negative queue ids are kept: they stand outside the queues.
    Renumber([](const TBase_av_file& f) { return f.Queue_ID; },
             [](TBase_av_file& f, int id) { f.Queue_ID = id; });
    const auto hasVideo = [](EAVFileTypes types) {
        return types.Contains(AVF_AUDIOVIDEO) || types.Contains(AVF_VIDEO);
    };
    if (!hasVideo(Getav_file_types_at_pos(0))) return false;
    const int first = Getav_file_count_at_pos(0);
    for (int pos = 1; pos < pos_count(); ++pos)
        if (Getav_file_count_at_pos(pos) != first || !hasVideo(Getav_file_types_at_pos(pos)))
            return false;
    return true;
}

// Streams correspond by their index within the file, not by type or language. Files without a
// stream at that index are passed over, and so is S's own file. The result counts the flags that
// really changed; a stream outside a container changes nothing.
int TBase_av_files::sync_stream_queue(const TBase_stream& S) {
    const TBase_av_file* home = S.container();
    if (!home) return 0;
    const int index = S.Index();
    int changed = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TBase_av_file* f = Getav_Files(i);
        if (f == home || f->Queue_ID != home->Queue_ID) continue;
        TBase_stream* other = f->Getbase_stream(index);
        if (!other || other->Discard == S.Discard) continue;
        other->Discard = S.Discard;
        ++changed;
    }
    return changed;
}

bool TBase_av_files::select_best_video() {
    bool found = false;
    std::vector<TBase_stream*> streams;
    for (int pos = 0; pos < pos_count(); ++pos) {
        if (list_stream_at_pos(pos, streams) == 0) continue;
        TBase_stream* best = nullptr;
        for (TBase_stream* s : streams) {
            if (s->stream_type != kMediaVideo) continue;
            if (s->Better_Than(best)) best = s;
            // Every candidate is discarded first, and the winner is switched back on after the
            // loop, when all have been compared. Each step is passed on to the queue's other
            // files, so the losers have to be synced before the winner.
            s->Discard = true;
            sync_stream_queue(*s);
        }
        if (best) {
            best->Discard = false;
            sync_stream_queue(*best);
        }
        found = best != nullptr;
    }
    return found;
}

bool TBase_av_files::map_dvd_output() {
    if (!FOutput) return false;
    std::vector<TBase_stream*> all;
    list_all_streams(all);
    // Puts every code back to not mapped before the outputs are cleared. The mapping loop skips
    // discarded streams, so this is where they get their 0.
    for (TBase_stream* s : all) {
        s->Setoutput_stream(nullptr);
        s->dest_stream_index = kStreamNotMapped;
    }
    // The states are pushed before Clear and popped once the mapping has filled the outputs again;
    // both calls have to stay on their side of that work.
    FOutput->audio().Push_State();
    FOutput->subtitle().Push_State();
    FOutput->Clear();
    // The output position, which falls behind `pos` where a position has no streams. It never runs
    // ahead, so a file moved to it lands at a position the loop has already passed or is handling
    // now.
    int AtPos = 0;
    std::vector<TBase_stream*> streams;
    for (int pos = 0; pos < pos_count(); ++pos) {
        if (list_stream_at_pos(pos, streams) == 0) continue;
        // Starts afresh at each position, so the first audio stream of every position tries output
        // 0 and can continue the same output stream.
        std::map<std::int32_t, int> counters;
        for (TBase_stream* s : streams) {
            s->container()->SetQueue_Pos(static_cast<std::uint16_t>(AtPos));
            if (s->Unsupported) {
                s->dest_stream_index = kStreamNotOutput;
                continue;
            }
            if (s->Discard) continue;
            const TDvdStreamKind* kind = DvdStreamKind(s->stream_type);
            int& counter = counters[s->stream_type];
            int c = counter;
            Tbase_output_streams* outputs = FOutput->Getostreams(s->stream_type);
            // Tries the outputs from the counter upwards until one accepts the stream, adding an
            // output where none exists yet. A refusal moves on to the next index, and reaching the
            // kind's limit ends the search.
            while (kind && outputs && c < kind->limit) {
                Tbase_output_stream* out = outputs->Streams(c);
                if (!out) out = outputs->Add();
                if (out && out->register_input(s, AtPos)) break;
                ++c;
            }
            // An audio stream accepted by output 2 gets 0x80 + 2 = 0x82. Video has a limit of 1,
            // so a second video stream kept at one position finds no place and gets 255.
            s->dest_stream_index = kind && c < kind->limit
                                       ? static_cast<std::uint8_t>(kind->base + c)
                                       : kStreamNotOutput;
            // The next stream of this type starts after the output just taken, so two streams at
            // one position never share an output.
            counter = c + 1;
        }
        ++AtPos;
    }
    FOutput->audio().Pop_State(true);
    FOutput->subtitle().Pop_State(true);
    return FOutput->Is_GapLess();
}

// Needs codes already in the streams, from an earlier mapping or from loaded properties, and
// chooses nothing itself. All inputs are cleared first, so that links from an earlier state do not
// survive beside the new ones. A code with no matching output leaves its stream unlinked.
void TBase_av_files::sync_output() {
    if (!FOutput) return;
    FOutput->clear_inputs();
    std::vector<TBase_stream*> all;
    list_all_streams(all);
    for (TBase_stream* s : all) {
        s->Setoutput_stream(nullptr);
        if (s->dest_stream_index == kStreamNotMapped || s->dest_stream_index == kStreamNotOutput)
            continue;
        Tbase_output_streams* outputs = FOutput->Getostreams(s->stream_type);
        Tbase_output_stream* out = outputs ? outputs->GetStreams(s->dest_stream_index) : nullptr;
        if (out) out->set_input_at(s, s->container()->Queue_Pos());
    }
}

} // namespace pelvor
