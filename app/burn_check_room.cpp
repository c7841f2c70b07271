/*
 * Measures room only for writers not yet refused, and always answers true: SettleRefusedWriters,
 * run next, tells the user.
 */
#include "app/burn_checks.h"
#include "app/project_room.h"

namespace pelvor {

bool RefuseWritersWithoutRoom(TBurnCheckInput& input) {
    for (TBurnWriter& writer : input.Writers)
        if (writer.Refusal.empty())
            writer.Refusal =
                RoomRefusal(ProjectRoom(input.Project, writer.Medium, writer.TargetCapacity));
    return true;
}

} // namespace pelvor
