/*
 * Runs each command encoder of the table once and compares all eight bytes it leaves with bytes
 * written out by hand, so a shifted field or a wrong flag fails under the name of its row.
 */
#include "dvd/mux/vm_command.h"

#include <functional>
#include <gtest/gtest.h>

namespace pelvor {
namespace vm_command_test {

TEST(VmCommandTest, EncodesTheirEightBytes) {
    struct Case {
        const char* name;
        std::function<void(TVmCommand&)> encode;
        TVmCommand bytes;
    };
    // Operands span several bytes, high byte first: part 0x2A5 lands as 02 A5. A stream that is
    // set carries bit 7, so 1 | 0x40 becomes 0xC1, while the angle, not set, stays 0. Button 2 is
    // stored as 2 * 1024 = 0x0800.
    const Case cases[] = {
        {"goto",
         [](TVmCommand& c) { VmGoto(c, 3, 3, CMP_NE, 0); },
         {0x00, 0xB1, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03}},
        {"jump part",
         [](TVmCommand& c) { VmJumpVTS_PTT(c, 0x2A5, 1, 0, CMP_NONE, 0); },
         {0x30, 0x05, 0x02, 0xA5, 0x00, 0x01, 0x00, 0x00}},
        {"set streams",
         [](TVmCommand& c) { VmSetSTN(c, true, true, false, 0, 1 | 0x40, 0, 0, CMP_NONE, 0); },
         {0x51, 0x00, 0x00, 0x80, 0xC1, 0x00, 0x00, 0x00}},
        {"highlight and link",
         [](TVmCommand& c) { VmSetHL_BTNN_LinkPGCN(c, 2, 5); },
         {0x56, 0x04, 0x00, 0x00, 0x08, 0x00, 0x00, 0x05}},
        {"jump title",
         [](TVmCommand& c) { VmJumpTT(c, 1, 0, CMP_NONE, 0); },
         {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
        {"call title menu",
         [](TVmCommand& c) { VmCallSS_VMGM_TitleMenu(c, 1, 0, CMP_NONE, 0); },
         {0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00}},
        {"set register by value",
         [](TVmCommand& c) { VmSetGPRM_Value(c, 0x1234, 3, SET_ADD, 0, CMP_NONE, 0); },
         {0x73, 0x00, 0x00, 0x03, 0x12, 0x34, 0x00, 0x00}},
        {"link chain if value",
         [](TVmCommand& c) { VmLinkPGCN_IfValue(c, 0x0102, 4, CMP_EQ, 7); },
         {0x20, 0xA4, 0x00, 0x04, 0x00, 0x07, 0x01, 0x02}},
        {"nop", [](TVmCommand& c) { VmNop(c); }, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TVmCommand cmd;
        // The filler is non-zero so that a byte an encoder fails to write shows up as 0xEE; on a
        // zeroed command, a nop that wrote nothing would pass.
        cmd.fill(0xEE);
        c.encode(cmd);
        EXPECT_EQ(cmd, c.bytes) << c.name;
    }
}

} // namespace vm_command_test
} // namespace pelvor
