/*
 * Builds playlists in memory, writes them to bytes or files and reads them back, checking both the
 * model and exact byte positions. The small helpers assemble stream rows and play items;
 * PlainPlayList gives a minimal file with known offsets, and FullPlayList fills nearly every kind
 * of record. Most tests follow one path: build, serialize, patch some bytes, load, then compare
 * fields or serialize again. Angles are dropped on writing unless isKeepAngles is set, and loading
 * or copying does not set it, so byte comparisons of the full playlist set it first. Changing
 * either sample shifts the literal offsets used further down.
 */
#include "bluray/database/playlist_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/byte_order.h"
#include "tests/bluray/fake_hd_structure.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace playlist_file_test {

using ByteList = std::vector<std::uint8_t>;

// Moves a concrete attribute into the polymorphic holder and stores the coding type beside it. The
// two must agree, because nothing here checks them and a reader has just the stored coding type to
// choose the class by.
template <typename Attribute> TStreamAttribute AttributeOf(std::uint8_t codingType, Attribute a) {
    TStreamAttribute attribute;
    attribute.StreamCodingType = codingType;
    attribute.StreamAttributeDefinition = std::make_unique<Attribute>(std::move(a));
    return attribute;
}

TStreamInfoPair Row(std::uint16_t pid, TStreamAttribute attribute) {
    TStreamInfoPair row;
    // Entry type 1 and the TStreamEntryTypeOne value describe the same thing twice and must be
    // changed together.
    row.StreamEntry.seType = 1;
    row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{pid};
    row.StreamAttribute = std::move(attribute);
    return row;
}

// The four fields share two bytes: format 6 and rate 1 become 0x61, and aspect 3 with the caption
// flag becomes 0x32. The fixed-layout test expects exactly these.
TStreamAttribute Video() {
    TStreamAttributeVideo video;
    video.VideoFormat = 6;
    video.FrameRate = 1;
    video.AspectRatio = 3;
    video.CCFlag = 1;
    return AttributeOf(0x1B, video);
}

TStreamAttribute Audio(std::string language) {
    TStreamAttributeAudio audio;
    audio.AudioPresentationType = 3;
    audio.SamplingFrequency = 1;
    audio.AudioLanguageCode = std::move(language);
    return AttributeOf(0x81, audio);
}

TStreamAttribute Subtitles(std::uint8_t codingType, std::string language) {
    TStreamAttributeOverlayBitmap graphics;
    graphics.OBLanguageCode = std::move(language);
    // Of the two coding types passed here, 0x92 is the one that stores a character code. For 0x90
    // it stays 0, so that a written and reread row compares equal.
    graphics.CharacterCode = codingType == 0x92 ? 1 : 0;
    return AttributeOf(codingType, graphics);
}

// Gives every item one video row and one audio row. At 16 bytes each they fix the size of the
// stream table, and with it the offsets of whatever follows.
TPlayItem PlayItem(std::string clip, std::uint32_t in, std::uint32_t out) {
    TPlayItem item;
    item.ClipinformationFileName = std::move(clip);
    item.InTime = in;
    item.OutTime = out;
    item.ConnectionCondition = 1;
    item.blkSTNTable.PrimaryVideoStreamEntries.push_back(Row(0x1011, Video()));
    item.blkSTNTable.PrimaryAudioStreamEntries.push_back(Row(0x1100, Audio("eng")));
    return item;
}

TSubPlayItem SubPlayItem(std::string clip, std::uint8_t condition) {
    TSubPlayItem item;
    item.ClipinformationFileName = std::move(clip);
    // ZZZOne carries the connection condition, which SubItemCondition reads back.
    item.ZZZOne = condition;
    item.InTime = 45000;
    item.OutTime = 90000;
    return item;
}

// Two play items of a video and an audio row each, one sub path of two sub play items and
// one mark: the layout the positioning tests patch.
THdPlayList PlainPlayList() {
    // The order of the blocks in the file gives the offsets: app info at 40, the play list block
    // at 58, play items of 82 bytes at 68 and 150, the sub path at 232 and the marks at 302.
    THdPlayList playlist;
    playlist.blkAppInfoPlayList.Initialize();
    playlist.blkPlayList.PlayItems.push_back(PlayItem("00001", 45000, 180000));
    playlist.blkPlayList.PlayItems.push_back(PlayItem("00002", 90000, 225000));
    TSubPath& path = playlist.blkPlayList.SubPaths.emplace_back();
    path.SubPathType = 5;
    path.SubPlayItems.push_back(SubPlayItem("00003", 5));
    path.SubPlayItems.push_back(SubPlayItem("00004", 6));
    playlist.blkPlayListMarks.Items.push_back({1, 0, 45000, 0xFFFF, 0});
    return playlist;
}

// Every kind of row, angles, a multi-clip sub play item with sync fields, masks, a counted
// playback type and a "PLEX" block with every part.
THdPlayList FullPlayList() {
    THdPlayList playlist;
    // Without this flag the two angles added below would be missing from the written bytes.
    playlist.isKeepAngles = true;
    TblkAppInfoPlayList& info = playlist.blkAppInfoPlayList;
    // The count of 7 survives a round trip because type 2 is a counted playback type; with type 5
    // it would be read as 0.
    info.PlaybackType = 2;
    info.PlaybackCount = 7;
    info.RandomAccessFlag = 1;
    info.LosslessBypassFlag = 1;
    info.blkUOMaskTable.uoPlayFirstPlay = 1;
    info.blkUOMaskTable.uoPipPGChange = 1;
    TPlayItem& item = playlist.blkPlayList.PlayItems.emplace_back(PlayItem("00001", 1, 2));
    item.blkUOMaskTable.uoAngleChange = 1;
    item.StillMode = 1;
    item.StillTime = 30;
    item.AngleCollection.isSeamlessAngleChange = 1;
    // AddAngle takes the additional clips. The stored number also counts the item's own clip, so
    // two calls give NumberOfAngles 3.
    item.AngleCollection.AddAngle("00005", "M2TS", 0);
    item.AngleCollection.AddAngle("00006", "M2TS", 1);
    TblkSTNTable& table = item.blkSTNTable;
    table.PrimaryAudioStreamEntries.push_back(Row(0x1101, Audio("deu")));
    table.PGStreamEntries.push_back(Row(0x1200, Subtitles(0x90, "fra")));
    table.PGStreamEntries.push_back(Row(0x1800, Subtitles(0x92, "ita")));
    TStreamAttributeMenu menu;
    menu.MBLanguageCode = "spa";
    table.IGStreamEntries.push_back(Row(0x1400, AttributeOf(0x91, menu)));
    table.PiPPGTextSTStreamEntry.push_back(Row(0x1A00, Subtitles(0x90, "eng")));
    // The secondary rows use entry types 2 and 3, whose definitions carry more than a PID, and
    // lists of references to other rows. Odd and even list lengths both occur, three and one here,
    // two below.
    TSecondaryAudioStreamInfoPair& secondaryAudio = table.SecondaryAudioStreamEntry.emplace_back();
    secondaryAudio.StreamEntry.seType = 2;
    secondaryAudio.StreamEntry.StreamEntryDefinition = TStreamEntryTypeTwo{1, 0, 0x1A01};
    secondaryAudio.StreamAttribute = Audio("eng");
    secondaryAudio.PrimaryAudioStreamIDRef = THDByteCollection(ByteList{0, 1, 2});
    TSecondaryVideoStreamInfoPair& secondaryVideo = table.SecondaryVideoStreamEntry.emplace_back();
    secondaryVideo.StreamEntry.seType = 3;
    secondaryVideo.StreamEntry.StreamEntryDefinition = TStreamEntryTypeThree{1, 0x1B00};
    secondaryVideo.StreamAttribute = Video();
    secondaryVideo.SecondaryAudioStreamIDRef = THDByteCollection(ByteList{0});
    secondaryVideo.PipPGTextStreamIdRef = THDByteCollection(ByteList{0, 1});

    TSubPath& path = playlist.blkPlayList.SubPaths.emplace_back();
    path.SubPathType = 3;
    path.SubPathFlags = 1;
    TSubPlayItem& sub = path.SubPlayItems.emplace_back(SubPlayItem("00007", 1));
    // The two sync values have a different number in every byte, so swapped or shifted bytes would
    // show after reading.
    sub.SyncPlayItemId = 0x0102;
    sub.SyncStartPTS = 0x03040506;
    // A second clip: count, reserved, name, codec, reserved and STC reference.
    sub.MultiClipEntries.fromString(std::string("\x02\x00", 2) + "00008M2TS" +
                                    std::string("\x00", 1));

    playlist.blkPlayListMarks.Items.push_back({1, 0, 1, 0xFFFF, 0});
    playlist.blkPlayListMarks.Items.push_back({2, 0, 2, 0x1011, 45000});

    TblkPlayListExtensionData& block = playlist.PlayListExtensionData.AddBlock();
    TblkPlayListMeta& meta = block.blkPlayListMeta;
    meta.MakerID = 0x0103;
    meta.MakerModelCode = 0x0204;
    meta.RefToMenuThumbnailIndex = 3;
    // The byte 0x5B is 0101 1011 in binary and splits into the fields 1, 0, 13 and 1, with the top
    // bit unused.
    meta.blkTimeZone.FromByte(0x5B);
    meta.RecordTimeAndDate = THDByteCollection(ByteList{0x20, 0x24, 0x05, 0x06, 0x07, 0x08, 0x09});
    meta.PlayListCharacterSet = 1;
    // Name and data lengths are left unset in this model; writing works them out from the
    // contents.
    meta.PlayListName = "Garden";
    meta.blkPlayListMetaAddData = THDByteCollection(ByteList{1, 2, 3});
    block.blkPlayListMarkExt = THDByteCollection(ByteList{4, 5});
    block.blkAuxMakersPrivateData = THDByteCollection(ByteList{6, 7, 8, 9, 10});
    return playlist;
}

ByteList BytesOf(THdPlayList&& playlist) {
    return playlist.ToBytes();
}

std::uint16_t Load(THdPlayList& playlist, const ByteList& bytes) {
    return playlist.LoadFromBytes(bytes);
}

std::uint8_t SubItemCondition(const THdPlayList& playlist, std::size_t i) {
    // Checked access with at makes a missing path or item throw, so a failed load cannot turn into
    // a read outside the lists.
    return playlist.blkPlayList.SubPaths.at(0).SubPlayItems.at(i).ZZZOne;
}

TEST(PlayListFileTest, EveryBlockRoundTripsAndCopies) {
    const ByteList bytes = BytesOf(FullPlayList());
    THdPlayList read;
    ASSERT_EQ(Load(read, bytes), 0);
    // Loading leaves this flag off, and without it the next line would compare against a file with
    // no angles.
    read.isKeepAngles = true;
    EXPECT_EQ(read.ToBytes(), bytes);

    EXPECT_EQ(read.blkAppInfoPlayList.PlaybackCount, 7);
    EXPECT_EQ(read.blkAppInfoPlayList.RandomAccessFlag, 1);
    EXPECT_EQ(read.blkAppInfoPlayList.AudioMixFlag, 0);
    EXPECT_EQ(read.blkAppInfoPlayList.blkUOMaskTable,
              FullPlayList().blkAppInfoPlayList.blkUOMaskTable);
    const TPlayItem& item = read.blkPlayList.PlayItems.at(0);
    EXPECT_EQ(item.StillTime, 30);
    ASSERT_EQ(item.AngleCollection.Count(), 2u);
    EXPECT_EQ(item.AngleCollection.NumberOfAngles, 3);
    EXPECT_EQ(item.AngleCollection.Items[1].ClipinformationFileName, "00006");
    const TblkSTNTable& table = item.blkSTNTable;
    ASSERT_EQ(table.PrimaryAudioStreamEntries.size(), 2u);
    // StreamID is the row's index in its own list, assigned while reading, so the second audio row
    // gets 1.
    EXPECT_EQ(table.PrimaryAudioStreamEntries[1].StreamID, 1);
    EXPECT_EQ(table.PrimaryAudioStreamEntries[1].StreamPID(), 0x1101);
    const auto& text = dynamic_cast<const TStreamAttributeOverlayBitmap&>(
        *table.PGStreamEntries.at(1).StreamAttribute.StreamAttributeDefinition);
    EXPECT_EQ(text.OBLanguageCode, "ita");
    EXPECT_EQ(text.CharacterCode, 1);
    EXPECT_NE(dynamic_cast<const TStreamAttributeMenu*>(
                  table.IGStreamEntries.at(0).StreamAttribute.StreamAttributeDefinition.get()),
              nullptr);
    EXPECT_EQ(table.SecondaryAudioStreamEntry.at(0).StreamPID(), 0x1A01);
    EXPECT_EQ(table.SecondaryVideoStreamEntry.at(0).PipPGTextStreamIdRef.Count(), 2u);
    const TSubPlayItem& sub = read.blkPlayList.SubPaths.at(0).SubPlayItems.at(0);
    EXPECT_EQ(sub.ZZZOne, 1);
    EXPECT_EQ(sub.SyncStartPTS, 0x03040506u);
    // The table is kept as raw bytes: 2 for count and reserved, 9 for "00008M2TS" and 1 for the
    // reference, together 12.
    EXPECT_EQ(sub.MultiClipEntries.Count(), 12u);
    EXPECT_EQ(read.blkPlayList.SubPaths.at(0).SubPathFlags, 1);
    EXPECT_EQ(read.blkPlayListMarks.Items, FullPlayList().blkPlayListMarks.Items);
    ASSERT_EQ(read.PlayListExtensionData.blkPlayListExtensionData.size(), 1u);
    const TblkPlayListMeta& meta =
        read.PlayListExtensionData.blkPlayListExtensionData[0].blkPlayListMeta;
    TblkPlayListMeta expected =
        FullPlayList().PlayListExtensionData.blkPlayListExtensionData[0].blkPlayListMeta;
    // The sample never sets these two fields, but the writer stores them and the reader returns
    // them. The length is 280 fixed bytes plus 3 of additional data, and "Garden" has six
    // characters.
    expected.Length = 280 + 3;
    expected.PlayListNameLength = 6;
    EXPECT_EQ(meta, expected);

    THdPlayList copy;
    read.AssignTo(copy);
    // Copying does not carry the flag over, although the source has it set. The copied angles are
    // there all the same, as the byte comparison shows once the flag is on.
    EXPECT_FALSE(copy.isKeepAngles);
    copy.isKeepAngles = true;
    EXPECT_EQ(copy.ToBytes(), bytes);
    // Copied rows are new rows of the destination, whatever their place was.
    EXPECT_EQ(copy.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries[1].StreamID,
              TStreamInfoPair::kUnreadStreamID);
}

TEST(PlayListFileTest, FixedLayoutsAreThoseOfTheFormat) {
    // One video row: entry 09 01 10 11 and six zeros, attributes 05 1B 61 32 00 00 (the
    // closed-caption flag one bit up).
    THdPlayList playlist;
    TPlayItem& item = playlist.blkPlayList.PlayItems.emplace_back();
    item.ClipinformationFileName = "00001";
    item.blkSTNTable.PrimaryVideoStreamEntries.push_back(Row(0x1011, Video()));
    const ByteList bytes = playlist.ToBytes();
    // The play list block starts at 58 with 10 bytes before its first item, and 34 bytes of that
    // item precede the table, which gives 102.
    const std::size_t table = 58 + 10 + 34;
    // The length does not count its own two bytes, so the 16 fixed bytes contribute 14 and the
    // single row adds 16.
    EXPECT_EQ(LoadBE16(&bytes[table]), 14 + 16);
    const ByteList row(bytes.begin() + table + 16, bytes.begin() + table + 32);
    EXPECT_EQ(row, (ByteList{9, 1, 0x10, 0x11, 0, 0, 0, 0, 0, 0, 5, 0x1B, 0x61, 0x32, 0, 0}));

    // An empty table is its 16 bytes; a secondary audio row with three references is 22.
    TblkSTNTable empty;
    THdRecordWriter writer;
    empty.Write(writer);
    EXPECT_EQ(ByteList(writer.Bytes().begin(), writer.Bytes().end()),
              (ByteList{0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    empty.SecondaryAudioStreamEntry.emplace_back() =
        FullPlayList().blkPlayList.PlayItems[0].blkSTNTable.SecondaryAudioStreamEntry[0];
    THdRecordWriter secondary;
    empty.Write(secondary);
    // The row's entry and attributes take 16 bytes as in a video row, which leaves 6 for the three
    // references and what surrounds them.
    EXPECT_EQ(secondary.Position(), 16u + 22u);

    // A text subtitle row stores its character code before its language.
    THdRecordWriter text;
    Subtitles(0x92, "ita").Write(text);
    EXPECT_EQ(ByteList(text.Bytes().begin(), text.Bytes().end()),
              (ByteList{5, 0x92, 1, 'i', 't', 'a'}));
    // The reading side is checked with bytes written by hand, so that a writer and reader sharing
    // the same wrong order could not agree unnoticed.
    const ByteList stored = {5, 0x92, 2, 'd', 'e', 'u'};
    THdRecordCursor cursor(stored);
    TStreamAttribute read;
    read.Read(cursor);
    const auto& graphics =
        dynamic_cast<const TStreamAttributeOverlayBitmap&>(*read.StreamAttributeDefinition);
    EXPECT_EQ(graphics.CharacterCode, 2);
    EXPECT_EQ(graphics.OBLanguageCode, "deu");

    // Masks: play-first-play and PG enable/disable are bits 6 and 26 of the first word.
    THdPlayList masked;
    masked.blkAppInfoPlayList.blkUOMaskTable.uoPlayFirstPlay = 1;
    masked.blkAppInfoPlayList.blkUOMaskTable.uoPGEnableDisable = 1;
    const ByteList maskBytes = masked.ToBytes();
    // These bits are counted from the top of the word: bit 6 is 31 - 6 = 25 places up, and bit 26
    // is 31 - 26 = 5 places up.
    EXPECT_EQ(LoadBE32(&maskBytes[48]), (1u << 25) | (1u << 5));
    THdPlayList maskRead;
    ASSERT_EQ(Load(maskRead, maskBytes), 0);
    EXPECT_EQ(maskRead.blkAppInfoPlayList.blkUOMaskTable, masked.blkAppInfoPlayList.blkUOMaskTable);
}

TEST(PlayListFileTest, AnglesAreWrittenOnlyWhenKept) {
    for (const bool keep : {false, true}) {
        THdPlayList playlist = FullPlayList();
        // The angles are in the model in both rounds; the flag alone decides whether they reach
        // the file. When they do not, the multi-angle bit must be clear too, or a reader would
        // expect them.
        playlist.isKeepAngles = keep;
        const ByteList bytes = playlist.ToBytes();
        const std::uint16_t itemLength = LoadBE16(&bytes[68]);
        THdPlayList read;
        ASSERT_EQ(Load(read, bytes), 0) << keep;
        const TPlayItem& item = read.blkPlayList.PlayItems.at(0);
        EXPECT_EQ(item.IsMultiAngle, keep ? 1 : 0);
        EXPECT_EQ(item.AngleCollection.Count(), keep ? 2u : 0u);
        // The item length leaves out its own 2 bytes, so 32 fixed bytes and the table's uncounted
        // 2 give 34. Two angles add 2 bytes of header and 10 for each entry, which is 22.
        EXPECT_EQ(itemLength, 34 + item.blkSTNTable.Length + (keep ? 22 : 0));
    }
    // A count of 1 stores the two angle bytes and no entry.
    THdPlayList one = PlainPlayList();
    one.isKeepAngles = true;
    one.blkPlayList.PlayItems[0].AngleCollection.AddAngle("00009", "M2TS", 0);
    ByteList bytes = one.ToBytes();
    // The item starts at 68; 2 bytes of length and 9 of clip name and codec put the flag word at
    // 79, and the bit lies in its second byte.
    bytes[58 + 10 + 11 + 1] |= 0x10; // still multi-angle
    bytes[68 + 34] = 1;              // NumberOfAngles 1: the ten bytes after stay unread
    THdPlayList read;
    // The table is looked for at 104, where the skipped entry "00009" begins. Its first two
    // characters read as a length of 0x3030, or 12336, far more than the item holds.
    EXPECT_EQ(Load(read, bytes), kHdResultOverrun); // the stream table then starts inside
    EXPECT_EQ(read.blkPlayList.PlayItems.at(0).AngleCollection.Count(), 0u);
}

TEST(PlayListFileTest, SubPlayItemsKeepConditionClipTableAndSyncFields) {
    THdPlayList playlist = PlainPlayList();
    // The values include both ends of a four-bit field, so a condition cut to fewer bits would be
    // noticed.
    for (const std::uint8_t condition : {0, 1, 5, 6, 8, 15}) {
        playlist.blkPlayList.SubPaths[0].SubPlayItems[0].ZZZOne = condition;
        THdPlayList read;
        ASSERT_EQ(Load(read, playlist.ToBytes()), 0);
        EXPECT_EQ(SubItemCondition(read, 0), condition);
    }
    // Bit 0 of the connection word says a clip table follows; it is set only then.
    const ByteList plain = PlainPlayList().ToBytes();
    const std::size_t subItem = 232 + 10;
    // Behind the 2 length bytes and 9 bytes of name and codec comes the connection word. Condition
    // 5 stands one bit up, giving 10, and bit 0 is clear because no clip table follows.
    EXPECT_EQ(LoadBE32(&plain[subItem + 2 + 9]), 5u << 1);
    EXPECT_EQ(LoadBE16(&plain[subItem]), 28);

    THdPlayList multi = FullPlayList();
    const ByteList bytes = multi.ToBytes();
    THdPlayList read;
    ASSERT_EQ(Load(read, bytes), 0);
    read.isKeepAngles = true;
    const TSubPlayItem& sub = read.blkPlayList.SubPaths[0].SubPlayItems[0];
    // The clip table adds its 12 bytes to the 28 that a plain sub play item counts after its
    // length field.
    EXPECT_EQ(sub.Length, 28 + 12);
    EXPECT_EQ(sub.SyncPlayItemId, 0x0102);
    EXPECT_EQ(sub.MultiClipEntries, multi.blkPlayList.SubPaths[0].SubPlayItems[0].MultiClipEntries);
    EXPECT_EQ(read.ToBytes(), bytes);
}

// Bytes inserted where a reader could keep going at its cursor: everything is found by its
// start and Length, so the extra bytes are skipped and the rest reads as before.
TEST(PlayListFileTest, RecordsArePositionedByTheirLengths) {
    const ByteList plain = PlainPlayList().ToBytes();
    struct LengthField {
        std::size_t offset;
        std::size_t width;
    };
    struct Case {
        const char* what;
        std::size_t insertAt;
        // Lists each record that contains the inserted bytes, innermost first. Two cases insert at
        // 150 and differ in this list alone: whether the stream table's length grows decides if
        // the bytes trail the table or just the play item.
        std::vector<LengthField> enclosing;
    };
    // Play items at 68 and 150, their stream tables at 102 and 184 with rows at 118 (entry),
    // 128 (attributes), 134 and 144; the sub path at 232 with items at 242 and 272; marks at
    // 302. The PlayList block's Length stands at 58.
    const Case cases[] = {
        {"after a play item", 150, {{68, 2}, {58, 4}}},
        {"after a stream table's rows", 150, {{102, 2}, {68, 2}, {58, 4}}},
        {"after an entry's fields", 128, {{118, 1}, {102, 2}, {68, 2}, {58, 4}}},
        {"after an attribute's fields", 134, {{128, 1}, {102, 2}, {68, 2}, {58, 4}}},
        {"after a sub play item's fields", 272, {{242, 2}, {232, 4}, {58, 4}}},
        {"after a sub path's items", 302, {{232, 4}, {58, 4}}},
    };
    for (const Case& c : cases) {
        ByteList bytes = plain;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(c.insertAt), {0xEE, 0xEE, 0xEE});
        for (const LengthField& field : c.enclosing) {
            // The pointer is taken after the insertion, which may have reallocated the buffer. The
            // offsets remain right because every length field listed stands before the place of
            // insertion.
            std::uint8_t* at = &bytes[field.offset];
            if (field.width == 1) *at = static_cast<std::uint8_t>(*at + 3);
            if (field.width == 2) StoreBE16(at, static_cast<std::uint16_t>(LoadBE16(at) + 3));
            if (field.width == 4) StoreBE32(at, LoadBE32(at) + 3);
        }
        // The marks are found by an absolute address, and they have moved by the same three bytes.
        // The play list block's address at 8 needs no change, since every insertion comes after
        // 58.
        StoreBE32(&bytes[12], LoadBE32(&bytes[12]) + 3);
        THdPlayList read;
        ASSERT_EQ(Load(read, bytes), 0) << c.what;
        // The extra bytes are skipped and not remembered, so writing gives the unpadded file
        // again.
        EXPECT_EQ(read.ToBytes(), plain) << c.what;
    }
}

TEST(PlayListFileTest, UnknownRowsStayInPlace) {
    THdPlayList playlist = PlainPlayList();
    // A known row behind the altered one shows whether reading goes on at the right place.
    playlist.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries.push_back(
        Row(0x1101, Audio("deu")));
    ByteList bytes = playlist.ToBytes();
    // The first audio row gets entry type 4 and coding type 0x24, both unknown here.
    const std::size_t entry = 134;
    // Byte 0 of the row is the entry's length, byte 1 its type and byte 2 its first data byte. The
    // attributes begin 10 bytes in with their own length, so their coding type is at 11.
    bytes[entry + 1] = 4;
    bytes[entry + 2] = 0xAB;
    bytes[entry + 10 + 1] = 0x24;
    THdPlayList read;
    ASSERT_EQ(Load(read, bytes), 0);
    const auto& audio = read.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries;
    ASSERT_EQ(audio.size(), 2u);
    // An entry of unknown type offers no PID and reports 0, while its type number stays available.
    EXPECT_EQ(audio[0].StreamPID(), 0);
    EXPECT_EQ(audio[0].StreamEntry.seType, 4);
    EXPECT_NE(dynamic_cast<const TStreamAttributeUK*>(
                  audio[0].StreamAttribute.StreamAttributeDefinition.get()),
              nullptr);
    // Were the unknown row dropped, this one would move up to index 0 and references by number
    // would point at the wrong stream.
    EXPECT_EQ(audio[1].StreamID, 1);
    EXPECT_EQ(audio[1].StreamPID(), 0x1101);
    // The unknown entry and attributes are written back byte for byte, including the 0xAB planted
    // above.
    EXPECT_EQ(read.ToBytes(), bytes);
}

TEST(PlayListFileTest, LanguagesNamesAndDatesKeepTheirWidths) {
    THdPlayList playlist = PlainPlayList();
    // One language code is shorter and one longer than the three bytes stored. A short one is
    // filled with a zero byte, a long one is cut.
    playlist.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries[0] =
        Row(0x1100, Audio("en"));
    playlist.blkPlayList.PlayItems[1].blkSTNTable.PrimaryAudioStreamEntries[0] =
        Row(0x1100, Audio("engl"));
    TblkPlayListMeta& meta = playlist.PlayListExtensionData.AddBlock().blkPlayListMeta;
    // Longer than the 255 characters that come back, while the two-byte date below is shorter than
    // its seven bytes.
    meta.PlayListName = std::string(300, 'n');
    meta.RecordTimeAndDate = THDByteCollection(ByteList{0x20, 0x24});
    THdPlayList read;
    ASSERT_EQ(Load(read, playlist.ToBytes()), 0);
    // The cast to a reference throws if the row came back with another attribute class, which
    // fails the test.
    const auto language = [&](std::size_t item) {
        return dynamic_cast<const TStreamAttributeAudio&>(
                   *read.blkPlayList.PlayItems[item]
                        .blkSTNTable.PrimaryAudioStreamEntries[0]
                        .StreamAttribute.StreamAttributeDefinition)
            .AudioLanguageCode;
    };
    EXPECT_EQ(language(0), std::string("en\0", 3));
    EXPECT_EQ(language(1), "eng");
    const TblkPlayListMeta& readMeta =
        read.PlayListExtensionData.blkPlayListExtensionData.at(0).blkPlayListMeta;
    EXPECT_EQ(readMeta.PlayListName, std::string(255, 'n'));
    EXPECT_EQ(readMeta.RecordTimeAndDate, THDByteCollection(ByteList{0x20, 0x24, 0, 0, 0, 0, 0}));
    // The extension data has the same 324 bytes with a cut 255-character name as with "Nine char"
    // in the next test, because the name occupies a fixed width.
    EXPECT_EQ(read.PlayListExtensionData.ExtDataEntries.getExtDataItem(0).ExtDataLength, 324u);
}

TEST(PlayListFileTest, PlexBlocksPlaceTheirParts) {
    TblkTimeZone zone;
    zone.FromByte(0x5B);
    EXPECT_EQ((TblkTimeZone{1, 0, 13, 1}), zone);
    EXPECT_EQ(zone.ToByte(), 0x5B);

    struct Case {
        std::size_t addData, markExt, makers;
        std::uint32_t length, markExtAddress, makersAddress;
    };
    // The parts follow the 324 fixed bytes in order, and a nonempty mark or maker part costs 4
    // bytes more than its data. In the last row the marks start at 324 + 2 = 326 and take 9, the
    // maker data starts at 335 and takes 5, and the total is 340. An empty part has address 0.
    const Case cases[] = {
        {0, 0, 0, 324, 0, 0},
        {3, 0, 10, 324 + 3 + 14, 0, 324 + 3},
        {2, 5, 1, 324 + 2 + 9 + 5, 324 + 2, 324 + 2 + 9},
    };
    for (const Case& c : cases) {
        THdPlayList playlist;
        TblkPlayListExtensionData& block = playlist.PlayListExtensionData.AddBlock();
        block.blkPlayListMeta.PlayListName = "Nine char";
        // Parentheses matter here: they ask for that many copies of the byte, where braces would
        // make a list of two elements.
        block.blkPlayListMeta.blkPlayListMetaAddData.Assign(ByteList(c.addData, 1));
        block.blkPlayListMarkExt.Assign(ByteList(c.markExt, 2));
        block.blkAuxMakersPrivateData.Assign(ByteList(c.makers, 3));
        const ByteList bytes = playlist.ToBytes();
        THdPlayList read;
        ASSERT_EQ(Load(read, bytes), 0) << c.length;
        EXPECT_EQ(read.PlayListExtensionData.ExtDataEntries.getExtDataItem(0).ExtDataLength,
                  c.length);
        const TblkPlayListExtensionData& readBlock =
            read.PlayListExtensionData.blkPlayListExtensionData.at(0);
        EXPECT_EQ(readBlock.PlayListMarkExtStartAddress, c.markExtAddress);
        EXPECT_EQ(readBlock.MakersPrivateDataStartAddress, c.makersAddress);
        EXPECT_EQ(readBlock.blkAuxMakersPrivateData.Count(), c.makers);
        EXPECT_EQ(readBlock.blkPlayListMeta.PlayListName, "Nine char");
        EXPECT_EQ(read.ToBytes(), bytes);
    }
}

TEST(PlayListFileTest, AForeignExtensionIsKeptWhole) {
    ByteList bytes = BytesOf(FullPlayList());
    // The area starts with 12 bytes before its first entry, and the version is the entry's second
    // 16-bit field.
    const std::size_t area = LoadBE32(&bytes[16]);
    StoreBE16(&bytes[area + 12 + 2], 0x0200); // the entry's version
    THdPlayList read;
    // The result is not 0, yet the rest of the playlist has been loaded and the model can be
    // written again.
    ASSERT_EQ(Load(read, bytes), kPlayListForeignExtension);
    EXPECT_TRUE(read.PlayListExtensionData.blkPlayListExtensionData.empty());
    // The blob runs from the area's length word to the end of the file. The next line checks that
    // the length itself is included, by its lowest byte.
    EXPECT_EQ(read.PlayListExtensionData.Blob.Count(), bytes.size() - area);
    EXPECT_EQ(read.PlayListExtensionData.Blob.Bytes()[3], LoadBE32(&bytes[area]) & 0xFF);
    read.isKeepAngles = true;
    EXPECT_EQ(read.ToBytes(), bytes);

    // An area of length 0 holds nothing and is not written back.
    ByteList empty = BytesOf(PlainPlayList());
    // Points the extension address at the old end of the file, where four zero bytes are then
    // added as its length.
    StoreBE32(&empty[16], static_cast<std::uint32_t>(empty.size()));
    empty.insert(empty.end(), {0, 0, 0, 0});
    THdPlayList none;
    ASSERT_EQ(Load(none, empty), 0);
    EXPECT_EQ(none.PlayListExtensionData.ExtDataEntries.Count(), 0u);
    EXPECT_EQ(none.ToBytes(), BytesOf(PlainPlayList()));
}

TEST(PlayListFileTest, DamagedFilesStopWithTheirResult) {
    const ByteList good = BytesOf(FullPlayList());
    const std::size_t marks = LoadBE32(&good[12]);
    const std::size_t area = LoadBE32(&good[16]);
    // The first item's table lies 22 bytes further on than in the plain playlist, because two
    // angles are stored in front of it.
    const std::size_t table = 68 + 34 + 22;
    struct Case {
        const char* what;
        std::size_t offset; // a big-endian value of `width` bytes patched there
        std::size_t width;
        std::uint32_t value;
        // Applied after the patch, so a case can damage a field, shorten the file, or do both. The
        // shortened case patches in the file's regular first word to leave the content alone.
        std::size_t keep; // bytes kept of the file
        std::uint16_t result;
    };
    // The pair 50 and 58 marks the border: the app info occupies 40 to 58, so a block may begin at
    // 58 but not inside. The last row changes the final 4 of the 324 fixed bytes, 24 bytes into
    // the area, which say how much additional data follows.
    const Case cases[] = {
        {"not a playlist", 0, 4, 0x4D504C54, good.size(), kPlayListNotPlayList},
        {"playlist block inside the app info", 8, 4, 50, good.size(), kHdResultOverrun},
        {"playlist block right after the app info", 8, 4, 58, good.size(), 0},
        {"app info longer than the file", 40, 4, 0x00FFFFFF, good.size(), kHdResultOverrun},
        {"file ends before the marks", 0, 4, 0x4D504C53, marks - 2, kHdResultOverrun},
        {"play item longer than its block", 68, 2, 0xFFF0, good.size(), kHdResultOverrun},
        {"stream table longer than its item", table, 2, 0x0FFF, good.size(), kHdResultOverrun},
        {"row running past its table", table + 16, 1, 0xF0, good.size(), kHdResultOverrun},
        {"more marks than the block holds", marks + 4, 2, 9, good.size(), kHdResultOverrun},
        {"extension past the end", 16, 4, static_cast<std::uint32_t>(good.size() - 2), good.size(),
         kHdResultOverrun},
        {"additional data past its block", area + 24 + 320, 4, 0xFFFF, good.size(),
         kHdResultOverrun},
    };
    for (const Case& c : cases) {
        ByteList bytes = good;
        if (c.width == 1) bytes[c.offset] = static_cast<std::uint8_t>(c.value);
        if (c.width == 2) StoreBE16(&bytes[c.offset], static_cast<std::uint16_t>(c.value));
        if (c.width == 4) StoreBE32(&bytes[c.offset], c.value);
        bytes.resize(c.keep);
        THdPlayList read;
        EXPECT_EQ(Load(read, bytes), c.result) << c.what;
        // A wrong first word ends the load before any play item is stored. The other failing cases
        // are checked by their result alone.
        if (c.result == kPlayListNotPlayList) {
            EXPECT_TRUE(read.blkPlayList.PlayItems.empty());
        }
    }

    // A count promising more rows than the table holds stops at its end.
    ByteList counts = good;
    counts[table + 9] = 9; // secondary video, the last rows of the table
    THdPlayList read;
    // Unlike an excessive mark count, which is an overrun, a row count that is too high is
    // tolerated: reading stops where the table's length ends and keeps the one row found.
    EXPECT_EQ(Load(read, counts), 0);
    EXPECT_EQ(read.blkPlayList.PlayItems.at(0).blkSTNTable.SecondaryVideoStreamEntry.size(), 1u);

    // A counted playback type keeps its count; another type reads it as 0 and writes zeros.
    ByteList typed = BytesOf(PlainPlayList());
    // Type 5 is not a counted one, so the zero stored at offset 46 is replaced by 5 to show that
    // reading ignores it.
    StoreBE16(&typed[46], 5);
    THdPlayList single;
    ASSERT_EQ(Load(single, typed), 0);
    EXPECT_EQ(single.blkAppInfoPlayList.PlaybackCount, 0);
    EXPECT_EQ(LoadBE16(&single.ToBytes()[46]), 0);
}

TEST(PlayListFileTest, LoadsAndSavesByNameInAStructure) {
    const test::ScratchFolder folder;
    const std::string path = folder.file("disc/BDMV/PLAYLIST/00001.mpls");
    ASSERT_EQ(PlainPlayList().Save(path), 0);
    EXPECT_EQ(std::filesystem::file_size(path), BytesOf(PlainPlayList()).size());

    // The fake structure is told about clip 00002, the second item's clip. After loading, that
    // item is 3D, the first is not, and the playlist as a whole is.
    testing::FakeHdStructure structure("00002");
    THDPlayListCollection playlists(&structure);
    THdPlayList& playlist = playlists.add();
    // Folder, file and extension differ in letter case from the saved path.
    ASSERT_EQ(playlist.Load(folder.file("disc/bdmv/playlist/00001.MPLS")), 0);
    EXPECT_EQ(playlist.PlaylistFileName, "00001");
    EXPECT_EQ(structure.settledWith, playlist.PlaylistPath);
    EXPECT_EQ(playlist.Is3D, E3dState::tdYes);
    EXPECT_FALSE(playlist.blkPlayList.PlayItems[0].Is3D);
    EXPECT_TRUE(playlist.blkPlayList.PlayItems[1].Is3D);
    // The path leads from the playlist's folder one level up to the index file, keeping the
    // spelling that was passed to Load.
    EXPECT_EQ(playlist.blkPlayList.PlayItems[0].OriginalStructurePath,
              folder.file("disc/bdmv/index.bdmv"));

    THdPlayList& other = playlists.add();
    // Shares its first five characters with the playlist sought below, so a match by prefix could
    // find the wrong one.
    other.PlaylistFileName = "00001a";
    THdPlayList& upper = playlists.add();
    upper.PlaylistFileName = "0000A";
    // Compares addresses: the reference from the first add must still name the same object after
    // two more adds.
    EXPECT_EQ(playlists.FindByPlaylistName("00001"), &playlist);
    // Unlike file paths, names in the collection are matched with their letter case.
    EXPECT_EQ(playlists.FindByPlaylistName("0000a"), nullptr);
    EXPECT_EQ(playlists.Last().PlaylistFileName, "0000A");
    EXPECT_THROW(playlists.GetItem(3), std::out_of_range);

    THdPlayList missing;
    EXPECT_EQ(missing.Load(folder.file("disc/BDMV/PLAYLIST/00009.mpls")), kPlayListMissing);
    // A file that cannot be written leaves the old one whole.
    folder.Write("blocked", "x");
    // "blocked" is an ordinary file, so no folder of that name can hold the playlist and saving
    // has to fail.
    EXPECT_EQ(PlainPlayList().Save(folder.file("blocked/00001.mpls")), kHdResultWriteFailed);
    EXPECT_EQ(FullPlayList().Save(path), 0);
    THdPlayList replaced;
    EXPECT_EQ(replaced.Load(path), 0);
    // The full playlist has one play item and the plain one two, so this tells that the later save
    // took the place of the earlier file.
    EXPECT_EQ(replaced.blkPlayList.PlayItems.size(), 1u);
}

// A model holding more than the file's count and length fields can say is refused whole,
// never written with a field that wrapped.
TEST(PlayListFileTest, ModelsTooLargeForTheirFieldsAreNotSaved) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*grow)(THdPlayList&);
    };
    const Case cases[] = {
        {"256 audio rows",
         [](THdPlayList& p) {
             // The row count is a single byte, whose largest value is 255; 256 would wrap to 0.
             p.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries.resize(256);
         }},
        {"a stream table over 65535 bytes",
         [](THdPlayList& p) {
             // Each row carries 255 + 255 references, so 200 rows hold at least 102000 bytes. The
             // row count and both reference counts still fit a byte, which leaves the table's
             // 16-bit length as the field that overflows.
             TSecondaryVideoStreamInfoPair row;
             row.SecondaryAudioStreamIDRef.Assign(ByteList(255, 1));
             row.PipPGTextStreamIdRef.Assign(ByteList(255, 2));
             p.blkPlayList.PlayItems[0].blkSTNTable.SecondaryVideoStreamEntry.assign(200, row);
         }},
        {"256 references",
         [](THdPlayList& p) {
             p.blkPlayList.PlayItems[0]
                 .blkSTNTable.SecondaryAudioStreamEntry.emplace_back()
                 .PrimaryAudioStreamIDRef.Assign(ByteList(256, 0));
         }},
        {"256 sub play items",
         [](THdPlayList& p) { p.blkPlayList.SubPaths[0].SubPlayItems.resize(256); }},
        {"65536 marks", [](THdPlayList& p) { p.blkPlayListMarks.Items.resize(65536); }},
    };
    const test::ScratchFolder folder;
    for (const Case& c : cases) {
        // Every case starts from a fresh playlist, so just one limit is exceeded at a time.
        THdPlayList playlist = PlainPlayList();
        c.grow(playlist);
        const std::string path = folder.file("00001.mpls");
        EXPECT_EQ(playlist.Save(path), kHdResultWriteFailed) << c.what;
        // Refusing must come before a file appears under the final name. All cases share one path,
        // so a file left by one would fail the next as well.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

TEST(PlayListFileTest, RowsKnowTheirPlace) {
    TStreamInfoPair fresh;
    // A row that was not read from a file carries this number instead of an index.
    EXPECT_EQ(fresh.StreamID, 4081);
    EXPECT_EQ(fresh.StreamPID(), 0);
    THdPlayList playlist = PlainPlayList();
    auto& audio = playlist.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries;
    audio.push_back(Row(0x1101, Audio("deu")));
    audio.push_back(Row(0x1102, Audio("fra")));
    THdPlayList read;
    ASSERT_EQ(Load(read, playlist.ToBytes()), 0);
    const auto& readAudio = read.blkPlayList.PlayItems[0].blkSTNTable.PrimaryAudioStreamEntries;
    ASSERT_EQ(readAudio.size(), 3u);
    // Numbering starts at 0 in each list, so the third audio row gets 2 even though a video row
    // stands before it in the table.
    EXPECT_EQ(readAudio[2].StreamID, 2);
    EXPECT_EQ(readAudio[2].StreamPID(), 0x1102);
}

} // namespace playlist_file_test
} // namespace pelvor
