// The background measuring behind the shell browser's state column: every listed file or
// folder gets a parser that learns its size, what it takes on a disc and its playing time (a
// folder's summed over its whole content) on the shell job queue, so the fit state of a row never
// touches the disk.
//
// Parsers form one tree from the root "/" down, keyed by absolute host path, and live as
// long as their holder. Each object is measured and counted exactly once, whichever job
// reaches it first: a folder's job measures its content in place, except what another job
// is measuring already. A parser is Parsed once it and everything below it is measured.
//
// Threads: parsers are made under the holder's lock; sums and counters are atomics written by
// the workers and read by the user-interface thread. `Node` and the updated event belong to
// the user-interface thread, which the updates reach through `UiDispatcher()`.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/image_plan.h"
#include "foundation/generic_thread_queuer.h"

namespace pelvor {

class TPelvorProject;
struct TShellParserTree;

// What a measured object is made of: its files' bytes in whole sectors and how many files and
// folders it is (itself included).
struct TShellEntryTally {
    std::int64_t DataBytes = 0;
    std::int64_t Files = 0;
    std::int64_t Folders = 0;
};

class TShellObjectSizeParser {
public:
    TShellObjectSizeParser(TShellParserTree& Tree, TShellObjectSizeParser* Parent, std::string Path,
                           bool IsFolder);
    TShellObjectSizeParser(const TShellObjectSizeParser&) = delete;
    TShellObjectSizeParser& operator=(const TShellObjectSizeParser&) = delete;
    ~TShellObjectSizeParser();

    // ---- what it stands for ----
    const std::string& Path() const { return FPath; }
    // A folder, or a link to one (the wording of hints and the project lookup follow it).
    bool IsFolder() const { return FIsFolder; }
    TShellObjectSizeParser* Parent() const { return FParent; }
    // The list row showing it (user-interface thread); null when not listed.
    const void* Node = nullptr;

    // ---- the sums, complete once Parsed ----
    std::int64_t Size() const { return FSize; }
    TShellEntryTally Tally() const { return {FDataBytes, FFiles, FFolders}; }
    double Duration() const { return FDuration; }
    bool Parsed() const { return FUnmeasured == 0; }
    bool LongerThan(double CheckDuration) const { return Duration() > CheckDuration; }
    // Whether the project holds an entry of this kind whose source is this path.
    bool PresentInProject(const TPelvorProject& Project) const;
    // The number of child parsers made so far, and the parsers.
    std::size_t Count() const;
    std::vector<const TShellObjectSizeParser*> Children() const;

    // ---- what adding it takes on a disc, once Parsed (shell_object_layout.h) ----
    // The bytes at most with these image settings (below 0: the image writer cannot lay it
    // out) when a layout with them is done; otherwise a job of the holder lays it out, the
    // row is told when it is done, and nothing is answered meanwhile. The last answer is kept
    // for its settings, so rows painted again lay nothing out.
    std::optional<std::int64_t> DiscBytesAtMost(const TImageTreeOptions& Options);
    // How many layouts of it were made.
    std::int64_t LayoutsMade() const { return FLayoutsMade; }

    // ---- the job ----
    // Measures the object (a folder with its content); false when cancelled, or when another
    // job measures or has measured it (which counts it, not this one).
    bool Parse();
    // True when it was not cancelled before.
    bool CancelParsing() { return !FCancelled.exchange(true); }

private:
    friend class TShellInfoHolder;
    friend struct TShellParserTree;
    enum class TMeasureState : std::uint8_t { Waiting, Measuring, Measured };

    // Takes the measuring of this object for the calling thread; false when already taken.
    bool Claim();
    // Measures a claimed object; false when the walk was cancelled before its end.
    // `Own` is the object's status as lstat gives it; a walk stays on `WalkDevice`.
    bool Measure(const struct stat& Own, dev_t WalkDevice, const std::atomic<bool>& Cancelled);
    bool MeasureFolderContent(dev_t WalkDevice, const std::atomic<bool>& Cancelled);
    // Adds the object's own sizes and time to it and every ancestor, then counts it measured.
    void Finish(std::int64_t OwnSize, const TShellEntryTally& Own, double OwnDuration);
    // The layout job: false when the holder is closing.
    bool LayOut(const TImageTreeOptions& Options);

    TShellParserTree& FTree;
    TShellObjectSizeParser* const FParent;
    const std::string FPath;
    const bool FIsFolder;
    // The children by name, under the tree's lock.
    std::map<std::string, std::unique_ptr<TShellObjectSizeParser>> FItems;
    std::atomic<std::int64_t> FSize{0};
    std::atomic<std::int64_t> FDataBytes{0}, FFiles{0}, FFolders{0};
    std::atomic<double> FDuration{0};
    // Objects of this subtree, itself included, whose measuring has not ended.
    std::atomic<std::int64_t> FUnmeasured{1};
    std::atomic<TMeasureState> FState{TMeasureState::Waiting};
    std::atomic<bool> FCancelled{false};
    bool FJobPosted = false; // under the tree's lock
    // The settings last asked for, and the answer once laid out with them.
    std::mutex FLayoutLock;
    std::optional<TImageTreeOptions> FLayoutAsked;
    std::optional<std::int64_t> FLayoutBytes;
    std::atomic<std::int64_t> FLayoutsMade{0};
};

// The parsers of one shell browser and the queue they are measured on ("Shell objects parser
// Threadlist": 4 jobs at once, at most the usable processors, below-normal priority).
class TShellInfoHolder {
public:
    TShellInfoHolder();
    // Waits for running walks, which stop at their next object; a job ending afterwards
    // still finds the parsers, and its update is dropped.
    ~TShellInfoHolder();
    TShellInfoHolder(const TShellInfoHolder&) = delete;
    TShellInfoHolder& operator=(const TShellInfoHolder&) = delete;

    // The parser of an absolute host path, made with its missing ancestors; null for a path
    // that is not absolute. With StartThread, a parser that no job measures yet gets one
    // (at the head of the queue when a node shows it).
    TShellObjectSizeParser* AddShellEntry(const std::string& Path, const void* Node,
                                          bool StartThread);
    // The parser of that path, or null.
    TShellObjectSizeParser* FindParser(const std::string& Path) const;
    TShellObjectSizeParser& Root();
    TGenericThreadQueuerContainer& Queue() { return *FQueue; }
    // Cancels every job (the window closing); cancelled parsers stay unmeasured.
    void CancelJobs();

    // On the user-interface thread, after a job ended: the sender is the first parser from the
    // job's upwards that a node shows.
    std::function<void(TShellObjectSizeParser& Sender)> OnShellEntryUpdated;

private:
    friend class TShellObjectSizeParser;
    // Queues a job on the parser (at the head when a node shows it).
    void PostJob(TShellObjectSizeParser& Parser, TGenericThreadProc Run, TGenericThreadProc Cancel);
    void DoThreadChange(TGenericThreadContainer& Job);

    std::shared_ptr<TShellParserTree> FTree;
    std::unique_ptr<TGenericThreadQueuerContainer> FQueue;
};

} // namespace pelvor
