// The one registration of the drive tests' environment: every test of the executable runs
// with drive letters and lock files in a folder of its own.
#include "drive_test_environment.h"

namespace drive_test_environment {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new pelvor::test::DriveTestEnvironment);

} // namespace drive_test_environment
