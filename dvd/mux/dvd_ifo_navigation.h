// The command writers the folder builder's information-file writers share: command lines of
// a chain, the title chain's navigation and the VMG's title dispatch (dvd_ifo_builder.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "dvd/ifo/pgc_table.h"
#include "dvd/mux/vm_command.h"

namespace pelvor {

class TDVDMux4_titleset;

namespace ifo_nav {

constexpr unsigned kTitlePreCommands = 4;
// Without menus, and with them (back to the VMG's title menu or to the root menu).
constexpr unsigned kTitlePostCommands = 7;
constexpr unsigned kTitlePostCommandsWithMenu = 9;
constexpr std::uint8_t kTitleSetMenuCategory = 0x83; // entry chain of the root menu
constexpr std::uint8_t kVmgMenuCategory = 0x82;      // entry chain of the title menu
constexpr int kFirstDispatchTitles = 50;             // titles of the VMG's second chain
constexpr unsigned kFirstPlayCommands = 5;

// Lines count from 1, as the commands' Goto does.
void PutPre(TPGC_Table& pgc, int line, const TVmCommand& cmd);
void PutPost(TPGC_Table& pgc, int line, const TVmCommand& cmd);
TVmCommand SetRegister(unsigned reg, std::uint16_t value);
TVmCommand GotoIf(unsigned line, unsigned reg, TVmCompare op, std::uint16_t value);
TVmCommand LinkChainIf(std::uint16_t pgcn, unsigned reg, TVmCompare op, std::uint16_t value);
TVmCommand JumpToTitle1();
TVmCommand JumpToDiscTitle(unsigned title);
TVmCommand JumpToTitleMenu();

// The title chain's commands (kTitlePreCommands pre commands, then kTitlePostCommands or,
// with a menu, kTitlePostCommandsWithMenu post commands).
void WriteTitleCommands(TPGC_Table& pgc, const TDVDMux4_titleset& T, bool with_menu = false);
// What the VMG's dispatch does past the last title of a disc that does not loop: it exits,
// or it returns to the title menu with the chaining registers as first play set them (a Play
// all chains the titles only until it ends).
struct TDispatchEnd {
    bool back_to_title_menu = false;
    bool chained = false;     // kGprmChained
    bool direct_play = false; // kGprmDirectPlay
};

// The command counts of the VMG menu's chains 2 and 3.
std::array<std::uint16_t, 2> VmgDispatchCommands(int titles, const TDispatchEnd& end);
// The VMG menu's chains 2 and 3: they play the title the title index names (titles 1-50,
// 51-99); past the last one a looping disc starts again, the others end as `end` says.
void WriteVmgDispatch(TPGC_Table& low, TPGC_Table& high, int titles, const TDispatchEnd& end);

} // namespace ifo_nav
} // namespace pelvor
