// Source-DVD models built in memory for the title analysis tests: titles with their set,
// chain, title number and entry flag, cells by VOB id, cell id and frames, still times and
// angle marks, and streams with PIDs and languages. Cells take one sector a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/analysis/dvd_list.h"
#include "dvd/ifo/source_dvd_controller.h"

namespace pelvor::testing {

struct CellSpec {
    static constexpr std::uint8_t kInfiniteStill = 0xFF;
    std::uint16_t vob = 1;
    std::uint8_t id = 1;
    std::uint32_t frames = 0;
    std::uint8_t still = 0; // seconds, or kInfiniteStill
    EVscDvdAngleBlockPosition angle = EVscDvdAngleBlockPosition::abpNone;
};

struct StreamSpec {
    std::uint16_t pid = 0;
    std::string language;
};

struct TitleSpec {
    std::int32_t set = 1;
    std::int32_t chain = 1;
    int number = 1;
    bool entry = true;
    std::vector<CellSpec> cells;
    std::vector<StreamSpec> audio;
    std::vector<StreamSpec> subpictures;
    std::string source;         // the set's IFO name when empty
    std::int64_t declared = -1; // the chain's playback time, frames; the cells' when negative
    std::uint8_t aspect = 0;    // the video's aspect ratio code (3: 16:9)
};

// Frames of a PAL title.
constexpr std::uint32_t Seconds(double seconds) {
    return static_cast<std::uint32_t>(seconds * 25);
}
constexpr std::uint32_t Minutes(double minutes) {
    return Seconds(minutes * 60);
}

// Cells of VOB 1 with ids first, first + 1, ... each lasting `frames`.
std::vector<CellSpec> Cells(std::uint8_t first, std::uint8_t count, std::uint32_t frames);

TVscDvdVtst& AddTitle(TDvdVsController& model, const TitleSpec& spec);

// A model and its lists: `titles` wraps every title of the model (kinds {v2pkUK}) and shares
// `trash`.
struct TitleDisc {
    TDvdVsController model;
    TDscrDvdList trash;
    TDscrDvdList titles{&trash};

    // The titles are made in `order` (positions into specs; all of them when empty) and
    // wrapped in that order into a list kept by `compare` (none keeps that order).
    explicit TitleDisc(const std::vector<TitleSpec>& specs, std::vector<std::size_t> order = {},
                       TDscrCompare compare = CompareByTitleIndex);
};

// "{UK+Part}": the kinds without their prefix.
std::string KindNames(EV2PlaylistKindSet kinds);
// One line a wrapper, children indented below it: set.chain, angle, the title's kinds,
// #Order/CategoryOrder and its cells as vob/cell ("1.2 a0 {Part} #1/0 cells 1/1,1/2"), or a
// dummy's kinds ("dummy {MultiVersions}").
std::string DescribeTree(const TDscrDvdList& list, int depth = 0);

} // namespace pelvor::testing
