#include "app/shell_object_measuring.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "app/host_listing.h"
#include "app/manager_entries.h"
#include "app/media_prober.h"
#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "app/shell_object_layout.h"
#include "foundation/extension_filter.h"
#include "foundation/path_names.h"
#include "foundation/ui_dispatcher.h"
#include "foundation/unicode_text.h"
#include "storage/image_sector.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

TShellEntryTally FileTally(std::int64_t size) {
    constexpr std::int64_t kSector = kImageSectorSize;
    return {.DataBytes = (size + kSector - 1) / kSector * kSector, .Files = 1};
}

std::string ChildPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

// What the parsers of one holder share with the jobs measuring them; a job keeps it alive
// until its worker ends, even when the holder has gone.
struct TShellParserTree {
    std::mutex Cs; // the parsers' children and job marks
    TExtensionFilter MediaTypes;
    std::atomic<bool> Closing{false};
    TShellInfoHolder* Holder = nullptr; // user-interface thread, valid while not closing
    std::unique_ptr<TShellObjectSizeParser> Root;

    // Walks running now: the holder waits for them to stop before what they use (the
    // registered prober among others) may go.
    std::mutex RunLock;
    std::condition_variable RunEnded;
    int Running = 0;

    // False once closing: no walk starts then.
    bool EnterWalk() {
        std::lock_guard lock(RunLock);
        if (Closing) return false;
        ++Running;
        return true;
    }
    void LeaveWalk() {
        {
            std::lock_guard lock(RunLock);
            --Running;
        }
        RunEnded.notify_all();
    }
    // Running walks stop at their next object; waits for them.
    void Close() {
        std::unique_lock lock(RunLock);
        Closing = true;
        RunEnded.wait(lock, [this] { return Running == 0; });
    }

    // The child of that name, made when missing; called with Cs held.
    TShellObjectSizeParser& ChildFor(TShellObjectSizeParser& parent, const std::string& name,
                                     bool isFolder) {
        std::unique_ptr<TShellObjectSizeParser>& child = parent.FItems[name];
        if (!child) {
            std::string path = ChildPath(parent.Path(), name);
            // Counted unmeasured above before anyone can measure it.
            for (TShellObjectSizeParser* at = &parent; at; at = at->Parent())
                ++at->FUnmeasured;
            child =
                std::make_unique<TShellObjectSizeParser>(*this, &parent, std::move(path), isFolder);
        }
        return *child;
    }
};

namespace {

// Kernel views that a walk never enters: their files are not files to burn, and reading
// some of them blocks or never ends.
bool IsSystemFolder(const std::string& path) {
    for (const std::string_view root : {"/proc", "/sys", "/dev"})
        if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/'))
            return true;
    return false;
}

std::optional<struct stat> LinkStatus(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// A folder, or a link to one.
bool NamesFolder(const std::string& path, const struct stat& own) {
    if (S_ISDIR(own.st_mode)) return true;
    struct stat target {};
    return S_ISLNK(own.st_mode) && stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

// Seconds of audio of a media file, as the project would take it: a media file name, then
// audio lasting more than a second. Anything else, or a failing prober, gives 0.
double PlayingTime(const TExtensionFilter& mediaTypes, const std::string& path) {
    if (!mediaTypes.Matches(Utf8UpperCase(FileNamePart(path)),
                            ExtensionTypesOf({ET_Video, ET_Audio, ET_DvdVideo}), nullptr))
        return 0;
    try {
        const TMediaProbeAnswer answer = MediaProber().Probe(path);
        if (answer.Kind == TMediaProbeAnswer::Measured && answer.AudioStreamCount >= 1 &&
            answer.DurationSeconds > 1.0)
            return answer.DurationSeconds;
    } catch (...) {
    }
    return 0;
}

// An absolute path without ".", ".." and trailing delimiters; empty when not absolute.
std::filesystem::path NormalisedPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    if (!normal.has_filename() && normal != "/") normal = normal.parent_path();
    return normal;
}

} // namespace

// ---- the parser ----

TShellObjectSizeParser::TShellObjectSizeParser(TShellParserTree& tree,
                                               TShellObjectSizeParser* parent, std::string path,
                                               bool isFolder)
    : FTree(tree), FParent(parent), FPath(std::move(path)), FIsFolder(isFolder) {}

TShellObjectSizeParser::~TShellObjectSizeParser() = default;

bool TShellObjectSizeParser::PresentInProject(const TPelvorProject& project) const {
    const TManagerFolderEntry& root = project.RootDir();
    return FIsFolder ? root.FindFolder(FPath, false, true) != nullptr
                     : root.FindFile(FPath, false, true) != nullptr;
}

std::size_t TShellObjectSizeParser::Count() const {
    std::lock_guard lock(FTree.Cs);
    return FItems.size();
}

std::vector<const TShellObjectSizeParser*> TShellObjectSizeParser::Children() const {
    std::lock_guard lock(FTree.Cs);
    std::vector<const TShellObjectSizeParser*> children;
    children.reserve(FItems.size());
    for (const auto& [name, child] : FItems)
        children.push_back(child.get());
    return children;
}

std::optional<std::int64_t>
TShellObjectSizeParser::DiscBytesAtMost(const TImageTreeOptions& options) {
    {
        std::lock_guard lock(FLayoutLock);
        if (FLayoutAsked == options) return FLayoutBytes;
        FLayoutAsked = options;
        FLayoutBytes.reset();
    }
    FTree.Holder->PostJob(*this, [this, options] { return LayOut(options); }, {});
    return std::nullopt;
}

bool TShellObjectSizeParser::LayOut(const TImageTreeOptions& options) {
    if (!FTree.EnterWalk()) return false;
    const std::int64_t bytes = ObjectDiscBytesAtMost(*this, options);
    ++FLayoutsMade;
    {
        // Settings asked for since are laid out by a job of their own.
        std::lock_guard lock(FLayoutLock);
        if (FLayoutAsked == options) FLayoutBytes = bytes;
    }
    FTree.LeaveWalk();
    return true;
}

bool TShellObjectSizeParser::Claim() {
    TMeasureState waiting = TMeasureState::Waiting;
    return FState.compare_exchange_strong(waiting, TMeasureState::Measuring);
}

bool TShellObjectSizeParser::Parse() {
    if (FCancelled || !FTree.EnterWalk()) return false;
    bool measured = false;
    if (Claim()) {
        if (const std::optional<struct stat> own = LinkStatus(FPath)) {
            measured = Measure(*own, own->st_dev, FCancelled);
        } else {
            Finish(0, {}, 0); // gone since it was listed
            measured = true;
        }
    }
    FTree.LeaveWalk();
    return measured;
}

bool TShellObjectSizeParser::Measure(const struct stat& own, dev_t walkDevice,
                                     const std::atomic<bool>& cancelled) {
    if (S_ISDIR(own.st_mode)) {
        if (IsSystemFolder(FPath)) {
            Finish(0, {}, 0);
            return true;
        }
        return MeasureFolderContent(walkDevice, cancelled);
    }
    // A link to a file counts as the file; a link to a folder is not followed.
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && stat(FPath.c_str(), &target) != 0) target = own;
    // Devices, FIFOs and sockets are never opened: reading one may block for ever.
    if (!S_ISREG(target.st_mode)) {
        Finish(0, {}, 0);
        return true;
    }
    Finish(target.st_size, FileTally(target.st_size), PlayingTime(FTree.MediaTypes, FPath));
    return true;
}

bool TShellObjectSizeParser::MeasureFolderContent(dev_t walkDevice,
                                                  const std::atomic<bool>& cancelled) {
    const std::vector<std::string> names =
        ListHostFolder(FPath).value_or(std::vector<std::string>{});
    for (const std::string& name : names) {
        if (cancelled || FTree.Closing) return false;
        const std::string path = ChildPath(FPath, name);
        const std::optional<struct stat> status = LinkStatus(path);
        if (!status) continue; // gone meanwhile
        // Another file system or a kernel view is left to a job of its own, if it is listed.
        if (S_ISDIR(status->st_mode) && (status->st_dev != walkDevice || IsSystemFolder(path)))
            continue;
        const bool isFolder = NamesFolder(path, *status);
        TShellObjectSizeParser* child;
        {
            std::lock_guard lock(FTree.Cs);
            child = &FTree.ChildFor(*this, name, isFolder);
        }
        // What another job has taken is counted by that job.
        if (child->Claim() && !child->Measure(*status, walkDevice, cancelled)) return false;
    }
    Finish(0, {.Folders = 1}, 0);
    return true;
}

void TShellObjectSizeParser::Finish(std::int64_t ownSize, const TShellEntryTally& own,
                                    double ownDuration) {
    // The sums first, so that whoever sees a subtree measured also sees its sums.
    for (TShellObjectSizeParser* at = this; at; at = at->FParent) {
        at->FSize += ownSize;
        at->FDataBytes += own.DataBytes;
        at->FFiles += own.Files;
        at->FFolders += own.Folders;
        at->FDuration += ownDuration;
    }
    for (TShellObjectSizeParser* at = this; at; at = at->FParent)
        --at->FUnmeasured;
    FState = TMeasureState::Measured;
}

// ---- the holder ----

TShellInfoHolder::TShellInfoHolder()
    : FTree(std::make_shared<TShellParserTree>()),
      FQueue(std::make_unique<TGenericThreadQueuerContainer>("Shell objects parser Threadlist")) {
    RegisterProjectExtensions(FTree->MediaTypes);
    FTree->Holder = this;
    FTree->Root = std::make_unique<TShellObjectSizeParser>(*FTree, nullptr, "/", true);
    FQueue->SetSimultaneousThreads(4);
    FQueue->SetThreadPriority(TThreadPriority::tpLower);
    FQueue->SetOnThreadStateChange([this](TGenericThreadContainer& job) { DoThreadChange(job); });
}

TShellInfoHolder::~TShellInfoHolder() {
    FTree->Close();
    FQueue->SetOnThreadStateChange({});
    // Joins the dispatcher, the only thread left that could report to this holder.
    FQueue.reset();
}

TShellObjectSizeParser& TShellInfoHolder::Root() {
    return *FTree->Root;
}

TShellObjectSizeParser* TShellInfoHolder::FindParser(const std::string& path) const {
    const std::filesystem::path normal = NormalisedPath(path);
    if (normal.empty()) return nullptr;
    std::lock_guard lock(FTree->Cs);
    TShellObjectSizeParser* at = FTree->Root.get();
    for (const std::filesystem::path& part : normal.relative_path()) {
        const auto found = at->FItems.find(part.string());
        if (found == at->FItems.end()) return nullptr;
        at = found->second.get();
    }
    return at;
}

TShellObjectSizeParser* TShellInfoHolder::AddShellEntry(const std::string& path, const void* node,
                                                        bool startThread) {
    const std::filesystem::path normal = NormalisedPath(path);
    if (normal.empty()) return nullptr;
    // Only a new object is looked at on disk: rows ask for their parsers on every paint.
    bool isFolder = false;
    if (!FindParser(normal.string()))
        if (const std::optional<struct stat> own = LinkStatus(normal.string()))
            isFolder = NamesFolder(normal.string(), *own);
    TShellObjectSizeParser* parser = FTree->Root.get();
    bool postJob = false;
    {
        std::lock_guard lock(FTree->Cs);
        const std::filesystem::path parts = normal.relative_path();
        for (auto part = parts.begin(); part != parts.end(); ++part) {
            const bool last = std::next(part) == parts.end();
            parser = &FTree->ChildFor(*parser, part->string(), !last || isFolder);
        }
        // A parser made as an ancestor, or by a job that never ran, is measured by a job of
        // its own once it is listed.
        if (startThread && !parser->FJobPosted &&
            parser->FState == TShellObjectSizeParser::TMeasureState::Waiting) {
            parser->FJobPosted = true;
            postJob = true;
        }
    }
    parser->Node = node;
    if (postJob)
        PostJob(
            *parser, [parser] { return parser->Parse(); },
            [parser] { return parser->CancelParsing(); });
    return parser;
}

void TShellInfoHolder::PostJob(TShellObjectSizeParser& parser, TGenericThreadProc run,
                               TGenericThreadProc cancel) {
    TGenericThreadEventRec job;
    job.Init(std::shared_ptr<void>(FTree, &parser), true, parser.Node, std::move(run),
             std::move(cancel));
    FQueue->Post(job, parser.Node != nullptr);
}

void TShellInfoHolder::CancelJobs() {
    FQueue->SetQueueState(GTQS_Cancelled);
}

void TShellInfoHolder::DoThreadChange(TGenericThreadContainer& job) {
    if (job.CurrentThreadState() != GTS_Finished) return;
    auto* parser = static_cast<TShellObjectSizeParser*>(job.ThreadProcs().Source.get());
    UiDispatcher().Post([tree = std::weak_ptr<TShellParserTree>(FTree), parser] {
        const std::shared_ptr<TShellParserTree> alive = tree.lock();
        if (!alive || alive->Closing) return;
        TShellInfoHolder& holder = *alive->Holder;
        for (TShellObjectSizeParser* at = parser; at; at = at->Parent())
            if (at->Node) {
                if (holder.OnShellEntryUpdated) holder.OnShellEntryUpdated(*at);
                return;
            }
    });
}

} // namespace pelvor
