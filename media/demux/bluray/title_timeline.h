// The timeline of a Blu-ray or AVCHD title: where each play item's clip lies in the string of
// clip files and on the title's time, the chapters of the playlist marks, and the lookups
// that move packet times onto the title and title times back into a clip.
//
// Navigation data counts in 45 kHz ticks; everything here is in the packets' 90 kHz.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelvor {

struct TTitlePlayItem {
    int clip_index = 0;
    std::uint32_t in_time = 0;    // 45 kHz, on the clip's time
    std::uint32_t out_time = 0;   // 45 kHz
    std::int64_t clip_offset = 0; // where the clip's file starts in the string of clip files
};

struct TTitleMark {
    int play_item = 0;
    std::uint32_t time = 0; // 45 kHz, on the play item's clip time
};

struct TOffsetEntry {
    int clip_index = 0;
    int entry_index = 0;
    std::int64_t offset = 0;
    std::int64_t pts = 0;      // added to a clip time to bring it onto the title
    std::int64_t raw_pts = 0;  // the title time at the play item's start
    std::int64_t in_time = 0;  // the play item's in-time
    std::int64_t out_time = 0; // the play item's out-time
};

struct TTitleChapter {
    int id = 0; // from 1 within its playlist
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string title;
};

// A clip time to read from: the entry of its play item and the time on that clip.
struct TClipPosition {
    const TOffsetEntry* entry = nullptr;
    std::int64_t clip_time = 0;
};

class TTitleTimeline {
public:
    // Appends a playlist's play items behind what the title holds, its time running on from
    // the end of the last one, and makes a chapter of each mark. Marks of play items the
    // playlist does not have are left out.
    void AddPlaylist(std::span<const TTitlePlayItem> items, std::span<const TTitleMark> marks);
    // A clip read on its own: its packets keep their times less the presentation start.
    void AddClip(int clip_index, std::uint32_t presentation_start, std::uint32_t presentation_end,
                 std::int64_t clip_offset);

    // The entry of the last play item that starts at or before the key; the first entry when
    // none does. Null for an empty timeline.
    const TOffsetEntry* FindByOffset(std::int64_t offset) const;
    const TOffsetEntry* FindByRawPts(std::int64_t title_time) const;
    // Where a title time lies in its clip, kept within the play item's in- and out-time.
    TClipPosition ClipPositionAt(std::int64_t title_time) const;

    const std::vector<TOffsetEntry>& entries() const { return FEntries; }
    const std::vector<TTitleChapter>& chapters() const { return FChapters; }
    std::int64_t duration() const { return FTitleTime; } // 90 kHz

private:
    std::vector<TOffsetEntry> FEntries;
    std::vector<TTitleChapter> FChapters;
    std::int64_t FTitleTime = 0;
    int FChapterCounter = 0;
};

} // namespace pelvor
