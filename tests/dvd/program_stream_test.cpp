// The program-stream builders against the byte vectors of the format, and the files they
// build read back by ffprobe and mpeg2desc.
#include "dvd/mux/program_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "dvd_fixtures.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace program_stream_test {

using PsBytes = std::vector<std::uint8_t>;

// Turns fixed-size fields into vectors, so that they compare with the expected bytes and gtest can
// print both.
template <std::size_t N> PsBytes PsToBytes(const std::array<std::uint8_t, N>& a) {
    return PsBytes(a.begin(), a.end());
}

// An SCR value counts 27 MHz ticks and splits into a 90 kHz base and an extension below 300: 43886
// = 146 * 300 + 86. The extension goes into the last bits before the closing marker, so the field
// ends in 86 * 2 + 1 = 0xAD. PTS and DTS values are plain 90 kHz ticks.
TEST(ProgramStream, TimeFieldsEncodeAsTheFormatLaysThemOut) {
    struct Case {
        std::uint64_t value;
        PsBytes expected;
    };
    const Case scrCases[] = {
        {0, {0x44, 0x00, 0x04, 0x00, 0x04, 0x01}},
        {43886, {0x44, 0x00, 0x04, 0x04, 0x94, 0xAD}},
        // Base 2^33 - 1 and extension 299 (1 0010 1011): every base bit and marker set.
        {((1ull << 33) - 1) * 300 + 299, {0x7F, 0xFF, 0xFF, 0xFF, 0xFE, 0x57}},
    };
    for (const Case& c : scrCases) {
        std::array<std::uint8_t, 6> field{};
        EncodeScrField(field, c.value);
        EXPECT_EQ(PsToBytes(field), c.expected) << c.value;
    }
    const struct {
        std::uint8_t prefix;
        std::uint64_t value;
        PsBytes expected;
    } ptsCases[] = {
        {kPtsOnlyPrefix, 90000, {0x21, 0x00, 0x05, 0xBF, 0x21}},
        {kPtsOnlyPrefix, (1ull << 33) - 1, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kDtsPrefix, 0, {0x11, 0x00, 0x01, 0x00, 0x01}},
    };
    for (const auto& c : ptsCases) {
        std::array<std::uint8_t, 5> field{};
        EncodePtsField(field, c.prefix, c.value);
        EXPECT_EQ(PsToBytes(field), c.expected) << c.value;
    }
}

TEST(ProgramStream, PackAndSystemHeadersCopyTheTemplatesAndAdvanceTheScr) {
    std::array<std::uint8_t, 64> out{};
    ByteWriter cursor(out);
    std::uint64_t scr = 0;
    EXPECT_EQ(WritePackHeader(cursor, scr), 14);
    EXPECT_EQ(WriteSystemHeader(cursor), 24);
    std::array<std::uint8_t, kPackHeaderSize> second{};
    WritePackHeader(second, scr);
    // Each pack header writes the current SCR and then advances it, so the second header carries
    // one increment while `scr` already stands at two.
    EXPECT_EQ(scr, 2 * ScrPackIncrement);
    EXPECT_EQ(cursor.Position(), 38u);

    EXPECT_EQ(PsBytes(out.begin(), out.begin() + 14),
              (PsBytes{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
                       0xF8}));
    EXPECT_EQ(PsBytes(out.begin() + 14, out.begin() + 38),
              (PsBytes{0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x00, 0xE1, 0x7F,
                       0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02}));
    // The same bytes as the 43886 case of the time field test, which ties the increment per pack
    // to that value.
    EXPECT_EQ(PsBytes(second.begin() + 4, second.begin() + 10),
              (PsBytes{0x44, 0x00, 0x04, 0x04, 0x94, 0xAD}));

    // A cursor that cannot take the header writes none of it.
    std::array<std::uint8_t, 10> small{};
    // Ten bytes cannot hold the 14-byte header. The untouched array shows that the room is checked
    // for the whole header before its first byte goes out.
    ByteWriter shortCursor(small);
    WritePackHeader(shortCursor, scr);
    EXPECT_FALSE(shortCursor.ok());
    EXPECT_EQ(small, (std::array<std::uint8_t, 10>{}));
}

// The table leaves the packet length at its preset 0x07EC = 2028, what a 2048-byte pack has left
// after 14 bytes of pack header and the 6 bytes up to and including the length field.
TEST(ProgramStream, PesHeaderFormsWithAndWithoutTheBufferExtension) {
    const struct {
        int form; // 2: PTS and DTS, 1: PTS, 0: none
        std::uint16_t pstd;
        PsBytes expected;
    } cases[] = {
        {2,
         0,
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0xC0, 0x0A, 0x31, 0x00, 0x05, 0xBF, 0x21, 0x11,
          0x00, 0x05, 0xBF, 0x21}},
        {1,
         0,
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0x80, 0x05, 0x21, 0x00, 0x05, 0xBF, 0x21}},
        {0, 0, {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0x00, 0x00}},
        {2, kPStdVideo, {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0xC1, 0x0D, 0x31, 0x00,
                         0x05, 0xBF, 0x21, 0x11, 0x00, 0x05, 0xBF, 0x21, 0x1E, 0x60, 0xE8}},
        {1,
         kPStdPrivateStream1,
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0x81, 0x08, 0x21, 0x00, 0x05, 0xBF, 0x21, 0x1E,
          0x60, 0x3A}},
        {0,
         kPStdMpegAudio,
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x80, 0x01, 0x03, 0x1E, 0x40, 0x20}},
    };
    for (const auto& c : cases) {
        TPesHeaderBuffer header{};
        const int size = c.form == 2   ? WritePesHeader(header, 0xE0, 90000, 90000)
                         : c.form == 1 ? WritePesHeader(header, 0xE0, 90000)
                                       : WritePesHeader(header, 0xE0);
        // Nine fixed bytes, then five for each time stamp. The buffer extension is added
        // afterwards and takes three more, so a header with both stamps grows from 19 to 22 bytes.
        EXPECT_EQ(size, 9 + 5 * c.form);
        // Zero in the table means no buffer extension. Setting one must also raise the flag bit
        // and the data length, 0x0A to 0x0D with both stamps, or a reader would take the extension
        // for payload.
        if (c.pstd) SetPesPStdBuffer(header, c.pstd);
        EXPECT_EQ(PesHeaderSize(header), c.expected.size()) << c.form;
        std::array<std::uint8_t, 300> out{};
        ByteWriter cursor(out);
        EXPECT_EQ(EmitPesHeader(header, cursor), static_cast<int>(c.expected.size()));
        EXPECT_EQ(PsBytes(out.begin(), out.begin() + cursor.Position()), c.expected) << c.form;
    }
}

TEST(ProgramStream, RaisedDataLengthIsPaddedWithStuffing) {
    TPesHeaderBuffer header{};
    WritePesHeader(header, 0xC0, 90000);
    // Byte 8 is the header data length. The PTS needs 5 bytes, so raising it to 10 leaves 5 to
    // fill, and the total becomes 9 + 10 = 19.
    header[8] = 10;
    EXPECT_EQ(PesHeaderSize(header), 19u);
    std::array<std::uint8_t, 32> out{};
    ByteWriter cursor(out);
    EXPECT_EQ(EmitPesHeader(header, cursor), 19);
    EXPECT_EQ(cursor.Position(), 19u);
    EXPECT_EQ(PsBytes(out.begin() + 9, out.begin() + 14), (PsBytes{0x21, 0x00, 0x05, 0xBF, 0x21}));
    EXPECT_EQ(PsBytes(out.begin() + 14, out.begin() + 19), PsBytes(5, 0xFF));

    // A data length below what the flags need is raised to it; the largest still counts.
    SetPesHeaderDataLength(header, 2);
    EXPECT_EQ(header[8], 5);
    header[8] = 255;
    // The largest header is 9 + 255 = 264 bytes.
    EXPECT_EQ(PesHeaderSize(header), 264u);
    SetPesPacketLength(header, 0x1234);
    EXPECT_EQ(header[4], 0x12);
    EXPECT_EQ(header[5], 0x34);
    EXPECT_EQ(MaskUops25(0xFFFFFFFF), 0x01FFFFFFu);
}

// Wraps an elementary stream in packs of at most 2048 bytes: each pack a pack header (the
// first also the system header) and one PES packet; the first packet carries the times.
class ProgramStreamWriter {
public:
    // Writes the next pack of `payload` from `offset` and moves `offset` on by what it took, so
    // the caller repeats the call until the end is reached. `offset` must not exceed the payload
    // size, or the subtraction below would wrap. An offset of 0 marks the stream's first packet,
    // the one that carries the times.
    void AddPack(std::uint8_t streamId, const PsBytes& payload, std::size_t& offset,
                 std::uint64_t pts, std::uint64_t dts) {
        std::array<std::uint8_t, 2048> pack{};
        ByteWriter cursor(pack);
        WritePackHeader(cursor, scr_);
        if (out_.empty()) WriteSystemHeader(cursor);
        TPesHeaderBuffer header{};
        const bool first = offset == 0;
        // Equal times are written as a PTS alone, since a DTS is only needed where decoding and
        // display order differ.
        if (first && dts != pts)
            WritePesHeader(header, streamId, pts, dts);
        else if (first)
            WritePesHeader(header, streamId, pts);
        else
            WritePesHeader(header, streamId);
        // The header form must be settled first, because its size decides the room. The file's
        // first pack with both stamps takes 2048 - 14 - 24 - 19 = 1991 payload bytes, a later one
        // 2048 - 14 - 9 = 2025.
        const std::size_t room = pack.size() - cursor.Position() - PesHeaderSize(header);
        const std::size_t n = std::min(room, payload.size() - offset);
        // The packet length counts only what follows the length field, hence the 6 bytes less: 9 -
        // 6 + 2025 = 2028 for a full later packet.
        SetPesPacketLength(header, static_cast<std::uint16_t>(PesHeaderSize(header) - 6 + n));
        EmitPesHeader(header, cursor);
        cursor.Bytes(std::span(payload).subspan(offset, n));
        ASSERT_TRUE(cursor.ok());
        offset += n;
        // Only the bytes written are kept, so the last pack of a stream may be shorter than 2048
        // and gets no padding.
        out_.insert(out_.end(), pack.begin(), pack.begin() + cursor.Position());
    }
    // Appends the program end code and returns a copy of the file. Call it once, after the last
    // pack, as each call appends the code again.
    PsBytes Finish() {
        out_.insert(out_.end(), {0x00, 0x00, 0x01, 0xB9});
        return out_;
    }

private:
    std::uint64_t scr_ = 0;
    PsBytes out_;
};

// A file that cannot be opened gives an empty vector, which callers must check for.
PsBytes ReadProgramStreamInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return PsBytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramStream, PeersReadOurHeadersAroundFfmpegStreams) {
    test::ScratchFolder scratch;
    const auto video = scratch.path() / "video.m2v";
    const auto audio = scratch.path() / "audio.mp2";
    ASSERT_EQ(
        testing::RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=0.5:rate=25:size="
                            "176x144 -c:v mpeg2video -g 12 -bf 2 -f mpeg2video '" +
                            video.string() + "'"),
        0);
    ASSERT_EQ(testing::RunCommand("ffmpeg -nostdin -y -f lavfi -i sine=duration=0.5 -ar 48000 -c:a "
                                  "mp2 -f mp2 '" +
                                  audio.string() + "'"),
              0);
    const PsBytes videoBytes = ReadProgramStreamInput(video);
    const PsBytes audioBytes = ReadProgramStreamInput(audio);
    ASSERT_FALSE(videoBytes.empty());
    ASSERT_FALSE(audioBytes.empty());

    // Video: DTS 1 s, and the first picture (an I frame before two B frames) shown 3 frames later.
    ProgramStreamWriter writer;
    std::size_t videoAt = 0, audioAt = 0;
    while (videoAt < videoBytes.size() || audioAt < audioBytes.size()) {
        // Keeps both streams at about the same fraction of their length. The cross products
        // compare videoAt / videoSize with audioAt / audioSize without dividing. A tie goes to
        // video, so it opens the file, and once one stream is used up the other takes all
        // remaining packs.
        const bool videoNext = audioAt >= audioBytes.size() ||
                               (videoAt < videoBytes.size() &&
                                videoAt * audioBytes.size() <= audioAt * videoBytes.size());
        if (videoNext)
            writer.AddPack(0xE0, videoBytes, videoAt, 90000 + 3 * 3600, 90000);
        else
            writer.AddPack(0xC0, audioBytes, audioAt, 90000, 90000);
    }
    const auto mpg = scratch.path() / "wrapped.mpg";
    const PsBytes file = writer.Finish();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the peers open it.
    std::ofstream(mpg, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));

    int status = -1;
    const std::string streams = testing::CommandOutput(
        "ffprobe -v error -show_entries stream=id,codec_name -of csv=p=0 '" + mpg.string() + "'",
        &status);
    ASSERT_EQ(status, 0);
    // ffprobe shows the stream id with 0x100 added: 0xE0 becomes 0x1e0 and 0xC0 becomes 0x1c0.
    EXPECT_NE(streams.find("mpeg2video,0x1e0"), std::string::npos) << streams;
    EXPECT_NE(streams.find("mp2,0x1c0"), std::string::npos) << streams;
    const std::string firstVideo = testing::CommandOutput(
        "ffprobe -v error -select_streams v -show_entries packet=pts,dts -read_intervals %+#1 -of "
        "csv=p=0 '" +
        mpg.string() + "'");
    // At 25 frames a second a frame lasts 3600 ticks, so the PTS is 90000 + 3 * 3600 = 100800.
    EXPECT_EQ(firstVideo, "100800,90000\n");
    const std::string firstAudio = testing::CommandOutput(
        "ffprobe -v error -select_streams a -show_entries packet=pts,dts -read_intervals %+#1 -of "
        "csv=p=0 '" +
        mpg.string() + "'");
    EXPECT_EQ(firstAudio, "90000,90000\n");

    const std::string walk =
        testing::CommandOutput("mpeg2desc < '" + mpg.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << walk;
    // It names what it cannot place ("unknown hdr") and stops there.
    EXPECT_EQ(walk.find("unknown"), std::string::npos) << walk;
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_EQ(walk.find("rror"), std::string::npos) << walk;
}

} // namespace program_stream_test
} // namespace pelvor
