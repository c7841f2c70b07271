// The passes the Blu-ray analysis runs over its lists: continuity, covered and repeating
// titles, merges of identical playlists, extracts, angles, versions, the main title, the
// sifting of bonuses and slide shows, dummies over children, parts, and stream removal.
#pragma once

#include <cstdint>
#include <string>

#include "bluray/analysis/hd_discriminator.h"

namespace pelvor {

// How much of A (percent of B's duration) lies outside B: 100 when A is not shorter or
// shares no clip; `diff` gets how much shorter A is, in percent of B.
int CompareCoverage(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B, int& diff);
// Marks the play items of each playlist whose clip the other lacks; true when both share a
// clip and something differs, with the differing shares in percent.
bool MeasureDivergence(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B,
                       int& shareB, int& shareA);
bool IsSameContent(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B);
// The child's clips occur in the container as one consecutive run, in the same order.
bool IsContiguousExtract(const TDscrHdPlaylistWrapper& child,
                         const TDscrHdPlaylistWrapper& container);

void CheckContinuity(TDscrHdList& list);
void TrashCoveredTitles(TDscrHdList& list, TDscrHdList& target, EV2PlaylistKindSet kind);
void MoveRepeatingTitles(TDscrHdList& list, TDscrHdList& target, EV2PlaylistKindSet kind);

void ClassifyMainFeatures(TV2HdDiscriminator& analysis);
void GroupMerges(TDscrHdList& list);
void PruneMerges(TDscrHdList& list);
void MarkBonusAudio(TDscrHdList& group);
void GroupExtracts(TV2HdDiscriminator& analysis, TDscrHdList& list);
void GroupAngles(TV2HdDiscriminator& analysis, TDscrHdList& list);
void GroupVersions(TV2HdDiscriminator& analysis, TDscrHdList& list);
void ChooseMainTitle(TV2HdDiscriminator& analysis, TDscrHdList& list);
void ClassifyBonuses(TV2HdDiscriminator& analysis);
void ClassifySlideShows(TV2HdDiscriminator& analysis);

// std::invalid_argument "Wrong children present" for a wrapper whose only children are
// merges or extracts.
void GroupChildrenUnderDummies(TDscrHdList& list);
void SplitIntoParts(TDscrHdList& list, bool deactivate, bool isAvchd);
void RemoveExternalStreams(TDscrHdList& list);
void RemoveBonusStreams(TDscrHdList& list);

} // namespace pelvor
