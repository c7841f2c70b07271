// A title's timeline, built once from every witness before any rule judges the title: the
// IFO's cell times and stills, the cells' sector ranges (the chain's and the cell address
// table's), the chain's playback time and its time map, and the data itself (NAV and PES
// times). Where witnesses disagree the data wins and the disagreement is said once, naming
// the field; no single witness drops, moves or lengthens a title. Stills are part of the
// timeline at the cell a player holds them after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelvor {

class TDvdVsController;
class TIfo;
class TVobSectorSource;
class TVscDvdVtst;

struct TTimelineCell {
    std::uint32_t first_sector = 0; // of the VOB set
    std::uint32_t last_sector = 0;
    std::uint32_t frames = 0;      // what the cell plays, at the title's rate
    std::uint32_t held_frames = 0; // its still after it (an infinite one waits: none)
    bool played = true;            // false for an angle of a block other than its first
};

struct TTitleTimeline {
    std::vector<TTimelineCell> cells;
    std::int64_t chain_frames = 0;  // the chain's own playing time, stills left out
    std::vector<std::string> notes; // each field the data overrules, a log line each
    // Cells without stills, as a chain's time counts them.
    std::int64_t PlayedFrames() const;
};

// The title's timeline from the title set's IFO (`titleSet`: its cell address table, VOBU
// map and time map) and its VOB set.
TTitleTimeline BuildTitleTimeline(const TVscDvdVtst& title, TIfo& titleSet,
                                  TVobSectorSource& sectors);

// Every title of the model takes its timeline: cells, their sectors and the chain's time
// become what the witnesses agree on, each disagreement kept with the title
// (`TimelineNotes`). A title whose set or VOBs cannot be read keeps what its IFO says: the
// read check judges it.
void TimeTitlesOnTheirData(TDvdVsController& controller);

// Says the title's disagreements in the log, once: by a command that reads that title, so
// that reading one title of a disc says nothing of another's fields.
void SayTimelineNotes(TVscDvdVtst& title);
// Says every title's, for a command that reads them all.
void SayTimelineNotes(TDvdVsController& controller);

} // namespace pelvor
