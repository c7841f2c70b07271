// The disc-title adapter: gives each main title of an analysed disc a prototype name and
// turns such a name back into the source the media pipeline opens (the title's demuxer path
// and a detached copy of the title, or a one-title HD structure, in the input file's demuxer
// objects). A disc is analysed once per source path and the analysis is kept for the life of
// the adapter; every prototype of the disc shares it.
//
// An analysis that ran and did not succeed stays cached as failed (its prototypes answer
// false) until Update; a source that could not be opened at all is not cached, so a disc
// inserted later is found. Used from one thread at a time; nothing here pumps events (the
// progress sink does).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

class TV2BaseDiscriminator;
class TV2DvdDiscriminator;
class TV2HdDiscriminator;
class TVscDvdVtst;
class TVscHdPlaylist;

class TFilePrototypeManager : public IInputFileAdapter {
public:
    TFilePrototypeManager(IHdProgressSink* progress_sink = nullptr, TOnStartLoading on_start = {},
                          TOnEndLoading on_end = {});
    ~TFilePrototypeManager() override;
    TFilePrototypeManager(const TFilePrototypeManager&) = delete;
    TFilePrototypeManager& operator=(const TFilePrototypeManager&) = delete;

    const TOnEndLoading& OnEndLoading() const override { return FOnEndLoading; }
    const TOnStartLoading& OnStartLoading() const override { return FOnStartLoading; }
    void SetOnEndLoading(TOnEndLoading handler) override { FOnEndLoading = std::move(handler); }
    void SetOnStartLoading(TOnStartLoading handler) override {
        FOnStartLoading = std::move(handler);
    }
    IHdProgressSink* ProgressSink() const override { return FProgressSink; }
    void SetProgressSink(IHdProgressSink* sink) override { FProgressSink = sink; }

    bool CheckPrototype(const std::string& prototype) override;
    ELoadedFilesKind GetPrototypeKind(const std::string& prototype) override;
    std::string GetPrototypeDisplayName(const std::string& prototype) override;
    std::string GetPrototypeSorterPath(const std::string& prototype) override;
    std::string GetPrototypeSorterName(const std::string& prototype) override;
    // The first thumbnail of a Blu-ray's disc-library metadata.
    bool GetPrototypeSorterCoverPath(const std::string& prototype,
                                     std::string& cover_path) override;
    bool BuildFileCluster(const std::string& text, TDemuxObjects& objects,
                          TFileCluster& cluster) override;
    // The option "prototype" names the file added at play index 0; the file's options get
    // the others.
    int BuildMultimediaFile(IMultimediaFile& main,
                            const std::vector<std::string>& options) override;
    // One prototype per main feature of the disc found at the path (display text: the
    // title's kinds), or the plain file itself.
    bool AddFile(const std::string& path, std::vector<std::string>& prototypes) override;
    // The same for a pick of several paths: plain files as given, or the first disc's
    // prototypes (display text: the disc's name, " - ", the title's kinds).
    bool AddFiles(const std::vector<std::string>& paths,
                  std::vector<std::string>& prototypes) override;
    // True for a plain name, and when the prototype's disc was analysed anew (its cache entry
    // replaced, whatever the result); false when its cached analysis is good, the source is
    // missing or cannot be opened.
    bool Update(const std::string& prototype) override;
    std::vector<int> GetPrototypeLargerLostTitleSets(const std::string& prototype) override;

    // The successful analysis cached for the prototype's source (made now when missing), or
    // none.
    TV2HdDiscriminator* GetHdSorter(const std::string& prototype);
    TV2DvdDiscriminator* GetDvdSorter(const std::string& prototype);
    // The prototype's title in its analysis's project; none when the index is outside it.
    TVscHdPlaylist* GetHdPlaylist(const std::string& prototype);
    TVscDvdVtst* GetDvdPlaylist(const std::string& prototype);
    // Adds the file the option "prototype" names at `play_index`; -1 without that option.
    int AddMultimediaFile(IMultimediaFile& main, const std::vector<std::string>& options,
                          std::shared_ptr<IFFmpegInputFile>& new_file, int play_index);

private:
    struct TCachedAnalysis {
        std::unique_ptr<TV2BaseDiscriminator> analysis;
        bool succeeded = false;
    };

    TCachedAnalysis* Cached(const std::string& source_path);
    TV2BaseDiscriminator* GetSorter(ELoadedFilesKind kind, const std::string& source_path);
    // Analyses the source and caches the result; none (nothing cached) when it cannot be
    // opened.
    TCachedAnalysis* Analyse(ELoadedFilesKind kind, const std::string& source_path);
    // As Analyse, between the loading events.
    TCachedAnalysis* AnalyseWithEvents(ELoadedFilesKind kind, const std::string& source_path);
    bool AddDiscPrototypes(ELoadedFilesKind kind, const std::string& source_path,
                           bool with_disc_name, std::vector<std::string>& prototypes);

    // Source path -> its analysis; paths compared exactly.
    std::map<std::string, TCachedAnalysis> FCache;
    IHdProgressSink* FProgressSink;
    TOnStartLoading FOnStartLoading;
    TOnEndLoading FOnEndLoading;
};

// Makes the process-wide adapter (no progress sink, no events) and registers it with the
// media pipeline.
void RegisterDiscTitleAdapter();
// The registered adapter's answers; without one a plain name is checked as a file and a
// prototype is not found.
bool CheckFilePrototype(const std::string& name);
ELoadedFilesKind GetFilePrototypeKind(const std::string& name);

} // namespace pelvor
