// Writing a disc structure back as a folder tree: the Blu-ray and AVCHD layouts, the writers
// of its database files and the copy of its streams.
#include <fstream>
#include <vector>

#include "bluray/structure/hd_structure.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "platform/atomic_output.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// Largest piece CopyStream reads at once; a shorter stream is read in one piece of its own size.
constexpr std::int64_t kCopyBufferSize = 61440;

// One writing step and where it puts its files. SaveLayout casts the number to SaveStep, so the
// tables below must change together with that enumeration.
struct LayoutStep {
    const char* folder; // below the layout's top folder
    int step;           // THdStructure::SaveStep
};

// The folders of each layout, created in this order; then the steps, in writing order. The
// Blu-ray layout copies the streams before the backups, the AVCHD one last.
const std::vector<std::string> kBluRayFolders = {"CERTIFICATE/BACKUP",
                                                 "BDMV/AUXDATA",
                                                 "BDMV/BACKUP/BDJO",
                                                 "BDMV/BACKUP/CLIPINF",
                                                 "BDMV/BACKUP/PLAYLIST",
                                                 "BDMV/BDJO",
                                                 "BDMV/CLIPINF",
                                                 "BDMV/JAR",
                                                 "BDMV/META",
                                                 "BDMV/STREAM",
                                                 "BDMV/PLAYLIST"};
// Missing parents are created as well, so BDMV and BDMV/BACKUP need no entry although steps write
// straight into them. AVCHDTN and IISVPL stay empty, since no step of kAvchdSteps names them.
const std::vector<std::string> kAvchdFolders = {"AVCHDTN",
                                                "IISVPL",
                                                "BDMV/STREAM",
                                                "BDMV/CLIPINF",
                                                "BDMV/PLAYLIST",
                                                "BDMV/BACKUP/CLIPINF",
                                                "BDMV/BACKUP/PLAYLIST"};
// Steps 0, 1 and 2 appear twice because the database files are written again below BACKUP; the
// streams are copied once. A folder named here must also come into being through the folder list,
// as the steps do not create any.
const std::vector<LayoutStep> kBluRaySteps = {
    {"BDMV", 0},        {"BDMV/PLAYLIST", 1},       {"BDMV/CLIPINF", 2},        {"BDMV/STREAM", 3},
    {"BDMV/BACKUP", 0}, {"BDMV/BACKUP/CLIPINF", 2}, {"BDMV/BACKUP/PLAYLIST", 1}};
const std::vector<LayoutStep> kAvchdSteps = {
    {"BDMV", 0},        {"BDMV/PLAYLIST", 1},        {"BDMV/CLIPINF", 2},
    {"BDMV/BACKUP", 0}, {"BDMV/BACKUP/PLAYLIST", 1}, {"BDMV/BACKUP/CLIPINF", 2},
    {"BDMV/STREAM", 3}};

std::string PathText(const fs::path& path) {
    return path.string();
}

} // namespace

// Builds the tree below "AVCHD" or "ROOT" in the destination and returns 0 or the first code that
// is not 0. Files written before a failure or an abort stay in place. One stopwatch runs through
// the whole save and is handed to each progress message.
std::uint16_t THdStructure::SaveLayout(const fs::path& destination, bool avchd) {
    TZelQueryPerformanceCounter stopwatch;
    stopwatch.Start();
    const fs::path top = destination / (avchd ? "AVCHD" : "ROOT");
    try {
        // Folders that already exist are no error, so saving over an earlier tree gets past this
        // loop.
        for (const std::string& folder : avchd ? kAvchdFolders : kBluRayFolders)
            fs::create_directories(top / folder);
    } catch (const std::exception& e) {
        AddLogFmt(LK_ERROR,
                  localise_string("%s error raised, with message : %s while saving structure."),
                  "filesystem_error", e.what());
        return kHdNotWritten;
    }
    for (const LayoutStep& step : avchd ? kAvchdSteps : kBluRaySteps) {
        // The playlist and clip steps do not look at the abort flag themselves, so an abort during
        // one of them takes effect here, before the next step.
        if (isAborted()) return kHdSaveAborted;
        if (const std::uint16_t code =
                RunSaveStep(static_cast<SaveStep>(step.step), top / step.folder, stopwatch);
            code != 0)
            return code;
    }
    return 0;
}

std::uint16_t THdStructure::RunSaveStep(SaveStep step, const fs::path& folder,
                                        TZelQueryPerformanceCounter& stopwatch) {
    switch (step) {
    case SaveStep::IndexAndMovieObject:
        return SaveIndexAndMovieObject(folder, stopwatch);
    case SaveStep::Playlists:
        return SavePlaylists(folder, stopwatch);
    case SaveStep::ClipInfs:
        return SaveClipInfs(folder, stopwatch);
    case SaveStep::Streams:
        return CopyStreams(folder, stopwatch);
    }
    // A table number that matches no step ends as a failed write instead of being passed over
    // silently.
    return kHdNotWritten;
}

// Legacy naming uses fixed upper-case names with the extension BDM; the other namings combine a
// longer name with the extensions from GetExtension. A progress message follows each successful
// write, with 0 for the index and 1 for the movie objects in its fifth argument.
std::uint16_t THdStructure::SaveIndexAndMovieObject(const fs::path& folder,
                                                    TZelQueryPerformanceCounter& stopwatch) {
    const rExtension ext = GetExtension(OutExtSize);
    const bool legacy = OutExtSize == EHdOutputType::otLegacy83;
    const fs::path index = folder / (legacy ? "INDEX.BDM" : "index." + ext.IndexBD);
    const fs::path movie = folder / (legacy ? "MOVIEOBJ.BDM" : "MovieObject." + ext.MovieOBD);
    if (IndexBDMV.Save(PathText(index)) != 0) return kHdNotWritten;
    PostHDMessage(0, kHdMessageSave, 0, 0, 0, {}, &stopwatch);
    if (MovieObject.Save(PathText(movie)) != 0) return kHdNotWritten;
    PostHDMessage(0, kHdMessageSave, 0, 0, 1, {}, &stopwatch);
    return 0;
}

// Runs once for the main folder and once for the backup, writing the same objects both times. The
// first playlist that cannot be saved ends the step, and an empty list counts as success.
std::uint16_t THdStructure::SavePlaylists(const fs::path& folder,
                                          TZelQueryPerformanceCounter& stopwatch) {
    const std::string extension = GetExtension(OutExtSize).PlayList;
    for (std::size_t i = 0; i < PlayLists.Count(); ++i) {
        THdPlayList& playlist = PlayLists.GetItem(i);
        if (playlist.Save(PathText(folder / (playlist.PlaylistFileName + "." + extension))) != 0)
            return kHdNotWritten;
        PostHDMessage(3, kHdMessageSave, 0, 0, 0, PlaylistProgressText(playlist), &stopwatch);
    }
    return 0;
}

std::uint16_t THdStructure::SaveClipInfs(const fs::path& folder,
                                         TZelQueryPerformanceCounter& stopwatch) {
    const std::string extension = GetExtension(OutExtSize).ClipInf;
    for (std::size_t i = 0; i < ClipInf.Count(); ++i) {
        THdClipInformationFile& clip = ClipInf.GetItem(i);
        // The file is named after the clip, while the message below carries the location of the
        // stream the clip came from.
        if (clip.save(PathText(folder / (clip.ClipInfFileName + "." + extension))) != 0)
            return kHdNotWritten;
        PostHDMessage(7, kHdMessageSave, 0, 0, 0, clip.SourceM2TSLocation, &stopwatch);
    }
    return 0;
}

// Copies the stream of each clip, in list order, out of the disc image or folder it was loaded
// from. Messages 10 and 12 frame a clip and CopyStream sends 11 in between. The first missing or
// failing stream ends the step.
std::uint16_t THdStructure::CopyStreams(const fs::path& folder,
                                        TZelQueryPerformanceCounter& stopwatch) {
    if (ClipInf.Count() == 0) return 0;
    // The streams are read from the discs the clips came from: the tree is rebuilt for each
    // and kept until the structure goes.
    IsFreeImageTreeOnLoadEnd = false;
    const std::string extension = GetExtension(OutExtSize).Stream;
    // Names the disc the current tree was built for, so neighbouring clips of one disc share a
    // tree: clips from A, A, B need two builds, but A, B, A need three.
    std::string treeSource;
    for (std::size_t i = 0; i < ClipInf.Count(); ++i) {
        if (isAborted()) return kHdSaveAborted;
        THdClipInformationFile& clip = ClipInf.GetItem(i);
        PostHDMessage(10, kHdMessageSave, 0, 0, 0, clip.SourceM2TSLocation, &stopwatch);
        if (!ImageTree() || clip.OriginalStructurePath != treeSource) {
            treeSource = clip.OriginalStructurePath;
            // Rebuilding settles the naming of the source; the naming being written stays.
            const EHdOutputType inNaming = InExtSize;
            const EHdOutputType outNaming = OutExtSize;
            const std::uint16_t built = BuildImageTree(treeSource);
            // Restored before the result is tested, so a failed build does not alter the naming
            // either. In the Blu-ray layout the backup steps run after this one and read
            // OutExtSize again; a changed value would give the backup files other extensions than
            // the main ones.
            InExtSize = inNaming;
            OutExtSize = outNaming;
            if (built != 0) {
                AddLogFmt(LK_ERROR, localise_string("The disc structure \"%s\" cannot be read."),
                          treeSource);
                return kHdNotWritten;
            }
        }
        // The lookup uses the bare file name, without the folder part of the recorded location,
        // and takes it as UTF-16.
        const TFileEntry* entry =
            ImageTree()->FindAnyFileEntry(Utf8ToUtf16(FileNamePart(clip.SourceM2TSLocation)));
        // An entry that is absent and an entry that yields no stream are treated alike below: the
        // file is recorded as missing and the save fails.
        std::unique_ptr<TStream> source = entry ? GetStream(*entry) : nullptr;
        if (!source) {
            AddMissingFile(clip.SourceM2TSLocation);
            AddLogFmt(LK_ERROR, localise_string("The stream \"%s\" is missing."),
                      clip.SourceM2TSLocation);
            return kHdNotWritten;
        }
        const std::uint16_t code = CopyStream(
            *source, entry->Size(), folder / (clip.ClipInfFileName + "." + extension), stopwatch);
        if (code != 0) return code;
        PostHDMessage(12, kHdMessageSave, clip.FileSize(), 0, 0, clip.SourceM2TSLocation,
                      &stopwatch);
    }
    return 0;
}

std::uint16_t THdStructure::CopyStream(TStream& source, std::int64_t count, const fs::path& target,
                                       TZelQueryPerformanceCounter& stopwatch) {
    // The stream is written under a temporary name and renamed whole: a stopped or failed
    // copy leaves no stream behind.
    platform::AtomicOutput output(target, platform::AtomicOutput::Shape::File);
    auto fail = [&](std::uint16_t code) { // the output removes its partial file itself
        if (code == kHdNotWritten)
            AddLogFmt(LK_ERROR, localise_string("The stream \"%s\" cannot be copied."),
                      PathText(target));
        return code;
    };
    // The size the tree knows: a source that holds fewer bytes fails the copy.
    source.SetPosition(0);
    // An empty stream gives a buffer size of 0, which the next line must not divide by; it then
    // skips the loop and is committed as an empty file.
    const std::int64_t bufferSize = std::min(count, kCopyBufferSize);
    // A stream of 614400000 bytes has 10000 chunks, so a message goes out every 100 chunks. Below
    // 100 full chunks the result is 0 and the loop sends no progress, which also avoids a
    // remainder by zero.
    const std::int64_t chunksPerPercent = bufferSize > 0 ? count / bufferSize / 100 : 0;
    std::vector<char> buffer(static_cast<std::size_t>(std::max<std::int64_t>(bufferSize, 1)));
    std::ofstream out(output.PartialPath(), std::ios::binary | std::ios::trunc);
    if (!out) return fail(kHdNotWritten);
    std::int64_t copied = 0;
    for (std::int64_t chunk = 0; copied < count; ++chunk) {
        // Tested before each chunk, so an abort waits for one read and one write at most.
        if (isAborted()) return fail(kHdSaveAborted);
        if (chunksPerPercent != 0 && chunk % chunksPerPercent == 0)
            PostHDMessage(11, kHdMessageSave, copied, static_cast<std::uint32_t>(chunksPerPercent),
                          static_cast<std::uint32_t>(chunk), {}, &stopwatch);
        // The last piece is what remains: 100000 bytes are copied as 61440 and then 38560.
        const auto wanted = static_cast<std::int32_t>(std::min(bufferSize, count - copied));
        if (source.Read(buffer.data(), wanted) != wanted) return fail(kHdNotWritten);
        if (!out.write(buffer.data(), wanted)) return fail(kHdNotWritten);
        copied += wanted;
    }
    // Closing flushes what the stream still buffers, so a full disk may show only now. The state
    // must be tested after this and before Commit gives the file its final name.
    out.close();
    std::string failedPath;
    if (!out || !output.Commit(failedPath)) return fail(kHdNotWritten);
    return 0;
}

// The removed extension data and the new version string are changes to the loaded structure
// itself, and they remain after the save. They must come before SaveLayout, which writes the
// objects as they stand.
std::uint16_t TBDMV::Save(const std::string& destination) {
    // A Blu-ray player reads neither the extension data nor an older movie object version.
    IndexBDMV.IndexExtensionData.Clear();
    MovieObject.TypeIndicator2 = "0200";
    for (std::size_t i = 0; i < PlayLists.Count(); ++i)
        PlayLists.GetItem(i).PlayListExtensionData.Clear();
    for (std::size_t i = 0; i < ClipInf.Count(); ++i)
        ClipInf.GetItem(i).ClipInfoExtensionData.Clear();
    return SaveLayout(destination, false);
}

// The output naming also picks the layout: legacy and long names go into the AVCHD tree, the
// compliant form into the Blu-ray tree. It calls SaveLayout directly, so the extension data that
// TBDMV::Save clears is kept here.
std::uint16_t TAVCHD::Save(const std::string& destination) {
    switch (OutExtSize) {
    case EHdOutputType::otLegacy83:
    case EHdOutputType::otLongFormat:
        return SaveLayout(destination, true);
    case EHdOutputType::otBDMVCompliant:
        return SaveLayout(destination, false);
    case EHdOutputType::otBDMV:
        break;
    }
    // Reached with otBDMV, before anything has been created in the destination.
    return kHdNotWritten;
}

// The name stored in the first extension block is preferred; a playlist without such blocks shows
// its file name.
std::string TAVCHD::PlaylistProgressText(const THdPlayList& playlist) const {
    const auto& blocks = playlist.PlayListExtensionData.blkPlayListExtensionData;
    return blocks.empty() ? playlist.PlaylistFileName : blocks.front().blkPlayListMeta.PlayListName;
}

} // namespace pelvor
