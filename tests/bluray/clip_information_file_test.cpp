/*
 * Writes a small clip information file and checks what comes back through our own reader and
 * through libbluray. SampleClip supplies the clip for all tests but the last, with two flags that
 * add a following clip and an extension. Round trips compare whole byte images, because a field
 * lost on reading can then show up as a difference on writing. The damage test changes one word of
 * a good image and expects a particular result code. The last test assembles an extension area by
 * hand, with a layout that SampleClip does not produce.
 */
#include "bluray/database/clip_information_file.h"

#include <gtest/gtest.h>
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include "foundation/byte_order.h"
#include "tests/bluray/fake_hd_structure.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace clip_information_file_test {

using ByteList = std::vector<std::uint8_t>;

// Takes the attribute by value and moves it to the heap, so a caller can pass a local variable and
// keep its own copy unchanged.
template <typename T> std::unique_ptr<T> Attribute(T value) {
    return std::make_unique<T>(std::move(value));
}

// Appends a stream that takes over ownership of the attribute. The order of the calls is the order
// of the streams, and tests rely on it when they index the list.
void AddStream(TblkProgramInfo& program, std::uint16_t pid, std::uint8_t codingType,
               std::unique_ptr<TStreamAttributeType> attribute) {
    TblkStreamCodingInfo& stream = program.Streams.emplace_back();
    stream.StreamPID = pid;
    stream.StreamCodingType = codingType;
    stream.blkStreamCodingType = std::move(attribute);
}

// A clip of an H.264 1080p24 video, an AC-3 audio and a subtitle stream, with one STC
// sequence, an entry point per second and, optionally, the AVCHD extension.
THdClipInformationFile SampleClip(bool followingClip, bool avchd) {
    THdClipInformationFile clip;
    TblkClipInfo& info = clip.blkClipInfo;
    info.ClipstreamType = 1;
    info.ApplicationType = 1;
    info.TSRecordingRate = 6000000;
    info.NumberOfSourcePackets = 12345;
    info.TSTypeInfoBlock.ValidityFlag = 0x80;
    info.TSTypeInfoBlock.Formatidentifier = "HDMV";
    if (followingClip) {
        info.IsCC5 = 1;
        info.FollowingClipStreamType = 1;
        info.FollowingClipInformationFileName = "00002";
        info.FollowingClipCodecIdentifier = "M2TS";
    }
    clip.blkSequenceInfo.One = 1;
    // These times run on a 45 kHz clock, so the sequence lasts from second 1 to second 11. The
    // entry points further down use the 90 kHz clock of the time stamps.
    clip.blkSequenceInfo.Items.push_back({0x1001, 0, 45000, 45000 + 10 * 45000});
    TblkProgramInfo& program = clip.blkProgramInfo;
    program.One = 1;
    program.ProgramMapPID = 0x100;
    TStreamAttributeVideo video;
    video.VideoFormat = 6;
    video.FrameRate = 1;
    video.AspectRatio = 3;
    AddStream(program, 0x1011, 0x1B, Attribute(video));
    TStreamAttributeAudio audio;
    audio.AudioPresentationType = 3;
    audio.SamplingFrequency = 1;
    audio.AudioLanguageCode = "eng";
    AddStream(program, 0x1100, 0x81, Attribute(audio));
    TStreamAttributeOverlayBitmap subtitles;
    subtitles.OBLanguageCode = "deu";
    AddStream(program, 0x1200, 0x90, Attribute(subtitles));
    clip.blkCPI.CPIType = 1;
    TStreamPIDEntry& map = clip.blkCPI.Entries.emplace_back();
    map.StreamPID = 0x1011;
    map.EPStreamType = 1;
    // The mask clears the nine low bits that the map cannot store; otherwise the points read back
    // would differ from these. The first time, 90000, becomes 89600, and the step of 90112 is 176
    // * 512, so the points stay evenly spaced.
    for (std::int64_t second = 0; second < 10; ++second)
        map.EntryPointsCollection.addInit((90000 + second * 90112) & ~std::int64_t{511},
                                          static_cast<std::uint32_t>(second * 1000), 0, 1);
    clip.blkClipMark.Blob = THDByteCollection(ByteList{0, 0});
    if (avchd) {
        TblkClipInfoExtensionData& block = clip.ClipInfoExtensionData.AddBlock();
        block.blkClipInfoExt = THDByteCollection(ByteList{1, 2, 3, 4, 5});
        TblkStreamCodingInfoExt& h264 =
            block.blkProgramInfoExt.Items.emplace_back().StreamCodingInfoExts.emplace_back();
        h264.StreamPID = 0x1011;
        h264.StreamCodingType = 0x1B;
        h264.ProfileIDC = 100;
        h264.LevelIDC = 40;
        // Flags 0 and 2 are set while 1 and 3 stay clear, so flags that are swapped with a
        // neighbour or shifted by one place show up when read.
        h264.ConstraintSet0Flag = 1;
        h264.ConstraintSet2Flag = 1;
        block.ClipInfoMakerPrivateData = THDByteCollection(ByteList{9});
    }
    return clip;
}

std::uint16_t LoadBytes(THdClipInformationFile& clip, const ByteList& bytes, bool map = true) {
    return clip.LoadFromBytes(bytes, map);
}

TEST(ClipInformationFileTest, ClipsRoundTripByteForByte) {
    for (const bool followingClip : {false, true})
        for (const bool avchd : {false, true}) {
            THdClipInformationFile clip = SampleClip(followingClip, avchd);
            const ByteList bytes = clip.ToBytes();
            // ClipInfo starts at byte 40 with its length, after the file header. Naming a
            // following clip makes it 16 bytes longer, 192 instead of 176, and moves the blocks
            // behind it.
            EXPECT_EQ(LoadBE32(&bytes[40]), followingClip ? 192u : 176u);
            THdClipInformationFile read;
            ASSERT_EQ(LoadBytes(read, bytes), 0) << followingClip << avchd;
            EXPECT_EQ(read.blkClipInfo.FollowingClipInformationFileName,
                      followingClip ? "00002" : "");
            EXPECT_EQ(read.blkSequenceInfo.Items, clip.blkSequenceInfo.Items);
            ASSERT_EQ(read.blkProgramInfo.Streams.size(), 3u);
            EXPECT_EQ(read.blkCPI.Entries[0].EntryPointsCollection.Items,
                      clip.blkCPI.Entries[0].EntryPointsCollection.Items);
            EXPECT_EQ(read.ToBytes(), bytes) << followingClip << avchd;
            THdClipInformationFile copy;
            // Streams own their attributes through unique pointers, so the copy needs attribute
            // objects of its own. Equal bytes show that these were carried over with their
            // contents.
            read.AssignTo(copy);
            EXPECT_EQ(copy.ToBytes(), bytes);
        }
}

TEST(ClipInformationFileTest, ClexCodingInfosKeepTheirFlagsAndSkipByTheirLength) {
    THdClipInformationFile clip = SampleClip(false, true);
    const ByteList bytes = clip.ToBytes();
    THdClipInformationFile read;
    ASSERT_EQ(LoadBytes(read, bytes), 0);
    const TblkClipInfoExtensionData& block = read.ClipInfoExtensionData.blkClipInfoExtensionData[0];
    const TblkStreamCodingInfoExt& h264 = block.blkProgramInfoExt.Items[0].StreamCodingInfoExts[0];
    // The length does not count its own byte: it covers the coding type and the ten bytes after
    // it.
    EXPECT_EQ(h264.Length, 11);
    EXPECT_EQ(h264.ConstraintSet0Flag, 1);
    EXPECT_EQ(h264.ConstraintSet1Flag, 0);
    EXPECT_EQ(h264.ConstraintSet2Flag, 1);
    EXPECT_EQ(h264.ConstraintSet3Flag, 0);
    EXPECT_EQ(h264.LevelIDC, 40);
    EXPECT_EQ(block.ClipInfoMakerPrivateData, THDByteCollection(ByteList{9}));

    // A block without program sequences or private data writes neither, with address 0.
    THdClipInformationFile bare = SampleClip(false, true);
    bare.ClipInfoExtensionData.blkClipInfoExtensionData[0].blkProgramInfoExt.Items.clear();
    bare.ClipInfoExtensionData.blkClipInfoExtensionData[0].ClipInfoMakerPrivateData.Clear();
    const ByteList bareBytes = bare.ToBytes();
    THdClipInformationFile bareRead;
    ASSERT_EQ(LoadBytes(bareRead, bareBytes), 0);
    const TblkClipInfoExtensionData& bareBlock =
        bareRead.ClipInfoExtensionData.blkClipInfoExtensionData[0];
    // Address 0 stands for a part that is absent, so a reader must check for it before following
    // the address.
    EXPECT_EQ(bareBlock.ProgramInfoExtStartAddress, 0u);
    EXPECT_EQ(bareBlock.MakersPrivateDataStartAddress, 0u);
    EXPECT_EQ(bareRead.ClipInfoExtensionData.ExtDataEntries.getExtDataItem(0).ExtDataLength,
              44u + 5); // its header, the ClipInfoExt length and bytes
}

TEST(ClipInformationFileTest, UnknownKindsAreKeptAndWrittenBack) {
    THdClipInformationFile clip = SampleClip(false, true);
    TStreamAttributeUK unknown;
    unknown.Blob = THDByteCollection(ByteList(20, 0x5A));
    AddStream(clip.blkProgramInfo, 0x1300, 0x20, Attribute(unknown));
    ByteList bytes = clip.ToBytes();
    THdClipInformationFile read;
    // The result is not zero, yet the clip is loaded completely and writes the same bytes. Callers
    // must not treat this code like the overrun results, where reading stopped.
    EXPECT_EQ(LoadBytes(read, bytes), kClipInfUnclassified);
    EXPECT_EQ(read.ToBytes(), bytes);

    // Byte 24 of the file header holds the address of the extension area. Its length, data address
    // and entry count take 12 bytes, then the first entry starts with two bytes of type, which
    // puts the version at 14.
    const std::size_t area = LoadBE32(&bytes[24]);
    StoreBE16(&bytes[area + 14], 0x0200); // the entry's version
    THdClipInformationFile foreign;
    // The unclassified stream is still in the file, but the foreign extension decides the result.
    // The area is then kept as one blob up to the end of the file and written back from it.
    EXPECT_EQ(LoadBytes(foreign, bytes), kClipInfForeignExtension);
    EXPECT_EQ(foreign.ClipInfoExtensionData.Blob.Count(), bytes.size() - area);
    EXPECT_EQ(foreign.ToBytes(), bytes);
}

TEST(ClipInformationFileTest, DamagedFilesStopWhereTheyFail) {
    const ByteList good = SampleClip(false, true).ToBytes();
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        std::uint16_t result;
    };
    // ClipInfo ends at 40 + 4 + 176 = 220, so the address 44 + 175 = 219 lies one byte inside it.
    // Offsets taken from good follow the block addresses in the file header. In the CPI block, 8 +
    // 12 + 4 skips the block start, one stream header and the fine table address and reaches the
    // first coarse entry, where 0xFFFFC000 sets the reference to 262143.
    const Case cases[] = {
        {"not a clip", 0, 0x48444D58, kClipInfNotClipInf},
        {"SequenceInfo inside ClipInfo", 8, 44 + 175, kHdResultOverrun},
        {"ProgramInfo address past the end", 12, 0x7FFFFFF0, kHdResultOverrun},
        {"too many STC sequences", LoadBE32(&good[8]) + 8, 0x01000900, kHdResultOverrun},
        {"CPI longer than the file", LoadBE32(&good[16]), 0x00FFFFFF, kHdResultOverrun},
        {"fine reference past the table", LoadBE32(&good[16]) + 8 + 12 + 4, 0xFFFFC000,
         kHdResultOverrun},
        {"ClipMark past the extension", LoadBE32(&good[20]), 0x00001000, kHdResultOverrun},
    };
    for (const Case& c : cases) {
        ByteList bytes = good;
        StoreBE32(&bytes[c.offset], c.value);
        THdClipInformationFile clip;
        EXPECT_EQ(LoadBytes(clip, bytes), c.result) << c.what;
        // The bad address is found before ProgramInfo is read, so no streams may appear in the
        // clip.
        if (c.offset == 8) {
            EXPECT_TRUE(clip.blkProgramInfo.Streams.empty()) << c.what;
        }
    }
    // The cuts fall inside the first eight bytes, inside ClipInfo and just before the last byte.
    // The code depends on where reading stops, so the check asks only for a result other than 0.
    for (std::size_t keep : {std::size_t{6}, std::size_t{60}, good.size() - 1}) {
        THdClipInformationFile clip;
        const ByteList cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_NE(LoadBytes(clip, cut), 0) << keep;
    }
}

TEST(ClipInformationFileTest, AClipLoadedWithoutItsMapWritesTheMapBack) {
    const ByteList bytes = SampleClip(false, false).ToBytes();
    THdClipInformationFile clip;
    // With false the map is not decoded, but its bytes are kept. This lets a clip be loaded
    // without its entry points, changed elsewhere and saved with the map intact.
    ASSERT_EQ(LoadBytes(clip, bytes, false), 0);
    EXPECT_TRUE(clip.blkCPI.Entries.empty());
    EXPECT_EQ(clip.ToBytes(), bytes);
}

TEST(ClipInformationFileTest, LoadingByNameFindsTheStreamAndTheStructure) {
    const test::ScratchFolder folder;
    const std::string path = folder.file("disc/BDMV/CLIPINF/00003.clpi");
    ASSERT_EQ(SampleClip(false, false).save(path), 0);
    folder.Write("disc/BDMV/STREAM/00003.m2ts", std::string(6144, 'G'));

    testing::FakeHdStructure structure("00003");
    THDClipInfCollection clips(&structure);
    THdClipInformationFile& clip = clips.add();
    // The path differs in case from the file that was saved, so Load has to find it without regard
    // to case. It still records the location exactly as it was given.
    ASSERT_EQ(clip.Load(folder.file("disc/bdmv/clipinf/00003.CLPI"), true), 0);
    EXPECT_EQ(clip.ClipInfFileName, "00003");
    EXPECT_EQ(clip.OriginalStructurePath, folder.file("disc/bdmv/index.bdmv"));
    EXPECT_EQ(clip.SourceM2TSLocation, folder.file("disc/bdmv/clipinf/00003.CLPI"));
    // This is the size of the stream file in STREAM, not of the clip information file, although
    // the location names the latter.
    EXPECT_EQ(clip.FileSize(), 6144);
    EXPECT_EQ(structure.settledWith, clip.SourceM2TSLocation);
    EXPECT_TRUE(clip.Is3D);

    EXPECT_EQ(clips.FindByLocation(clip.SourceM2TSLocation), &clip);
    // Unlike opening a file, this lookup compares the location exactly, so another case in the
    // folder name finds nothing.
    EXPECT_EQ(clips.FindByLocation(folder.file("DISC/bdmv/clipinf/00003.CLPI")), nullptr);
    EXPECT_EQ(clips.FindByClipInfFileName("00003"), &clip);
    ASSERT_NE(clip.blkProgramInfo.FindStreamByPID(0x1100), nullptr);
    EXPECT_EQ(clip.blkProgramInfo.FindStreamByPID(0x1FFF), nullptr);

    // A size not known yet is taken from the stream file the location names.
    THdClipInformationFile& byStream = clips.add();
    byStream.SourceM2TSLocation = folder.file("disc/BDMV/STREAM/00003.m2ts");
    EXPECT_EQ(byStream.FileSize(), 6144);
    THdClipInformationFile& nowhere = clips.add();
    nowhere.SourceM2TSLocation = folder.file("disc/BDMV/STREAM/00009.m2ts");
    // A stream file that does not exist gives -1, which keeps it apart from an empty file.
    EXPECT_EQ(nowhere.FileSize(), -1);

    THdClipInformationFile& wrong = clips.add();
    const ByteList notClip = {'H', 'D', 'M', 'X', '0', '2', '0', '0'};
    EXPECT_EQ(wrong.LoadFromBytes(notClip, true), kClipInfNotClipInf);
    // The clip is removed by reference, so wrong must not be used after this call. Of the four
    // clips added, three remain.
    clips.Remove(wrong);
    EXPECT_EQ(clips.Count(), 3u);
    THdClipInformationFile missing;
    EXPECT_EQ(missing.Load(folder.file("disc/BDMV/CLIPINF/00009.clpi"), true), kClipInfMissing);
}

// libbluray reads our clip information files as we wrote them.
TEST(ClipInformationFileTest, LibblurayReadsOurClip) {
    const test::ScratchFolder folder;
    const std::string path = folder.file("BDMV/CLIPINF/00001.clpi");
    THdClipInformationFile clip = SampleClip(false, false);
    ASSERT_EQ(clip.save(path), 0);
    CLPI_CL* read = bd_read_clpi(path.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->clip.clip_stream_type, 1);
    EXPECT_EQ(read->clip.application_type, 1);
    EXPECT_EQ(read->clip.ts_recording_rate, 6000000u);
    EXPECT_EQ(read->clip.num_source_packets, 12345u);
    ASSERT_EQ(read->sequence.num_atc_seq, 1);
    ASSERT_EQ(read->sequence.atc_seq[0].num_stc_seq, 1);
    EXPECT_EQ(read->sequence.atc_seq[0].stc_seq[0].presentation_start_time, 45000u);
    EXPECT_EQ(read->sequence.atc_seq[0].stc_seq[0].presentation_end_time, 495000u);
    ASSERT_EQ(read->program.num_prog, 1);
    const CLPI_PROG& program = read->program.progs[0];
    EXPECT_EQ(program.program_map_pid, 0x100);
    ASSERT_EQ(program.num_streams, 3);
    EXPECT_EQ(program.streams[0].pid, 0x1011);
    EXPECT_EQ(program.streams[0].coding_type, 0x1B);
    EXPECT_EQ(program.streams[0].format, 6);
    EXPECT_EQ(program.streams[0].rate, 1);
    EXPECT_EQ(program.streams[0].aspect, 3);
    EXPECT_STREQ(program.streams[1].lang, "eng");
    // For audio, libbluray's format and rate correspond to our AudioPresentationType and
    // SamplingFrequency; for video they are VideoFormat and FrameRate.
    EXPECT_EQ(program.streams[1].format, 3);
    EXPECT_EQ(program.streams[1].rate, 1);
    EXPECT_STREQ(program.streams[2].lang, "deu");
    ASSERT_EQ(read->cpi.num_stream_pid, 1);
    const CLPI_EP_MAP_ENTRY& map = read->cpi.entry[0];
    // SampleClip adds entry points and no tables, so the tables are compared after save, when they
    // have to match what was written.
    const TStreamPIDEntry& ours = clip.blkCPI.Entries[0];
    EXPECT_EQ(map.pid, 0x1011);
    ASSERT_EQ(map.num_ep_coarse, static_cast<int>(ours.EPCoarseTableCollection.size()));
    ASSERT_EQ(map.num_ep_fine, static_cast<int>(ours.EPFineTableCollection.size()));
    for (int i = 0; i < map.num_ep_coarse; ++i) {
        EXPECT_EQ(map.coarse[i].ref_ep_fine_id,
                  static_cast<int>(ours.EPCoarseTableCollection[i].RefToEPFineID));
        EXPECT_EQ(map.coarse[i].pts_ep, ours.EPCoarseTableCollection[i].PTSEPCoarse);
        EXPECT_EQ(map.coarse[i].spn_ep, ours.EPCoarseTableCollection[i].SPNEPCoarse);
    }
    for (int i = 0; i < map.num_ep_fine; ++i) {
        EXPECT_EQ(map.fine[i].pts_ep, ours.EPFineTableCollection[i].PTSEPFine);
        EXPECT_EQ(map.fine[i].spn_ep, static_cast<int>(ours.EPFineTableCollection[i].SPNEPFine));
        // The 1 is the last argument that SampleClip gives to addInit.
        EXPECT_EQ(map.fine[i].i_end_position_offset, 1);
    }
    bd_free_clpi(read);
}

// Grows the list before storing, because StoreBE32 writes through a pointer to bytes that must
// already exist.
void Append32(ByteList& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    StoreBE32(&bytes[bytes.size() - 4], value);
}

void Append16(ByteList& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    StoreBE16(&bytes[bytes.size() - 2], value);
}

// A coding info longer than its type needs is stepped over by its length byte.
TEST(ClipInformationFileTest, ProgramInfoExtEntriesFollowTheirLengthBytes) {
    ByteList block = {'C', 'L', 'E', 'X', 0, 0, 0, 0};
    // The header takes 40 bytes, namely the tag, four zero bytes, two addresses and 24 more bytes.
    // The ClipInfoExt length fills the next four, so ProgramInfoExt begins at 44. The 0 after it
    // says that there is no private data.
    Append32(block, 44); // ProgramInfoExt right after the empty ClipInfoExt
    Append32(block, 0);
    block.resize(block.size() + 24);
    Append32(block, 0);              // ClipInfoExt length
    ByteList program = {0, 1, 2, 0}; // reserved, one sequence, two infos, reserved
    Append16(program, 0x1100);
    // Length 3 covers the coding type and two extra bytes. A reader that stepped by what AC-3
    // needs would take 0xEEEE for the next stream's PID instead of 0x1011.
    program.insert(program.end(), {3, 0x81, 0xEE, 0xEE}); // AC-3 with two more bytes
    Append16(program, 0x1011);
    // The length of 11 covers the rest of this entry. The top bit of 0x80 is constraint flag 0,
    // with the profile 100 before it and the level 41 after it.
    program.insert(program.end(), {11, 0x1B, 0x78, 100, 0x80, 41, 0, 0, 0, 0, 0, 0});
    Append32(block, static_cast<std::uint32_t>(program.size()));
    block.insert(block.end(), program.begin(), program.end());

    ByteList area;
    // The length leaves out its own four bytes and counts 8 for the data address and entry count,
    // 12 for the one entry, and the block. Both addresses are 24, the first byte after that entry:
    // 4 + 8 + 12.
    Append32(area, static_cast<std::uint32_t>(8 + 12 + block.size()));
    Append32(area, 24);
    area.insert(area.end(), {0, 0, 0, 1});
    Append16(area, TExtensionData::kKnownType);
    Append16(area, TExtensionData::kKnownVersion);
    Append32(area, 24);
    Append32(area, static_cast<std::uint32_t>(block.size()));
    area.insert(area.end(), block.begin(), block.end());

    TClipInfoExtensionData extension;
    THdRecordCursor cursor(area);
    ASSERT_EQ(extension.Read(cursor, 0), TExtensionReadResult::Read);
    const std::vector<TblkStreamCodingInfoExt>& infos =
        extension.blkClipInfoExtensionData.at(0).blkProgramInfoExt.Items.at(0).StreamCodingInfoExts;
    // The count is asserted before the infos are indexed. The second info matters most, since its
    // values are right only if the first was stepped over by its length.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].StreamCodingType, 0x81);
    EXPECT_EQ(infos[1].StreamPID, 0x1011);
    EXPECT_EQ(infos[1].StreamCodingType, 0x1B);
    EXPECT_EQ(infos[1].ProfileIDC, 100);
    EXPECT_EQ(infos[1].ConstraintSet0Flag, 1);
    EXPECT_EQ(infos[1].LevelIDC, 41);
}

} // namespace clip_information_file_test
} // namespace pelvor
