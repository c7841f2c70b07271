/*
 * Tests what is reported about the system: its name and kernel, the offset of local time and free
 * disk space. Release files written to a scratch folder make the parsing independent of the
 * machine, while Kernel asks uname for the part that differs between machines.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/disk_space.h"
#include "platform/os_description.h"
#include "platform/time_zone.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace system_info_test {

std::string Kernel() {
    utsname names{};
    uname(&names);
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

TEST(OsDescriptionTest, NamesDistributionAndKernel) {
    test::ScratchFolder scratch;
    const auto debian = scratch.Write("debian", "# comment\nNAME=\"Debian GNU/Linux\"\n"
                                                "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                                "VERSION_ID=\"12\"\n");
    EXPECT_EQ(DistributionName(debian), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(DescribeOperatingSystem(debian), "Debian GNU/Linux 12 (bookworm) (" + Kernel() + ")");

    // Without PRETTY_NAME the answer is NAME and VERSION joined by a blank. Single quotes leave
    // the double quotes inside them alone.
    const auto bare = scratch.Write("bare", "NAME=Plain\nVERSION='1.0 \"x\"'\n");
    EXPECT_EQ(DistributionName(bare), "Plain 1.0 \"x\"");
    const auto escaped = scratch.Write("escaped", "PRETTY_NAME=\"A \\\"quoted\\\" name\"\n");
    EXPECT_EQ(DistributionName(escaped), "A \"quoted\" name");

    EXPECT_EQ(DistributionName(scratch / "missing"), "");
    // With no distribution name the kernel stands alone, without parentheses.
    EXPECT_EQ(DescribeOperatingSystem(scratch / "missing"), Kernel());
    EXPECT_NE(DescribeOperatingSystem().find("Linux"), std::string::npos);
}

TEST(TimeZoneTest, BiasIsMinutesFromLocalToUtc) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer, which afterwards only tells whether the
    // variable was set.
    const std::string saved_tz = saved ? saved : "";
    // TZ counts offsets positive to the west of Greenwich, as the bias does, so the sign carries
    // over: IST-5:30 gives -(5 * 60 + 30) = -330.
    const struct {
        const char* tz;
        std::int32_t bias;
    } cases[] = {{"UTC0", 0}, {"CET-1", -60}, {"EST5", 300}, {"IST-5:30", -330}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        EXPECT_EQ(LocalTimeZoneBiasMinutes(), c.bias);
    }
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(DiskSpaceTest, AnswersForExistingPathsOnly) {
    test::ScratchFolder scratch;
    EXPECT_TRUE(FreeDiskBytes(scratch.path()).has_value());
    EXPECT_FALSE(FreeDiskBytes(scratch / "missing/folder").has_value());
}

} // namespace system_info_test
} // namespace pelvor::platform
