// What a project is measured against, one rule for the capacity bar, the writer's state line,
// the shell's fit states and "Burn!": the room of the disc in the chosen writer where its drive
// reports one (an appendable disc's room left, its earlier sessions counted in as they are in
// the project; none where the disc it holds cannot take the project), else the disc chosen in
// the target list (the image file's, or a disc yet to be put in). A project of files is judged
// by what its image takes on the disc, whole sectors and file systems; the user still reads
// the size of its files, or of the image it burns as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace pelvor {

class TMediaInfos;
class TPelvorProject;

struct TProjectRoom {
    bool Audio = false;         // an audio CD: seconds; otherwise bytes
    std::int64_t Capacity = -1; // below 0: not known (nothing is refused then)
    std::int64_t Amount = 0;    // the project's duration or the size of its files
    std::int64_t Needed = 0;    // what the disc must hold for it
    // The disc in the writer cannot take the project whatever its size (a write-once disc
    // whose sessions the user declined, a disc of another kind): the writer's state says why.
    bool DiscRefuses = false;
    // The image writer cannot lay the project's files out: no disc can take it.
    bool LayoutFails = false;
    // A DVD-Video or Blu-ray project lacks files its index names: whatever the disc, it would
    // not play, and "Burn!" refuses it naming them (burn_checks.h).
    bool WouldNotPlay = false;

    bool Fits() const {
        return !DiscRefuses && !LayoutFails && (Capacity < 0 || Needed <= Capacity);
    }
    // Refused for its size alone.
    bool TooBig() const { return !DiscRefuses && !LayoutFails && !Fits(); }
    std::int64_t Left() const { return std::max<std::int64_t>(Capacity - Needed, 0); }
    std::int64_t Exceeding() const { return TooBig() ? Needed - Capacity : 0; }
};

// `Writer` may be none; `TargetCapacity` is the target list's disc, in the project's unit
// (0 or less: none).
TProjectRoom ProjectRoom(const TPelvorProject& Project, const TMediaInfos* Writer,
                         std::int64_t TargetCapacity);

// An amount of the room's unit as the user reads it: a duration or a size.
std::string RoomAmountText(const TProjectRoom& Room, std::int64_t Amount);

// Why a project whose layout fails cannot be burned.
std::string LayoutFailureText();

// Why "Burn!" refuses the project for its room: its layout fails, or it is too big (with the
// disc's capacity, the project's size or duration, what the disc must hold for it where that
// differs, and by how much that exceeds the capacity); empty otherwise.
std::string RoomRefusal(const TProjectRoom& Room);

// Why a DVD-Video or Blu-ray project lacking files its index names is not ready.
std::string WouldNotPlayText();

// "Project size too big (...) for selected disk", or its duration twin on an audio CD.
std::string TooBigText(const TProjectRoom& Room);

} // namespace pelvor
