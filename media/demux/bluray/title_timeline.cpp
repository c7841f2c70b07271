/*
 * Lays play items end to end on one 90 kHz title time and converts between that time and the
 * clips' own times. AddPlaylist and AddClip append entries and advance the shared FTitleTime, so
 * the order of calls is the order of play. The lookups then search those entries by file offset or
 * title time. They return pointers into the entry vector, which a later Add call can invalidate.
 */
#include "media/demux/bluray/title_timeline.h"

#include <algorithm>

#include "foundation/format.h"

namespace pelvor {

namespace {

// The last entry whose key is at or below `key`, else the first.
template <typename Key>
const TOffsetEntry* LastEntryAtOrBelow(const std::vector<TOffsetEntry>& entries, std::int64_t key,
                                       Key entry_key) {
    if (entries.empty()) return nullptr;
    // The entries must ascend by the key. Title starts do so by construction; offsets do when
    // clips are added in file order. Among equal keys the last entry wins, so a zero-length item
    // gives way to the one after it.
    const auto after = std::upper_bound(
        entries.begin(), entries.end(), key,
        [&](std::int64_t value, const TOffsetEntry& entry) { return value < entry_key(entry); });
    return after == entries.begin() ? &entries.front() : &*(after - 1);
}

} // namespace

void TTitleTimeline::AddPlaylist(std::span<const TTitlePlayItem> items,
                                 std::span<const TTitleMark> marks) {
    std::vector<std::int64_t> item_starts;
    for (const TTitlePlayItem& item : items) {
        const std::int64_t in_time = std::int64_t(item.in_time) * 2;
        // An out-time before the in-time counts as zero length, which keeps the title time from
        // running backwards and the bounds of the clamp below in order.
        const std::int64_t out_time = std::max(in_time, std::int64_t(item.out_time) * 2);
        item_starts.push_back(FTitleTime);
        // If 900000 ticks of title are filled and the clip starts at 90000, pts is 810000, and a
        // packet at 90000 lands on 900000.
        FEntries.push_back({item.clip_index, int(FEntries.size()), item.clip_offset,
                            FTitleTime - in_time, FTitleTime, in_time, out_time});
        FTitleTime += out_time - in_time;
    }
    const std::size_t first_chapter = FChapters.size();
    for (const TTitleMark& mark : marks) {
        if (mark.play_item < 0 || std::size_t(mark.play_item) >= items.size()) continue;
        // This playlist's entries are the last items.size() ones, behind those of earlier calls.
        const TOffsetEntry& entry =
            FEntries[FEntries.size() - items.size() + std::size_t(mark.play_item)];
        const std::int64_t within =
            std::clamp(std::int64_t(mark.time) * 2, entry.in_time, entry.out_time) - entry.in_time;
        FChapters.push_back({int(FChapters.size() - first_chapter) + 1, entry.raw_pts + within, 0,
                             Format("Chapter %d", FChapterCounter++)});
    }
    // A chapter ends where the next begins, the last one at the title's present end. Chapters of
    // earlier playlists keep their ends.
    for (std::size_t c = first_chapter; c < FChapters.size(); ++c)
        FChapters[c].end = c + 1 < FChapters.size() ? FChapters[c + 1].start : FTitleTime;
}

void TTitleTimeline::AddClip(int clip_index, std::uint32_t presentation_start,
                             std::uint32_t presentation_end, std::int64_t clip_offset) {
    const std::int64_t in_time = std::int64_t(presentation_start) * 2;
    const std::int64_t out_time = std::max(in_time, std::int64_t(presentation_end) * 2);
    FEntries.push_back({clip_index, int(FEntries.size()), clip_offset, FTitleTime - in_time,
                        FTitleTime, in_time, out_time});
    FTitleTime += out_time - in_time;
}

const TOffsetEntry* TTitleTimeline::FindByOffset(std::int64_t offset) const {
    return LastEntryAtOrBelow(FEntries, offset, [](const TOffsetEntry& e) { return e.offset; });
}

const TOffsetEntry* TTitleTimeline::FindByRawPts(std::int64_t title_time) const {
    return LastEntryAtOrBelow(FEntries, title_time,
                              [](const TOffsetEntry& e) { return e.raw_pts; });
}

TClipPosition TTitleTimeline::ClipPositionAt(std::int64_t title_time) const {
    const TOffsetEntry* entry = FindByRawPts(title_time);
    if (!entry) return {};
    // Times before the first item give its in-time, and times past the last give its out-time.
    // With an in-time of 1800000 and a start of 0, title time 450000 gives clip time 2250000.
    const std::int64_t within = std::max<std::int64_t>(0, title_time - entry->raw_pts);
    return {entry, std::min(entry->in_time + within, entry->out_time)};
}

} // namespace pelvor
