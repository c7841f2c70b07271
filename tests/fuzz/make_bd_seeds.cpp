// Writes seed files for the Blu-ray database fuzz targets with the system's own writers:
//   make_bd_seeds <index seeds> <movie object seeds> <clip information seeds> <playlist seeds>
#include <cstdio>
#include <string>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"
#include "bluray/database/playlist_file.h"

namespace {

using namespace pelvor;

// Makes the index entry of a title that runs a movie object: the object type and the id are set
// together. The access type stays 0 unless the caller gives one, as the titles of BluRayIndex do
// with 1.
TIndexObject MovieObject(std::uint16_t id, std::uint8_t access = 0) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    object.MObjIDRef = id;
    object.AccessType = access;
    return object;
}

THdIndex BluRayIndex() {
    THdIndex index;
    index.blkIndexes.FirstPlayBackTitle = MovieObject(0);
    index.blkIndexes.TopMenuObject = MovieObject(1);
    // The loop adds three titles for movie objects 2, 3 and 4, since ids 0 and 1 went to first
    // playback and the top menu above. The BD-J title below is thus the fourth entry.
    for (std::uint16_t title = 2; title < 5; ++title)
        index.blkIndexes.MovieTitle.emplace_back().TitleObject = MovieObject(title, 1);
    // A BD-J entry names its object by file name, so MObjIDRef keeps its default here.
    TIndexObject bdj;
    bdj.ObjectType = TIndexObject::kBdjObject;
    bdj.BDJOFileName = "00001";
    index.blkIndexes.MovieTitle.emplace_back().TitleObject = bdj;
    return index;
}

THdIndex AvchdIndex() {
    // Starts from the Blu-ray index, so the two index seeds differ only by the extension block
    // added here.
    THdIndex index = BluRayIndex();
    TblkIndexExtensionData& block = index.IndexExtensionData.AddBlock();
    block.blkUIAppInfoAVCHD.AVCHDName = "Holidays";
    block.blkUIAppInfoAVCHD.RFFU = "rffu";
    block.blkTableOfPlayLists.blkFirstPlayBackTitlePlayLists.PlayListsFileNames = {"00000"};
    block.blkTableOfPlayLists.blkMenuTitlePlayLists.PlayListsFileNames = {"00001", "00002"};
    block.blkTableOfPlayLists.AddInit("00003", 1, 1);
    block.blkIndexMakersPrivateData.Blob.addInit(7);
    return index;
}

TMovieObjectBDMV MovieObjects() {
    TMovieObjectBDMV file;
    // This reference points into the first movie object. Its commands are all added before the
    // second object is appended, because growing the collection could move the first one and leave
    // the reference dangling.
    THDNavigationCommandCollection& commands = file.MovieObjects.emplace_back().NavigationCommand;
    commands.AddCommandByCode(0x201, GPROperand(1), ImmediateOperand(7));
    commands.AddCommandByCode(0x211, std::make_unique<TOperandSetAudioPgStream>(1, 2, 1, 1, 3),
                              std::make_unique<TOperandSetAngleIgtStream>(1, 4, 1, 1));
    commands.AddCommandByCode(0x213, SetButtonOperand(1, 2), SetPageOperand(1, 0));
    commands.AddCommandByCode(0x105, GPROperand(2), ImmediateOperand(3));
    commands.AddCommandByCode(0x020, ImmediateOperand(0));
    file.MovieObjects.emplace_back().NavigationCommand.AddCommandByCode(0x011, ImmediateOperand(0));
    file.ExtensionBlob.addInit(1);
    return file;
}

// Both clip seeds come from here; `avchd` changes only the IsCC5 flag and whether the extension
// block is written.
THdClipInformationFile Clip(bool avchd) {
    THdClipInformationFile clip;
    clip.blkClipInfo.TSRecordingRate = 6000000;
    clip.blkClipInfo.IsCC5 = avchd ? 1 : 0;
    // The two times are 450000 apart, which is ten seconds at the 45000 ticks a second that
    // WholeClip counts with.
    clip.blkSequenceInfo.Items.push_back({0x1001, 0, 45000, 495000});
    for (const std::uint8_t codingType : {0x1B, 0x81, 0x90, 0x91, 0x92, 0x24}) {
        TblkStreamCodingInfo& stream = clip.blkProgramInfo.Streams.emplace_back();
        // Deriving the PID from the coding type gives each stream its own: 0x1B becomes 0x101B and
        // 0x24 becomes 0x1024.
        stream.StreamPID = static_cast<std::uint16_t>(0x1000 + codingType);
        stream.StreamCodingType = codingType;
        stream.blkStreamCodingType = CreateStreamAttribute(codingType);
    }
    TStreamPIDEntry& map = clip.blkCPI.Entries.emplace_back();
    // This must stay the PID the loop above gave coding type 0x1B, so that the entry points belong
    // to a stream the clip declares.
    map.StreamPID = 0x101B;
    for (std::int64_t k = 0; k < 20; ++k)
        map.EntryPointsCollection.addInit(k * 90112, static_cast<std::uint32_t>(k * 70000), 0, 1);
    if (avchd) {
        TblkClipInfoExtensionData& block = clip.ClipInfoExtensionData.AddBlock();
        block.blkClipInfoExt.addInit(1);
        TblkStreamCodingInfoExt& info =
            block.blkProgramInfoExt.Items.emplace_back().StreamCodingInfoExts.emplace_back();
        info.StreamCodingType = 0x1B;
        block.ClipInfoMakerPrivateData.addInit(2);
    }
    return clip;
}

// Builds a table row whose parts agree: seType 1 goes with a TStreamEntryTypeOne, and the
// attribute is created for the same coding type the row states. Rows of entry types 2 and 3 in
// PlayList set their entry by hand and take only the attribute from here.
TStreamInfoPair Row(std::uint16_t pid, std::uint8_t codingType) {
    TStreamInfoPair row;
    row.StreamEntry.seType = 1;
    row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{pid};
    row.StreamAttribute.StreamCodingType = codingType;
    row.StreamAttribute.StreamAttributeDefinition = CreateStreamAttribute(codingType);
    return row;
}

TPlayItem WholeClip(const char* name, std::uint32_t seconds) {
    TPlayItem item;
    item.ClipinformationFileName = name;
    item.ConnectionCondition = 1;
    item.InTime = 45000;
    // Three seconds give 45000 + 135000 = 180000, which lies inside the 45000 to 495000 span that
    // Clip writes.
    item.OutTime = 45000 + seconds * 45000;
    item.blkSTNTable.PrimaryVideoStreamEntries.push_back(Row(0x1011, 0x1B));
    item.blkSTNTable.PrimaryAudioStreamEntries.push_back(Row(0x1100, 0x81));
    return item;
}

// The playlists of the test trees: two clips with chapters, a sub path with a secondary
// audio stream, kept angles, an AVCHD "PLEX" block; and one row of every kind.
THdPlayList PlayList(int shape) {
    THdPlayList playlist;
    playlist.blkAppInfoPlayList.Initialize();
    // `item`, and `table` below, point into PlayItems. Case 0 appends a second play item, which
    // may move the first, and uses neither of them afterwards; a new case that grows the list must
    // keep to that.
    TPlayItem& item = playlist.blkPlayList.PlayItems.emplace_back(WholeClip("00001", 3));
    playlist.blkPlayListMarks.Items.push_back({1, 0, 45000, 0xFFFF, 0});
    TblkSTNTable& table = item.blkSTNTable;
    switch (shape) {
    case 0:
        playlist.blkPlayList.PlayItems.push_back(WholeClip("00002", 2));
        // The second value is 1 where the first mark has 0: this chapter belongs to the second
        // play item, and 45000 is again that item's InTime.
        playlist.blkPlayListMarks.Items.push_back({1, 1, 45000, 0xFFFF, 0});
        break;
    case 1: {
        TSubPlayItem& sub =
            playlist.blkPlayList.SubPaths.emplace_back().SubPlayItems.emplace_back();
        sub.ClipinformationFileName = "00002";
        sub.ZZZOne = 5;
        // The lengths are explicit because a zero byte would otherwise end the string. The pieces
        // are separate literals because a hex escape would swallow the digits of "00003". The
        // result is 2 + 9 + 1 = 12 bytes.
        sub.MultiClipEntries.fromString(std::string("\x02\x00", 2) + "00003M2TS" +
                                        std::string("\x00", 1));
        TSecondaryAudioStreamInfoPair& secondary = table.SecondaryAudioStreamEntry.emplace_back();
        // The type number and the entry structure are set separately and have to match, here 2
        // with TStreamEntryTypeTwo.
        secondary.StreamEntry.seType = 2;
        secondary.StreamEntry.StreamEntryDefinition = TStreamEntryTypeTwo{0, 0, 0x1100};
        secondary.StreamAttribute = Row(0x1100, 0x81).StreamAttribute;
        secondary.PrimaryAudioStreamIDRef.addInit(0);
        break;
    }
    case 2:
        playlist.isKeepAngles = true;
        item.AngleCollection.AddAngle("00004", "M2TS", 0);
        break;
    case 3: {
        TblkPlayListExtensionData& block = playlist.PlayListExtensionData.AddBlock();
        block.blkPlayListMeta.PlayListName = "Summer 2024";
        block.blkPlayListMeta.blkPlayListMetaAddData.addInit(1);
        block.blkPlayListMarkExt.addInit(2);
        block.blkAuxMakersPrivateData.addInit(3);
        break;
    }
    default:
        // With the 0x1B and 0x81 rows from WholeClip, the rows of this case cover all six coding
        // types that Clip declares. Both PG rows share PID 0x1200.
        for (const std::uint8_t codingType : {0x90, 0x92})
            table.PGStreamEntries.push_back(Row(0x1200, codingType));
        table.IGStreamEntries.push_back(Row(0x1400, 0x91));
        table.PiPPGTextSTStreamEntry.push_back(Row(0x1A00, 0x90));
        table.PrimaryAudioStreamEntries.push_back(Row(0x1101, 0x24));
        TSecondaryVideoStreamInfoPair& video = table.SecondaryVideoStreamEntry.emplace_back();
        video.StreamEntry.seType = 3;
        video.StreamEntry.StreamEntryDefinition = TStreamEntryTypeThree{0, 0x1B00};
        // The entry that Row builds is dropped; only the attribute matching coding type 0x1B is
        // kept.
        video.StreamAttribute = Row(0x1B00, 0x1B).StreamAttribute;
        video.SecondaryAudioStreamIDRef.addInit(0);
        video.PipPGTextStreamIdRef.addInit(0);
        break;
    }
    return playlist;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_bd_seeds <index> <movie object> <clip information> "
                             "<playlist>\n");
        return 2;
    }
    const std::string index = argv[1];
    const std::string mobj = argv[2];
    const std::string clpi = argv[3];
    const std::string mpls = argv[4];
    // Each save answers 0 on success, and the && chain stops at the first failure, so the seeds
    // after it are not written.
    bool written = BluRayIndex().Save(index + "/bluray-index.bdmv") == 0 &&
                   AvchdIndex().Save(index + "/avchd-INDEX.BDM") == 0 &&
                   MovieObjects().Save(mobj + "/MovieObject.bdmv") == 0 &&
                   Clip(false).save(clpi + "/00001.clpi") == 0 &&
                   Clip(true).save(clpi + "/00002.CPI") == 0;
    // Shapes 0 to 3 have their own case and 4 falls to the default, giving 00000.mpls to
    // 00004.mpls. Once something has failed, the remaining rounds build and save nothing.
    for (int shape = 0; shape < 5; ++shape)
        written =
            written && PlayList(shape).Save(mpls + "/0000" + std::to_string(shape) + ".mpls") == 0;
    return written ? 0 : 1;
}
