/*
 * Builds Blu-ray and AVCHD index files in memory and checks that they survive being written and
 * read back, field by field and byte for byte. Small builders make the sample indexes, ToBytes
 * turns them into file bytes, and Loaded parses these again while checking the result code. Other
 * tests patch or cut the written bytes at fixed offsets, so they depend on the layout that the
 * first round trip pins down. The last two tests save an index to a scratch folder and have
 * libbluray read it, once through bd_info and once through its C interface.
 */
#include "bluray/database/index_file.h"

#include <gtest/gtest.h>
#include <libbluray/bluray.h>

#include <fstream>

#include "foundation/byte_order.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace index_file_test {

using ByteList = std::vector<std::uint8_t>;

TIndexObject MovieObject(std::uint16_t id, std::uint8_t playback = 0, std::uint8_t access = 0) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    object.MObjIDRef = id;
    object.PlaybackType = playback;
    object.AccessType = access;
    return object;
}

TIndexObject BdjObject(std::string name, std::uint8_t access) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kBdjObject;
    object.PlaybackType = 2;
    object.BDJOFileName = std::move(name);
    object.AccessType = access;
    return object;
}

// A Blu-ray index: first playback and top menu on movie objects, an HDMV, a BD-J and an
// unknown title, 20 bytes of provider data.
THdIndex BluRayIndex() {
    THdIndex index;
    index.TypeIndicator2 = "0200";
    // Fills only 20 of the 32 bytes that the file reserves, so that writing has to pad the rest
    // with zeros.
    for (std::uint8_t i = 0; i < 20; ++i)
        index.blkAppInfoBDMV.ContentProviderUserData.addInit(static_cast<std::uint8_t>('a' + i));
    index.blkIndexes.FirstPlayBackTitle = MovieObject(0, 1);
    index.blkIndexes.TopMenuObject = MovieObject(1, 1);
    index.blkIndexes.MovieTitle.emplace_back().TitleObject = MovieObject(2, 0, 0);
    index.blkIndexes.MovieTitle.emplace_back().TitleObject = BdjObject("00001", 1);
    TIndexObject unknown;
    unknown.ObjectType = 3;
    // The top two bits of the first byte hold the object type. 0xC0 has both set, which is type 3
    // and agrees with ObjectType above. The 12 bytes are a whole title entry.
    unknown.Raw = {0xC0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    index.blkIndexes.MovieTitle.emplace_back().TitleObject = unknown;
    return index;
}

// An AVCHD index with one "IDEX" block.
THdIndex AvchdIndex(std::string name, bool privateData) {
    THdIndex index = BluRayIndex();
    // Drops the title of unknown type, which leaves one HDMV and one BD-J title.
    index.blkIndexes.MovieTitle.pop_back();
    TblkIndexExtensionData& block = index.IndexExtensionData.AddBlock();
    TblkUIAppInfoAVCHD& ui = block.blkUIAppInfoAVCHD;
    ui.MakerID = 0x0103;
    ui.MakerModelCode = 0x0204;
    ui.RefToMenuThumbnailIndex = 7;
    ui.TimeZone = 0x12;
    ui.AVCHDCharacterSet = 1;
    ui.AVCHDName = std::move(name);
    ui.RecordTimeAndDate = THDByteCollection(ByteList{0x20, 0x12, 0x03, 0x04, 0x05, 0x06, 0x07});
    block.blkTableOfPlayLists.blkFirstPlayBackTitlePlayLists.PlayListsFileNames = {"00000"};
    block.blkTableOfPlayLists.blkMenuTitlePlayLists.PlayListsFileNames = {"00001", "00002"};
    block.blkTableOfPlayLists.AddInit("00003", 1, 1);
    // The private data is optional because its presence changes the block's layout: without it,
    // the start address in the block reads back as zero.
    if (privateData) {
        block.blkIndexMakersPrivateData.DataBlockStartAddress = 12;
        block.blkIndexMakersPrivateData.NumberOfMakerEntries = 1;
        block.blkIndexMakersPrivateData.Blob = THDByteCollection(ByteList{9, 8, 7});
    }
    return index;
}

// A wrong result code is reported but does not stop the test, so the caller still gets the index
// in whatever state loading left it.
THdIndex Loaded(const ByteList& bytes, std::uint16_t expected) {
    THdIndex index;
    EXPECT_EQ(index.LoadFromBytes(bytes), expected);
    return index;
}

void ExpectSameContent(const THdIndex& a, const THdIndex& b) {
    EXPECT_EQ(a.TypeIndicator2, b.TypeIndicator2);
    // The provider data is left out of this comparison on purpose: an index built with 20 bytes
    // comes back with 32, padding included.
    EXPECT_EQ(a.blkAppInfoBDMV.FUnKn, b.blkAppInfoBDMV.FUnKn);
    EXPECT_EQ(a.blkIndexes.FirstPlayBackTitle, b.blkIndexes.FirstPlayBackTitle);
    EXPECT_EQ(a.blkIndexes.TopMenuObject, b.blkIndexes.TopMenuObject);
    EXPECT_EQ(a.blkIndexes.MovieTitle, b.blkIndexes.MovieTitle);
    // The sizes must match before the loop indexes both lists. A failed ASSERT here leaves only
    // this helper, and the calling test carries on.
    ASSERT_EQ(a.IndexExtensionData.blkindexExtensionData.size(),
              b.IndexExtensionData.blkindexExtensionData.size());
    for (std::size_t i = 0; i < a.IndexExtensionData.blkindexExtensionData.size(); ++i) {
        const TblkIndexExtensionData& x = a.IndexExtensionData.blkindexExtensionData[i];
        const TblkIndexExtensionData& y = b.IndexExtensionData.blkindexExtensionData[i];
        EXPECT_EQ(x.blkUIAppInfoAVCHD.AVCHDName, y.blkUIAppInfoAVCHD.AVCHDName);
        EXPECT_EQ(x.blkUIAppInfoAVCHD.RFFU, y.blkUIAppInfoAVCHD.RFFU);
        EXPECT_EQ(x.blkUIAppInfoAVCHD.RecordTimeAndDate, y.blkUIAppInfoAVCHD.RecordTimeAndDate);
        EXPECT_EQ(x.blkUIAppInfoAVCHD.RefToMenuThumbnailIndex,
                  y.blkUIAppInfoAVCHD.RefToMenuThumbnailIndex);
        EXPECT_EQ(x.blkTableOfPlayLists.blkFirstPlayBackTitlePlayLists.PlayListsFileNames,
                  y.blkTableOfPlayLists.blkFirstPlayBackTitlePlayLists.PlayListsFileNames);
        EXPECT_EQ(x.blkTableOfPlayLists.blkMenuTitlePlayLists.PlayListsFileNames,
                  y.blkTableOfPlayLists.blkMenuTitlePlayLists.PlayListsFileNames);
        EXPECT_EQ(x.blkTableOfPlayLists.blkMovieTitlePlayListPair,
                  y.blkTableOfPlayLists.blkMovieTitlePlayListPair);
        EXPECT_EQ(x.blkIndexMakersPrivateData.Blob, y.blkIndexMakersPrivateData.Blob);
    }
}

TEST(IndexFileTest, ABluRayIndexRoundTripsWithItsRecordsInPlace) {
    const THdIndex index = BluRayIndex();
    const ByteList bytes = index.ToBytes();
    // AppInfo: length 34, the flag word, the 20 bytes and 12 zero bytes of provider data.
    EXPECT_EQ(LoadBE32(&bytes[40]), 34u);
    EXPECT_EQ(LoadBE16(&bytes[44]), 0x8000);
    EXPECT_EQ(bytes[46], 'a');
    EXPECT_EQ(ByteList(bytes.begin() + 66, bytes.begin() + 78), ByteList(12, 0));
    // Indexes at 78: 26 + 12 per title, the BD-J title with access type 1 as 0x90000000.
    EXPECT_EQ(LoadBE32(&bytes[8]), 78u);
    EXPECT_EQ(LoadBE32(&bytes[78]), 26u + 3 * 12);
    // Skips the length (4), the first playback and top menu objects (24), the title count (2) and
    // the first title (12) to reach the BD-J title. The leading 9 is binary 1001: object type 10,
    // then access type 01.
    EXPECT_EQ(LoadBE32(&bytes[78 + 4 + 24 + 2 + 12]), 0x90000000u);
    EXPECT_EQ(LoadBE32(&bytes[12]), 0u); // no ExtensionData
    // The header and AppInfo take 78 bytes, then come the length field and the 62 bytes it counts,
    // 144 in all. Nothing follows, as there is no extension.
    EXPECT_EQ(bytes.size(), 78u + 4 + 26 + 3 * 12);

    // An index without extension data loads with its own result, kIndexBluRay, while one with a
    // readable "IDEX" block gives kIndexRead.
    const THdIndex read = Loaded(bytes, kIndexBluRay);
    EXPECT_FALSE(read.IsKnownExtensionData);
    ExpectSameContent(read, index);
    EXPECT_EQ(read.blkAppInfoBDMV.ContentProviderUserData.Count(), 32u);
    // Writing the loaded index again must give the same bytes, although its provider data now
    // holds the padding as well.
    EXPECT_EQ(read.ToBytes(), bytes);

    // Assigns over an existing object, to check that the copy carries everything that ToBytes
    // needs.
    THdIndex copy;
    copy = read;
    EXPECT_EQ(copy.ToBytes(), bytes);
}

TEST(IndexFileTest, AnAvchdIndexRoundTripsItsIdexBlock) {
    for (const bool privateData : {false, true}) {
        const THdIndex index = AvchdIndex("Holidays12", privateData);
        const ByteList bytes = index.ToBytes();
        const THdIndex read = Loaded(bytes, kIndexRead);
        EXPECT_TRUE(read.IsKnownExtensionData);
        ExpectSameContent(read, index);
        const TblkIndexExtensionData& block = read.IndexExtensionData.blkindexExtensionData[0];
        // The builder never sets the lengths, so the values read here were worked out during
        // writing. The name "Holidays12" has 10 characters, yet 310 does not depend on it because
        // the name field has a fixed size.
        EXPECT_EQ(block.blkUIAppInfoAVCHD.Length, 310u);
        EXPECT_EQ(block.blkUIAppInfoAVCHD.AVCHDNameLength, 10);
        EXPECT_EQ(block.MakersPrivateDataStartAddress != 0, privateData);
        EXPECT_EQ(read.ToBytes(), bytes) << privateData;
    }
}

TEST(IndexFileTest, AnIdexBlockWithoutListsIs372Bytes) {
    THdIndex index;
    index.IndexExtensionData.AddBlock();
    const ByteList bytes = index.ToBytes();
    const THdIndex read = Loaded(bytes, kIndexRead);
    ASSERT_EQ(read.IndexExtensionData.ExtDataEntries.Count(), 1u);
    EXPECT_EQ(read.IndexExtensionData.ExtDataEntries.getExtDataItem(0).ExtDataLength, 372u);
    // An empty name still occupies its 255 bytes: the RFFU after it reads back.
    THdIndex named;
    named.IndexExtensionData.AddBlock().blkUIAppInfoAVCHD.RFFU = "rffu";
    const THdIndex again = Loaded(named.ToBytes(), kIndexRead);
    EXPECT_EQ(again.IndexExtensionData.blkindexExtensionData[0].blkUIAppInfoAVCHD.RFFU, "rffu");
    // The four characters of RFFU add to the 310 bytes that the structure has without them.
    EXPECT_EQ(again.IndexExtensionData.blkindexExtensionData[0].blkUIAppInfoAVCHD.Length, 314u);
}

TEST(IndexFileTest, AForeignExtensionIsKeptAndWrittenBack) {
    ByteList bytes = AvchdIndex("Name", false).ToBytes();
    // The header keeps the address of the extension area at offset 12. The area runs to the end of
    // the file, which is why the Blob below must hold bytes.size() - area bytes.
    const std::size_t area = LoadBE32(&bytes[12]);
    StoreBE16(&bytes[area + 14], 0x0200); // the entry's version
    const THdIndex read = Loaded(bytes, kIndexForeignExtension);
    EXPECT_FALSE(read.IsKnownExtensionData);
    EXPECT_EQ(read.IndexExtensionData.Blob.Count(), bytes.size() - area);
    EXPECT_EQ(read.ToBytes(), bytes);

    ByteList block = AvchdIndex("Name", false).ToBytes();
    // The entry still matches here and only the block behind it does not, so the extension counts
    // as known although the result is the foreign one. The address in area still applies, because
    // both files are written from the same content.
    block[area + 24] = 'X'; // the block's indicator
    const THdIndex readBlock = Loaded(block, kIndexForeignExtension);
    EXPECT_TRUE(readBlock.IsKnownExtensionData);
    EXPECT_EQ(readBlock.ToBytes(), block);
}

TEST(IndexFileTest, DamagedFilesStopWithTheirResult) {
    const ByteList good = AvchdIndex("Name", true).ToBytes();
    const std::size_t area = LoadBE32(&good[12]);
    // Each case overwrites four bytes of a good file and then shortens it to the bytes to keep, so
    // a row can do either or both.
    struct Case {
        const char* what;
        std::size_t offset; // a big-endian 32-bit value patched there
        std::uint32_t value;
        std::size_t keep; // bytes kept of the file
        std::uint16_t result;
    };
    // The two rows for a cut file write 0x494E4458, the letters "INDX", over the same signature,
    // so only the cut takes effect. 0x7FFFFFF0 lies 15 below the largest signed 32-bit value, so
    // adding 16 to it in signed arithmetic would overflow. The title count is 16 bits wide:
    // 0x00100000 sets it to 16, which needs 192 bytes where the block has room for two titles, or
    // 24 bytes.
    const Case cases[] = {
        {"not an index", 0, 0x494E4458 + 1, good.size(), kIndexNotIndex},
        {"AppInfo past the Indexes", 40, 200, good.size(), kHdResultOverrun},
        {"Indexes address past the end", 8, 0x7FFFFFF0, good.size(), kHdResultOverrun},
        {"Indexes past the extension", 78, 2000, good.size(), kHdResultOverrun},
        {"extension address past the end", 12, 0x7FFFFFF0, good.size(), kHdResultOverrun},
        {"file cut in the header", 0, 0x494E4458, 30, kHdResultOverrun},
        {"file cut in the extension", 0, 0x494E4458, area + 100, kHdResultOverrun},
        {"title count too large", 78 + 4 + 24, 0x00100000, good.size(), kIndexTitlesPast},
        {"entry count too large", area + 8, 0x000000FF, good.size(), kIndexForeignExtension},
        {"playlist count too large", area + 24 + 354 + 6, 0x0008FFFF, good.size(),
         kIndexForeignExtension},
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy, so that no patch carries over into the next case. The patch
        // comes before the cut, while its offset is still sure to lie inside the buffer.
        ByteList bytes = good;
        StoreBE32(&bytes[c.offset], c.value);
        bytes.resize(c.keep);
        THdIndex index;
        EXPECT_EQ(index.LoadFromBytes(bytes), c.result) << c.what;
    }
    // A file that cannot be opened gives the same result as one with a wrong signature.
    THdIndex missing;
    EXPECT_EQ(missing.Load("/nonexistent/BDMV/index.bdmv"), kIndexNotIndex);
}

TEST(IndexFileTest, SavingByNameReplacesTheFileWhole) {
    const test::ScratchFolder folder;
    const std::string path = folder.file("BDMV/index.bdmv");
    // The old file is far longer than the 144 bytes of the new index, so a save that overwrote it
    // without truncating would leave a tail of 'x' and fail the size check below.
    folder.Write("BDMV/index.bdmv", std::string(4096, 'x'));
    ASSERT_EQ(BluRayIndex().Save(path), kIndexRead);
    THdIndex read;
    // The path differs from the saved one in letter case, and Load must still find the file.
    EXPECT_EQ(read.Load(folder.file("bdmv/INDEX.BDMV")), kIndexBluRay);
    ExpectSameContent(read, BluRayIndex());
    EXPECT_EQ(std::filesystem::file_size(path), BluRayIndex().ToBytes().size());
}

// bd_info (libbluray) reads the disc's entries and provider data from our index, under
// either name.
TEST(IndexFileTest, LibblurayReadsOurTitlesAndProviderData) {
    struct Case {
        const char* name;
        THdIndex index;
    };
    Case cases[] = {{"BDMV/index.bdmv", BluRayIndex()},
                    {"BDMV/INDEX.BDM", AvchdIndex("Holidays", true)}};
    for (Case& c : cases) {
        // A new folder for each case keeps the index of one name from being found while the other
        // is tested.
        const test::ScratchFolder folder;
        THDByteCollection& provider = c.index.blkAppInfoBDMV.ContentProviderUserData;
        // The text fills the 32 bytes exactly, so no zero padding reaches the output of bd_info.
        // The count check also shows that fromString replaces the 20 bytes set by the builder
        // instead of adding to them.
        provider.fromString("pelvor provider data, 32 bytes!!");
        ASSERT_EQ(provider.Count(), 32u);
        // Shortens the Blu-ray index from three titles to two and leaves the AVCHD one as it is.
        // Both then have one HDMV and one BD-J title, so the same expected lines serve for both.
        c.index.blkIndexes.MovieTitle.resize(2); // no title of an unknown type
        ASSERT_EQ(c.index.Save(folder.file(c.name)), kIndexRead);
        const test::Result info = test::RunPeer("bd_info " + test::Quote(folder.path()));
        ASSERT_EQ(info.Status, 0) << info.Output;
        // The lines are searched as plain text, so their column spacing has to match what bd_info
        // prints.
        for (const char* line :
             {"BluRay detected     : yes", "First Play supported: yes", "Top menu supported  : yes",
              "HDMV titles         : 1", "BD-J titles         : 1",
              "provider data           : 'pelvor provider data, 32 bytes!!'"})
            EXPECT_NE(info.Output.find(line), std::string::npos) << c.name << ": " << line;
    }
}

// libbluray binds our HDMV titles to their movie objects.
TEST(IndexFileTest, LibblurayBindsTitlesToTheirMovieObjects) {
    const test::ScratchFolder folder;
    THdIndex index;
    index.blkIndexes.FirstPlayBackTitle = MovieObject(4, 1);
    index.blkIndexes.TopMenuObject = MovieObject(5, 1);
    // The ids are neither sorted nor equal to the title numbers, so a reader that sorted them or
    // returned the position instead would be noticed.
    for (std::uint16_t id : {7, 3, 9})
        index.blkIndexes.MovieTitle.emplace_back().TitleObject = MovieObject(id, 0, 1);
    ASSERT_EQ(index.Save(folder.file("BDMV/index.bdmv")), kIndexRead);
    BLURAY* disc = bd_open(folder.path().c_str(), nullptr);
    ASSERT_NE(disc, nullptr);
    // The info structure belongs to the disc handle and is valid only until bd_close, so all
    // checks on it come first.
    const BLURAY_DISC_INFO* info = bd_get_disc_info(disc);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->num_hdmv_titles, 3u);
    ASSERT_NE(info->first_play, nullptr);
    EXPECT_EQ(info->first_play->id_ref, 4u);
    ASSERT_NE(info->top_menu, nullptr);
    EXPECT_EQ(info->top_menu->id_ref, 5u);
    const std::uint32_t expected[] = {7, 3, 9};
    // Titles are numbered from 1 while the expected array starts at 0: title 2 is compared with
    // expected[1], which is 3. The count of three checked above makes these accesses valid.
    for (std::uint32_t t = 1; t <= 3; ++t) {
        EXPECT_FALSE(info->titles[t]->bdj) << t;
        EXPECT_EQ(info->titles[t]->id_ref, expected[t - 1]) << t;
    }
    bd_close(disc);
}

} // namespace index_file_test
} // namespace pelvor
