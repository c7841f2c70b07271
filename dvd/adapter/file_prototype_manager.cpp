/*
 * Turns picked paths into prototype names, and those names back into playlists, file clusters and
 * input files, with a cache of disc analyses between the two. A pick is classified first: plain
 * files are their own prototypes, while a disc source is analysed and yields names for its main
 * titles. Lookups run the other way, from name to source path, to cached analysis, to an item of
 * its controller's collection. The cache is keyed by source path and also keeps failed analyses,
 * which only Update tries again. Adding picks raises the start and end callbacks; lookups analyse
 * an uncached source without them.
 */
#include "dvd/adapter/file_prototype_manager.h"

#include "bluray/analysis/hd_discriminator.h"
#include "bluray/analysis/hd_list.h"
#include "bluray/project/hd_project_controller.h"
#include "bluray/project/hd_project_exchange.h"
#include "dvd/adapter/disc_source_classification.h"
#include "dvd/adapter/prototype_names.h"
#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/analysis/title_timeline.h"
#include "foundation/long_path_files.h"
#include "media/demux_source.h"
#include "media/encoding/option_lines.h"
#include "storage/file_cluster.h"

namespace pelvor {
namespace {

// The option lines naming what an input file plays are not passed on to it.
constexpr std::string_view kPrototypeOption = "prototype";
constexpr std::string_view kTitlesetOption = "Tinput_titleset";

// Every kind other than lfkHdStructure is opened as a DVD, so callers have to sort out plain files
// beforehand.
std::unique_ptr<TV2BaseDiscriminator>
OpenAnalysis(ELoadedFilesKind kind, const std::string& source_path, IHdProgressSink* sink) {
    if (kind == lfkHdStructure)
        return std::make_unique<TV2HdDiscriminator>(source_path, sink, false, true);
    return std::make_unique<TV2DvdDiscriminator>(source_path, sink, false, true);
}

// Either error flag alone spoils the result, whatever else the set contains.
bool IsGoodResult(const TV2BaseDiscriminator& analysis) {
    const auto result = analysis.ResultType();
    return !result.Contains(EV2DiscriminatorTypeResult::v2dtrDiscError) &&
           !result.Contains(EV2DiscriminatorTypeResult::v2dtrError);
}

// Every main title the analysis's walk yields, with its position in the project's
// collection.
template <typename Analysis, typename Collection, typename Visit>
void ForEachMainFeature(const Analysis& analysis, const Collection& collection, Visit visit) {
    auto walk = analysis.MainFeatures().GetEnumerator();
    while (walk.MoveNext()) {
        const auto* wrapper = walk.GetCurrent();
        if (wrapper == nullptr || wrapper->Playlist() == nullptr) continue;
        // The position found here goes into the prototype name, so a playlist that is not in the
        // collection cannot be named and is passed over.
        const int index = collection.IndexOf(wrapper->Playlist());
        if (index >= 0) visit(*wrapper, static_cast<std::size_t>(index));
    }
}

// Returns a pointer into the collection, which the caller does not own, or null outside the range:
// with 5 items, indexes 0 to 4 answer while -1 and 5 give null.
template <typename Item, typename Collection>
Item* ItemAt(const Collection& collection, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= collection.Count()) return nullptr;
    return &collection.Items(static_cast<std::size_t>(index));
}

// Works on its own copy of the list, so the caller keeps both options.
std::vector<std::string> OptionsForFile(std::vector<std::string> options) {
    RemoveOption(options, kPrototypeOption);
    RemoveOption(options, kTitlesetOption);
    return options;
}

} // namespace

TFilePrototypeManager::TFilePrototypeManager(IHdProgressSink* progress_sink,
                                             TOnStartLoading on_start, TOnEndLoading on_end)
    : FProgressSink(progress_sink), FOnStartLoading(std::move(on_start)),
      FOnEndLoading(std::move(on_end)) {}

TFilePrototypeManager::~TFilePrototypeManager() = default;

// Null means the source has no entry. An entry may still belong to a failed analysis, so callers
// that need its titles must check `succeeded`.
TFilePrototypeManager::TCachedAnalysis*
TFilePrototypeManager::Cached(const std::string& source_path) {
    const auto found = FCache.find(source_path);
    return found == FCache.end() ? nullptr : &found->second;
}

// Always analyses anew and replaces an entry already cached for the path, so playlist pointers
// taken from the earlier analysis must not be kept across this call.
TFilePrototypeManager::TCachedAnalysis*
TFilePrototypeManager::Analyse(ELoadedFilesKind kind, const std::string& source_path) {
    auto analysis = OpenAnalysis(kind, source_path, FProgressSink);
    // A source that cannot be opened leaves the cache as it was, so without an older entry the
    // next lookup tries it again.
    if (analysis->FErrorCode != 0) return nullptr;
    analysis->Distribute(false, false, true);
    // The entry is made only after Distribute, so an exception there leaves no half-filled entry
    // in the cache.
    TCachedAnalysis& entry = FCache[source_path];
    // The result has to be read before the next line moves the analysis away.
    entry.succeeded = IsGoodResult(*analysis);
    entry.analysis = std::move(analysis);
    return &entry;
}

// Pairs each start callback with one end callback: an exception reports failure before it travels
// on, and an analysis that is null or not good also ends with false.
TFilePrototypeManager::TCachedAnalysis*
TFilePrototypeManager::AnalyseWithEvents(ELoadedFilesKind kind, const std::string& source_path) {
    if (FOnStartLoading) FOnStartLoading(*this, kind, FProgressSink);
    TCachedAnalysis* entry = nullptr;
    try {
        entry = Analyse(kind, source_path);
    } catch (...) {
        if (FOnEndLoading) FOnEndLoading(*this, false);
        throw;
    }
    if (FOnEndLoading) FOnEndLoading(*this, entry != nullptr && entry->succeeded);
    return entry;
}

TV2BaseDiscriminator* TFilePrototypeManager::GetSorter(ELoadedFilesKind kind,
                                                       const std::string& source_path) {
    if (source_path.empty()) return nullptr;
    // A Blu-ray or AVCHD index must still exist even when its analysis is cached; a cached DVD
    // analysis answers without this check.
    if (kind == lfkHdStructure && !FileExistsLong(source_path)) return nullptr;
    TCachedAnalysis* entry = Cached(source_path);
    if (entry == nullptr) entry = Analyse(kind, source_path);
    // A cached failure gives null at once instead of repeating a long analysis on every lookup.
    return entry != nullptr && entry->succeeded ? entry->analysis.get() : nullptr;
}

TV2HdDiscriminator* TFilePrototypeManager::GetHdSorter(const std::string& prototype) {
    if (PrototypeKindOf(prototype) != lfkHdStructure) return nullptr;
    // The cache key does not include the kind, so the entry may hold the other kind of analysis;
    // the cast then gives null.
    return dynamic_cast<TV2HdDiscriminator*>(
        GetSorter(lfkHdStructure, PrototypeSorterPath(prototype)));
}

TV2DvdDiscriminator* TFilePrototypeManager::GetDvdSorter(const std::string& prototype) {
    if (PrototypeKindOf(prototype) != lfkDvd) return nullptr;
    return dynamic_cast<TV2DvdDiscriminator*>(GetSorter(lfkDvd, PrototypeSorterPath(prototype)));
}

// May run a whole analysis when the source is not cached yet. The playlist belongs to the cached
// analysis and lives no longer than that does.
TVscHdPlaylist* TFilePrototypeManager::GetHdPlaylist(const std::string& prototype) {
    const TV2HdDiscriminator* analysis = GetHdSorter(prototype);
    if (analysis == nullptr || analysis->Controller() == nullptr) return nullptr;
    return ItemAt<TVscHdPlaylist>(analysis->Controller()->Playlists(),
                                  PrototypePlaylistIndex(prototype));
}

TVscDvdVtst* TFilePrototypeManager::GetDvdPlaylist(const std::string& prototype) {
    const TV2DvdDiscriminator* analysis = GetDvdSorter(prototype);
    if (analysis == nullptr || analysis->Controller() == nullptr) return nullptr;
    return ItemAt<TVscDvdVtst>(analysis->Controller()->Playlists,
                               PrototypePlaylistIndex(prototype));
}

// For a disc the name is good only if its playlist can be reached, which may start an analysis; a
// plain file only has to exist.
bool TFilePrototypeManager::CheckPrototype(const std::string& prototype) {
    switch (PrototypeKindOf(prototype)) {
    case lfkHdStructure:
        return GetHdPlaylist(prototype) != nullptr;
    case lfkDvd:
        return GetDvdPlaylist(prototype) != nullptr;
    default:
        return FileExistsLong(prototype);
    }
}

ELoadedFilesKind TFilePrototypeManager::GetPrototypeKind(const std::string& prototype) {
    return PrototypeKindOf(prototype);
}

std::string TFilePrototypeManager::GetPrototypeDisplayName(const std::string& prototype) {
    return PrototypeDisplayName(prototype);
}

std::string TFilePrototypeManager::GetPrototypeSorterPath(const std::string& prototype) {
    return PrototypeSorterPath(prototype);
}

std::string TFilePrototypeManager::GetPrototypeSorterName(const std::string& prototype) {
    if (PrototypeKindOf(prototype) == lfkFiles) return {};
    // Looks in the cache only, so asking for a name never starts an analysis, and a failed
    // analysis still gives its name.
    const TCachedAnalysis* entry = Cached(PrototypeSorterPath(prototype));
    return entry != nullptr ? entry->analysis->name() : std::string();
}

bool TFilePrototypeManager::GetPrototypeSorterCoverPath(const std::string& prototype,
                                                        std::string& cover_path) {
    // Cleared first, so the path is empty whenever the method returns false.
    cover_path.clear();
    const TV2HdDiscriminator* analysis = GetHdSorter(prototype);
    if (analysis == nullptr || analysis->Controller() == nullptr ||
        !analysis->Controller()->IsMetaData())
        return false;
    // Takes the first thumbnail of the first metadata item; the IsMetaData test above has to pass
    // before the item is read.
    const auto& thumbnails = analysis->Controller()->HdInfo().GetItem(0).Thumbnails;
    if (thumbnails.empty()) return false;
    cover_path = thumbnails.front();
    return true;
}

// On false neither `objects` nor `cluster` has been touched, because the disc object is built in a
// local first.
bool TFilePrototypeManager::BuildFileCluster(const std::string& text, TDemuxObjects& objects,
                                             TFileCluster& cluster) {
    std::string demuxer_path = text;
    TDemuxObjects found;
    switch (PrototypeKindOf(text)) {
    case lfkHdStructure: {
        const TVscHdPlaylist* playlist = GetHdPlaylist(text);
        if (playlist == nullptr) return false;
        found.hd_object =
            CreateHdStructForDemuxer(*playlist, demuxer_path, true, EHDCheckState::hdcsUnknown);
        if (!found.hd_object) return false;
        break;
    }
    case lfkDvd: {
        TVscDvdVtst* title = GetDvdPlaylist(text);
        if (title == nullptr) return false;
        // The title is read from here on: what its timeline overruled is said now, once.
        SayTimelineNotes(*title);
        // The demuxer plays its own copy: the cached title may change or go with the
        // adapter while the input file still reads.
        found.dvd_playlist =
            TVscDvdVtst::CreateVtstForDemuxer(*title, true, EHDCheckState::hdcsUnknown);
        // Read while `found` still holds the copy, which is moved into `objects` further down.
        demuxer_path = found.dvd_playlist->DemuxerPath();
        break;
    }
    default:
        break;
    }
    // A plain file builds no disc object, so `objects` keeps what the caller had in it and the
    // cluster is built from the text itself.
    if (found.any()) objects = std::move(found);
    cluster.BuildCluster(demuxer_path);
    return true;
}

// Returns -1 without a prototype option, otherwise whatever Add_file returns. Options are passed
// on only if Add_file supplied a file object.
int TFilePrototypeManager::AddMultimediaFile(IMultimediaFile& main,
                                             const std::vector<std::string>& options,
                                             std::shared_ptr<IFFmpegInputFile>& new_file,
                                             int play_index) {
    std::string prototype;
    if (!OptionValue(options, kPrototypeOption, prototype)) return -1;
    const int result = main.Add_file(prototype, play_index, new_file);
    if (new_file) {
        std::vector<std::string> lines = new_file->options();
        const std::vector<std::string> passed = OptionsForFile(options);
        // Appended after the lines the new file already carries, so those are kept and come first.
        lines.insert(lines.end(), passed.begin(), passed.end());
        new_file->set_options(lines);
    }
    return result;
}

int TFilePrototypeManager::BuildMultimediaFile(IMultimediaFile& main,
                                               const std::vector<std::string>& options) {
    if (OptionText(options, kPrototypeOption).empty()) return -1;
    std::shared_ptr<IFFmpegInputFile> new_file;
    return AddMultimediaFile(main, options, new_file, 0);
}

// Appends to `prototypes` without clearing it. True says that the analysis is good, not that a
// title was added: a disc without main titles also returns true.
bool TFilePrototypeManager::AddDiscPrototypes(ELoadedFilesKind kind, const std::string& source_path,
                                              bool with_disc_name,
                                              std::vector<std::string>& prototypes) {
    TCachedAnalysis* entry = Cached(source_path);
    // Only a source without an entry raises the callbacks; a cached one, good or failed, is
    // answered silently.
    if (entry == nullptr) entry = AnalyseWithEvents(kind, source_path);
    if (entry == nullptr || !entry->succeeded) return false;
    const TV2BaseDiscriminator& analysis = *entry->analysis;
    // For a disc called HOLIDAY the title text starts with "HOLIDAY - ", which tells titles of
    // several discs apart.
    const std::string name_prefix = with_disc_name ? analysis.name() + " - " : std::string();
    const auto add = [&](const TDscrBasePlaylistWrapper& wrapper, std::size_t index) {
        prototypes.push_back(
            MakePrototypeName(kind, source_path, name_prefix + wrapper.FKindSetToText, index));
    };
    // A path analysed as the other kind of disc before has nothing to answer here.
    if (const auto* hd = dynamic_cast<const TV2HdDiscriminator*>(&analysis);
        hd && kind == lfkHdStructure && hd->Controller() && hd->HasLists())
        ForEachMainFeature(*hd, hd->Controller()->Playlists(), add);
    else if (const auto* dvd = dynamic_cast<const TV2DvdDiscriminator*>(&analysis);
             dvd && kind == lfkDvd && dvd->Controller())
        ForEachMainFeature(*dvd, dvd->Controller()->Playlists, add);
    return true;
}

bool TFilePrototypeManager::AddFile(const std::string& path, std::vector<std::string>& prototypes) {
    prototypes.clear();
    // A copy, because ClassifyPath may rewrite it: a picked folder becomes the path of the
    // VIDEO_TS.IFO found in it, and that path is the cache key.
    std::string source = path;
    const ELoadedFilesKind kind = ClassifyPath(source);
    if (kind == lfkNothing) return false;
    if (kind == lfkFiles) {
        prototypes.push_back(source);
        return true;
    }
    return AddDiscPrototypes(kind, source, false, prototypes);
}

bool TFilePrototypeManager::AddFiles(const std::vector<std::string>& paths,
                                     std::vector<std::string>& prototypes) {
    std::vector<std::string> sources;
    const ELoadedFilesKind kind = ClassifyPaths(paths, sources);
    prototypes.clear();
    if (kind == lfkNothing) return false;
    if (kind == lfkFiles) {
        prototypes = std::move(sources);
        return true;
    }
    // A DVD list may hold title set files such as VTS_01_0.IFO, so it is led back to the manager
    // file beside them. A Blu-ray or AVCHD list holds exactly one entry.
    const std::string source = kind == lfkDvd ? DvdSourceOfList(sources) : sources.front();
    return AddDiscPrototypes(kind, source, true, prototypes);
}

// True for a plain file, or when a new analysis was cached after GetSorter found no usable one. A
// usable analysis returns false, and so does a missing or unopenable source.
bool TFilePrototypeManager::Update(const std::string& prototype) {
    const ELoadedFilesKind kind = PrototypeKindOf(prototype);
    if (kind == lfkFiles) return true;
    const std::string source_path = PrototypeSorterPath(prototype);
    // Noted before GetSorter runs, since that call may itself fill the cache.
    const bool was_cached = Cached(source_path) != nullptr;
    if (GetSorter(kind, source_path) != nullptr) return false;
    if (!FileExistsLong(source_path)) return false;
    // An uncached source was just analysed anew, and that analysis is cached now.
    if (!was_cached && Cached(source_path) != nullptr) return true;
    // Reached mainly with a failed entry in the cache, which GetSorter does not try again; a new
    // analysis overwrites it.
    if (Analyse(kind, source_path) != nullptr) return true;
    // Dropping the old failure lets the next lookup analyse the source afresh.
    FCache.erase(source_path);
    return false;
}

// Empty for anything but a DVD title that can be found and has a project.
std::vector<int>
TFilePrototypeManager::GetPrototypeLargerLostTitleSets(const std::string& prototype) {
    std::vector<int> larger;
    const TVscDvdVtst* title =
        PrototypeKindOf(prototype) == lfkDvd ? GetDvdPlaylist(prototype) : nullptr;
    const TDvdVsController* disc = title != nullptr ? title->Project() : nullptr;
    if (disc == nullptr) return larger;
    for (const TLostTitleSet& lost : disc->LostTitleSets())
        if (lost.TitleVobSectors > title->Size()) larger.push_back(lost.Number);
    return larger;
}

void RegisterDiscTitleAdapter() {
    RegisterInputFileAdapter(std::make_shared<TFilePrototypeManager>());
}

// Without a registered adapter no disc can be analysed, so only existing plain files pass.
bool CheckFilePrototype(const std::string& name) {
    if (const auto adapter = InputFileAdapter()) return adapter->CheckPrototype(name);
    return PrototypeKindOf(name) == lfkFiles && FileExistsLong(name);
}

// Needs no analysis on either path, as the manager too reads the kind from the name alone.
ELoadedFilesKind GetFilePrototypeKind(const std::string& name) {
    if (const auto adapter = InputFileAdapter()) return adapter->GetPrototypeKind(name);
    return PrototypeKindOf(name);
}

} // namespace pelvor
