/*
 * Copies project playlists into playlist-file objects. AssignPlaylistsToStructure empties the
 * collection and hands each playlist that is not switched off to AssignPlaylistToStructure, which
 * copies the settings, has the metadata and sub path functions fill their parts and then walks the
 * play items. Each item written gets its stream tables and is followed by the marks of its
 * chapters, numbered by the item's place in the output. Progress goes out through the playlist's
 * project along the way.
 */
#include "bluray/project/hd_project_to_playlist.h"

#include "bluray/project/hd_project_controller.h"

namespace pelvor {
namespace {

// Progress codes of one playlist's conversion.
constexpr std::uint8_t kPlaylistStarted = 4;
constexpr std::uint8_t kPlaylistEnded = 5;
constexpr std::uint8_t kPlayItemConverted = 8;
constexpr std::uint8_t kChapterConverted = 14;

// The numbers are positions in the project: `first` the playlist, `second` the play item, `third`
// the chapter; those not passed stay 0. A playlist that belongs to no project posts nothing.
void Post(const TVscHdPlaylist& playlist, const std::string& text, std::uint8_t code,
          std::uint32_t first, std::uint32_t second = 0, std::int64_t third = 0) {
    if (const THdVsController* project = playlist.Project())
        project->PostProgress(project->FHandle, text, code, first, second, third);
}

// The four overloads let AddStreamEntryRows pick the record by the stream's static type. Each
// builds a separate record that the row can own, apart from the attribute inside the project's
// stream. A field added to an attribute has to be copied here too, or the row keeps the record's
// default.
std::unique_ptr<TStreamAttributeType> AttributeOf(const TVscVideoStream& stream) {
    auto video = std::make_unique<TStreamAttributeVideo>();
    video->AspectRatio = stream.StreamAttribute.AspectRatio;
    video->CCFlag = stream.StreamAttribute.CCFlag;
    video->FrameRate = stream.StreamAttribute.FrameRate;
    video->VideoFormat = stream.StreamAttribute.VideoFormat;
    return video;
}
std::unique_ptr<TStreamAttributeType> AttributeOf(const TVscAudioStream& stream) {
    auto audio = std::make_unique<TStreamAttributeAudio>();
    audio->AudioLanguageCode = stream.StreamAttribute.AudioLanguageCode;
    audio->AudioPresentationType = stream.StreamAttribute.AudioPresentationType;
    audio->SamplingFrequency = stream.StreamAttribute.SamplingFrequency;
    return audio;
}
std::unique_ptr<TStreamAttributeType> AttributeOf(const TvscPgStream& stream) {
    auto bitmap = std::make_unique<TStreamAttributeOverlayBitmap>();
    bitmap->OBLanguageCode = stream.StreamAttribute.OBLanguageCode;
    return bitmap;
}
std::unique_ptr<TStreamAttributeType> AttributeOf(const TVscIgStream& stream) {
    auto menu = std::make_unique<TStreamAttributeMenu>();
    menu->MBLanguageCode = stream.StreamAttribute.MBLanguageCode;
    return menu;
}

// One row per stream of the clip itself that is not switched off.
template <typename Streams, typename Rows>
void AddStreamEntryRows(const Streams& streams, Rows& rows) {
    for (std::size_t i = 0; i < streams.Count(); ++i) {
        const auto& stream = streams.Items(i);
        // Only hdcsNo switches a stream off. An external stream is left out as well, because its
        // PID does not belong to this item's clip. With PID 0x1100 enabled, 0x1101 in hdcsNo and
        // 0x1102 external, one row is written, for 0x1100.
        if (stream.Enabled() == EHDCheckState::hdcsNo || stream.IsExternal) continue;
        auto& row = rows.emplace_back();
        row.StreamAttribute.StreamCodingType = stream.StreamCodingType;
        row.StreamAttribute.StreamAttributeDefinition = AttributeOf(stream);
        // The type number has to agree with the alternative stored in StreamEntryDefinition: 1
        // goes with TStreamEntryTypeOne.
        row.StreamEntry.seType = 1;
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{stream.PID};
    }
}

} // namespace

void AssignPlaylistsToStructure(const TVscHdPlaylistsCollection& source,
                                THDPlayListCollection& destination) {
    // Clearing first keeps a repeated conversion from appending to the earlier result. A playlist
    // in hdcsChilds is still converted; its switched-off items and streams are left out further
    // down.
    destination.Clear();
    for (std::size_t i = 0; i < source.Count(); ++i)
        if (source.Items(i).Enabled() != EHDCheckState::hdcsNo)
            AssignPlaylistToStructure(source.Items(i), destination.add());
}

// Expects a freshly added `destination`: play items, marks and the metadata block are appended,
// and only the sub paths are cleared first.
void AssignPlaylistToStructure(const TVscHdPlaylist& source, THdPlayList& destination) {
    const auto P = static_cast<std::uint32_t>(source.Index());
    Post(source, source.PlaylistName(), kPlaylistStarted, P);
    TblkAppInfoPlayList& info = destination.blkAppInfoPlayList;
    info.AudioMixFlag = source.AudioMixFlag;
    info.LosslessBypassFlag = source.LosslessBypassFlag;
    info.PlaybackType = source.PlaybackType;
    info.PlaybackCount = source.PlaybackCount;
    info.RandomAccessFlag = source.RandomAccessFlag;
    // TVscUoMask has the file's mask as a base class, so a plain assignment copies the flags and
    // nothing else of the project object.
    info.blkUOMaskTable = source.UOMask;
    AssignMetaToStructure(source.PlaylistMeta, destination.PlayListExtensionData);
    AssignSubPathsToStructure(source.SubPaths, destination.blkPlayList.SubPaths);
    destination.TypeIndicator = "MPLS";
    destination.TypeIndicator2 = "0100";
    destination.PlaylistFileName = source.PlayListFileName();
    destination.Is3D = source.Is3D() ? E3dState::tdYes : E3dState::tdNo;
    auto& items = destination.blkPlayList.PlayItems;
    for (std::size_t i = 0; i < source.PlayItems.Count(); ++i) {
        const TVscHdPlayItem& item = source.PlayItems.Items(i);
        if (item.Enabled() == EHDCheckState::hdcsNo) continue;
        // Progress uses the item's position in the project, marks its position in the output. With
        // items 0, 1 and 2 and item 1 in hdcsNo, item 2 is posted as 2, while its marks name play
        // item 1.
        const auto I = static_cast<std::uint32_t>(i);
        Post(source, item.SourceLocationPath, kPlayItemConverted, P, I);
        AssignPlayItemToStructure(item, items.emplace_back());
        // Marks name the item by its place in this file: items left out must not move later
        // chapters onto other items.
        const auto written = static_cast<std::uint16_t>(items.size() - 1);
        for (std::size_t c = 0; c < item.Chapters.Count(); ++c) {
            destination.blkPlayListMarks.Items.push_back(
                MarkFromChapter(item.Chapters.Items(c), written));
            Post(source, {}, kChapterConverted, P, I, static_cast<std::int64_t>(c));
        }
    }
    Post(source, source.PlaylistName(), kPlaylistEnded, P);
}

void AssignMetaToStructure(const TVscPlaylistMeta& source, TPlayListExtensionData& destination) {
    // AddBlock has to come before front(), which needs at least one block. The metadata goes into
    // the first block, so the destination should not hold one already.
    destination.AddBlock();
    TblkPlayListExtensionData& block = destination.blkPlayListExtensionData.front();
    block.ExtTypeIndicator = "PLEX";
    TblkPlayListMeta& meta = block.blkPlayListMeta;
    meta.MakerID = source.MakerID;
    meta.MakerModelCode = source.MakerModelCode;
    meta.RefToMenuThumbnailIndex = source.RefToMenuThumbnailIndex;
    meta.blkTimeZone.DayLightSavingTimeFlag = source.DayLightSavingTimeFlag;
    meta.blkTimeZone.TimeZoneSign = source.TimeZoneSign;
    meta.blkTimeZone.HalfHourFlag = source.HalfHourFlag;
    meta.blkTimeZone.TimeZoneValue = source.TimeZoneValue;
    meta.RecordTimeAndDate.Clear();
    meta.RecordTimeAndDate.fromDate(source.RecordTimeAndDate);
    meta.PlayListCharacterSet = 0x90;
    meta.PlayListName = source.PlaylistName;
}

void AssignPlayItemToStructure(const TVscHdPlayItem& source, TPlayItem& destination) {
    destination.blkUOMaskTable = source.UOMask;
    destination.Is3D = source.Is3D;
    destination.ClipinformationFileName = source.FileName();
    destination.ClipCodecIdentifier = "M2TS";
    destination.ConnectionCondition = source.ConnectionCondition;
    destination.RefToSTCID = 0;
    destination.InTime = source.inTime;
    destination.OutTime = source.outTime;
    destination.PlayItemRandomAccesFlag = 0;
    destination.SourceClipInfPath = source.SourceLocationPath;
    destination.OriginalStructurePath = source.OriginalStructurePath;
    destination.StillMode = source.stillMode;
    destination.StillTime = source.StillTime;
    // These are the further angles only; the item's own clip, set above, is not among the entries
    // added here.
    for (std::size_t a = 0; a < source.Angles.Count(); ++a) {
        const TVscAngle& angle = source.Angles.Items(a);
        destination.AngleCollection.AddAngle(angle.ClipinformationFileName,
                                             angle.ClipCodecIdentifier, angle.RefToSTCID);
    }
    TblkSTNTable& table = destination.blkSTNTable;
    AddStreamEntryRows(source.PrimaryVideoStreams, table.PrimaryVideoStreamEntries);
    AddStreamEntryRows(source.PrimaryAudioStreams, table.PrimaryAudioStreamEntries);
    AddStreamEntryRows(source.PGStreams, table.PGStreamEntries);
    AddStreamEntryRows(source.PiPStreams, table.PiPPGTextSTStreamEntry);
    AddStreamEntryRows(source.IGStreams, table.IGStreamEntries);
    AddStreamEntryRows(source.SecondaryVideoStreams, table.SecondaryVideoStreamEntry);
    AddStreamEntryRows(source.SecondaryAudioStreams, table.SecondaryAudioStreamEntry);
}

void AssignSubPathsToStructure(const TVscSubPathCollection& source,
                               std::vector<TSubPath>& destination) {
    // No enabled state is looked at here, unlike for play items: each sub path and each of its
    // items is copied, even a sub path without items.
    destination.clear();
    for (std::size_t p = 0; p < source.Count(); ++p) {
        const TVscSubPath& path = source.Items(p);
        TSubPath& target = destination.emplace_back();
        target.SubPathType = path.SubPathType;
        for (std::size_t i = 0; i < path.SubPlayItems.Count(); ++i) {
            const TVscSubPlayItem& item = path.SubPlayItems.Items(i);
            TSubPlayItem& sub = target.SubPlayItems.emplace_back();
            sub.ClipCodecIdentifier = "M2TS";
            sub.ClipinformationFileName = item.FileName();
            sub.ConnectionCondition = item.ConnectionCondition;
            sub.Is3D = item.Is3D;
            sub.RefToSTCID = 0;
            sub.InTime = item.inTime;
            sub.OutTime = item.outTime;
            // Connection condition 1 and no further clips.
            sub.ZZZOne = 1;
        }
    }
}

// The braces fill TPlayListMark in the declared order of its members, so the values must stay in
// step with it. Time stamp and duration are converted to unsigned 32 bits and have to fit that
// range.
TPlayListMark MarkFromChapter(const TVscChapter& chapter, std::uint16_t playItemId) {
    return {chapter.MarkType, playItemId, static_cast<std::uint32_t>(chapter.MarkTimeStamp),
            chapter.EntryESPID, static_cast<std::uint32_t>(chapter.Duration)};
}

} // namespace pelvor
