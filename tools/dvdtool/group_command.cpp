// pelvor-dvdtool group PATH: loads a VIDEO_TS folder (the folder, the disc folder holding it
// or a path of one of its files) or an .iso image, wraps every title in one list, runs the grouping
// passes in the analysis's order (parts, angles, versions, the parts check, blank subtitles,
// dummies) and prints the list by title set and chain, then the trash, one wrapper a line, indented
// two blanks a level:
//   list
//     kinds "TEXT" set S chain C number T entry 0|1 angle A seconds X declared D cells N
//     kinds "TEXT" dummy
//   trash
//     ...
// A wrapper's children follow it: its angles, versions, then parts. Times are the titles'
// timelines (`title_timeline.h`): "seconds" counts still times, "declared" is the chain's own
// playback time unless its time map and its cells' data both overrule it. Then "lost set S"
// for each title set neither copy of its IFO gives; the model's warnings (a lost manager, a
// field its data overrules) go to stderr.
#include <cstdio>
#include <string>

#include "group_command.h"

#include "dvd/analysis/dvd_grouping_passes.h"
#include "dvd/analysis/title_timeline.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd_path_argument.h"
#include "foundation/stderr_log.h"
#include "lost_title_sets.h"

namespace pelvor {
namespace {

void PrintTree(const TDscrDvdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        const std::string indent(2 * (w.FLevel + 1u), ' ');
        if (const TVscDvdVtst* title = w.isDummy() ? nullptr : w.Playlist())
            std::printf("%skinds \"%s\" set %d chain %d number %d entry %d angle %d seconds %.3f "
                        "declared %.3f cells %zu\n",
                        indent.c_str(), w.FKindSetToText.c_str(), title->BigIndex,
                        title->LittleIndex, title->TitleNumber(), title->EntryPgc() ? 1 : 0,
                        title->Angle, title->DurationInSeconds(),
                        title->ExpectedDurationInSeconds(), title->Cells.Count());
        else
            std::printf("%skinds \"%s\" dummy\n", indent.c_str(), w.FKindSetToText.c_str());
        for (const TDscrDvdList* child : w.ChildLists())
            PrintTree(*child);
    }
}

} // namespace

int RunGroup(int argc, char** argv) {
    if (argc < 3) return 2;
    const TStderrLog log;
    TDvdVsController source(DvdSourceOfArgument(argv[2]), nullptr);
    if (source.ErrorStatus() != 0) {
        std::fprintf(stderr, "no DVD-Video title set could be read from %s\n", argv[2]);
        return 1;
    }
    // The titles are grouped on their timelines, as the analysis groups them.
    TimeTitlesOnTheirData(source);
    SayTimelineNotes(source);
    TDscrDvdList trash;
    TDscrDvdList titles(&trash);
    titles.SortWith(CompareByTitleIndex);
    for (std::size_t i = 0; i < source.Playlists.Count(); ++i) {
        TVscDvdVtst& title = source.Playlists.Items(i);
        auto wrapper = std::make_unique<TDscrDvdPlaylistWrapper>(0, &trash);
        if (wrapper->FillFromTitle(title)) {
            title.KindSet = {EV2PlaylistKind::v2pkUK};
            titles.AddEntry(std::move(wrapper));
        } else {
            trash.AddEntry(std::move(wrapper));
        }
    }
    GroupParts(titles, {EV2PlaylistKind::v2pkTrash});
    GroupAngles(titles, source);
    GroupVersions(titles);
    CheckParts(titles, trash);
    TrashBlankSubtitleTitles(titles);
    GroupChildrenUnderDummies(titles);
    // The angle pass leaves the list by descending title number; it is printed in the
    // analysis's order of its results, by title set and chain.
    titles.SortWith(CompareByTitleIndex);
    std::int32_t order = 0;
    std::int32_t category = 0;
    titles.NumberEntries(order, category);
    titles.UpdateKindTexts();
    trash.UpdateKindTexts();
    std::printf("list\n");
    PrintTree(titles);
    std::printf("trash\n");
    PrintTree(trash);
    PrintLostTitleSets(source);
    return 0;
}

} // namespace pelvor
