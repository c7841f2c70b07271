// The virtual drive's commands: one handler per opcode, contributed by command groups.
//
// Each group lives in a file of its own (device_commands.cpp, mode_page_commands.cpp, ...)
// and lists its rows; command_table.cpp joins the groups. Teaching the drive a new command
// is one handler and one row in its group.
#pragma once

#include <cstdint>
#include <span>

#include "platform/virtual_drive/command_context.h"

namespace pelvor::platform {

class VirtualDrive;

using CommandHandler = void (*)(VirtualDrive& drive, CommandContext& context);

// What the drive checks before a handler runs.
enum class CommandGate : std::uint8_t {
    Always,      // answered whatever the state (INQUIRY, REQUEST SENSE, event status)
    NoMedium,    // subject to unit attention; answered without a medium
    ReadyMedium, // subject to unit attention and needs a ready medium
};

struct CommandEntry {
    std::uint8_t opcode;
    CommandGate gate;
    CommandHandler handler;
};

// The groups of handlers.
std::span<const CommandEntry> DeviceCommands();
std::span<const CommandEntry> ModePageCommands();
std::span<const CommandEntry> ConfigurationCommands();
std::span<const CommandEntry> DiscCommands();
std::span<const CommandEntry> StructureCommands();
std::span<const CommandEntry> SpeedCommands();
std::span<const CommandEntry> ReadCommands();
std::span<const CommandEntry> WriteCommands();

// The handler row of an opcode, or null when the drive does not know the command.
const CommandEntry* FindCommand(std::uint8_t opcode);

} // namespace pelvor::platform
