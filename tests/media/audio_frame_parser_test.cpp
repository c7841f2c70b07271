// Our MPEG audio, AC-3 and DTS parsers against libavcodec's on ffmpeg-made streams, the
// variants the test makes from them, and the headers they read.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/bits/bit_reader.h"
#include "media/bits/bit_writer.h"
#include "media/codec_registry.h"
#include "media/parser_stage.h"
#include "media/parsers/audio_parsers.h"
#include "media/parsers/dts_header.h"
#include "media/parsers/mlp_checksums.h"
#include "media/parsers/mpa_header.h"
#include "picture/core/av_owners.h"
#include "storage/stream.h"
#include "tests/common/peer_tools.h"
#include "tests/media/audio_frame_cutting.h"
#include "tests/media/audio_frame_fixtures.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace audio_frame_parser_test {

using test::AudioFrames;
using test::CutAudioFrame;
using test::CutWithLavc;
using test::CutWithParser;
using test::ReadWholeFile;

// The parser is created anew for each call, so nothing it learnt from one stream or piece size can
// help it with the next.
std::vector<CutAudioFrame> CutOwn(const TOwnParser& own, const std::string& bytes, int piece) {
    const auto parser = own.create();
    return CutWithParser(*parser, bytes, piece);
}

struct ParserFixtureCase {
    const char* name;
    // A function rather than a path, so AudioFrames() is called when a test asks for the file and
    // not while the table below is initialised.
    std::filesystem::path (*file)();
    AVCodecID codec;
    const TOwnParser* own;
};

// What libavcodec's parsers leave unset (channels of E-AC-3 and DTS, bit rates of E-AC-3
// and DTS) is taken from ffprobe's description of the stream.
std::vector<CutAudioFrame> CompletedByFfprobe(std::vector<CutAudioFrame> frames,
                                              const std::filesystem::path& file) {
    // The answer is one CSV line in the order channels, layout, bit rate. A line such as
    // 6,5.1(side),448000 gives "6", "5.1(side)" and "448000"; the last getline has no comma to
    // stop at and takes the rest of the line.
    std::istringstream line(test::PeerOutput(
        "ffprobe -v error -of csv=p=0 -show_entries stream=channels,channel_layout,bit_rate " +
        test::Quote(file)));
    std::string channels, layout_name, bit_rate;
    std::getline(line, channels, ',');
    std::getline(line, layout_name, ',');
    std::getline(line, bit_rate);
    AVChannelLayout layout{};
    EXPECT_EQ(av_channel_layout_from_string(&layout, layout_name.c_str()), 0) << layout_name;
    for (CutAudioFrame& frame : frames) {
        // Only zeros are filled in, so a value libavcodec did report is still what our parser must
        // match. The numbers are converted just when needed: a text without a number makes stoi or
        // stoll throw, but only if some frame lacks that value.
        if (frame.channels == 0) frame.channels = std::stoi(channels);
        if (frame.layout == 0) frame.layout = layout.u.mask;
        if (frame.bit_rate == 0) frame.bit_rate = std::stoll(bit_rate);
    }
    return frames;
}

// MP2 and MP3 share one parser, as do AC-3 and E-AC-3, so each of these parsers has to tell its
// variants apart from the headers alone. The lambdas capture nothing, which lets them convert to
// the plain function pointer in the case.
const ParserFixtureCase kParserFixtureCases[] = {
    {"mp2", [] { return AudioFrames().mp2; }, AV_CODEC_ID_MP2, &kMpegAudioParser},
    {"mp3", [] { return AudioFrames().mp3; }, AV_CODEC_ID_MP3, &kMpegAudioParser},
    {"ac3", [] { return AudioFrames().ac3; }, AV_CODEC_ID_AC3, &kAc3Parser},
    {"eac3", [] { return AudioFrames().eac3; }, AV_CODEC_ID_EAC3, &kAc3Parser},
    {"dts", [] { return AudioFrames().dts; }, AV_CODEC_ID_DTS, &kDtsParser},
};

// The reference is cut once, in pieces of 4096, and our parser has to reach the same frames
// however the bytes are handed over. In pieces of one byte each header is spread over several
// calls, so the parser must keep its state between them.
TEST(AudioFrameParsers, CutAsLibavcodecInAnyPieces) {
    for (const ParserFixtureCase& c : kParserFixtureCases) {
        const std::string bytes = ReadWholeFile(c.file());
        ASSERT_FALSE(bytes.empty()) << c.name;
        const auto expected = CompletedByFfprobe(CutWithLavc(c.codec, bytes, 4096), c.file());
        // Without this, two empty lists would compare equal and the case would pass without having
        // cut a frame.
        ASSERT_GT(expected.size(), 5u) << c.name;
        for (const int piece : {1, 7, 188, 4096})
            EXPECT_EQ(CutOwn(*c.own, bytes, piece), expected)
                << c.name << " in pieces of " << piece;
    }
}

// The frames of `bytes` as libavcodec cuts them.
std::vector<std::string> LavcFrameBytes(AVCodecID codec, const std::string& bytes) {
    // The slices come in the order CutWithLavc returns the frames, so slice i belongs to entry i
    // of a list cut from the same bytes. The tests below pair the two by index.
    std::vector<std::string> frames;
    for (const CutAudioFrame& frame : CutWithLavc(codec, bytes, 4096))
        frames.push_back(bytes.substr(static_cast<std::size_t>(frame.pos),
                                      static_cast<std::size_t>(frame.size)));
    return frames;
}

// The three packings a core can have besides the 16-bit big-endian one of the fixture: bytes
// swapped, or 14 bits of payload in each 16-bit word in either byte order.
enum class DtsPacking { Words16LE, Words14BE, Words14LE };

// One 16-bit big-endian core frame in another packing; 14-bit frames keep 16 / 14 of its
// size, as the header's frame size promises.
std::string RepackDtsFrame(const std::string& frame, DtsPacking packing) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(frame.data());
    std::string out;
    if (packing == DtsPacking::Words16LE) {
        // Swaps the two bytes of each 16-bit word. Pairs only: the last byte of a frame of odd
        // size would be dropped.
        for (std::size_t i = 0; i + 1 < frame.size(); i += 2)
            out += {frame[i + 1], frame[i]};
        return out;
    }
    TBitReader bits;
    init_bit_reader(bits, data, static_cast<std::int32_t>(frame.size() * 8));
    // Takes the frame 14 bits at a time and stores each group as a 16-bit word. A frame of 1024
    // bytes has 8192 bits, which makes 585 full groups and a partial one, so 586 words or 1172
    // bytes.
    while (bits_left(bits) > 0) {
        std::uint32_t word = get_bits(bits, 14);
        // Bit 13, the top bit of the group, is copied into the two spare bits as a sign. The core
        // sync 7FFE8001 starts with the groups 0x1FFF and 0x2800; the first stays as it is, the
        // second becomes 0xE800, and 1FFF E800 is how a 14-bit stream begins.
        if (word & 0x2000) word |= 0xC000;
        std::uint8_t two[2];
        packing == DtsPacking::Words14BE ? StoreBE16(two, static_cast<std::uint16_t>(word))
                                         : StoreLE16(two, static_cast<std::uint16_t>(word));
        out.append(reinterpret_cast<const char*>(two), 2);
    }
    // Cuts the rounded-up last word back to the size a reader works out from the header: 1024 * 16
    // / 14 is 1170, two bytes less than the 1172 written above.
    out.resize(frame.size() * 16 / 14);
    return out;
}

// Repacking changes where a frame lies and how long it is, but not what its header says. The
// expected list is therefore the plain one with new positions and sizes, and with channels, layout
// and rates left alone.
TEST(AudioFrameParsers, DtsCoresInEveryPackingAreFound) {
    const std::string bytes = ReadWholeFile(AudioFrames().dts);
    const auto plain =
        CompletedByFfprobe(CutWithLavc(AV_CODEC_ID_DTS, bytes, 4096), AudioFrames().dts);
    const auto frames = LavcFrameBytes(AV_CODEC_ID_DTS, bytes);
    for (const auto packing :
         {DtsPacking::Words16LE, DtsPacking::Words14BE, DtsPacking::Words14LE}) {
        std::string repacked;
        std::vector<CutAudioFrame> expected;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            CutAudioFrame frame = plain[i];
            frame.pos = static_cast<std::int64_t>(repacked.size());
            repacked += RepackDtsFrame(frames[i], packing);
            // Measured from what was really appended, so it holds for the swapped packing, which
            // keeps the size, and for the 14-bit ones, which grow.
            frame.size = static_cast<int>(repacked.size() - static_cast<std::size_t>(frame.pos));
            expected.push_back(frame);
        }
        // Seven is odd, so the pieces also end in the middle of 16-bit words.
        for (const int piece : {7, 4096})
            EXPECT_EQ(CutOwn(kDtsParser, repacked, piece), expected)
                << "packing " << static_cast<int>(packing) << ", pieces of " << piece;
    }
}

// A DTS-HD substream of one asset whose descriptor names a text, written bit by bit.
std::string DtsHdSubstream(int asset_bytes) {
    // All 32 bytes start as zero, and the fields after the last one written stay so. The writer
    // fills 106 bits before the descriptor, which then claims 96 more: 202 of the 256 there are.
    std::vector<std::uint8_t> header(32, 0);
    TBitWriter bits;
    init_bit_writer(bits, header.data(), static_cast<std::int32_t>(header.size() * 8));
    const int header_bytes = static_cast<int>(header.size());
    put_bits(bits, 0x64582025, 32);
    put_bits(bits, 0, 8);                               // user bits
    put_bits(bits, 0, 2);                               // substream index
    // Zero selects the narrow size fields, 8 bits for the header and 16 for the substream. Header
    // and asset together may therefore be at most 65536 bytes.
    put_bits(bits, 0, 1);                               // short sizes
    // Sizes are stored less one, here and in the fields below: a header of 32 bytes is written as
    // 31, and with an asset of 300 bytes the substream size is written as 331.
    put_bits(bits, header_bytes - 1, 8);                // header size
    put_bits(bits, header_bytes + asset_bytes - 1, 16); // substream size
    put_bits(bits, 1, 1);                               // static fields
    put_bits(bits, 0, 2);                               // reference clock
    put_bits(bits, 3, 3);                               // frame duration
    put_bits(bits, 0, 1);                               // no time stamp
    put_bits(bits, 0, 3);                               // one presentation
    put_bits(bits, 0, 3);                               // one asset
    put_bits(bits, 1, 1);                               // substream 0 active
    put_bits(bits, 1, 8);                               // its asset mask
    put_bits(bits, 0, 1);                               // no mix metadata
    put_bits(bits, asset_bytes - 1, 16);                // asset size
    // Remembered so that the check after the last field can compare what was written with the 12
    // bytes the descriptor claims.
    const std::int32_t descriptor_start = bits.position;
    put_bits(bits, 12 - 1, 9); // descriptor size
    put_bits(bits, 0, 3);      // asset index
    put_bits(bits, 0, 1);      // no type
    put_bits(bits, 0, 1);      // no language
    put_bits(bits, 1, 1);      // a text of
    put_bits(bits, 3 - 1, 10); // three bytes
    for (const char letter : std::string("One"))
        put_bits(bits, static_cast<std::uint8_t>(letter), 8);
    put_bits(bits, 24 - 1, 5); // resolution
    put_bits(bits, 12, 4);     // 48000 Hz
    put_bits(bits, 6 - 1, 8);  // channels
    put_bits(bits, 0, 1);      // no one-to-one map
    // The descriptor's fields add up to 67 bits, within its 96. A field added here has to keep
    // within that or the claimed size must grow with it.
    EXPECT_LE(bits.position - descriptor_start, 12 * 8);
    // The length is passed because the header holds zero bytes, at which a plain C string would
    // end. The 0x55 filler after it cannot form a sync word, so nothing inside the asset looks
    // like a frame.
    std::string substream(reinterpret_cast<const char*>(header.data()), header.size());
    substream.append(static_cast<std::size_t>(asset_bytes), '\x55');
    return substream;
}

// A substream follows each core, and the list expected is that of the cores alone. The positions
// of later frames have to include the bytes passed over.
TEST(AudioFrameParsers, DtsHdSubstreamsArePassedOverAndOnlyCoresComeOut) {
    const std::string bytes = ReadWholeFile(AudioFrames().dts);
    const auto plain =
        CompletedByFfprobe(CutWithLavc(AV_CODEC_ID_DTS, bytes, 4096), AudioFrames().dts);
    const auto frames = LavcFrameBytes(AV_CODEC_ID_DTS, bytes);
    const std::string substream = DtsHdSubstream(300);
    TDtsHdHeader header;
    // The substream is first read by itself. This shows that it is well formed, so the cuts below
    // test passing over a real substream and not over bytes the parser failed to recognise.
    ASSERT_TRUE(ReadDtsHdHeader(reinterpret_cast<const std::uint8_t*>(substream.data()),
                                static_cast<int>(substream.size()), header));
    EXPECT_EQ(header.frame_bytes, static_cast<int>(substream.size()));
    EXPECT_EQ(header.asset[0].InfText, "One");
    EXPECT_EQ(header.asset[0].MaxSampleRate, 48000);
    EXPECT_EQ(header.asset[0].TotalNumChannels, 6);

    std::string joined;
    std::vector<CutAudioFrame> expected;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        CutAudioFrame frame = plain[i];
        // Taken before the core and its substream are appended. Each substream is 332 bytes, so
        // the second frame lies at the size of the first plus 332, while the frame sizes stay
        // those of the cores.
        frame.pos = static_cast<std::int64_t>(joined.size());
        expected.push_back(frame);
        joined += frames[i] + substream;
    }
    for (const int piece : {1, 188, 4096})
        EXPECT_EQ(CutOwn(kDtsParser, joined, piece), expected) << "pieces of " << piece;
}

// The substream cannot be collected whole before it is dropped, so the parser has to count off its
// remaining bytes over several calls and still find the core behind it at the right position.
TEST(AudioFrameParsers, ASubstreamLongerThanTheBufferIsSkippedPast) {
    const std::string bytes = ReadWholeFile(AudioFrames().dts);
    const auto plain =
        CompletedByFfprobe(CutWithLavc(AV_CODEC_ID_DTS, bytes, 4096), AudioFrames().dts);
    const auto frames = LavcFrameBytes(AV_CODEC_ID_DTS, bytes);
    // 40000 bytes claimed: more than the parser's buffer holds.
    const std::string long_substream = DtsHdSubstream(40000);
    std::string joined = frames[0] + frames[1] + long_substream + frames[2];
    std::vector<CutAudioFrame> expected = {plain[0], plain[1], plain[2]};
    // The third frame is the last thing in the stream, so its start is the total less its own
    // size. The first two have nothing put before them and keep their positions.
    expected[2].pos = static_cast<std::int64_t>(joined.size() - frames[2].size());
    for (const int piece : {1, 4096})
        EXPECT_EQ(CutOwn(kDtsParser, joined, piece), expected) << "pieces of " << piece;
}

TEST(AudioFrameParsers, DtsHdDescriptorsAreReadWithinTheirOwnSizes) {
    // Static fields, one presentation, two assets of 8 bytes each.
    const auto make = [](int header_bytes, int first_descriptor_bytes, int second_descriptor_bytes,
                         int text_length) {
        // The 80 bytes are independent of the header size written into them. That lets a case
        // claim a header longer than the data, which the last one does with 90.
        std::vector<std::uint8_t> data(80, 0);
        TBitWriter bits;
        init_bit_writer(bits, data.data(), static_cast<std::int32_t>(data.size() * 8));
        put_bits(bits, 0x64582025, 32);
        // User bits, substream index and the flag for short sizes in one go, all zero.
        put_bits(bits, 0, 8 + 2 + 1);
        put_bits(bits, header_bytes - 1, 8);
        put_bits(bits, header_bytes + 16 - 1, 16);
        put_bits(bits, 1, 1);
        put_bits(bits, 0, 2 + 3 + 1);
        put_bits(bits, 0, 3); // one presentation
        put_bits(bits, 1, 3); // two assets
        put_bits(bits, 1, 1);
        // A mask of 3 has one bit for each of the two assets.
        put_bits(bits, 3, 8);
        put_bits(bits, 0, 1);
        put_bits(bits, 8 - 1, 16);
        put_bits(bits, 8 - 1, 16);
        const std::int32_t first = bits.position;
        put_bits(bits, first_descriptor_bytes - 1, 9);
        put_bits(bits, 0, 3 + 1 + 1 + 1); // index 0, no type, language or text
        // Only 15 bits of the first descriptor are written; the jump leaves the rest zero and puts
        // the second one where the claimed size says. A reader that went on from the last field it
        // understood would start the second descriptor too early.
        bits.position = first + first_descriptor_bytes * 8;
        put_bits(bits, second_descriptor_bytes - 1, 9);
        put_bits(bits, 1, 3); // index 1
        put_bits(bits, 0, 1 + 1);
        put_bits(bits, 1, 1);
        put_bits(bits, text_length - 1, 10);
        // Three letters are written whatever text_length claims. A claim of 60 needs 25 bits of
        // fields and 480 of text, against the 80 bits of a 10-byte descriptor, so it must come
        // back as an empty text.
        for (int i = 0; i < 3; ++i)
            put_bits(bits, "Two"[i], 8);
        return data;
    };
    // The first descriptor starts at bit 122 and ends, at 12 bytes, at bit 218. A second one of 10
    // bytes ends at bit 298, inside the 320 bits of a 40-byte header; one of 40 bytes would end at
    // bit 538, and the header is refused.
    struct Case {
        int header_bytes, first, second, text_length;
        bool read;
        const char* text;
    } const cases[] = {
        {40, 12, 10, 3, true, "Two"}, // the first descriptor holds 9 unused bytes
        {40, 12, 10, 60, true, ""},   // a text longer than its descriptor is not taken
        {40, 12, 40, 3, false, ""},   // the second descriptor runs past the header
        {90, 12, 10, 3, false, ""},   // the header is longer than the bytes at hand
    };
    for (const Case& c : cases) {
        const auto data = make(c.header_bytes, c.first, c.second, c.text_length);
        TDtsHdHeader header;
        EXPECT_EQ(ReadDtsHdHeader(data.data(), static_cast<int>(data.size()), header), c.read)
            << c.header_bytes << " " << c.second;
        // For a refused header only the return value is checked, not what the fields were left at.
        if (!c.read) continue;
        EXPECT_EQ(header.assets, 2);
        EXPECT_EQ(header.asset[1].DescriptorDataForAssetIndex, 1);
        EXPECT_EQ(header.asset[1].InfText, c.text);
    }
}

// The same parser handles both codecs, so it must stay with the kind it met first. Only the frames
// of the AC-3 part are expected; a single one taken from the E-AC-3 part would make the list too
// long.
TEST(AudioFrameParsers, AnAc3StreamKeepsToAc3WhenEac3Follows) {
    const std::string ac3 = ReadWholeFile(AudioFrames().ac3);
    const std::string joined = ac3 + ReadWholeFile(AudioFrames().eac3);
    EXPECT_EQ(CutOwn(kAc3Parser, joined, 4096),
              CompletedByFfprobe(CutWithLavc(AV_CODEC_ID_AC3, ac3, 4096), AudioFrames().ac3));
}

TEST(AudioFrameParsers, TheMpegAudioParserGivesUpOnAc3) {
    const std::string ac3 = ReadWholeFile(AudioFrames().ac3);
    const auto parser = kMpegAudioParser.create();
    const auto* data = reinterpret_cast<const std::uint8_t*>(ac3.data());
    const std::uint8_t* out = nullptr;
    int out_size = 0;
    int used = 0;
    while (used < static_cast<int>(ac3.size())) {
        const int n = parser->Parse(data + used, static_cast<int>(ac3.size()) - used, &out,
                                    &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        // The parser has to take something on each call, or this loop would not end; and it must
        // not hand out a frame while it is still making up its mind.
        ASSERT_GT(n, 0);
        ASSERT_EQ(out_size, 0);
        used += n;
    }
    // Once it has given up it takes everything at once.
    EXPECT_EQ(parser->Parse(data, static_cast<int>(ac3.size()), &out, &out_size, AV_NOPTS_VALUE,
                            AV_NOPTS_VALUE, -1),
              static_cast<int>(ac3.size()));
    EXPECT_EQ(out_size, 0);
}

// A stream that starts inside a frame (bytes before it lost) finds every whole frame after
// it, wherever it starts: data that looks like a header is not taken for one, nor holds the
// stream to its layer.
TEST(AudioFrameParsers, AnMpegAudioStreamStartedInsideAFrameKeepsEveryFrameAfter) {
    const std::string bytes = ReadWholeFile(AudioFrames().mp2);
    const std::vector<CutAudioFrame> whole = CutOwn(kMpegAudioParser, bytes, 4096);
    // Makes sure that the third frame exists before it is indexed, and that plenty of frames
    // follow the start.
    ASSERT_GT(whole.size(), 10u);
    const std::int64_t second = whole[1].pos, third = whole[2].pos;
    // Starts from the byte after the second header's first to just before the third frame, in
    // steps of 23. None of them is at the beginning of a frame, so the first whole one is always
    // the third.
    for (std::int64_t start = second + 1; start < third; start += 23) {
        std::vector<CutAudioFrame> expected(whole.begin() + 2, whole.end());
        // The cut stream counts its positions from its own first byte, so `start` is taken off
        // those found in the whole stream.
        for (CutAudioFrame& frame : expected)
            frame.pos -= start;
        // DVD packs carry about 2 KB of sound each.
        EXPECT_EQ(CutOwn(kMpegAudioParser, bytes.substr(std::size_t(start)), 2016), expected)
            << "from byte " << start;
    }
}

// A free-format header does not give the frame's size, so the only measure is the distance to the
// next header. The test finds the headers itself and compares their distances with the sizes the
// parser gives out.
TEST(AudioFrameParsers, FreeFormatFramesEndWhereTheNextHeaderBegins) {
    const std::string bytes = ReadWholeFile(AudioFrames().free_mp3);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ASSERT_GT(bytes.size(), 4u);
    // The headers of the stream: sync, layer III, free format at 48 kHz.
    std::vector<std::size_t> headers;
    // The first header serves as the pattern. The second byte must match whole, the third but for
    // its low two bits (padding and private) and the fourth in its channel mode; these masked bits
    // may differ between frames of one stream.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == data[1] && (data[i + 2] & 0xFC) == (data[2] & 0xFC) &&
            (data[i + 3] & 0xC0) == (data[3] & 0xC0))
            headers.push_back(i);
    ASSERT_GT(headers.size(), 3u);
    // The end of the file stands in for a header after the last frame, so that the last distance
    // is the size of that frame.
    headers.push_back(bytes.size());

    const auto parser = kMpegAudioParser.create();
    std::vector<int> sizes;
    std::size_t first_frame_at = 0;
    // One byte per call, so the index at which a frame comes out shows exactly how much the parser
    // had to see.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        ASSERT_EQ(parser->Parse(data + i, 1, &out, &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                static_cast<std::int64_t>(i)),
                  1);
        if (out_size == 0) continue;
        if (sizes.empty()) first_frame_at = i;
        sizes.push_back(out_size);
        // Worked out from the measured size: 960 bytes of 8 bits for 1152 samples at 48000 Hz are
        // 320000 bits a second.
        EXPECT_EQ(parser->stream_info().bit_rate, 320000);
    }
    // The first frame comes out with the last byte of the second header.
    EXPECT_EQ(first_frame_at, headers[1] + 3);
    const std::uint8_t* out = nullptr;
    int out_size = 0;
    // No header follows the last frame, so its end is known only from this call without data,
    // which tells the parser that the stream is over.
    parser->Parse(nullptr, 0, &out, &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
    EXPECT_GT(out_size, 0) << "the last frame comes out on flush";
    sizes.push_back(out_size);
    std::vector<int> distances;
    for (std::size_t i = 1; i < headers.size(); ++i)
        distances.push_back(static_cast<int>(headers[i] - headers[i - 1]));
    EXPECT_EQ(sizes, distances);
    EXPECT_EQ(parser->stream_info().sample_rate, 48000);
}

// A stream over bytes in memory.
class TAudioBytesStream : public TStream {
public:
    explicit TAudioBytesStream(std::string bytes) : FBytes(std::move(bytes)) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        // Near the end fewer bytes than asked for are returned, and at the end or for a count of
        // zero none. Seek keeps FPosition within the data, so the difference is never negative.
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(FBytes.size()) - FPosition));
        if (n <= 0) return 0;
        std::memcpy(buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
        FPosition += n;
        return n;
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soCurrent) offset += FPosition;
        if (origin == TSeekOrigin::soEnd) offset += static_cast<std::int64_t>(FBytes.size());
        // A seek outside the data stops at its nearer end and is not an error; the position really
        // reached is returned.
        FPosition = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(FBytes.size()));
        return FPosition;
    }
    void SetSize(std::int64_t) override {}

private:
    std::string FBytes;
    std::int64_t FPosition = 0;
};

TEST(MpegAudioHeader, DecodesTestsAndFinds) {
    struct Case {
        std::uint32_t word;
        bool valid;
        // The length is in bytes, rounded down before a padding byte is added. The first header
        // gives 144 * 128000 / 44100 = 417; the third, with half the samples, 72 * 128000 / 22050
        // = 417 and one of padding, 418. Free format states neither rate nor length, so both are
        // 0.
        int rate, kbps, length, samples, channels;
    } const cases[] = {
        {0xFFFB9064, true, 44100, 128, 417, 1152, 2}, // MPEG-1 layer III
        {0xFFFD04C4, true, 48000, 0, 0, 1152, 1},     // MPEG-1 layer II, free format, mono
        {0xFFF3C264, true, 22050, 128, 418, 576, 2},  // MPEG-2 layer III, padded
        {0xFFE38264, true, 11025, 64, 418, 576, 2},   // MPEG-2.5 layer III, padded
        {0xFFFBF064, false, 0, 0, 0, 0, 0},           // bit-rate index 15
        {0xFFFB9C64, false, 0, 0, 0, 0, 0},           // sample-rate index 3
        {0xFFEB9064, false, 0, 0, 0, 0, 0},           // reserved version
        {0xFFF99064, false, 0, 0, 0, 0, 0},           // reserved layer
        {0xFFFB9066, false, 0, 0, 0, 0, 0},           // reserved emphasis
    };
    for (const Case& c : cases) {
        TMPA_hdr header;
        header.hdrl = c.word;
        EXPECT_EQ(TMPA_hdr::is_valid(c.word), c.valid) << std::hex << c.word;
        // Stops the test on a mismatch, as the fields compared below mean nothing after a decode
        // that failed.
        ASSERT_EQ(header.decode(false), c.valid) << std::hex << c.word;
        if (!c.valid) continue;
        EXPECT_EQ(header.sample_rate, c.rate) << std::hex << c.word;
        EXPECT_EQ(header.bitrate_kbps, c.kbps) << std::hex << c.word;
        EXPECT_EQ(header.frame_length, c.length) << std::hex << c.word;
        EXPECT_EQ(header.frame_size, c.samples) << std::hex << c.word;
        EXPECT_EQ(header.nb_channels, c.channels) << std::hex << c.word;
    }
    TMPA_hdr stored;
    stored.hdrl = 0xFFFB9064;
    ASSERT_TRUE(stored.decode(false));
    // With `true` a header is held against the one decoded before. The mode bits are 01 in 0x64
    // and 00 in 0x04, so this word is refused, and the check after it shows that the stored mode
    // was not overwritten.
    stored.hdrl = 0xFFFB9004; // stereo: another channel mode
    EXPECT_FALSE(stored.decode(true));
    EXPECT_EQ(stored.channel_mode, JOINT_STEREO);

    // Garbage that holds a lone sync before the stream: the check of the next header
    // passes it over, and the stream is left at the real first header.
    const std::string mp2 = ReadWholeFile(AudioFrames().mp2);
    const std::string garbage = std::string("\x12\xFF\xFD\x84\x44", 5) + std::string(300, '\x01');
    TMPA_hdr in_memory;
    // Within these five bytes there is nothing to check the header against, so the lone sync at
    // offset 1 is accepted. In the stream below, where what follows it can be read, the same sync
    // must be passed over.
    EXPECT_EQ(in_memory.find(reinterpret_cast<const std::uint8_t*>(garbage.data()), 5), 1);
    TAudioBytesStream stream(garbage + mp2);
    TMPA_hdr found;
    ASSERT_TRUE(found.avio_find(stream, true));
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(garbage.size()));
    EXPECT_EQ(found.layer_number, 2);
    EXPECT_EQ(found.sample_rate, 48000);

    TAudioBytesStream free_format(ReadWholeFile(AudioFrames().free_mp3));
    TMPA_hdr free;
    ASSERT_TRUE(free.avio_find(free_format, true));
    EXPECT_EQ(free_format.Position(), 0);
    EXPECT_EQ(free.freeframe_size, 960);
    EXPECT_EQ(free.bitrate_kbps, 320);

    // There is a sync pattern at each byte here, but the bit-rate index is 15 throughout, which no
    // valid header has.
    TAudioBytesStream nothing(std::string(100, '\xFF'));
    EXPECT_FALSE(TMPA_hdr().avio_find(nothing, true));
}

// The AC-3 file is split at each 1000 bytes without regard to its frames. In this mode the packets
// come out as they went in, and the parser is used only to read the headers and fill in the stream
// parameters.
TEST(AudioFrameParsers, HeadersModePassesPacketsWholeAndFillsTheStream) {
    const std::string ac3 = ReadWholeFile(AudioFrames().ac3);
    const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_AC3;
    TParserStage stage(OpenParser(AV_CODEC_ID_AC3), *parameters, {1, 90000},
                       EStreamParsing::Headers);
    std::deque<TPacket> out;
    for (std::size_t at = 0; at < ac3.size(); at += 1000) {
        TPacket packet;
        const int size = static_cast<int>(std::min<std::size_t>(1000, ac3.size() - at));
        ASSERT_TRUE(packet.av_alloc(size, true));
        std::memcpy(packet->data, ac3.data() + at, static_cast<std::size_t>(size));
        packet->pts = static_cast<std::int64_t>(at);
        stage.Feed(packet.get(), 0, out);
        // One packet out for each one in, at once: the stage holds nothing back while it waits for
        // a frame to be complete.
        ASSERT_EQ(out.size(), at / 1000 + 1);
        EXPECT_EQ(out.back()->size, size);
        EXPECT_EQ(out.back()->pts, static_cast<std::int64_t>(at));
    }
    stage.Feed(nullptr, 0, out);
    // The flush adds no packet. The sum rounds up, so 2500 bytes would count as three packets, the
    // last of 500.
    EXPECT_EQ(out.size(), (ac3.size() + 999) / 1000);
    EXPECT_EQ(parameters->sample_rate, 48000);
    EXPECT_EQ(parameters->ch_layout.nb_channels, 6);
    EXPECT_EQ(parameters->ch_layout.u.mask, AV_CH_LAYOUT_5POINT1);
    EXPECT_EQ(parameters->frame_size, 1536);
    EXPECT_EQ(parameters->bit_rate, 448000);
}

TEST(AudioFrameParsers, OursComeFirstAndTheMlpChecksumsAreReady) {
    // The own parsers are registered before they are looked up; the loop then wants at least one
    // for each of the ids.
    RegisterOwnItemTable();
    for (const AVCodecID id : {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3,
                               AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS})
        EXPECT_FALSE(OwnParsersFor(id).first.empty()) << avcodec_get_name(id);
    const TMlpChecksums& mlp = MlpChecksums();
    EXPECT_TRUE(mlp.crc8_63.Initialized && mlp.crc8_1d.Initialized && mlp.crc16.Initialized);
    EXPECT_EQ(mlp.crc16.Width, 16);
    EXPECT_EQ(mlp.crc8_1d.Polynomial, 0x1Du);
}

} // namespace audio_frame_parser_test
} // namespace pelvor
