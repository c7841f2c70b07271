// The discs and clips that tests in several shards read are made by the `DvdSharedFixtures`
// tests, which ctest runs as one entry before the shards (pelvor_dvd_tests/fixtures), so that
// no shard carries their cost or waits on another one making them. Each fixture is still made
// by the first test that reads it, so a test run on its own needs no setup. A fixture kept
// beside its readers has its `DvdSharedFixtures` test in their file.
#include <gtest/gtest.h>

#include "dvd_fixtures.h"

namespace pelvor {
namespace shared_fixtures_test {

TEST(DvdSharedFixtures, AuthoredDiscs) {
    EXPECT_FALSE(testing::AuthoredDvds().empty());
}

} // namespace shared_fixtures_test
} // namespace pelvor
