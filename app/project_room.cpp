#include "app/project_room.h"

#include <cmath>
#include <optional>

#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "app/title_files.h"
#include "drives/media/cd_address.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/size_texts.h"
#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

constexpr double kRoomSecondsPerDay = 86400.0;
// The drive counts its room in sectors of 2048 bytes; an audio CD plays 75 of them a second.
constexpr std::int64_t kBytesPerCdSecond = std::int64_t{kCdFramesPerSecond} * mmc::kDataSectorSize;

// The room the disc in the writer reports, in bytes; none (nullopt) without a disc to judge
// by: no writer, the image file, no disc read, a disc that cannot take the project.
std::optional<std::int64_t> WriterRoom(const TMediaInfos* writer) {
    if (!writer || writer->IsISO()) return std::nullopt;
    const TMediaInsertedDetails& details = writer->MediaInsertedDetails();
    if (!details.Suitable() || details.FreeSize() <= 0) return std::nullopt;
    return details.FreeSize();
}

// A disc read that cannot take the project, as "Burn!" refuses its writer.
bool DiscRefuses(const TMediaInfos* writer) {
    if (!writer || writer->IsISO()) return false;
    const TMediaInsertedDetails& details = writer->MediaInsertedDetails();
    return !details.Suitable() && details.ReadyStatus() == READYSTATUS_READY;
}

} // namespace

TProjectRoom ProjectRoom(const TPelvorProject& Project, const TMediaInfos* Writer,
                         std::int64_t TargetCapacity) {
    TProjectRoom room;
    room.Audio = Project.ProjectMode() == PM_AudioCD;
    if (room.Audio) {
        room.Amount = room.Needed = std::llround(Project.TotalDuration());
    } else {
        room.Needed = Project.DiscBytesNeeded();
        room.LayoutFails = room.Needed < 0;
        room.Amount = Project.ISOImageInfos().BurnedAsItIs() ? room.Needed : Project.TotalSize();
    }
    room.DiscRefuses = DiscRefuses(Writer);
    const TTitleFiles titleFiles = NamedTitleFiles(Project);
    room.WouldNotPlay = titleFiles.WouldNotPlay();
    const std::optional<std::int64_t> free = WriterRoom(Writer);
    if (room.DiscRefuses)
        room.Capacity = 0;
    else if (!free)
        room.Capacity = TargetCapacity > 0 ? TargetCapacity : -1;
    else if (room.Audio)
        room.Capacity = *free / kBytesPerCdSecond;
    else
        // The earlier sessions of an appendable disc are in the project and on the disc already.
        room.Capacity = *free + Project.ImportedFileSize();
    return room;
}

std::string RoomAmountText(const TProjectRoom& Room, std::int64_t Amount) {
    if (!Room.Audio) return SizeToText(Amount);
    // No time at all still reads as a time, never as nothing ("0s used").
    if (Amount == 0) return "0" + localise_string("s");
    return DurationToText(true, static_cast<double>(Amount) / kRoomSecondsPerDay);
}

std::string WouldNotPlayText() {
    return localise_string("The disc would not play: files it needs are missing or damaged");
}

std::string LayoutFailureText() {
    return localise_string("The files of the project cannot be laid out on a disc (see the log)");
}

std::string TooBigText(const TProjectRoom& Room) {
    return Format(localise_string(Room.Audio ? "Project duration too long (%s) for selected disk"
                                             : "Project size too big (%s) for selected disk"),
                  RoomAmountText(Room, Room.Amount));
}

std::string RoomRefusal(const TProjectRoom& room) {
    if (room.LayoutFails) return LayoutFailureText();
    if (!room.TooBig()) return {};
    const auto line = [&room](const char* label, std::int64_t value) {
        return "\n" + localise_string(label) + ": " + RoomAmountText(room, value);
    };
    return TooBigText(room) + "\n" + line("Disc capacity", room.Capacity) +
           line(room.Audio ? "Project duration" : "Project size", room.Amount) +
           (room.Needed != room.Amount ? line("Needed on disc", room.Needed) : std::string()) +
           line(room.Audio ? "Exceeding duration" : "Exceeding size", room.Exceeding());
}

} // namespace pelvor
