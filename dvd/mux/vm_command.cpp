/*
 * Encodes DVD-VM commands: the public functions arrange their operands as a list of bytes, which
 * Put stores. Byte 0 holds the command group and, in the SetGPRM forms, the set operation. Byte 1
 * joins the comparison from Cmp with a command or link number in its low bits. The registers to
 * compare sit wherever a form leaves room, so their positions differ from one function to another.
 * The functions share no state and report no errors; operands are cut to their bytes rather than
 * checked.
 */
#include "dvd/mux/vm_command.h"

#include <initializer_list>

namespace pelvor {
namespace {

// Writes the eight bytes in order, each masked to 8 bits.
void Put(TVmCommand& Cmd, std::initializer_list<unsigned> Bytes) {
    // The index is not checked against the array, so a list may hold eight values at most; the
    // calls below pass exactly eight.
    std::size_t i = 0;
    for (const unsigned b : Bytes)
        Cmd[i++] = static_cast<std::uint8_t>(b & 0xFF);
}

// The comparison takes bits 4-6 of byte 1 and leaves the low four bits to the command number:
// CMP_EQ (2) gives 0x20, and VmJumpTT makes it 0x22.
unsigned Cmp(unsigned Op) {
    return (Op & 7) << 4;
}
// Hi and Lo store a 16-bit operand high byte first: 300 becomes 01 2C.
unsigned Hi(std::uint16_t v) {
    return v >> 8;
}
unsigned Lo(std::uint16_t v) {
    return v & 0xFF;
}

// The stream-number bytes of the SetSTN forms.
struct StreamBytes {
    unsigned A, S, G;
};
StreamBytes Streams(bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio, unsigned Sub,
                    unsigned Angle) {
    // Bit 7 tells the player to apply the byte; a stream type not selected gives 0 and keeps its
    // current setting. Audio 1 becomes 0x81. Sub keeps seven bits because bit 6, above the stream
    // number, switches the display on.
    return {SetAudio ? (Audio & 0x0F) | 0x80 : 0, SetSub ? (Sub & 0x7F) | 0x80 : 0,
            SetAngle ? (Angle & 0x0F) | 0x80 : 0};
}

} // namespace

// CallSS is number 8. The top two bits of byte 5 choose the destination: 0x40 a VMGM menu, 0x80 a
// VTSM menu, 0xC0 a VMGM program chain. 0x42 is therefore MENU_TITLE in the VMGM.
void VmCallSS_VMGM_TitleMenu(TVmCommand& Cmd, unsigned ResumeCell, unsigned Reg1, unsigned Op,
                             unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 8, 0, 0, ResumeCell, 0x42, Reg1, Reg2});
}

void VmCallSS_VTSM(TVmCommand& Cmd, unsigned Menu, unsigned ResumeCell, unsigned Reg1, unsigned Op,
                   unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 8, 0, 0, ResumeCell, Menu | 0x80, Reg1, Reg2});
}

void VmCallSS_VMGM_PGCN(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned ResumeCell, unsigned Reg1,
                        unsigned Op, unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 8, Hi(Pgcn), Lo(Pgcn), ResumeCell, 0xC0, Reg1, Reg2});
}

// JumpSS is number 6 and shares the destination bits of CallSS, but byte 4 holds no resume cell.
void VmJumpSS_VMGM_TitleMenu(TVmCommand& Cmd, unsigned Reg1, unsigned Op, unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 6, 0, 0, 0, 0x42, Reg1, Reg2});
}

void VmJumpSS_VTSM(TVmCommand& Cmd, unsigned Vts, unsigned Title, unsigned Menu, unsigned Reg1,
                   unsigned Op, unsigned Reg2) {
    // Title is stored before Vts, the reverse of the parameter order.
    Put(Cmd, {0x30, Cmp(Op) | 6, 0, Title, Vts, Menu | 0x80, Reg1, Reg2});
}

void VmJumpSS_VMGM_PGCN(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg1, unsigned Op,
                        unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 6, Hi(Pgcn), Lo(Pgcn), 0, 0xC0, Reg1, Reg2});
}

void VmJumpTT(TVmCommand& Cmd, unsigned Title, unsigned Reg1, unsigned Op, unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 2, 0, 0, 0, Title, Reg1, Reg2});
}

void VmJumpVTS_TT(TVmCommand& Cmd, unsigned Title, unsigned Reg1, unsigned Op, unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 3, 0, 0, 0, Title, Reg1, Reg2});
}

void VmJumpVTS_PTT(TVmCommand& Cmd, unsigned Part, unsigned Title, unsigned Reg1, unsigned Op,
                   unsigned Reg2) {
    // Part is a 10-bit number over bytes 2 and 3. Part 300 gives 1 and 0x2C, as Put drops the
    // upper bits from the second.
    Put(Cmd, {0x30, Cmp(Op) | 5, (Part >> 8) & 3, Part, 0, Title, Reg1, Reg2});
}

void VmLinkSIns_RSM(TVmCommand& Cmd, unsigned Button, unsigned Reg1, unsigned Op, unsigned Reg2) {
    // The button fills the upper six bits of its byte, so button 3 is stored as 0x0C.
    Put(Cmd, {0x20, Cmp(Op) | 1, 0, Reg1, 0, Reg2, Button << 2, LINK_RSM});
}

void VmNop(TVmCommand& Cmd) {
    Put(Cmd, {0, 0, 0, 0, 0, 0, 0, 0});
}

void VmSetGPRM_Reg(TVmCommand& Cmd, unsigned Source, unsigned Target, unsigned SetOp,
                   unsigned CompareReg, unsigned Op, unsigned CompareReg2) {
    // Group 0x60 takes its operand from a register; 0x70 below takes a 16-bit value in bytes 4 and
    // 5.
    Put(Cmd, {0x60 | (SetOp & 0x0F), Cmp(Op), CompareReg, Target, 0, Source, 0, CompareReg2});
}

void VmSetGPRM_Value(TVmCommand& Cmd, std::uint16_t Value, unsigned Target, unsigned SetOp,
                     unsigned CompareReg, unsigned Op, unsigned CompareReg2) {
    Put(Cmd,
        {0x70 | (SetOp & 0x0F), Cmp(Op), CompareReg, Target, Hi(Value), Lo(Value), 0, CompareReg2});
}

void VmSetGPRM_Value_LinkPGCN(TVmCommand& Cmd, std::uint16_t Value, unsigned Target, unsigned SetOp,
                              std::uint16_t Pgcn) {
    // The program chain number occupies the bytes a condition would need, so the set and the link
    // are unconditional.
    Put(Cmd, {0x70 | (SetOp & 0x0F), 0x04, 0, Target, Hi(Value), Lo(Value), Hi(Pgcn), Lo(Pgcn)});
}

// Without a comparison the goto compares nothing: no register, no value.
void VmGoto(TVmCommand& Cmd, unsigned Line, unsigned Reg, unsigned Op, std::uint16_t Value) {
    if (Op == CMP_NONE) return Put(Cmd, {0x00, 0x01, 0, 0, 0, 0, 0, Line});
    // Bit 7 of byte 1 says that the register is compared with the value in bytes 4 and 5 and not
    // with another register. The _IfValue links set it too.
    Put(Cmd, {0x00, Cmp(Op) | 0x81, 0, Reg, Hi(Value), Lo(Value), 0, Line});
}

void VmLinkPGCN_IfReg(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg1, unsigned Op,
                      unsigned Reg2) {
    Put(Cmd, {0x20, Cmp(Op) | 4, 0, Reg1, 0, Reg2, Hi(Pgcn), Lo(Pgcn)});
}

void VmLinkPGCN_IfValue(TVmCommand& Cmd, std::uint16_t Pgcn, unsigned Reg, unsigned Op,
                        std::uint16_t Value) {
    Put(Cmd, {0x20, Cmp(Op) | 0x84, 0, Reg, Hi(Value), Lo(Value), Hi(Pgcn), Lo(Pgcn)});
}

void VmLinkCN_IfValue(TVmCommand& Cmd, unsigned Cell, unsigned Button, unsigned Reg, unsigned Op,
                      std::uint16_t Value) {
    // Link number 7 goes to a cell and 4 to a program chain.
    Put(Cmd, {0x20, Cmp(Op) | 0x87, 0, Reg, Hi(Value), Lo(Value), Button << 2, Cell});
}

void VmExit(TVmCommand& Cmd, unsigned Op, unsigned Reg1, unsigned Reg2) {
    Put(Cmd, {0x30, Cmp(Op) | 1, 0, 0, 0, 0, Reg1, Reg2});
}

void VmSetHL_BTNN_Reg(TVmCommand& Cmd, unsigned Source, unsigned Reg1, unsigned Op, unsigned Reg2) {
    Put(Cmd, {0x46, Cmp(Op), 0, 0, 0, Source, Reg1, Reg2});
}

void VmSetHL_BTNN_Value(TVmCommand& Cmd, std::uint16_t Value, unsigned Reg1, unsigned Op,
                        unsigned Reg2) {
    // The value is stored unshifted, unlike the button in VmSetHL_BTNN_LinkPGCN.
    Put(Cmd, {0x56, Cmp(Op), 0, 0, Hi(Value), Lo(Value), Reg1, Reg2});
}

void VmSetHL_BTNN_LinkPGCN(TVmCommand& Cmd, unsigned Button, std::uint16_t Pgcn) {
    Put(Cmd, {0x56, 0x04, 0, 0, Button << 2, 0, Hi(Pgcn), Lo(Pgcn)});
}

void VmSetSTN(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
              unsigned Sub, unsigned Angle, unsigned Reg1, unsigned Op, unsigned Reg2) {
    const StreamBytes s = Streams(SetAudio, SetSub, SetAngle, Audio, Sub, Angle);
    Put(Cmd, {0x51, Cmp(Op), 0, s.A, s.S, s.G, Reg1, Reg2});
}

void VmSetSTN_LinkSIns(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
                       unsigned Sub, unsigned Angle, unsigned LinkInstruction, unsigned Button) {
    const StreamBytes s = Streams(SetAudio, SetSub, SetAngle, Audio, Sub, Angle);
    // The link takes the last two bytes, where VmSetSTN keeps its registers, so this form has no
    // condition.
    Put(Cmd, {0x51, 0x01, 0, s.A, s.S, s.G, Button << 2, LinkInstruction});
}

void VmSetSTN_LinkPGCN(TVmCommand& Cmd, bool SetAudio, bool SetSub, bool SetAngle, unsigned Audio,
                       unsigned Sub, unsigned Angle, std::uint16_t Pgcn) {
    const StreamBytes s = Streams(SetAudio, SetSub, SetAngle, Audio, Sub, Angle);
    Put(Cmd, {0x51, 0x04, 0, s.A, s.S, s.G, Hi(Pgcn), Lo(Pgcn)});
}

} // namespace pelvor
