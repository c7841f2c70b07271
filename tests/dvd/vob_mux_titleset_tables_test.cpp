// The IFO tables a title set builds from the VOBs, cells and VOBUs it recorded: domains are
// laid out by hand here, the way the muxer records them, so every sector and time is known.
#include <gtest/gtest.h>

#include <array>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "dvd/ifo/cell_address_table.h"
#include "dvd/ifo/ifo_video_attributes.h"
#include "dvd/ifo/pgc_info_tables.h"
#include "dvd/ifo/time_map.h"
#include "dvd/ifo/title_search_tables.h"
#include "dvd/ifo/vobu_address_map.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "media/av_owners.h"
#include "tests/common/recording_log.h"
#include "tests/dvd/titleset_domain.h"

namespace pelvor {
namespace vob_mux_titleset_tables_test {

using dvd_test::Domain;
using dvd_test::kHalfSecond;

// One VOB of three cells of 2, 3 and 4 VOBUs of 10 sectors.
void AddThreeCells(Domain& domain) {
    // Each cell gets its own chapter, c, while cell ids count from 1. Laid end to end at 10
    // sectors a VOBU, the cells start at sectors 0, 20 and 50 and the VOB ends with sector 89. The
    // expected values of the next test rest on these numbers, so a change here changes them too.
    const int vobus[] = {2, 3, 4};
    for (int c = 0; c < 3; ++c) {
        domain.AddCell(1, std::uint8_t(c + 1), c);
        domain.AddVobus(vobus[c]);
    }
}

TEST(TitlesetTables, AThreeCellTitleGivesThreeAddressesProgramsAndParts) {
    Domain domain;
    AddThreeCells(domain);
    const TDVDMux4_titleset& ts = domain.titleset;

    TCell_Address_Table cadt;
    ts.Build_CELL_ADRESS_TABLE(cadt);
    EXPECT_EQ(cadt.NumberOfVOBs(), 1);
    ASSERT_EQ(cadt.NumberOfCells(), 3u);
    // An end is the last sector a cell owns, while last_vobus holds the start of its last VOBU:
    // cell 2 takes sectors 20 to 49 and its third VOBU starts at 40.
    const std::uint32_t starts[] = {0, 20, 50};
    const std::uint32_t ends[] = {19, 49, 89};
    const std::uint32_t last_vobus[] = {10, 40, 80};
    // A cell of three VOBUs lasts 37.5 frames, and the half frame is dropped.
    const std::uint32_t frames[] = {25, 37, 50}; // 1, 1.5 and 2 s at 25 frames/s
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cadt.GetVOBIdn(i), 1) << i;
        EXPECT_EQ(cadt.GetCellIdn(i), i + 1) << i;
        EXPECT_EQ(cadt.GetStartingSectorWithinVOB(i), starts[i]) << i;
        EXPECT_EQ(cadt.GetEndingSectorWithinVOB(i), ends[i]) << i;
    }

    TVOBU_Address_Map admap;
    ts.Build_VOBU_ADMAP_TABLE(admap);
    ASSERT_EQ(admap.Count(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(admap.GetVOBUStartingSectorWithinVob(i), std::uint32_t(10 * i)) << i;

    TTitle_Program_Chain_Table pgcit;
    TVTS_PTT_SRPT_Table ptt;
    // The number passed last comes back as the chain's count of pre commands.
    TPGC_Table* pgc = ts.Build_PGC(pgcit, ptt, 11);
    ASSERT_NE(pgc, nullptr);
    EXPECT_TRUE(pgcit.Fits());
    EXPECT_EQ(pgc->NumberOfPrograms(), 3);
    EXPECT_EQ(pgc->NumberOfCells(), 3);
    EXPECT_EQ(pgc->CtNumberOfPreCommands(), 11);
    // 25 + 37 + 50 frames, which is also the title's 4.5 s, 112.5 frames, rounded down.
    EXPECT_EQ(pgc->PlaybackTime(), 112u);
    // 112 frames are 4 s and 12 frames, so the frame digits read 0x12 beneath the flag.
    EXPECT_EQ(pgc->GetBytes(7), 0x40 | 0x12) << "PAL flag and BCD frames";
    // The first cell's type differs from that of the cells after it.
    const std::uint8_t types[] = {0x02, 0x08, 0x08};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pgc->GetPmEntryCellNumber(i), i + 1) << i;
        EXPECT_EQ(pgc->GetCpiCellType(i), types[i]) << i;
        EXPECT_EQ(pgc->GetCpiCellPlaybackTime(i), frames[i]) << i;
        EXPECT_EQ(pgc->GetCpiFirstVOBUStartSector(i), starts[i]) << i;
        EXPECT_EQ(pgc->GetCpiLastVOBUStartSector(i), last_vobus[i]) << i;
        EXPECT_EQ(pgc->GetCpiLastVOBUEndSector(i), ends[i]) << i;
        EXPECT_EQ(pgc->GetCpoVobID(i), 1) << i;
        EXPECT_EQ(pgc->GetCpoCellID(i), i + 1) << i;
    }
    EXPECT_NE(pgc->GetColorLookupTable(0), 0u) << "a default palette";
    EXPECT_EQ(ptt.NumberOfTitles(), 1);
    ASSERT_EQ(ptt.NumberOfParts(), 3u);
    // The parts share chain 1 and differ in their program number, which counts from 1 as the cells
    // do.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ptt.GetPGCN(i), 1) << i;
        EXPECT_EQ(ptt.GetPGN(i), i + 1) << i;
    }
}

TEST(TitlesetTables, CellListsFollowTheGivenVobsAndSkipMissingOnes) {
    Domain domain;
    domain.AddCell(1, 1, 0);
    domain.AddVobus(1);
    domain.AddCell(2, 1, 1);
    domain.AddVobus(1);
    domain.AddCell(2, 2, 2);
    domain.AddVobus(1);
    const TDVDMux4_titleset& ts = domain.titleset;

    // The null entry shows that the call replaces what the list held; had it appended, the size
    // would be 4.
    std::vector<TDVDMux4_Cell*> list{nullptr};
    // The list follows this order and not the order of recording, so the cells of VOB 2 come
    // before the one of VOB 1. VOB 9 was not recorded and adds nothing.
    const std::uint16_t ids[] = {2, 9, 1};
    ASSERT_EQ(ts.Build_Cell_List(&list, ids), 3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], ts.GetCell(2, 1));
    EXPECT_EQ(list[1], ts.GetCell(2, 2));
    EXPECT_EQ(list[2], ts.GetCell(1, 1));
    // Without a list the call just counts, and without ids it takes the whole domain.
    EXPECT_EQ(ts.Build_Cell_List(nullptr), 3);
    const std::uint16_t missing[] = {7};
    // When no id matches, the list is emptied, so the cells of the call before cannot linger in
    // it.
    EXPECT_EQ(ts.Build_Cell_List(&list, missing), 0);
    EXPECT_TRUE(list.empty());
}

TEST(TitlesetTables, ATitleChainHoldsAtMost255Cells) {
    for (const int cells : {255, 256}) {
        Domain domain;
        for (int c = 0; c < cells; ++c) {
            // Cell ids are bytes from 1 to 255, so the 256th cell (c = 255) becomes cell 1 of VOB
            // 2. Left in VOB 1, its id would wrap to 0.
            domain.AddCell(std::uint16_t(1 + c / 255), std::uint8_t(1 + c % 255), c);
            domain.AddVobus(1, 1);
        }
        // Set up before Build_PGC runs, so that its message is caught.
        test::RecordingLog log;
        TTitle_Program_Chain_Table pgcit;
        TVTS_PTT_SRPT_Table ptt;
        const TPGC_Table* pgc = domain.titleset.Build_PGC(pgcit, ptt, 11);
        // 255 cells must pass without a message. One more gives a null chain and a single error
        // naming the count, rather than a chain cut short.
        if (cells == 255) {
            ASSERT_NE(pgc, nullptr);
            EXPECT_EQ(pgc->NumberOfCells(), 255);
            EXPECT_EQ(ptt.NumberOfParts(), 255u);
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_EQ(pgc, nullptr);
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Lines()[0].kind, LK_ERROR);
            EXPECT_NE(log.Lines()[0].text.find("256 cells"), std::string::npos);
        }
    }
}

TEST(TitlesetTables, AnEmptyDomainGetsAnEmptyChainOfOneFrame) {
    Domain domain;
    TTitle_Program_Chain_Table pgcit;
    TVTS_PTT_SRPT_Table ptt;
    // A domain without cells still gets a chain, and its playback time is 1 frame instead of 0.
    TPGC_Table* pgc = domain.titleset.Build_PGC(pgcit, ptt, 0);
    ASSERT_NE(pgc, nullptr);
    EXPECT_EQ(pgc->NumberOfCells(), 0);
    EXPECT_EQ(pgc->PlaybackTime(), 1u);
    EXPECT_EQ(ptt.NumberOfParts(), 0u);
}

TEST(TitlesetTables, TheTimeMapPointsAtTheVobuPlayingEachUnit) {
    // Two chapters of 60 VOBUs: 59.5 s from the first VOBU's start to the last one's.
    Domain domain;
    domain.AddCell(1, 1, 0);
    domain.AddVobus(60, 3);
    domain.AddCell(1, 2, 1);
    domain.AddVobus(60, 3);
    TTime_Map tmap;
    // The 59.5 s hold 19 whole units of 3 s, and the map has one entry fewer.
    ASSERT_EQ(domain.titleset.Build_TIME_MAP(tmap, 3), 18);
    EXPECT_TRUE(tmap.Fits());
    EXPECT_EQ(tmap.NumberOfProgramChains(), 1);
    EXPECT_EQ(tmap.GetTimeUnit(0), 3);
    ASSERT_EQ(tmap.GetNumberOfEntries(0), 18);
    // Entry k stands for the time 3 (k + 1) s: entry 0 is VOBU 6 at sector 18, and entry 17, at 54
    // s, is VOBU 108 at sector 324.
    for (int k = 0; k < 18; ++k) {
        // VOBU 6 (k + 1) covers [3 (k + 1), 3 (k + 1) + 0.5) s.
        const std::uint32_t lba = 3u * 6 * std::uint32_t(k + 1);
        // The top bit is masked off because it is not part of the sector. The flag is checked
        // apart, below: entry 8 points at VOBU 54 and entry 9 at VOBU 60.
        EXPECT_EQ(tmap.GetSectorOffsetOfNearestVOBU(0, k) & 0x7FFFFFFF, lba) << k;
        // The entry before the first one of the second chapter (VOBU 60) is flagged.
        EXPECT_EQ(tmap.GetDiscontinuity(0, k), k == 8) << k;
    }
}

TEST(TitlesetTables, ADomainShorterThanTwoUnitsGetsNoTimeMap) {
    // The results fit the whole units between the first and last VOBU starts, less one: 7 VOBUs
    // span 3 s and 12 span 5.5 s, which both give 1 - 1 = 0, and a single VOBU spans nothing and
    // gives -1. Without VOBUs the result is 0.
    const struct {
        int vobus;
        int wanted;
    } cases[] = {{0, 0}, {1, -1}, {7, 0}, {12, 0}};
    for (const auto& c : cases) {
        Domain domain;
        domain.AddCell(1, 1, 0);
        domain.AddVobus(c.vobus);
        TTime_Map tmap;
        EXPECT_EQ(domain.titleset.Build_TIME_MAP(tmap, 3), c.wanted) << c.vobus;
        EXPECT_TRUE(tmap.Empty()) << c.vobus;
    }
}

// Registers streams the way `prepare` does: audio and sub-picture slots by stream id.
struct Streams {
    // Owns the streams that Add returns by reference, so a reference must not be kept longer than
    // this object.
    const TAvFormatContextPtr ctx{avformat_alloc_context()};
    // Earlier references stay valid when a stream is added, since libavformat allocates each
    // AVStream on its own. With 0 channels the layout is left alone, and a null language leaves no
    // tag.
    AVStream& Add(AVMediaType type, AVCodecID codec, int id, int channels, const char* language) {
        AVStream* st = avformat_new_stream(ctx.get(), nullptr);
        st->id = id;
        st->codecpar->codec_type = type;
        st->codecpar->codec_id = codec;
        if (channels > 0) av_channel_layout_default(&st->codecpar->ch_layout, channels);
        if (language) av_dict_set(&st->metadata, "language", language, 0);
        return *st;
    }
};

TEST(TitlesetTables, AudioAndSubPictureAttributesDescribeTheUsedSlots) {
    // False makes a domain that is not PAL: Standard() reads 0 below, where the default domain
    // reads 1.
    Domain domain(false);
    TDVDMux4_titleset& ts = domain.titleset;
    ts.SetResolution_code(ORM_HALF_D1);
    ts.SetFilm(true);
    Streams streams;
    // Ids 0 and 2 leave slot 1 free, so the tables must show a gap there rather than move the
    // second stream up.
    ASSERT_TRUE(ts.register_audio(streams.Add(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0, 6, "eng")));
    ASSERT_TRUE(
        ts.register_audio(streams.Add(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_DVD, 2, 2, nullptr)));
    ASSERT_TRUE(ts.register_subtt(
        streams.Add(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 1, 0, "fre")));

    // Filled with 0xEE, so that the zeros expected in free slots prove that Build_Video_Attributes
    // wrote them.
    std::vector<std::uint8_t> image(TIFOVideoAttributes::BlockSize, 0xEE);
    TIFOVideoAttributes attr;
    attr.SetTableBase(image.data(), image.size());
    ts.Build_Video_Attributes(attr, false, false);
    EXPECT_EQ(attr.CodingMode(), 1u);
    EXPECT_EQ(attr.Standard(), 0u);
    EXPECT_EQ(attr.Resolution(), 2u);
    EXPECT_TRUE(attr.Film());
    EXPECT_EQ(attr.NumberOfAudioStreams(), 2);
    using Entry = std::array<std::uint8_t, 8>;
    // The low three bits of the second byte hold the channel count less one: 5 for six channels, 1
    // for two. The three-letter language tag comes out as two letters, and the stream without a
    // tag has zeros there.
    const Entry audio[] = {
        {0x04, 0xC5, 'e', 'n', 0, 0, 0, 0}, {}, {0x80, 0x01, 0, 0, 0, 0, 0, 0}, {}};
    for (int k = 0; k < 4; ++k) {
        Entry got{};
        std::copy_n(attr.GetAudioAttributesPtr(k), 8, got.begin());
        EXPECT_EQ(got, audio[k]) << k;
    }
    EXPECT_EQ(attr.NumberOfsubpicStreams(), 1);
    // The first byte is 1 when the stream names a language; without one it is 0, as the next test
    // checks.
    const std::uint8_t sub[] = {0x01, 0, 'f', 'r', 0, 0};
    EXPECT_TRUE(std::equal(sub, sub + 6, attr.GetSubTAttributesPtr(1)));
    EXPECT_TRUE(std::all_of(attr.GetSubTAttributesPtr(0), attr.GetSubTAttributesPtr(0) + 6,
                            [](std::uint8_t b) { return b == 0; }));

    // Leaving out the streams clears the counts and keeps the entries.
    ts.Build_Video_Attributes(attr, true, true);
    EXPECT_EQ(attr.NumberOfAudioStreams(), 0);
    EXPECT_EQ(attr.NumberOfsubpicStreams(), 0);
    EXPECT_EQ(attr.GetAudioAttributesPtr(0)[1], 0xC5);

    TTitle_Program_Chain_Table pgcit;
    TVTS_PTT_SRPT_Table ptt;
    const TPGC_Table* pgc = ts.Build_PGC(pgcit, ptt, 0);
    ASSERT_NE(pgc, nullptr);
    // The top bit marks a used slot and the slot number is added in the high byte: slot 2 gives
    // 0x8000 | 2 << 8 = 0x8200.
    const std::uint16_t controls[] = {0x8000, 0, 0x8200, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pgc->GetAudioStreamControl(k), controls[k]) << k;
    // Slot 1 as 0x80000000 | 1 << 24 | 1, the form that the narrow case has in the next test.
    EXPECT_EQ(pgc->GetSubStreamControl(1), 0x81000001u);
    EXPECT_EQ(pgc->GetSubStreamControl(0), 0u);
}

TEST(TitlesetTables, DisplayModesSetAspectAutomaticConversionsAndSubPictureNumbers) {
    // For stream 3 the narrow mode puts the number in bits 24 and 0 of control, 0x83000003, and
    // the wide modes put it in bits 16 and 8, 0x80030300. A wide mode that names an automatic
    // conversion disables the other one, the unspecified mode disables neither and the narrow mode
    // both.
    const struct {
        EDVDDisplayMode mode;
        unsigned aspect;
        bool no_pan_scan;
        bool no_letterbox;
        bool letterboxed; // from an image that had it set
        std::uint32_t control;
    } cases[] = {
        {DVDDM_NARROW, 0, true, true, false, 0x80000000u | 3u << 24 | 3u},
        {DVDDM_WIDE_AUTO_LETTERBOXED, 3, true, false, true, 0x80000000u | 3u << 16 | 3u << 8},
        {DVDDM_WIDE_AUTO_PANSCAN, 3, false, true, true, 0x80000000u | 3u << 16 | 3u << 8},
        {DVDDM_WIDE_UNSPECIFIED, 3, false, false, true, 0x80000000u | 3u << 16 | 3u << 8},
    };
    for (const auto& c : cases) {
        Domain domain;
        TDVDMux4_titleset& ts = domain.titleset;
        ts.SetDisplay_mode(c.mode);
        Streams streams;
        ASSERT_TRUE(ts.register_subtt(
            streams.Add(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 3, 0, nullptr)));
        std::vector<std::uint8_t> image(TIFOVideoAttributes::BlockSize, 0);
        TIFOVideoAttributes attr;
        attr.SetTableBase(image.data(), image.size());
        // Set beforehand: the narrow mode must clear the flag, while the three wide modes must
        // leave it set.
        attr.SetLetterBoxed(true);
        ts.Build_Video_Attributes(attr, false, false);
        EXPECT_EQ(attr.AspectRatio(), c.aspect) << c.mode;
        EXPECT_EQ(attr.DisableAutomaticPanScan(), c.no_pan_scan) << c.mode;
        EXPECT_EQ(attr.DisableAutomaticLetterBox(), c.no_letterbox) << c.mode;
        EXPECT_EQ(attr.LetterBoxed(), c.letterboxed) << c.mode;
        EXPECT_EQ(attr.Standard(), 1u) << c.mode;
        EXPECT_EQ(attr.GetSubTAttributesPtr(3)[0], 0) << "no language";

        TTitle_Program_Chain_Table pgcit;
        TVTS_PTT_SRPT_Table ptt;
        const TPGC_Table* pgc = ts.Build_PGC(pgcit, ptt, 0);
        ASSERT_NE(pgc, nullptr);
        EXPECT_EQ(pgc->GetSubStreamControl(3), c.control) << c.mode;
    }
}

} // namespace vob_mux_titleset_tables_test
} // namespace pelvor
