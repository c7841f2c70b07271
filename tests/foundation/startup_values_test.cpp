/*
 * Checks the system values set at start-up and the debug trace to standard error, which
 * PELVOR_DEBUG switches on.
 */
#include "foundation/startup_values.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/debug_out.h"
#include "platform/os_description.h"

namespace pelvor {
namespace startup_values_test {

TEST(StartupValuesTest, DescribeTheRunningLinuxSystem) {
    EXPECT_EQ(OsDescription, platform::DescribeOperatingSystem());
    EXPECT_NE(OsDescription.find("Linux"), std::string::npos);
    EXPECT_FALSE(OsFlags.IsWin9x || OsFlags.IsWin2000 || OsFlags.IsWinXP);
    InitWindowsHelpers(); // a second start-up changes nothing
    EXPECT_EQ(OsDescription, platform::DescribeOperatingSystem());
}

TEST(DebugOutTest, WritesOneLinePerTraceOnlyWhenAskedAndRaisesOnBadPatterns) {
    unsetenv("PELVOR_DEBUG");
    testing::internal::CaptureStderr();
    DebugOut("unseen");
    // The variable changes between calls and must take effect on the next one, so its value cannot
    // be cached at start-up.
    setenv("PELVOR_DEBUG", "1", 1);
    DebugOut("plain");
    DebugOutFmt("read %d sectors at %s", 16, "0x10");
    unsetenv("PELVOR_DEBUG");
    DebugOut("unseen again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\nread 16 sectors at 0x10\n");
    // Tracing is off again here, so arguments must be checked against the pattern even when
    // nothing is printed.
    EXPECT_THROW(DebugOutFmt("%d", "text"), FormatError);
}

} // namespace startup_values_test
} // namespace pelvor
