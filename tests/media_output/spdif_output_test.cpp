// S/PDIF pass-through: AC-3 and DTS frames wrapped in IEC 61937 bursts, compared with
// ffmpeg's spdif muxer, and the frames that must be skipped.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/byte_order.h"
#include "media/playback/mci_out.h"
#include "platform/audio/memory_audio_sink.h"
#include "tests/common/recording_log.h"
#include "tests/media_output/output_fixtures.h"

namespace pelvor {
namespace spdif_output_test {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = 6144;

struct DtsHeader {
    std::uint32_t blocks = 16;
    std::uint32_t frame_bytes = 1100;
    std::uint32_t rate_code = 13; // 48 kHz
};

// A DTS core frame: the header fields the output reads, then filler without a sync word.
Bytes DtsFrame(const DtsHeader& h) {
    Bytes frame(h.frame_bytes, 0x55);
    const std::uint32_t blocks = h.blocks - 1;
    const std::uint32_t size = h.frame_bytes - 1;
    frame[0] = 0x7F;
    frame[1] = 0xFE;
    frame[2] = 0x80;
    frame[3] = 0x01;
    frame[4] = static_cast<std::uint8_t>(0x80 | (blocks >> 6 & 1));
    frame[5] = static_cast<std::uint8_t>((blocks & 0x3F) << 2 | (size >> 12 & 3));
    frame[6] = static_cast<std::uint8_t>(size >> 4);
    frame[7] = static_cast<std::uint8_t>((size & 0xF) << 4);
    frame[8] = static_cast<std::uint8_t>(h.rate_code << 2);
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The first `count` frames of an AC-3 file, each a frame of its own.
std::vector<Bytes> Ac3Frames(const Bytes& file, std::size_t count) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (frames.size() < count && at + 5 < file.size()) {
        const std::size_t size = LoadBE16(file.data() + at + 2) & 0x7FF; // E-AC-3 word count
        const bool eac3 = (file[at + 5] >> 3) > 10;
        const std::size_t bytes = eac3 ? (size + 1) * 2 : 768; // the fixture's 192 kb/s
        frames.emplace_back(file.begin() + at, file.begin() + at + bytes);
        at += bytes;
    }
    return frames;
}

class SpdifOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(output.openAC3ToSpdif()); }

    // Pushes in uneven pieces, as a demuxer would.
    void Push(const Bytes& bytes, bool dts, std::size_t piece = 1000) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t length = std::min(piece, bytes.size() - at);
            dts ? output.writeDTS(bytes.data() + at, length)
                : output.writeAC3(bytes.data() + at, length);
        }
    }

    std::size_t Blocks() const { return tape->SubmittedBlockSizes().size(); }
    Bytes Played() {
        output.rawclose();
        return tape->Bytes();
    }

    std::shared_ptr<platform::TMemoryAudioTape> tape =
        std::make_shared<platform::TMemoryAudioTape>();
    TMCI_Out output{platform::MemoryAudioSinkFactory(tape)};
};

TEST_F(SpdifOutputTest, OpensTheLinkAsNonAudioStereoAt48kHz) {
    const platform::TAudioSinkFormat format = tape->Formats().at(0);
    EXPECT_TRUE(format.non_audio);
    EXPECT_EQ(format.sample_rate, 48000u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bits_per_sample, 16u);
}

TEST_F(SpdifOutputTest, BurstsEqualFfmpegsSpdifMuxer) {
    const test::OutputFixtures& files = test::OutputFiles();
    struct Case {
        std::filesystem::path frames;
        std::filesystem::path reference;
        bool dts;
    };
    // The 640 kb/s AC-3 frames are 2560 bytes long: longer than a third of a block.
    for (const Case& c :
         {Case{files.ac3, files.ac3_spdif, false}, Case{files.ac3_640, files.ac3_640_spdif, false},
          Case{files.dts, files.dts_spdif, true}}) {
        SCOPED_TRACE(c.frames.filename().string());
        auto case_tape = std::make_shared<platform::TMemoryAudioTape>();
        TMCI_Out spdif(platform::MemoryAudioSinkFactory(case_tape));
        ASSERT_TRUE(spdif.openAC3ToSpdif());
        const Bytes frames = test::ReadBytes(c.frames);
        for (std::size_t at = 0; at < frames.size(); at += 777) {
            const std::size_t length = std::min<std::size_t>(777, frames.size() - at);
            c.dts ? spdif.writeDTS(frames.data() + at, length)
                  : spdif.writeAC3(frames.data() + at, length);
        }
        spdif.rawclose();
        const Bytes reference = test::ReadBytes(c.reference);
        const Bytes played = case_tape->Bytes();
        // Every whole block of the reference; a partly filled last block is not sent.
        ASSERT_EQ(played.size(), reference.size() / kBlock * kBlock);
        EXPECT_TRUE(std::equal(played.begin(), played.end(), reference.begin()));
        EXPECT_EQ(spdif.sample_rate(), 48000u);
    }
}

TEST_F(SpdifOutputTest, HalfAFrameWaitsForTheRest) {
    const Bytes frame = Ac3Frames(test::ReadBytes(test::OutputFiles().ac3), 1).at(0);
    Push(Bytes(frame.begin(), frame.begin() + 300), false);
    EXPECT_EQ(Blocks(), 0u);
    Push(Bytes(frame.begin() + 300, frame.end()), false);
    EXPECT_EQ(Blocks(), 1u);
    const Bytes reference = test::ReadBytes(test::OutputFiles().ac3_spdif);
    EXPECT_EQ(Played(), Bytes(reference.begin(), reference.begin() + kBlock));
}

TEST_F(SpdifOutputTest, GarbageBeforeAndBetweenFramesIsSkipped) {
    const std::vector<Bytes> frames = Ac3Frames(test::ReadBytes(test::OutputFiles().ac3), 3);
    const Bytes garbage(5000, 0x0B); // sync bytes' first half, never a whole sync word
    Push(Join({garbage, frames[0], Bytes(300, 0x77), frames[1], frames[2]}), false, 333);
    const Bytes reference = test::ReadBytes(test::OutputFiles().ac3_spdif);
    EXPECT_EQ(Played(), Bytes(reference.begin(), reference.begin() + 3 * kBlock));
}

TEST_F(SpdifOutputTest, EnhancedAc3FramesAreSkippedWithALogLine) {
    test::RecordingLog log;
    const std::vector<Bytes> ac3 = Ac3Frames(test::ReadBytes(test::OutputFiles().ac3), 3);
    const Bytes eac3 = test::ReadBytes(test::OutputFiles().eac3);
    Push(Join({ac3[0], eac3, ac3[1], ac3[2]}), false);
    const Bytes reference = test::ReadBytes(test::OutputFiles().ac3_spdif);
    EXPECT_EQ(Played(), Bytes(reference.begin(), reference.begin() + 3 * kBlock));
    const auto lines = log.Lines();
    EXPECT_FALSE(lines.empty());
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const test::LoggedLine& line) {
        return line.kind == LK_WARNING && line.text.find("E-AC-3") != std::string::npos;
    }));
}

TEST_F(SpdifOutputTest, DtsFramesTheLinkCannotCarryAreSkipped) {
    struct Case {
        const char* what;
        DtsHeader header;
        bool logged;
    };
    const Case cases[] = {
        {"44.1 kHz", {16, 1100, 8}, false},
        {"too long for its burst", {16, 3000, 13}, true},
        {"too long for any burst", {16, 9000, 13}, false},
        {"not a block count of a burst", {12, 1100, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto case_tape = std::make_shared<platform::TMemoryAudioTape>();
        TMCI_Out spdif(platform::MemoryAudioSinkFactory(case_tape));
        ASSERT_TRUE(spdif.openAC3ToSpdif());
        test::RecordingLog log;
        const Bytes good = DtsFrame({});
        // Three good frames fill one block; the one skipped between them adds nothing.
        const Bytes stream = Join({good, DtsFrame(c.header), good, good, Bytes(1100, 0)});
        spdif.writeDTS(stream.data(), stream.size());
        spdif.rawclose();
        const Bytes played = case_tape->Bytes();
        ASSERT_EQ(played.size(), kBlock);
        for (std::size_t burst = 0; burst < 3; ++burst) {
            const std::uint8_t* at = played.data() + burst * 2048;
            EXPECT_EQ(LoadLE16(at), 0xF872);
            EXPECT_EQ(LoadLE16(at + 4), 11); // DTS type I
            EXPECT_EQ(LoadLE16(at + 6), 1100 * 8);
            EXPECT_EQ(LoadLE16(at + 8), 0x7FFE); // the sync word, swapped
        }
        EXPECT_EQ(log.Lines().size(), c.logged ? 1u : 0u);
    }
}

TEST_F(SpdifOutputTest, LongDtsFramesKeepTheLinksPace) {
    // Frames of 2048 samples stand for more than a block each: three of them are four
    // blocks of the link, the last one silent.
    const Bytes frame = DtsFrame({64, 1500, 13});
    Push(Join({frame, frame, frame, Bytes(1100, 0)}), true);
    const Bytes played = Played();
    ASSERT_EQ(played.size(), 4 * kBlock);
    for (std::size_t block = 0; block < 3; ++block)
        EXPECT_EQ(LoadLE16(played.data() + block * kBlock + 4), 13); // DTS type III
    EXPECT_TRUE(std::all_of(played.begin() + 3 * kBlock, played.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
}

TEST_F(SpdifOutputTest, OddDtsFramesArePaddedWithZero) {
    const Bytes frame = DtsFrame({16, 1101, 13});
    Push(Join({frame, frame, frame, Bytes(1200, 0)}), true);
    const Bytes played = Played();
    ASSERT_EQ(played.size(), kBlock);
    // The last word of the frame holds its last byte and the pad, swapped.
    EXPECT_EQ(played[8 + 1100], 0x00);
    EXPECT_EQ(played[8 + 1101], 0x55);
    EXPECT_EQ(LoadLE16(played.data() + 6), 1101 * 8);
}

} // namespace spdif_output_test
} // namespace pelvor
