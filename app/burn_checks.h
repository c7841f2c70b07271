// What "Burn!" judges before any job, in order, over the one record of the sources
// (burn_sources.h): each check is a file of its own, and a check that answers false ends the
// burn. Refresh shows the same record; none of these asks anything there.
#pragma once

#include <string>
#include <vector>

#include "app/burn_hand_off.h"
#include "app/burn_sources.h"

namespace pelvor {

struct TBurnCheckInput {
    TPelvorProject& Project;
    const TBurnSources& Sources;
    std::vector<TBurnWriter>& Writers; // each writer's Refusal may be set
};

using TBurnCheck = bool (*)(TBurnCheckInput& Input);

// burn_check_room.cpp: each writer whose disc could take the project is refused where the
// project, measured now, does not fit it (the engine would fail at the end of the disc).
bool RefuseWritersWithoutRoom(TBurnCheckInput& Input);
// burn_check_writers.cpp: each refused writer says why; where writers are left, only Yes
// burns with them.
bool SettleRefusedWriters(TBurnCheckInput& Input);
// burn_check_gained.cpp: the files the project's image gained since it was read are said
// (they joined the project); only Yes burns them.
bool SayGainedImageFiles(TBurnCheckInput& Input);
// burn_check_sources.cpp: the sources the jobs would name that are gone or unreadable are
// named; the burn is refused where the disc would be no good without them, else the user
// may burn without them: the jobs leave them out, and they leave the project only when a burn
// went ahead (BurnToWriters).
bool SettleMissingSources(TBurnCheckInput& Input);
// Why no disc worth burning is left without the missing sources (the image the project burns
// or takes its files from, a file the index names, every file holding data); empty when the
// rest may be burned.
std::string MissingSourcesRefusal(const TPelvorProject& Project, const TBurnSources& Sources);

inline constexpr TBurnCheck kBurnChecks[] = {SayGainedImageFiles, RefuseWritersWithoutRoom,
                                             SettleRefusedWriters, SettleMissingSources};

} // namespace pelvor
