/*
 * Compares what a demux source gives with what ffprobe lists for the same file. Both sides are
 * turned into the same csv text, one string each for the streams, the duration and the packets, so
 * that a plain string comparison shows the first field that differs. ffprobe's listing is made
 * first, because the width of its packet flags decides how the source's own flags are written. The
 * source is opened from a request, its streams are listed, and then its packets are read up to the
 * end of the file. Two further tests cover opens that must fail with a given error, and a prefixed
 * name opened with a forced format.
 */
#include "media/demux_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace demux_source_test {

namespace fs = std::filesystem;

// An unset time is the number AV_NOPTS_VALUE; ffprobe prints it as N/A, so it must not reach the
// text as digits.
std::string Ts(std::int64_t value) {
    return value == AV_NOPTS_VALUE ? "N/A" : std::to_string(value);
}

// Six decimals, as ffprobe prints a duration: 1500000 microseconds become "1.500000".
std::string Seconds(std::int64_t microseconds) {
    if (microseconds == AV_NOPTS_VALUE) return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(microseconds) / AV_TIME_BASE);
    return text;
}

// What ffprobe lists, in its csv form.
struct Listing {
    std::string streams;
    std::string duration;
    std::string packets;
};

// Keeps the first of equal lines and the order in which they came. The set only tells what was
// seen; its own sorted order would put stream 10 before stream 2.
std::string UniqueLines(const std::string& lines) {
    std::istringstream in(lines);
    std::string out;
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);)
        if (seen.insert(line).second) out += line + "\n";
    return out;
}

// One ffprobe run, its csv lines sorted by section. The streams of MPEG-TS programs are
// listed twice, the first after its program's fields.
Listing PeerListing(const fs::path& file) {
    std::istringstream in(test::PeerOutput(
        "ffprobe -v error -of csv -show_entries stream=index,codec_name,time_base,start_pts,"
        "duration_ts:format=duration:packet=stream_index,pts,dts,size,flags '" +
        file.string() + "'"));
    Listing listing;
    // Each section name leads to the string that collects its lines, so these pointers are valid
    // only while the listing stays where it is.
    std::map<std::string, std::string*> sections = {
        {"stream", &listing.streams}, {"format", &listing.duration}, {"packet", &listing.packets}};
    for (std::string line; std::getline(in, line);) {
        // "program," is 8 characters long: "program,stream,0,h264" becomes "stream,0,h264" and is
        // then sorted like a plain stream line.
        if (line.starts_with("program,")) line.erase(0, 8);
        const std::size_t comma = line.find(',');
        const auto section = sections.find(line.substr(0, comma));
        // Lines without a comma or of another section are dropped. The comma is tested before its
        // position is used to cut the fields.
        if (comma == std::string::npos || section == sections.end()) continue;
        std::string fields = line.substr(comma + 1);
        // A packet that has side data ends with its empty section.
        while (fields.ends_with(",") || fields.ends_with(",side_data"))
            fields.erase(fields.rfind(','));
        if (!fields.empty()) *section->second += fields + "\n";
    }
    listing.streams = UniqueLines(listing.streams);
    return listing;
}

// Takes the first `width` characters of the three flags: a key packet is "K_" at width 2 and "K__"
// at width 3.
std::string PacketFlags(int flags, std::size_t width) {
    std::string text = {flags & AV_PKT_FLAG_KEY ? 'K' : '_',
                        flags & AV_PKT_FLAG_DISCARD ? 'D' : '_',
                        flags & AV_PKT_FLAG_CORRUPT ? 'C' : '_'};
    return text.substr(0, width);
}

// The fields stand in the order in which ffprobe prints them, since the listings are compared as
// whole strings. The flag width comes from ffprobe's own listing.
Listing OurListing(TDemuxSource& source, std::size_t flag_width) {
    Listing listing;
    std::ostringstream streams;
    for (const AVStream* s : source.streams()) {
        const AVCodecDescriptor* codec = avcodec_descriptor_get(s->codecpar->codec_id);
        streams << s->index << "," << (codec ? codec->name : "unknown") << "," << s->time_base.num
                << "/" << s->time_base.den << "," << Ts(s->start_time) << "," << Ts(s->duration)
                << "\n";
    }
    listing.streams = streams.str();
    listing.duration = Seconds(source.context()->duration) + "\n";
    std::ostringstream packets;
    TPacket packet;
    int result = 0;
    // Only 0 means that a packet was read. The check after the loop tells a normal end of file
    // from a read error, which would otherwise only show as a shorter list.
    while ((result = source.ReadPacket(packet)) == 0)
        packets << packet->stream_index << "," << Ts(packet->pts) << "," << Ts(packet->dts) << ","
                << packet->size << "," << PacketFlags(packet->flags, flag_width) << "\n";
    EXPECT_EQ(result, AVERROR_EOF);
    listing.packets = packets.str();
    return listing;
}

// Measures the last field of the first packet line: in "0,0,0,100,K__" the last comma is at 9 and
// the line ends at 13, so the width is 13 - 9 - 1 = 3. Without a packet line it is 2, which then
// has no effect on an equally empty list.
std::size_t FlagWidth(const std::string& packets) {
    const std::size_t line_end = packets.find('\n');
    const std::size_t comma = packets.rfind(',', line_end);
    return line_end == std::string::npos || comma == std::string::npos ? 2 : line_end - comma - 1;
}

// The file is named by a pointer to member, so the table of cases can be built without a fixtures
// object; the test body looks the path up.
struct DemuxCase {
    const char* name;
    fs::path test::MediaFixtures::*file;
    bool as_cluster;
};

class DemuxAgainstFfprobe : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(DemuxAgainstFfprobe, StreamsAndPacketsEqualThePeers) {
    const test::MediaFixtures& fixtures = test::Fixtures();
    const fs::path& file = fixtures.*GetParam().file;
    TDemuxOpenRequest request;
    request.file_name = file.string();
    // The source reads the parts through a stream while ffprobe reads the whole file, so the
    // joined parts must give the listing of the whole.
    if (GetParam().as_cluster) {
        std::vector<std::string> parts;
        for (const fs::path& part : fixtures.mkv_parts)
            parts.push_back(part.string());
        request.stream =
            TFileCluster::CreateMultifileCluster(parts).release()->GetReadStream(true, 0);
        ASSERT_TRUE(request.stream);
    }
    std::unique_ptr<TDemuxSource> source;
    // A failed open has to end the test here, because the source is dereferenced below.
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    EXPECT_TRUE(source->format().ffmpeg);

    const Listing peer = PeerListing(file);
    const Listing ours = OurListing(*source, FlagWidth(peer.packets));
    EXPECT_EQ(ours.streams, peer.streams);
    EXPECT_EQ(ours.duration, peer.duration);
    EXPECT_EQ(ours.packets, peer.packets);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DemuxAgainstFfprobe,
                         ::testing::Values(DemuxCase{"mkv", &test::MediaFixtures::mkv, false},
                                           DemuxCase{"mp4", &test::MediaFixtures::mp4, false},
                                           DemuxCase{"mpegts", &test::MediaFixtures::ts, false},
                                           DemuxCase{"wav", &test::MediaFixtures::wav, false},
                                           DemuxCase{"flac", &test::MediaFixtures::flac, false},
                                           DemuxCase{"ogg", &test::MediaFixtures::ogg, false},
                                           DemuxCase{"mp3", &test::MediaFixtures::mp3, false},
                                           DemuxCase{"mkv_in_two_parts", &test::MediaFixtures::mkv,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refusal must give its own error code and leave the source null. The same noise file serves
// two cases: with an unknown format name the name is refused, and without one the probing of its
// 5000 equal bytes finds no demuxer.
TEST(DemuxSource, RefusesWhatItCannotOpen) {
    test::ScratchFolder scratch;
    const std::string noise = scratch.Write("noise.bin", std::string(5000, '\x5A')).string();
    struct Case {
        const char* name;
        std::string file;
        std::string format;
        int expected;
    } cases[] = {
        {"missing file", scratch.file("missing.mkv"), "", AVERROR(ENOENT)},
        {"no name, no stream", "", "", AVERROR(ENOENT)},
        {"unknown format name", noise, "no-such-format", AVERROR_DEMUXER_NOT_FOUND},
        {"bytes no demuxer knows", noise, "", AVERROR_INVALIDDATA},
    };
    for (Case& c : cases) {
        TDemuxOpenRequest request;
        request.file_name = c.file;
        request.format_name = c.format;
        std::unique_ptr<TDemuxSource> source;
        EXPECT_EQ(TDemuxSource::Open(std::move(request), source), c.expected) << c.name;
        EXPECT_FALSE(source) << c.name;
    }
}

TEST(DemuxSource, OpensVevavuNamesAndForcedFormats) {
    TDemuxOpenRequest request;
    request.file_name = "vevavu:" + test::Fixtures().wav.string();
    request.format_name = "wav";
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    EXPECT_EQ(source->format().name(), "wav");
    ASSERT_EQ(source->streams().size(), 1u);
    EXPECT_EQ(source->streams()[0]->codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);
}

} // namespace demux_source_test
} // namespace pelvor
