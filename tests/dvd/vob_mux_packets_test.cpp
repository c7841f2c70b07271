// Packet chains, VOBU slices and pack building of the VOB muxer, on hand-made packets.
#include "dvd/mux/vob_mux_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "dvd/mux/program_stream.h"
#include "foundation/byte_order.h"

namespace pelvor {
namespace vob_mux_packets_test {

// Times are in ticks of 90 kHz; the default duration of 3600 is one frame at 25 frames a second.
struct PacketSpec {
    std::size_t size;
    std::int64_t dts;
    bool key = false;
    std::int64_t pts = -1; // -1: the dts
    std::int64_t duration = 3600;
};

// A chain of one stream, filled from specs; bytes count up so copies can be checked.
struct Chain {
    TDVDMux4_StreamInfo info;
    TDVDMux4_RawBlock block;
    // Audio tests pass the substream id they expect in the pack. The sound format is filled in for
    // every kind, but it matters to LPCM, where it decides the size of a frame.
    explicit Chain(EDVDMuxStreamKind kind, std::uint8_t id = 0xE0) {
        info.kind = kind;
        info.id = id;
        info.channels = 2;
        info.sample_rate = 48000;
        info.bits_per_sample = 16;
        block.init(info);
    }
    // An ASSERT needs a void function and leaves only this one, so a refused packet is reported
    // here while the calling test goes on.
    void Add(const PacketSpec& spec, std::span<const std::int64_t> chapters = {}) {
        // The pattern begins at the packet's size modulo 256, so packets of different sizes
        // usually open with different bytes: 300 gives 44, 2012 gives 220.
        std::vector<std::uint8_t> bytes(spec.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + spec.size);
        TDVDMux4_InputPacket in;
        in.data = bytes;
        in.dts = spec.dts;
        in.pts = spec.pts < 0 ? spec.dts : spec.pts;
        in.duration = spec.duration;
        in.key_frame = spec.key;
        ASSERT_TRUE(block.store_avpacket(in, chapters));
    }
};

std::vector<std::uint8_t> Pack() {
    return std::vector<std::uint8_t>(kVobPackSize, 0);
}

TEST(VobMuxPackets, PaddingFillsWithAPacketFromSixBytesOn) {
    // A padding packet needs six bytes for its start code and length, so shorter gaps take bare
    // 0xFF bytes. The length field counts what follows it: of 8 bytes, 2 are left, and they are
    // 0xFF.
    const struct {
        std::size_t n;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {6, {0x00, 0x00, 0x01, 0xBE, 0x00, 0x00}},
        {8, {0x00, 0x00, 0x01, 0xBE, 0x00, 0x02, 0xFF, 0xFF}},
        {0, {}},
    };
    for (const auto& c : cases) {
        // One byte more than asked for, preset to 0xAA, shows whether the writer goes past its
        // end; it also gives the zero-length case a valid pointer.
        std::vector<std::uint8_t> out(c.n + 1, 0xAA);
        WriteVobPadding(out.data(), c.n);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + c.n), c.expected) << c.n;
        EXPECT_EQ(out.back(), 0xAA) << "nothing past the padding, n=" << c.n;
    }
}

TEST(VobMuxPackets, VideoSlicesEndAtTheKeyFrameAfterHalfASecondOrAtAChapter) {
    // GOPs of 12 frames at 3600 ticks; with a chapter starting at frame `chapter_frame`.
    const struct {
        const char* name;
        int chapter_frame; // -1: none
        std::size_t expected_count;
        std::int64_t expected_end;
    } cases[] = {
        {"one GOP", -1, 12, 12 * 3600},
        {"chapter key frame after 6 frames", 6, 6, 6 * 3600},
    };
    for (const auto& c : cases) {
        Chain video(EDVDMuxStreamKind::Video);
        std::vector<std::int64_t> chapters = {0};
        // Chapters are given by start time: frame 6 starts at 6 * 3600 = 21600.
        if (c.chapter_frame >= 0) chapters.push_back(c.chapter_frame * 3600);
        for (int f = 0; f < 36; ++f)
            video.Add({100, f * 3600, f % 12 == 0 || f == c.chapter_frame}, chapters);
        TDVDMux4_MuxerQueue queue;
        // The limit is passed by reference and comes back as the end of the slice. It stays at
        // 43200 when the GOP ends there and drops to 21600 when a chapter starts at frame 6.
        std::int64_t max_dts = 43200;
        video.block.select_vobu(queue, max_dts);
        EXPECT_EQ(queue.count, std::int32_t(c.expected_count)) << c.name;
        // `next` is the first packet behind the slice, not a part of it, so its dts is the slice's
        // end.
        ASSERT_NE(queue.next, nullptr) << c.name;
        EXPECT_EQ(queue.next->dts, c.expected_end) << c.name;
        EXPECT_EQ(max_dts, c.expected_end) << c.name;
        // The mark sits on the slice's first packet and says that the chapter ends with this
        // slice.
        EXPECT_EQ(queue.first->chapter_last, c.chapter_frame >= 0) << c.name;
    }
}

TEST(VobMuxPackets, SlicesAreEmptyWhenTheChainStartsAtOrBeyondTheLimit) {
    Chain audio(EDVDMuxStreamKind::Ac3, 0x80);
    audio.Add({100, 50000, true});
    TDVDMux4_MuxerQueue queue;
    // The limit is exclusive: a packet whose dts equals it belongs to a later slice.
    std::int64_t limit = 50000;
    audio.block.select_vobu(queue, limit);
    EXPECT_EQ(queue.first, nullptr);
    Chain other(EDVDMuxStreamKind::Other);
    other.Add({100, 0, true});
    // Here the packet lies well before the limit, so it is the kind alone that keeps it out.
    limit = 90000;
    other.block.select_vobu(queue, limit);
    EXPECT_EQ(queue.first, nullptr);
}

TEST(VobMuxPackets, PackEstimatesFollowEachStreamsPayload) {
    // The AC-3 limit follows from the headers: 2048 less 14 for the pack header, 9 for the PES
    // header, 5 for the PTS and 4 for the substream header leaves 2016. A P-STD field takes 3
    // more, so the same 2016 bytes need a second pack. MPEG audio has no substream header and fits
    // 2017 beside the field; a sub-picture loses one byte to its id and fits 2019.
    const struct {
        EDVDMuxStreamKind kind;
        std::size_t bytes;
        bool p_std;
        int expected;
    } cases[] = {
        {EDVDMuxStreamKind::Lpcm, 2008, false, 1},  {EDVDMuxStreamKind::Lpcm, 2009, false, 2},
        {EDVDMuxStreamKind::Ac3, 2016, false, 1},   {EDVDMuxStreamKind::Ac3, 2016, true, 2},
        {EDVDMuxStreamKind::Mp2, 2017, true, 1},    {EDVDMuxStreamKind::Dts, 2016, false, 1},
        {EDVDMuxStreamKind::Dts, 2017, false, 2},   {EDVDMuxStreamKind::Video, 2015, false, 1},
        {EDVDMuxStreamKind::Video, 2016, false, 2}, {EDVDMuxStreamKind::SubPicture, 2019, false, 1},
    };
    for (const auto& c : cases) {
        Chain chain(c.kind, 0x80);
        // Video: one I picture, which the estimate gives 5 bytes of PTS.
        chain.Add({c.bytes, 0, true});
        if (c.kind == EDVDMuxStreamKind::Video) chain.block.first()->picture.picture_type = 1;
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 90000;
        chain.block.select_vobu(queue, limit);
        queue.write_p_std = c.p_std;
        EXPECT_EQ(queue.compute_MPEG2_packet_count(), c.expected)
            << int(c.kind) << " " << c.bytes << " " << c.p_std;
        // The estimate is returned and also kept in the queue, where the building of packs works
        // with it.
        EXPECT_EQ(queue.sector_count, c.expected);
    }
}

TEST(VobMuxPackets, SelectPrefersAnUnstartedVideoKeyFrameThenDecodeOrder) {
    Chain video(EDVDMuxStreamKind::Video);
    Chain audio(EDVDMuxStreamKind::Ac3, 0x80);
    video.Add({4000, 3600, true});
    audio.Add({500, 0, true});
    TDVDMux4_MuxerQueue vq, aq;
    std::int64_t limit = 90000;
    video.block.select_vobu(vq, limit);
    // Set again because the first call may have shortened it to the end of the video slice.
    limit = 90000;
    audio.block.select_vobu(aq, limit);
    // select() judges a queue by its current packet, so that has to be set before queues are
    // compared.
    vq.current = vq.first;
    aq.current = aq.first;
    // Each call replaces `best` if its own queue should go first. Starting from null and asking
    // the queues in turn leaves the winner.
    TDVDMux4_MuxerQueue* best = nullptr;
    aq.select(best);
    vq.select(best);
    EXPECT_EQ(best, &vq) << "an unstarted key frame goes before any audio";
    // Once started, the video packet's time is its dts plus what was written: 3600 + 1800,
    // still before the audio's 0 + 12000.
    vq.current->read_pos = 2000;
    best = nullptr;
    aq.select(best);
    vq.select(best);
    EXPECT_EQ(best, &vq);
    // With its 4000 bytes written the video would stand at 3600 + 3600 = 7200, still before the
    // audio's 12000. The audio wins because a queue with nothing left to write is passed over.
    vq.current->read_pos = 4000;
    best = nullptr;
    vq.select(best);
    aq.select(best);
    EXPECT_EQ(best, &aq);
    aq.current->read_pos = 500;
    best = nullptr;
    aq.select(best);
    EXPECT_EQ(best, nullptr) << "an exhausted queue takes no part";
}

// Builds packs of one queue until it is empty; answers the packs.
std::vector<std::vector<std::uint8_t>> BuildAll(TDVDMux4_MuxerQueue& queue, std::int64_t offset) {
    std::vector<std::vector<std::uint8_t>> packs;
    // Building starts at the current packet, so it is set to the slice's first one. The loop then
    // ends when the builder reports that it made no pack, and that last buffer is dropped.
    queue.current = queue.first;
    queue.compute_MPEG2_packet_count();
    queue.sector_count += 100; // the estimate is not under test here
    for (std::uint32_t lba = 1;; ++lba) {
        std::vector<std::uint8_t> pack = Pack();
        TRawSector_MuxInfo info;
        info.lba = lba;
        // The builder writes straight into this buffer, which is new and zeroed for each pack.
        info.pack_data = pack.data();
        if (!queue.build_MPEG2_Packet(info, offset)) break;
        packs.push_back(pack);
    }
    return packs;
}

// The PES packet of a pack: stream id, header data length and the payload after it.
struct PesView {
    std::uint8_t id;
    // Counts the bytes after the length field, which ends at byte 20; the packet therefore ends at
    // 20 + length, and padding may follow.
    std::uint16_t length;
    // The second flag byte: 0x80 for a PTS, 0x40 for a DTS, 0x01 for the extension that holds the
    // P-STD field.
    std::uint8_t flags;
    std::uint8_t header_length;
    std::size_t payload; // offset of the first byte after the PES header
};
// The offsets assume a pack header of 14 bytes without stuffing. The PES start code follows at 14
// with its id at 17, the length at 18, the flags at 20 and 21, and the header data length at 22.
// With 13 bytes of header data the payload starts at 36.
PesView ViewPes(const std::vector<std::uint8_t>& pack) {
    return {pack[17], LoadBE16(&pack[18]), pack[21], pack[22], std::size_t(23 + pack[22])};
}

// MPEG audio and DTS frames go into packs whole where they fit, so their packs are counted by
// frames, not bytes: the estimate is the packs the builder makes, or the slice's sound would
// be cut short and follow its pictures a VOBU late.
TEST(VobMuxPackets, WholeFrameEstimatesAreThePacksBuilt) {
    // The counts follow from the room in a pack. Three frames of 576 bytes make 1728 and a fourth
    // would not fit, so seven frames need 3 + 3 + 1. Two of 1010 make 2020, which the P-STD field
    // cuts to 2017, so the second moves on. Two DTS frames of 4096 are 8192 bytes, more than the
    // 8084 that four packs without time stamps could take.
    const struct {
        const char* name;
        EDVDMuxStreamKind kind;
        std::size_t frame;
        int frames;
        bool p_std;
        std::size_t expected;
    } cases[] = {
        {"MPEG audio of 384 kbit/s: a frame to a pack", EDVDMuxStreamKind::Mp2, 1152, 3, true, 3},
        {"MPEG audio of 192 kbit/s: three to a pack", EDVDMuxStreamKind::Mp2, 576, 7, false, 3},
        {"MPEG audio filling the first pack but for its P-STD field", EDVDMuxStreamKind::Mp2, 1010,
         2, true, 2},
        {"DTS of 768 kbit/s: two to a pack", EDVDMuxStreamKind::Dts, 1006, 4, true, 2},
        {"DTS stuffed after two frames", EDVDMuxStreamKind::Dts, 900, 5, false, 3},
        {"DTS frames larger than a pack", EDVDMuxStreamKind::Dts, 4096, 2, true, 5},
    };
    for (const auto& c : cases) {
        Chain chain(c.kind, c.kind == EDVDMuxStreamKind::Mp2 ? 0xC0 : 0x88);
        for (int f = 0; f < c.frames; ++f)
            chain.Add({c.frame, f * 2880, true});
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 90000;
        chain.block.select_vobu(queue, limit);
        queue.write_p_std = c.p_std;
        // The estimate is checked before BuildAll raises it, so the number of packs built is an
        // independent count.
        EXPECT_EQ(queue.compute_MPEG2_packet_count(), int(c.expected)) << c.name;
        EXPECT_EQ(BuildAll(queue, 0).size(), c.expected) << c.name;
    }
}

TEST(VobMuxPackets, FirstVideoPackCarriesPtsDtsAndPStdLaterPacksNone) {
    Chain video(EDVDMuxStreamKind::Video);
    // A pts that differs from the dts makes the header carry both stamps. Their 10 bytes and the 3
    // of the P-STD field give a header length of 13 and leave 2012 bytes for the first pack. Later
    // packs have room for 2025, so 5000 bytes split into 2012, 2025 and 963.
    video.Add({5000, 0, true, 3600});
    TDVDMux4_MuxerQueue queue;
    std::int64_t limit = 90000;
    video.block.select_vobu(queue, limit);
    queue.write_p_std = true;
    const auto packs = BuildAll(queue, 22254);
    ASSERT_EQ(packs.size(), 3u);
    const PesView first = ViewPes(packs[0]);
    EXPECT_EQ(first.id, 0xE0);
    EXPECT_EQ(first.flags, 0xC1) << "PTS, DTS and the extension";
    EXPECT_EQ(first.header_length, 13);
    // The builder clears the request once the field is written, which keeps it out of the later
    // packs.
    EXPECT_FALSE(queue.write_p_std);
    for (std::size_t k = 1; k < packs.size(); ++k) {
        const PesView later = ViewPes(packs[k]);
        EXPECT_EQ(later.id, 0xE0) << k;
        EXPECT_EQ(later.flags, 0x00) << k;
        EXPECT_EQ(later.header_length, 0) << k;
    }
    // Every byte of the packet arrives in order.
    std::vector<std::uint8_t> joined;
    for (const auto& pack : packs) {
        const PesView pes = ViewPes(pack);
        // Cutting at the PES packet's end leaves out the padding behind the last bytes.
        joined.insert(joined.end(), pack.begin() + pes.payload, pack.begin() + 20 + pes.length);
    }
    EXPECT_EQ(joined, video.block.first()->data);
}

TEST(VobMuxPackets, AVideoPacketStartingAPackGetsAHeaderWithoutTimeStamps) {
    // The first packet fills its pack exactly (2048 - 14 - 19 - 3), the second, neither
    // first nor key frame, starts the next pack.
    Chain video(EDVDMuxStreamKind::Video);
    video.Add({2012, 0, true});
    video.Add({300, 3600, false});
    TDVDMux4_MuxerQueue queue;
    std::int64_t limit = 90000;
    video.block.select_vobu(queue, limit);
    queue.write_p_std = true;
    const auto packs = BuildAll(queue, 0);
    ASSERT_EQ(packs.size(), 2u);
    // The start code must stand directly behind the 14-byte pack header, although the packet gets
    // no stamps.
    EXPECT_EQ(LoadBE32(&packs[1][14]), 0x000001E0u);
    EXPECT_EQ(ViewPes(packs[1]).header_length, 0);
    // The first payload byte has to be the second packet's own, which shows that nothing of the
    // first one spilled over.
    EXPECT_EQ(packs[1][ViewPes(packs[1]).payload], video.block.first()->next->data[0]);
}

TEST(VobMuxPackets, AudioPayloadHeadersCountFramesAndPointAtTheFirst) {
    // AC-3 frames of 1000 bytes: the first pack holds frames 1, 2 and the start of 3.
    Chain ac3(EDVDMuxStreamKind::Ac3, 0x81);
    for (int f = 0; f < 4; ++f)
        ac3.Add({1000, f * 2880, true});
    TDVDMux4_MuxerQueue queue;
    std::int64_t limit = 90000;
    ac3.block.select_vobu(queue, limit);
    const auto packs = BuildAll(queue, 0);
    ASSERT_EQ(packs.size(), 2u);
    const PesView first = ViewPes(packs[0]);
    EXPECT_EQ(first.id, 0xBD);
    EXPECT_EQ(packs[0][first.payload], 0x81);
    EXPECT_EQ(packs[0][first.payload + 1], 3) << "frames starting in the pack";
    // The pointer counts from the byte after itself, starting at 1, so 1 means that a frame begins
    // right behind the substream header.
    EXPECT_EQ(LoadBE16(&packs[0][first.payload + 2]), 1);
    const PesView second = ViewPes(packs[1]);
    EXPECT_EQ(packs[1][second.payload + 1], 1);
    // The fourth frame starts after the rest of the third.
    const std::size_t rest = 3000 - (2048 - first.payload - 4);
    EXPECT_EQ(LoadBE16(&packs[1][second.payload + 2]), rest + 1);
    EXPECT_EQ(second.flags & 0x80, 0x80) << "the PTS of the frame that starts here";
}

TEST(VobMuxPackets, LpcmFirstAccessPointsAtTheFirstFrameOnTheStreamsGrid) {
    // 48 kHz stereo 16-bit: 320 bytes per 1/600 s. Packets of 1000 bytes end off the grid.
    const struct {
        std::int64_t muxed_before;
        std::uint16_t pointer;
        std::uint8_t frame_number;
    } cases[] = {{0, 4, 0}, {1000, 284, 3}, {6400, 4, 0}, {6399, 5, 19}};
    for (const auto& c : cases) {
        Chain lpcm(EDVDMuxStreamKind::Lpcm, 0xA0);
        lpcm.Add({1000, 0, true});
        // Puts the stream at a chosen place on its frame grid, as if earlier slices had been
        // written.
        lpcm.block.muxed_size = c.muxed_before;
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 90000;
        lpcm.block.select_vobu(queue, limit);
        const auto packs = BuildAll(queue, 0);
        ASSERT_EQ(packs.size(), 1u);
        const PesView pes = ViewPes(packs[0]);
        EXPECT_GE(pes.header_length, 10);
        EXPECT_EQ(packs[0][pes.payload], 0xA0);
        EXPECT_EQ(packs[0][pes.payload + 1], 1000 / 320);
        EXPECT_EQ(LoadBE16(&packs[0][pes.payload + 2]), c.pointer) << c.muxed_before;
        EXPECT_EQ(packs[0][pes.payload + 4], c.frame_number) << c.muxed_before;
        EXPECT_EQ(packs[0][pes.payload + 5], 0x01) << "16 bits, 48 kHz, 2 channels";
        // The builder moves the position on by what it wrote, so that the next slice continues on
        // the same grid.
        EXPECT_EQ(lpcm.block.muxed_size, c.muxed_before + 1000);
    }
}

TEST(VobMuxPackets, WholeFramesStayWholeAndFramesLargerThanAPackGoAcross) {
    // DTS frames: 1000 bytes fit whole, 2048 bytes (1536 kbit/s) cannot fit any pack.
    const struct {
        std::size_t frame;
        std::size_t frames;
        std::size_t packs;
    } cases[] = {{1000, 4, 2}, {2048, 3, 4}};
    for (const auto& c : cases) {
        Chain dts(EDVDMuxStreamKind::Dts, 0x88);
        for (std::size_t f = 0; f < c.frames; ++f)
            dts.Add({c.frame, std::int64_t(f) * 960, true});
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 90000;
        dts.block.select_vobu(queue, limit);
        const auto packs = BuildAll(queue, 0);
        EXPECT_EQ(packs.size(), c.packs) << c.frame;
        std::size_t carried = 0;
        for (const auto& pack : packs) {
            const PesView pes = ViewPes(pack);
            // What a pack carries runs from the payload's start to the packet's end, less the 4
            // bytes of substream header.
            carried += 20 + pes.length - pes.payload - 4;
        }
        EXPECT_EQ(carried, c.frame * c.frames) << c.frame;
        EXPECT_EQ(dts.block.last()->remaining(), 0u) << c.frame;
    }
}

TEST(VobMuxPackets, AudioCompletesTheLastPackOnlyWithinItsChapter) {
    // After the 1500 bytes of the first frame a pack has room for 500 more. The second frame lies
    // outside the slice but may fill that room while its chapter is the same; with a chapter
    // starting at its own dts of 2880 it must wait.
    const struct {
        const char* name;
        std::int64_t second_chapter; // start of chapter 2
        std::size_t bytes_in_pack;
    } cases[] = {{"same chapter", 1'000'000, 1500 + 500}, {"next chapter", 2880, 1500}};
    for (const auto& c : cases) {
        Chain audio(EDVDMuxStreamKind::Ac3, 0x80);
        const std::vector<std::int64_t> chapters = {0, c.second_chapter};
        audio.Add({1500, 0, true}, chapters);
        audio.Add({500, 2880, true}, chapters);
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 2880; // the slice holds the first frame only
        audio.block.select_vobu(queue, limit);
        // Makes sure the second frame could come only from behind the slice.
        ASSERT_EQ(queue.count, 1) << c.name;
        const auto packs = BuildAll(queue, 0);
        ASSERT_EQ(packs.size(), 1u) << c.name;
        const PesView pes = ViewPes(packs[0]);
        EXPECT_EQ(20 + pes.length - pes.payload - 4, c.bytes_in_pack) << c.name;
    }
}

// The slice holds one frame of 3000 bytes, its tail opening the second pack; the frame after
// it may complete that pack, and stamp it, only within the same chapter.
TEST(VobMuxPackets, APackOpeningOnAFramesTailTakesTheNextFramesStampOnlyInItsChapter) {
    const struct {
        const char* name;
        std::int64_t second_chapter;
        bool stamped;
    } cases[] = {{"same chapter", 1'000'000, true}, {"next chapter", 2880, false}};
    for (const auto& c : cases) {
        Chain audio(EDVDMuxStreamKind::Ac3, 0x80);
        const std::vector<std::int64_t> chapters = {0, c.second_chapter};
        audio.Add({3000, 0, true}, chapters);
        audio.Add({500, 2880, true}, chapters);
        TDVDMux4_MuxerQueue queue;
        std::int64_t limit = 2880;
        audio.block.select_vobu(queue, limit);
        const auto packs = BuildAll(queue, 1000);
        ASSERT_EQ(packs.size(), 2u) << c.name;
        const PesView tail = ViewPes(packs[1]);
        // The tail itself starts no frame and so brings no PTS; a stamp can come only from the
        // frame added after it.
        EXPECT_EQ((tail.flags & 0x80) != 0, c.stamped) << c.name;
        if (c.stamped) {
            std::array<std::uint8_t, 5> pts{};
            // The offset given to the builder is added to the stream's time, so the stamp is 3880.
            // It is the first optional field and stands at byte 23.
            EncodePtsField(pts, kPtsOnlyPrefix, 2880 + 1000);
            EXPECT_TRUE(std::equal(pts.begin(), pts.end(), packs[1].begin() + 23)) << c.name;
        }
    }
}

TEST(VobMuxPackets, PulldownFlagsFollowTheThreeTwoCadence) {
    // A picture with a sequence header, sequence extension and picture coding extension.
    const std::vector<std::uint8_t> picture = {
        0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0,    0, 0, 0,  // sequence header
        0, 0, 1, 0xB5, 0x14, 0x8A, 0,    1,    0,    0,        // sequence extension
        0, 0, 1, 0x00, 0,    0x0F, 0xFF, 0xF8,                 // picture header
        0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0xC2, 0x00, 0, 0, 0}; // picture coding ext.
    // The four flag pairs show 3, 2, 3 and 2 fields, 10 for four pictures. A picture of three
    // fields ends on the field it began with, so the next must begin with the other one: picture 0
    // starts with the bottom field and repeats it, and picture 1 then starts with the top field.
    const struct {
        int n;
        std::uint8_t flags; // TFF | RFF
    } cases[] = {{0, 0x02}, {1, 0x80}, {2, 0x82}, {3, 0x00}};
    for (const auto& c : cases) {
        TDVDMux4_StreamInfo info;
        info.kind = EDVDMuxStreamKind::Video;
        TDVDMux4_RawPacket p;
        p.stream = &info;
        // A fresh copy for each case, since the flags are rewritten in place. The sample has both
        // flags set, so the cases also show that they are cleared.
        p.data = picture;
        p.picture.display_picture_number = c.n;
        ASSERT_TRUE(p.apply_pulldown(4, 2.5)) << c.n;
        EXPECT_EQ(p.data[7] & 0x0F, 4) << "frame rate code";
        EXPECT_EQ(p.data[17] & 0x08, 0) << "progressive_sequence cleared";
        EXPECT_EQ(p.data[37] & 0x82, c.flags) << c.n;
        EXPECT_EQ(p.data[37] & 0x7D, 0xC2 & 0x7D) << "other bits kept";
        EXPECT_EQ(p.data[38] & 0x80, 0x80) << "progressive_frame";
    }
    // Cut short inside the picture coding extension: nothing past the data is touched.
    TDVDMux4_StreamInfo info;
    TDVDMux4_RawPacket cut;
    cut.stream = &info;
    // 36 bytes end just before the last byte ahead of the flags, which would stand at index 37.
    cut.data.assign(picture.begin(), picture.begin() + 36);
    EXPECT_FALSE(cut.apply_pulldown(4, 2.5));
}

TEST(VobMuxPackets, SequenceEndIsAppendedOnce) {
    TDVDMux4_RawPacket p;
    p.data = {1, 2, 3};
    p.append_sequence_end();
    // The second call finds the end code already there and leaves the data alone, so the call may
    // be repeated.
    p.append_sequence_end();
    EXPECT_EQ(p.data, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 1, 0xB7}));
}

TEST(VobMuxPackets, ChainsRefuseTimesNoDiscCanHoldAndReleaseWrittenPackets) {
    Chain video(EDVDMuxStreamKind::Video);
    const std::uint8_t byte = 0;
    TDVDMux4_InputPacket in;
    in.data = std::span(&byte, 1);
    // One tick past the largest time a chain accepts.
    in.pts = in.dts = kDVDMuxMaxTime + 1;
    EXPECT_FALSE(video.block.store_avpacket(in, {}));
    // The time is still out of range here, yet the call succeeds: a packet without data is
    // accepted and not stored.
    in.data = {};
    EXPECT_TRUE(video.block.store_avpacket(in, {})) << "an empty packet is ignored";
    EXPECT_TRUE(video.block.empty());
    video.Add({10, 0, true});
    video.Add({10, 3600, false});
    EXPECT_EQ(video.block.last_key_dts(), 0);
    // A packet counts as written when its read position reaches its size; only then does
    // free_rawpackets drop it.
    video.block.first()->read_pos = 10;
    video.block.free_rawpackets();
    ASSERT_FALSE(video.block.empty());
    EXPECT_EQ(video.block.first()->dts, 3600);
    // The packet that moves up to the front must not point back to the one released.
    EXPECT_EQ(video.block.first()->prev, nullptr);
    // The key frame went with the released packet, and the largest value stands for a chain that
    // holds none.
    EXPECT_EQ(video.block.last_key_dts(), std::numeric_limits<std::int64_t>::max());
}

} // namespace vob_mux_packets_test
} // namespace pelvor
