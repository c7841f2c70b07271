// The tools' standard-error log inside a longer-lived process: a command's log goes away with
// the command.
#include "foundation/stderr_log.h"

#include <gtest/gtest.h>

#include "tests/common/recording_log.h"

namespace pelvor {
namespace stderr_log_test {

TEST(StderrLog, GivesTheLinesBackToTheTargetBeforeIt) {
    const test::RecordingLog outer;
    {
        const TStderrLog command;
        EXPECT_EQ(GlobalLogTarget(), &command);
    }
    EXPECT_EQ(GlobalLogTarget(), &outer);
    AddLog(LK_ERROR, "after the command");
    ASSERT_EQ(outer.Lines().size(), 1u);
    EXPECT_EQ(outer.Lines()[0].text, "after the command");
}

} // namespace stderr_log_test
} // namespace pelvor
