#include "media/demux/mp4/mp4_index_memory.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include "foundation/source_stamp.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

// Files opened one after another by one task; their findings are small but for a damaged
// file's repaired tables.
constexpr std::size_t kFilesRemembered = 4;

struct TFileState {
    std::string name;
    TSourceStamp stamp;

    bool operator==(const TFileState&) const = default;
};

struct TRemembered {
    TFileState file;
    std::shared_ptr<const TMp4IndexRepair> repair;
};

std::optional<TFileState> StateOnDisk(const std::string& file_name, TStream& file) {
    if (file_name.empty()) return std::nullopt;
    const std::optional<TSourceStamp> stamp = StampHostFile(file_name);
    if (!stamp || stamp->Size != file.GetSize()) return std::nullopt;
    return TFileState{.name = file_name, .stamp = *stamp};
}

std::mutex gMp4IndexMemoryLock;
std::deque<TRemembered> gMp4IndexMemory; // the latest last

// The findings, read now or remembered.
std::shared_ptr<const TMp4IndexRepair> FindingsOf(const std::string& file_name, TStream& file) {
    const std::optional<TFileState> state = StateOnDisk(file_name, file);
    if (state) {
        const std::lock_guard lock(gMp4IndexMemoryLock);
        const auto known = std::ranges::find(gMp4IndexMemory, *state, &TRemembered::file);
        if (known != gMp4IndexMemory.end()) return known->repair;
    }
    // Checked outside the lock: another file's opening need not wait for this one's.
    auto repair = std::make_shared<const TMp4IndexRepair>(CheckMp4Index(file));
    if (!state) return repair;
    const std::lock_guard lock(gMp4IndexMemoryLock);
    gMp4IndexMemory.push_back({*state, repair});
    if (gMp4IndexMemory.size() > kFilesRemembered) gMp4IndexMemory.pop_front();
    return repair;
}

// The files said within this thread's TMp4RepairsSaidOnce, if one lives.
thread_local std::vector<std::string>* gMp4RepairsSaid = nullptr;

// Whether this opening says the repairs of the file named `file_name`; remembers it said.
bool SaysRepairsOf(const std::string& file_name) {
    if (FFmpegThreadQuiet()) return false;
    if (!gMp4RepairsSaid || file_name.empty()) return true;
    if (std::ranges::find(*gMp4RepairsSaid, file_name) != gMp4RepairsSaid->end()) return false;
    gMp4RepairsSaid->push_back(file_name);
    return true;
}

} // namespace

TMp4RepairsSaidOnce::TMp4RepairsSaidOnce() : FOuter(gMp4RepairsSaid) {
    // A task within a task says once for both.
    if (!FOuter) gMp4RepairsSaid = &FSaid;
}

TMp4RepairsSaidOnce::~TMp4RepairsSaidOnce() {
    if (!FOuter) gMp4RepairsSaid = nullptr;
}

std::shared_ptr<const TMp4IndexRepair> CheckMp4IndexOnce(const std::string& file_name,
                                                         TStream& file) {
    std::shared_ptr<const TMp4IndexRepair> repair = FindingsOf(file_name, file);
    if (SaysRepairsOf(file_name)) SayMp4IndexRepair(*repair);
    return repair;
}

} // namespace pelvor
