/*
 * Joins the groups' rows into 256 slots indexed by opcode, built at the first lookup. The slots
 * point at the rows themselves, so a group must return storage that lasts as long as the table.
 */
#include "platform/virtual_drive/command_table.h"

#include <array>

namespace pelvor::platform {
namespace {

using CommandGroup = std::span<const CommandEntry> (*)();

constexpr std::array<CommandGroup, 8> kGroups{
    &DeviceCommands,    &ModePageCommands, &ConfigurationCommands, &DiscCommands,
    &StructureCommands, &SpeedCommands,    &ReadCommands,          &WriteCommands};

std::array<const CommandEntry*, 256> BuildTable() {
    // Slots no group fills stay null. If two groups list one opcode, the later group wins.
    std::array<const CommandEntry*, 256> table{};
    for (CommandGroup group : kGroups)
        for (const CommandEntry& entry : group())
            table[entry.opcode] = &entry;
    return table;
}

} // namespace

const CommandEntry* FindCommand(std::uint8_t opcode) {
    static const std::array<const CommandEntry*, 256> table = BuildTable();
    return table[opcode];
}

} // namespace pelvor::platform
