// Encoders of the DVD-VM navigation commands the authoring chain writes: each fills one
// 8-byte command, byte 0 first as stored on disc, from its operands.
#pragma once

#include <array>
#include <cstdint>

namespace pelvor {

using TVmCommand = std::array<std::uint8_t, 8>;

// Comparison of a conditional command (3 bits); CMP_NONE makes it unconditional.
enum TVmCompare : std::uint8_t {
    // These numbers go unchanged into bits 4-6 of command byte 1, so they are fixed by the disc
    // format and cannot be reordered.
    CMP_NONE = 0,
    // Holds when the two operands have at least one set bit in common.
    CMP_BITTEST = 1,
    CMP_EQ = 2,
    CMP_NE = 3,
    CMP_GE = 4,
    CMP_GT = 5,
    CMP_LE = 6,
    CMP_LT = 7,
};

// Operation of a set command (4 bits).
enum TVmSetOp : std::uint8_t {
    // The set operations go into the low four bits of command byte 0 and are fixed by the format
    // as well.
    SET_MOV = 1,
    // Exchanges the two registers, so the source changes too.
    SET_SWP = 2,
    SET_ADD = 3,
    SET_SUB = 4,
    SET_MUL = 5,
    SET_DIV = 6,
    SET_MOD = 7,
    SET_RND = 8,
    SET_AND = 9,
    SET_OR = 10,
    SET_XOR = 11,
};

// Menus of the CallSS and JumpSS forms.
enum TVmMenu : std::uint8_t {
    // The title menu belongs to the VMGM; the menus from MENU_ROOT on belong to a title set.
    MENU_TITLE = 2,
    MENU_ROOT = 3,
    MENU_SUBPICTURE = 4,
    MENU_AUDIO = 5,
    MENU_ANGLE = 6,
    MENU_CHAPTER = 7,
};

// The resume link instruction of VmLinkSIns_RSM.
constexpr std::uint8_t LINK_RSM = 0x10;

// In the conditional forms the command runs if "Reg1 Op Reg2" holds. With CMP_NONE the registers
// are still stored but have no effect. ResumeCell is the cell playback returns to after the menu.
void VmCallSS_VMGM_TitleMenu(TVmCommand& Cmd, unsigned ResumeCell, unsigned Reg1, unsigned Op,
                             unsigned Reg2);
// Menu is a plain TVmMenu value; the encoder adds the domain bits.
void VmCallSS_VTSM(TVmCommand& Cmd, unsigned Menu, unsigned ResumeCell, unsigned Reg1, unsigned Op,
                   unsigned Reg2);
void VmCallSS_VMGM_PGCN(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned ResumeCell, unsigned Reg1,
                        unsigned Op, unsigned Reg2);
void VmJumpSS_VMGM_TitleMenu(TVmCommand& Cmd, unsigned Reg1, unsigned Op, unsigned Reg2);
void VmJumpSS_VTSM(TVmCommand& Cmd, unsigned Vts, unsigned Title, unsigned Menu, unsigned Reg1,
                   unsigned Op, unsigned Reg2);
void VmJumpSS_VMGM_PGCN(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg1, unsigned Op,
                        unsigned Reg2);
void VmJumpTT(TVmCommand& Cmd, unsigned Title, unsigned Reg1, unsigned Op, unsigned Reg2);
void VmJumpVTS_TT(TVmCommand& Cmd, unsigned Title, unsigned Reg1, unsigned Op, unsigned Reg2);
// Part comes before Title and may be at most 1023.
void VmJumpVTS_PTT(TVmCommand& Cmd, unsigned Part, unsigned Title, unsigned Reg1, unsigned Op,
                   unsigned Reg2);
void VmLinkSIns_RSM(TVmCommand& Cmd, unsigned Button, unsigned Reg1, unsigned Op, unsigned Reg2);
void VmNop(TVmCommand& Cmd);
// Applies SetOp to Target with Source as its operand, provided "CompareReg Op CompareReg2" holds.
void VmSetGPRM_Reg(TVmCommand& Cmd, unsigned Source, unsigned Target, unsigned SetOp,
                   unsigned CompareReg, unsigned Op, unsigned CompareReg2);
void VmSetGPRM_Value(TVmCommand& Cmd, std::uint16_t Value, unsigned Target, unsigned SetOp,
                     unsigned CompareReg, unsigned Op, unsigned CompareReg2);
void VmSetGPRM_Value_LinkPGCN(TVmCommand& Cmd, std::uint16_t Value, unsigned Target, unsigned SetOp,
                              std::uint16_t Pgcn);
// Line is the number of the command to continue at within the same command list. Reg and Value are
// ignored when Op is CMP_NONE.
void VmGoto(TVmCommand& Cmd, unsigned Line, unsigned Reg, unsigned Op, std::uint16_t Value);
void VmLinkPGCN_IfReg(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg1, unsigned Op,
                      unsigned Reg2);
void VmLinkPGCN_IfValue(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg, unsigned Op,
                        std::uint16_t Value);
// Button is highlighted on arrival and must fit six bits, so 63 is the highest.
void VmLinkCN_IfValue(TVmCommand& Cmd, unsigned Cell, unsigned Button, unsigned Reg, unsigned Op,
                      std::uint16_t Value);
// Op comes before both registers here. The operands are plain unsigned numbers, so an argument
// order copied from the other commands would still compile.
void VmExit(TVmCommand& Cmd, unsigned Op, unsigned Reg1, unsigned Reg2);
void VmSetHL_BTNN_Reg(TVmCommand& Cmd, unsigned Source, unsigned Reg1, unsigned Op, unsigned Reg2);
// Value holds the button number in its top six bits: button 3 is passed as 3 * 1024 = 0x0C00.
void VmSetHL_BTNN_Value(TVmCommand& Cmd, std::uint16_t Value, unsigned Reg1, unsigned Op,
                        unsigned Reg2);
void VmSetHL_BTNN_LinkPGCN(TVmCommand& Cmd, unsigned Button, std::uint16_t Pgcn);
void VmSetSTN(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
              unsigned Sub, unsigned Angle, unsigned Reg1, unsigned Op, unsigned Reg2);
// LinkInstruction is the raw last byte of the command, for example LINK_RSM.
void VmSetSTN_LinkSIns(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
                       unsigned Sub, unsigned Angle, unsigned LinkInstruction, unsigned Button);
void VmSetSTN_LinkPGCN(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
                       unsigned Sub, unsigned Angle, std::uint16_t Pgcn);

} // namespace pelvor
