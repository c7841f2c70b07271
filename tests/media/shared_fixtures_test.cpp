// The files that tests in several shards read are made by the `MediaSharedFixtures` tests,
// which ctest runs as entries of their own before the shards (pelvor_media_tests/fixtures), so
// that no shard carries their cost or waits on another one making them. Each set is still
// made by the first test that reads it, so a test run on its own needs no setup.
#include <gtest/gtest.h>

#include "tests/bd_support/bd_fixtures.h"
#include "tests/media/avi_fixtures.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/own_decoder_fixtures.h"

namespace pelvor {
namespace shared_fixtures_test {

TEST(MediaSharedFixtures, BluRayStreams) {
    EXPECT_FALSE(testing::BdFixtures().empty());
}

TEST(MediaSharedFixtures, OwnDecoderFiles) {
    test::OwnDecoderFiles();
}

TEST(MediaSharedFixtures, MediaFiles) {
    test::Fixtures();
}

TEST(MediaSharedFixtures, AviFiles) {
    test::MadeAviFixtures();
    test::OpenDmlFixture();
}

} // namespace shared_fixtures_test
} // namespace pelvor
