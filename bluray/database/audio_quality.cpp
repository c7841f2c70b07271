/*
 * Grades an audio stream's codec, sampling frequency and presentation codes through small lookup
 * tables, then orders two graded streams by the first grade that differs. The numeric codes do not
 * rise with quality, so the comparison works on grades alone.
 */
#include "bluray/database/audio_quality.h"

#include <span>

namespace pelvor {

namespace {

struct CodeGrade {
    std::uint8_t code;
    std::uint8_t grade;
};

constexpr CodeGrade kCodecGrades[] = {
    {0x80, 13}, {0x86, 12}, {0x83, 11}, {0x85, 10}, {0x84, 9}, {0x82, 8}, {0x8A, 8},
    {0x87, 7},  {0x81, 6},  {0xA1, 5},  {0xA2, 4},  {0x04, 3}, {0x03, 2},
};

constexpr CodeGrade kSamplingGrades[] = {{5, 5}, {4, 4}, {12, 3}, {14, 2}, {1, 1}};

constexpr CodeGrade kChannelGrades[] = {{6, 4}, {12, 3}, {3, 2}, {1, 1}};

std::uint8_t GradeOf(std::span<const CodeGrade> table, std::uint8_t code) {
    for (const CodeGrade& row : table)
        if (row.code == code) return row.grade;
    return 0;
}

} // namespace

rAudioQuality AudioQualityFromAttributes(std::uint8_t codingType, std::uint8_t samplingFrequency,
                                         std::uint8_t presentationType) {
    return {GradeOf(kCodecGrades, codingType), GradeOf(kSamplingGrades, samplingFrequency),
            GradeOf(kChannelGrades, presentationType)};
}

int CompareAudioQuality(const rAudioQuality& a, const rAudioQuality& b) {
    // Subtracting a from b puts the higher grade first: codec grades 13 for a and 6 for b give 6 -
    // 13 = -7, so a sorts ahead.
    if (a.codec != b.codec) return int(b.codec) - int(a.codec);
    if (a.samplingFrequency != b.samplingFrequency)
        return int(b.samplingFrequency) - int(a.samplingFrequency);
    return int(b.Channels) - int(a.Channels);
}

} // namespace pelvor
