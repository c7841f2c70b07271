/*
 * Spot-checks three lookup tables: SCSI commands, peripheral device types and ASPI status help.
 * Known rows are compared with expected values, along with a count and the edges of the ranges.
 */
#include <gtest/gtest.h>

#include "drives/device/peripheral_types.h"
#include "drives/transport/aspi_status_help.h"
#include "drives/transport/scsi_command_table.h"

namespace pelvor {
namespace scsi_tables_test {

TEST(ScsiTablesTest, CommandRows) {
    const auto& table = ScsiCommandTable();
    const struct {
        std::uint8_t op, len, flag;
        bool cd;
        const char* name;
    } cases[] = {
        {0x00, 6, 0, true, "TEST UNIT READY"},
        {0x12, 6, 8, true, "INQUIRY"},
        {0x2A, 10, 16, true, "WRITE(10)"},
        {0x4A, 10, 16, true, "GET EVENT STATUS NOTIFICATION"},
        {0x61, 0, 0, false, "Vendor"},
        {0x88, 16, 8, true, "READ(16)"},
        {0xAD, 12, 8, true, "READ DVD STRUCTURE"},
        {0xD8, 0, 0, false, "Vendor"},
        {0xE9, 12, 8, true, "PLEXTOR DRIVE MODE"},
        {0x96, 16, 0, false, "SCSI Socket Services project"},
    };
    for (const auto& c : cases) {
        // The operation code is the index, so row.Op must equal the position; a row inserted or
        // dropped would shift those after it.
        const TSCSICmdDesc& row = table[c.op];
        EXPECT_EQ(row.Op, c.op);
        EXPECT_EQ(row.Len, c.len) << int(c.op);
        EXPECT_EQ(row.Flag, c.flag) << int(c.op);
        EXPECT_EQ(row.Cd, c.cd) << int(c.op);
        EXPECT_EQ(row.Cmd, c.name);
    }
    int named = 0;
    // Counts rows with a real name; naming another command changes the total.
    for (const TSCSICmdDesc& row : table)
        named += row.Cmd != "Vendor";
    EXPECT_EQ(named, 142);
}

TEST(ScsiTablesTest, PeripheralTypesAndAspiStatus) {
    // The number is printed as two hexadecimal digits. 0x1F is the highest type with a text of
    // this form; 32 is past the range and gets a plain answer.
    EXPECT_EQ(PeripheralTypeText(5), "05 - CD-ROM drive");
    EXPECT_EQ(PeripheralTypeText(0x0C), "0C - N/A");
    EXPECT_EQ(PeripheralTypeText(0x1E), "1E - N/A");
    EXPECT_EQ(PeripheralTypeText(0x1F), "1F - UNKNOWN unit");
    EXPECT_EQ(PeripheralTypeText(32), "No device");
    EXPECT_EQ(AspiStatusHelp()[2].Symbol, "SS_COMP");
    EXPECT_EQ(AspiStatusHelp()[18].ErrCode, 0xEB);
}

} // namespace scsi_tables_test
} // namespace pelvor
