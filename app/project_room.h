// What a project is measured against, one rule for the capacity bar, the writer's state line
// and "Burn!": the room of the disc in the chosen writer where its drive reports one (an
// appendable disc's room left, its earlier sessions counted in as they are in the project),
// else the disc chosen in the target list (the image file's, or a disc yet to be put in).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace pelvor {

class TMediaInfos;
class TPelvorProject;

struct TProjectRoom {
    bool Audio = false;        // an audio CD: seconds; otherwise bytes
    std::int64_t Capacity = 0; // 0 or less: not known (nothing is refused then)
    std::int64_t Amount = 0;   // the project's duration or size

    bool Fits() const { return Capacity <= 0 || Amount <= Capacity; }
    std::int64_t Left() const { return std::max<std::int64_t>(Capacity - Amount, 0); }
    std::int64_t Exceeding() const { return std::max<std::int64_t>(Amount - Capacity, 0); }
};

// `Writer` may be none; `TargetCapacity` is the target list's disc, in the project's unit.
TProjectRoom ProjectRoom(const TPelvorProject& Project, const TMediaInfos* Writer,
                         std::int64_t TargetCapacity);

// An amount of the room's unit as the user reads it: a duration or a size.
std::string RoomAmountText(const TProjectRoom& Room, std::int64_t Amount);

// "Project size too big (...) for selected disk", or its duration twin on an audio CD.
std::string TooBigText(const TProjectRoom& Room);

} // namespace pelvor
