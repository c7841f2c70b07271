#include "media/demux/mp4/mp4_time_tables_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "media/demux/track_movie_agreement.h"

namespace pelvor {
namespace {

std::uint64_t SamplesOfRuns(const std::vector<TMp4Run>& runs) {
    std::uint64_t count = 0;
    for (const TMp4Run& run : runs)
        count += run.count;
    return count;
}

bool HeaderAgreesWithMovie(const TMp4Track& track, const TMp4Movie& movie) {
    return track.time_scale > 0 && movie.time_scale > 0 &&
           TrackAgreesWithMovie(double(track.duration) / track.time_scale,
                                double(movie.duration) / movie.time_scale);
}

// Whether the run's duration cannot be a sample's: 0 (but for the last sample, whose length
// some writers leave unknown) or longer than the whole track.
bool CannotBeASample(const std::vector<TMp4Run>& runs, std::size_t index, const TMp4Track& track) {
    const TMp4Run& run = runs[index];
    const bool last_sample_unknown = index + 1 == runs.size() && run.count == 1 && run.value == 0;
    return (run.value <= 0 && !last_sample_unknown) || std::uint64_t(run.value) > track.duration;
}

std::optional<std::vector<TMp4Run>> MendedDurations(const TMp4Track& track,
                                                    const TMp4Movie& movie) {
    if (track.duration == 0 || !HeaderAgreesWithMovie(track, movie)) return std::nullopt;
    const std::vector<TMp4Run>& runs = track.durations;
    double damaged = 0;
    double healthy_ticks = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (CannotBeASample(runs, i, track))
            damaged += runs[i].count;
        else
            healthy_ticks += double(runs[i].count) * double(runs[i].value);
    if (damaged == 0) return std::nullopt;
    // A share the table's 32-bit field cannot hold is no mend: written, it would read as
    // another duration (0 among them, the very damage).
    const double share_ticks = std::floor((double(track.duration) - healthy_ticks) / damaged);
    if (!(share_ticks >= 1 && share_ticks <= double(std::numeric_limits<std::uint32_t>::max())))
        return std::nullopt;
    const auto share = std::int64_t(share_ticks);
    std::vector<TMp4Run> mended = runs;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (CannotBeASample(runs, i, track)) mended[i].value = share;
    return mended;
}

// The media times the track's samples are shown over: from the first shown to the end of
// the last, composition offsets applied run by run.
struct TShownSpan {
    double first = std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
};

TShownSpan ShownSpan(const std::vector<TMp4Run>& durations, const std::vector<TMp4Run>& offsets) {
    TShownSpan span;
    double decoded = 0;
    std::size_t offset_run = 0;
    std::uint64_t offset_left = offsets.empty() ? 0 : offsets[0].count;
    for (const TMp4Run& run : durations) {
        for (std::uint64_t left = run.count; left > 0;) {
            while (offset_left == 0 && offset_run + 1 < offsets.size())
                offset_left = offsets[++offset_run].count;
            const bool offset_known = offset_left > 0;
            const double offset = offset_known ? double(offsets[offset_run].value) : 0;
            const std::uint64_t taken = offset_known ? std::min(left, offset_left) : left;
            if (offset_known) offset_left -= taken;
            span.first = std::min(span.first, decoded + offset);
            const double last_start = decoded + double(taken - 1) * double(run.value) + offset;
            span.end = std::max(span.end, last_start + double(run.value));
            decoded += double(taken) * double(run.value);
            left -= taken;
        }
    }
    return span;
}

const std::vector<TMp4Run> kNoRuns;

// A track of more samples than this has its offsets left unchecked.
constexpr std::uint64_t kMostSamplesChecked = 1u << 21;

// The composition times of the track's samples, from its first decoding time 0, as FFmpeg's
// reader gives them: an offset entry whose count is not positive as a signed number is
// skipped, and samples past the entries show as they decode.
std::vector<std::int64_t> CompositionTimes(const std::vector<TMp4Run>& durations,
                                           const std::vector<TMp4Run>& offsets) {
    std::vector<std::int64_t> shown;
    std::int64_t decoded = 0;
    for (const TMp4Run& run : durations)
        for (std::uint32_t i = 0; i < run.count; ++i) {
            shown.push_back(decoded);
            decoded += run.value;
        }
    std::size_t sample = 0;
    for (const TMp4Run& run : offsets) {
        if (std::int32_t(run.count) <= 0) continue;
        for (std::uint32_t i = 0; i < run.count && sample < shown.size(); ++i)
            shown[sample++] += run.value;
    }
    return shown;
}

struct TShownPicture {
    std::int64_t time;
    std::int64_t length;
};

// The sample whose offset lies far off, when it is the only one.
std::optional<std::size_t> LoneFarSample(const std::vector<std::int64_t>& shown,
                                         const std::vector<std::int64_t>& decoded,
                                         std::int64_t track_length) {
    std::optional<std::size_t> far;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (std::abs(shown[i] - decoded[i]) <= track_length) continue;
        if (far) return std::nullopt;
        far = i;
    }
    return far;
}

// Where the picture of `length` decoding at `decoded` shows among the `others`, sorted by time.
std::optional<std::int64_t> FreeTime(const std::vector<TShownPicture>& others, std::int64_t decoded,
                                     std::int64_t length) {
    std::optional<std::int64_t> hole;
    for (std::size_t i = 0; i + 1 < others.size(); ++i) {
        if (others[i + 1].time - others[i].time <= others[i].length) continue;
        if (hole) return std::nullopt; // holes of several pictures: no single one is its
        hole = others[i].time + others[i].length;
    }
    if (hole) return hole;
    const std::int64_t before = others.front().time - length;
    const std::int64_t after = others.back().time + others.back().length;
    return std::abs(before - decoded) <= std::abs(after - decoded) ? before : after;
}

// A picture whose composition offset lies farther from its decoding time than the whole track
// lasts cannot be the writer's (FFmpeg shifts every decoding time by the most negative
// offset, or shows the picture an hour late). Alone among healthy pictures, it shows where no
// other picture does: the one hole the others leave, else just before the first or after the
// last, whichever lies nearer its decoding time.
std::optional<TMp4OffsetMend> LoneFarOffset(const std::vector<TMp4Run>& durations,
                                            const std::vector<TMp4Run>& offsets) {
    constexpr std::size_t kFewestToPlaceBy = 3;
    const std::uint64_t samples = SamplesOfRuns(durations);
    if (offsets.empty() || samples < kFewestToPlaceBy || samples > kMostSamplesChecked)
        return std::nullopt;
    const std::vector<std::int64_t> shown = CompositionTimes(durations, offsets);
    std::vector<std::int64_t> decoded = CompositionTimes(durations, kNoRuns);
    std::vector<std::int64_t> lengths;
    for (const TMp4Run& run : durations)
        lengths.insert(lengths.end(), run.count, std::max<std::int64_t>(run.value, 1));
    const std::int64_t track_length = decoded.back() + lengths.back();
    const std::optional<std::size_t> far = LoneFarSample(shown, decoded, track_length);
    if (!far) return std::nullopt;
    std::vector<TShownPicture> others;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (i != *far) others.push_back({.time = shown[i], .length = lengths[i]});
    std::ranges::sort(others, {}, &TShownPicture::time);
    const std::optional<std::int64_t> time = FreeTime(others, decoded[*far], lengths[*far]);
    if (!time) return std::nullopt;
    // The table's field holds a signed 32-bit offset: one past it is no mend.
    const std::int64_t offset = *time - decoded[*far];
    if (offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    // The entry that holds the sample's offset, entries counting nothing skipped as FFmpeg does.
    std::uint64_t first = 0;
    for (std::size_t run = 0; run < offsets.size(); ++run) {
        if (std::int32_t(offsets[run].count) <= 0) continue;
        if (*far < first + offsets[run].count) return TMp4OffsetMend{.entry = run, .value = offset};
        first += offsets[run].count;
    }
    return std::nullopt;
}

// Whether two pictures show at one time (a single time far off is mended first,
// LoneFarOffset).
bool HasDamagedOffsets(const std::vector<TMp4Run>& durations, const std::vector<TMp4Run>& offsets) {
    const std::uint64_t samples = SamplesOfRuns(durations);
    if (offsets.empty() || samples == 0 || samples > kMostSamplesChecked) return false;
    std::vector<std::int64_t> shown = CompositionTimes(durations, offsets);
    std::sort(shown.begin(), shown.end());
    return std::adjacent_find(shown.begin(), shown.end()) != shown.end();
}

// The media times the pictures show over, each from its composition time for its own
// duration, merged into sorted spans that do not touch; none for a track too long to check.
using TShownTimes = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::optional<TShownTimes> ShownTimes(const std::vector<TMp4Run>& durations,
                                      const std::vector<TMp4Run>& offsets) {
    if (SamplesOfRuns(durations) > kMostSamplesChecked) return std::nullopt;
    const std::vector<std::int64_t> shown = CompositionTimes(durations, offsets);
    TShownTimes pictures;
    std::size_t sample = 0;
    for (const TMp4Run& run : durations)
        for (std::uint32_t i = 0; i < run.count; ++i, ++sample)
            pictures.emplace_back(shown[sample],
                                  shown[sample] + std::max<std::int64_t>(run.value, 1));
    std::sort(pictures.begin(), pictures.end());
    TShownTimes merged;
    for (const auto& picture : pictures)
        if (!merged.empty() && picture.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, picture.second);
        else
            merged.push_back(picture);
    return merged;
}

bool PictureShowsAt(const TShownTimes& shown, std::int64_t time) {
    const auto after =
        std::upper_bound(shown.begin(), shown.end(), time,
                         [](std::int64_t t, const std::pair<std::int64_t, std::int64_t>& span) {
                             return t < span.first;
                         });
    return after != shown.begin() && time < std::prev(after)->second;
}

// `by_picture`: whether the edit's start may be held to the pictures' own times.
bool HasImplausibleEdit(const TMp4Track& track, const std::vector<TMp4Run>& durations,
                        const std::vector<TMp4Run>& offsets, bool by_picture) {
    // Samples of a fragmented file lie outside the movie box's tables: nothing to hold to.
    if (track.edits.empty() || SamplesOfRuns(durations) == 0) return false;
    const TShownSpan span = ShownSpan(durations, offsets);
    const std::optional<TShownTimes> shown =
        by_picture ? ShownTimes(durations, offsets) : std::nullopt;
    constexpr std::int64_t kEmptyEdit = -1;
    const auto empty = [](const TMp4Edit& edit) { return edit.media_time == kEmptyEdit; };
    // Edits that are all empty show none of the samples.
    if (std::all_of(track.edits.begin(), track.edits.end(), empty)) return true;
    return std::any_of(track.edits.begin(), track.edits.end(), [&](const TMp4Edit& edit) {
        const double start = double(edit.media_time);
        return !empty(edit) && (edit.duration == 0 || start < span.first || start >= span.end ||
                                (shown && !PictureShowsAt(*shown, edit.media_time)));
    });
}

constexpr std::uint32_t kFreeSpace = Mp4BoxType("free");

void WriteDurations(TMp4MovieBytes& movie, const TMp4Table& table,
                    const std::vector<TMp4Run>& mended, int track, TMp4Patches& patches) {
    for (std::size_t i = 0; i < mended.size(); ++i)
        movie.Set32(table.Entry(i) + 4, std::uint32_t(mended[i].value), patches);
    patches.Say("Damaged sample durations in stream %d: they disagree with the track's "
                "length; each damaged one takes the length the others leave",
                track);
}

void WriteLoneOffset(TMp4MovieBytes& movie, const TMp4Table& table, const TMp4OffsetMend& mend,
                     int track, TMp4Patches& patches) {
    movie.Set32(table.Entry(mend.entry) + 4, std::uint32_t(mend.value), patches);
    patches.Say("Damaged composition offset in stream %d: a picture shows farther from where "
                "it decodes than the track lasts; it shows where no other picture does",
                track);
}

void SetEditListAside(TMp4MovieBytes& movie, const TMp4Box& edit_list, int track,
                      TMp4Patches& patches) {
    movie.Set32(edit_list.at + 4, kFreeSpace, patches);
    patches.Say("Damaged edit list in stream %d: an edit lasts nothing, starts where no "
                "picture shows or shows none; the stream is read without its edit list",
                track);
}

} // namespace

TMp4TimeMends CheckMp4TimeTables(const TMp4Movie& movie, std::uint64_t file_size,
                                 TMp4TimeChecks checks) {
    TMp4TimeMends mends;
    // Each sample takes a byte of the file at least (its data, or its entry in the size
    // table): samples past what the file can hold are no writer's, and the checks that walk
    // the samples one by one do so only up to that many in all.
    std::uint64_t samples_left = file_size;
    for (const TMp4Track& track : movie.tracks) {
        const auto mended = MendedDurations(track, movie);
        if (mended) mends.durations[track.place] = *mended;
        const std::vector<TMp4Run>& durations = mended ? *mended : track.durations;
        const std::uint64_t samples = SamplesOfRuns(durations);
        if (samples > samples_left) {
            // The run-by-run checks only: nothing here can be placed picture by picture.
            if (HasImplausibleEdit(track, durations, track.offsets, false))
                mends.implausible_edits.push_back(track.place);
            continue;
        }
        samples_left -= samples;
        std::vector<TMp4Run> offsets = track.offsets;
        if (const auto lone =
                checks.lone_far_offset ? LoneFarOffset(durations, offsets) : std::nullopt) {
            mends.lone_offsets[track.place] = *lone;
            offsets[lone->entry].value = lone->value;
        }
        const bool damaged_offsets = HasDamagedOffsets(durations, offsets);
        if (damaged_offsets) mends.damaged_offsets.push_back(track.id);
        // Damaged offsets tell nothing of where the writer's edit may start.
        if (HasImplausibleEdit(track, durations, damaged_offsets ? kNoRuns : offsets, true))
            mends.implausible_edits.push_back(track.place);
    }
    return mends;
}

std::vector<std::uint32_t> MendMp4TimeTables(TMp4MovieBytes& movie, const TMp4MovieTables& tables,
                                             std::uint64_t file_size, TMp4Patches& patches,
                                             TMp4TimeChecks checks) {
    const TMp4TimeMends mends =
        CheckMp4TimeTables(ReadMp4TimeTables(movie, tables), file_size, checks);
    for (const TMp4TrackTables& track : tables.tracks) {
        const auto mended = mends.durations.find(track.track);
        if (mended != mends.durations.end())
            WriteDurations(movie, track.durations, mended->second, track.track, patches);
        const auto lone = mends.lone_offsets.find(track.track);
        if (lone != mends.lone_offsets.end())
            WriteLoneOffset(movie, track.composition, lone->second, track.track, patches);
        if (std::ranges::find(mends.implausible_edits, track.track) !=
            mends.implausible_edits.end())
            SetEditListAside(movie, track.edit_list, track.track, patches);
    }
    return mends.damaged_offsets;
}

} // namespace pelvor
