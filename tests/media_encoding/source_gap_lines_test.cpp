// A stream's gaps in its sound or pictures: the first four said where they lie, the later ones
// counted into one line at the stream's end (a damaged stretch may break the sound into many
// pieces, a source of varying rate may pause at every other picture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/encoding/source_gap_lines.h"
#include "tests/common/recording_log.h"

namespace pelvor::test {
namespace source_gap_lines_test {

std::vector<std::string> Said(const std::vector<double>& gap_starts, const char* stream = "",
                              const TGapTexts& kind = kSoundGapTexts) {
    const RecordingLog log;
    TSourceGapLines lines(kind);
    for (const double start : gap_starts)
        lines.Say(start, 0.5, stream);
    lines.Report();
    lines.Report(); // the count is said once
    std::vector<std::string> texts;
    for (const LoggedLine& line : log.Lines())
        texts.push_back(line.text);
    return texts;
}

TEST(SourceGapLines, TheFirstGapsAreSaidAndTheRestCounted) {
    EXPECT_TRUE(Said({}).empty());
    EXPECT_EQ(Said({1}), (std::vector<std::string>{
                             "Sound: the source has none from 1.000 s for 0.500 s; silence "
                             "fills it"}));
    const std::vector<std::string> said = Said({1, 3, 5, 7, 9, 11});
    ASSERT_EQ(said.size(), 5u);
    EXPECT_EQ(said[3], "Sound: the source has none from 7.000 s for 0.500 s; silence fills it");
    EXPECT_EQ(said[4], "Sound: the source has none from 9.000 s on in 2 more stretches, 1.000 s "
                       "in all; silence fills them");
}

// An output of several sound streams: each line names the stream that lacks its sound.
TEST(SourceGapLines, ALineNamesItsStreamWhereOneIsNamed) {
    const std::vector<std::string> said = Said({1, 3, 5, 7, 9}, "sound stream 2 (ger)");
    ASSERT_EQ(said.size(), 5u);
    EXPECT_EQ(said[0], "Sound: the source has none from 1.000 s for 0.500 s in sound stream 2 "
                       "(ger); silence fills it");
    EXPECT_EQ(said[4], "Sound: the source has none from 9.000 s on in 1 more stretches, 0.500 s "
                       "in all in sound stream 2 (ger); silence fills them");
}

// A source of varying rate pausing at every other picture: its gaps are counted as sound's are.
TEST(SourceGapLines, PictureGapsAreCountedAsSoundGapsAre) {
    const std::vector<std::string> said = Said({1, 3, 5, 7, 9, 11, 13}, "", kPictureGapTexts);
    ASSERT_EQ(said.size(), 5u);
    EXPECT_EQ(said[0], "Video: the source has no picture from 1.000 s for 0.500 s; the picture "
                       "before is shown through it");
    EXPECT_EQ(said[4], "Video: the source has no picture from 9.000 s on in 3 more stretches, "
                       "1.500 s in all; the picture before is shown through them");
}

} // namespace source_gap_lines_test
} // namespace pelvor::test
