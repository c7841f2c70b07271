/*
 * Turns a parsed playlist into the project's own model. AssignPlayListToProject drives the rest:
 * it takes over the playlist's flags and metadata, then its sub paths, then its play items, and
 * each play item brings its angles, its stream table and the marks that refer to it. Clip paths
 * are derived from the playlist's path, and the caller's checkedClipInfs list collects those of
 * the play items. The play item and stream functions add to the collections they are given, so
 * they expect a freshly added item.
 */
#include "bluray/project/hd_playlist_to_project.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <type_traits>

#include "bluray/database/hd_paths.h"
#include "foundation/date_time_text.h"
#include "foundation/path_names.h"

namespace pelvor {
namespace {

// The local time the file at `path` was last written; the current time when the path names
// no file on the host (a playlist inside an image).
TDateTime LastWriteOrNow(const std::string& path) {
    struct stat info {};
    tm local{};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !localtime_r(&info.st_mtime, &local))
        return Now();
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and January.
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, 0});
}

void AssignMetaToProject(const THdPlayList& source, TVscPlaylistMeta& meta) {
    const auto& blocks = source.PlayListExtensionData.blkPlayListExtensionData;
    // Only the first metadata block counts. Without one, fixed values stand in, the date comes
    // from LastWriteOrNow and an empty name becomes the file's name.
    if (blocks.empty()) {
        meta.DayLightSavingTimeFlag = 0;
        meta.HalfHourFlag = 0;
        meta.MakerID = 1;
        meta.MakerModelCode = 1;
        meta.PlayListCharacterSet = 0x90;
        meta.RecordTimeAndDate = LastWriteOrNow(source.PlaylistPath);
        meta.RefToMenuThumbnailIndex = 0;
        meta.TimeZoneSign = 0;
        meta.TimeZoneValue = 1;
        if (meta.PlaylistName.empty()) meta.PlaylistName = FileNamePart(source.PlaylistPath);
        return;
    }
    const TblkPlayListMeta& block = blocks.front().blkPlayListMeta;
    meta.DayLightSavingTimeFlag = block.blkTimeZone.DayLightSavingTimeFlag;
    meta.HalfHourFlag = block.blkTimeZone.HalfHourFlag;
    meta.MakerID = block.MakerID;
    meta.MakerModelCode = block.MakerModelCode;
    meta.PlayListCharacterSet = block.PlayListCharacterSet;
    // A date that is no valid BCD must not stop a disc's analysis: the file's time stands in,
    // as for a playlist without metadata.
    if (!block.RecordTimeAndDate.TryToDate(meta.RecordTimeAndDate))
        meta.RecordTimeAndDate = LastWriteOrNow(source.PlaylistPath);
    meta.RefToMenuThumbnailIndex = block.RefToMenuThumbnailIndex;
    meta.TimeZoneSign = block.blkTimeZone.TimeZoneSign;
    meta.TimeZoneValue = block.blkTimeZone.TimeZoneValue;
    // Has to follow the date above, which supplies the text; a name already present is kept.
    if (meta.PlaylistName.empty())
        meta.PlaylistName = FormatDateTime("dddd d mmmm yyyy", meta.RecordTimeAndDate);
}

// An aspect ratio the table leaves open follows from the picture format: SD formats are 4:3,
// HD ones 16:9.
void DeriveAspectRatio(TVscVideoAttribute& attribute) {
    // Zero is the open case; a ratio that is already set is kept. 1080p, code 6, gets 3, while a
    // format outside 1 to 7 leaves the ratio at 0.
    if (attribute.AspectRatio != 0) return;
    if (attribute.VideoFormat >= 1 && attribute.VideoFormat <= 3)
        attribute.AspectRatio = 2;
    else if (attribute.VideoFormat >= 4 && attribute.VideoFormat <= 7)
        attribute.AspectRatio = 3;
}

template <typename Rows, typename Streams>
void AddRows(const Rows& rows, Streams& streams, EStreamKind kind) {
    for (const auto& row : rows) {
        auto& stream = streams.Add();
        stream.PID = row.StreamPID();
        stream.StreamCodingType = row.StreamAttribute.StreamCodingType;
        stream.TakeAttribute(row.StreamAttribute.StreamAttributeDefinition.get());
        stream.IsExternal = row.StreamEntry.seType == 2 || row.StreamEntry.seType == 3;
        stream.StreamKind = kind;
        // Decided at compile time, because the other collections need not have an attribute that
        // DeriveAspectRatio accepts. It comes after TakeAttribute so that a ratio from the table
        // wins.
        if constexpr (std::is_same_v<Streams, TVscVideoStreamsCollection>)
            DeriveAspectRatio(stream.StreamAttribute);
    }
}

} // namespace

// The kind comes from the list a row stands in, not from the row itself: the first four lists are
// main, the last three bonus. Rows are added in their stored order.
void AssignStnTableToProject(const TblkSTNTable& source, TVscHdPlayItem& destination) {
    constexpr EStreamKind main = EStreamKind::skMain;
    constexpr EStreamKind bonus = EStreamKind::skBonus;
    AddRows(source.PrimaryVideoStreamEntries, destination.PrimaryVideoStreams, main);
    AddRows(source.PrimaryAudioStreamEntries, destination.PrimaryAudioStreams, main);
    AddRows(source.PGStreamEntries, destination.PGStreams, main);
    AddRows(source.IGStreamEntries, destination.IGStreams, main);
    AddRows(source.PiPPGTextSTStreamEntry, destination.PiPStreams, bonus);
    AddRows(source.SecondaryAudioStreamEntry, destination.SecondaryAudioStreams, bonus);
    AddRows(source.SecondaryVideoStreamEntry, destination.SecondaryVideoStreams, bonus);
}

void AssignPlayItemToProject(const TPlayItem& source, TVscHdPlayItem& destination) {
    destination.SetTimes(source.InTime, source.OutTime);
    destination.ConnectionCondition = static_cast<std::uint8_t>(source.ConnectionCondition);
    destination.stillMode = source.StillMode;
    destination.StillTime = source.StillTime;
    destination.Is3D = source.Is3D;
    for (const THDAngle& angle : source.AngleCollection.Items)
        destination.Angles.AddAngle(angle.ClipinformationFileName, angle.ClipCodecIdentifier,
                                    angle.RefToSTCID);
    // Assigned through a TblkUOMaskTable reference, so only that part of UOMask is replaced and
    // anything a derived type adds keeps its value.
    static_cast<TblkUOMaskTable&>(destination.UOMask) = source.blkUOMaskTable;
    AssignStnTableToProject(source.blkSTNTable, destination);
}

void AssignSubPathsToProject(const std::vector<TSubPath>& source,
                             TVscSubPathCollection& destination, const std::string& playlistPath) {
    // Starts from an empty collection, so a repeated call replaces the sub paths instead of adding
    // to them.
    destination.Clear();
    for (const TSubPath& path : source) {
        TVscSubPath& target = destination.Add();
        target.SubPathType = path.SubPathType;
        for (const TSubPlayItem& item : path.SubPlayItems) {
            TVscSubPlayItem& sub = target.SubPlayItems.Add();
            sub.Is3D = item.Is3D;
            sub.ClipCodecIdentifier = item.ClipCodecIdentifier;
            sub.SetStaticData(PlaylistPathToClipInfPath(playlistPath, item.ClipinformationFileName),
                              item.OriginalStructurePath, EMovieType::m2tsClipInf, item.FileSize);
            sub.ConnectionCondition = static_cast<std::uint8_t>(item.ConnectionCondition);
            sub.inTime = item.InTime;
            sub.outTime = item.OutTime;
        }
    }
}

void AssignPlayListToProject(const THdPlayList& source, TVscHdPlaylist& destination,
                             std::vector<std::string>& checkedClipInfs) {
    const TblkAppInfoPlayList& info = source.blkAppInfoPlayList;
    destination.AudioMixFlag = info.AudioMixFlag;
    destination.LosslessBypassFlag = info.LosslessBypassFlag;
    destination.PlaybackCount = info.PlaybackCount;
    destination.PlaybackType = info.PlaybackType;
    destination.RandomAccessFlag = info.RandomAccessFlag;
    destination.PlaylistPath = source.PlaylistPath;
    destination.ChapterFrequency = 0;
    destination.isChapterForEachPlayItem = false;
    const auto& blocks = source.PlayListExtensionData.blkPlayListExtensionData;
    // Comes before AssignMetaToProject, which makes up a name only where the metadata still has
    // none.
    if (!blocks.empty()) destination.SetPlaylistName(blocks.front().blkPlayListMeta.PlayListName);
    AssignMetaToProject(source, destination.PlaylistMeta);
    static_cast<TblkUOMaskTable&>(destination.UOMask) = info.blkUOMaskTable;
    if (!source.blkPlayList.SubPaths.empty())
        AssignSubPathsToProject(source.blkPlayList.SubPaths, destination.SubPaths,
                                source.PlaylistPath);

    const auto& items = source.blkPlayList.PlayItems;
    // Counts by index because a mark names its play item by number, from 0.
    for (std::size_t i = 0; i < items.size(); ++i) {
        TVscHdPlayItem& item = destination.PlayItems.Add();
        const std::string clipInf =
            PlaylistPathToClipInfPath(source.PlaylistPath, items[i].ClipinformationFileName);
        // A path already in the list, even from an earlier call, is not added again: items with
        // clips 1, 2 and 1 add at most two paths, in order of first use.
        if (std::find(checkedClipInfs.begin(), checkedClipInfs.end(), clipInf) ==
            checkedClipInfs.end())
            checkedClipInfs.push_back(clipInf);
        AssignPlayItemToProject(items[i], item);
        item.SetStaticData(clipInf, items[i].OriginalStructurePath, EMovieType::m2tsClipInf,
                           items[i].FileSize);
        // All marks are scanned for every item and handed over in their stored order. With marks
        // for items 0, 1 and 0, item 0 gets two and item 1 gets one; a mark whose number matches
        // no item is dropped.
        for (const TPlayListMark& mark : source.blkPlayListMarks.Items)
            if (mark.RefToPlayItemId == i)
                item.Chapters.AddChapter(mark.RefToPlayItemId, mark.MarkTimeStamp, mark.Duration,
                                         mark.MarkType, mark.EntryESPID);
    }
}

} // namespace pelvor
