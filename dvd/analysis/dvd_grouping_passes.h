// The passes the DVD title analysis runs over a list of wrapped titles: parts, angles (cells
// of an angle block split into titles of their own, then equal titles), versions, parts that
// replace their container, bonuses with unnamed subtitles, and children hung under dummies.
// Titles the passes make are added to the model; titles they drop go to the shared trash.
#pragma once

#include "dvd/analysis/dvd_playlist_wrapper.h"

namespace pelvor {

// Two cells are the same when their VOB id and cell id are.
bool IsSameCell(const TVscDvdCell& a, const TVscDvdCell& b);
// Position of the first cell of X's title that is the same as `cell`; -1 for none or a dummy.
int CellIndex(const TDscrDvdPlaylistWrapper& X, const TVscDvdCell& cell);
bool SharesCell(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y);
// The shorter title lasts at least 100 - p percent of the longer one.
bool DurationsWithin(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y, double p);
// X is no longer than Y, has no more cells, and what it has outside Y lasts at most 5 s a cell.
bool ContainedIn(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y);
// 12: V is a version of H (same set, ends in H, a cell between left out); 11: they end alike
// and last alike; 0 otherwise.
int VersionRelation(const TDscrDvdPlaylistWrapper& H, const TDscrDvdPlaylistWrapper& V);
// Every inner cell of W's title lies in one of its parts.
bool PartsCoverContainer(const TDscrDvdPlaylistWrapper& W);
// Every title of the list, dummies' children included, is an entry chain.
bool AllEntryPgc(const TDscrDvdList& list);

// Titles contained in another title of the same source become its parts, gaining `kind`.
void GroupParts(TDscrDvdList& list, EV2PlaylistKindSet kind);
// Splits angle blocks into new titles of `project`, then groups equal titles of a set as
// angles. A block no cell closes leaves its title whole.
void GroupAngles(TDscrDvdList& list, TDvdVsController& project);
void GroupVersions(TDscrDvdList& list);
// Parts that are entry chains and cover their container replace it; other parts are trashed.
void CheckParts(TDscrDvdList& list, TDscrDvdList& trash);
// Titles with a subtitle stream of language " " go to the shared trash, as do dummies left
// without children.
void TrashBlankSubtitleTitles(TDscrDvdList& list);
// A title with children gives its place to a dummy and joins its first child list.
void GroupChildrenUnderDummies(TDscrDvdList& list);

} // namespace pelvor
