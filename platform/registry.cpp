/*
 * Gives access to one hive through an open key, by working on a copy in memory and replaying the
 * changes on the file later. OpenKey loads the copy, reads look only at it, and each change is
 * made twice: at once in the copy, so that later reads see it, and as a recorded function in
 * pending_. CloseKey runs the recorded functions in order against the freshly read file. Without
 * an open key, KeyExists and DeleteKey go straight to the file, while the other reads and writes
 * answer empty or false.
 */
#include "platform/registry.h"

namespace pelvor::platform {

TRegistry::TRegistry(RegistryHive hive) : TRegistry(HivePath(hive)) {}

TRegistry::TRegistry(std::filesystem::path hive_file) : file_(std::move(hive_file)) {}

// The result of the commit is dropped here, so a caller who must know whether the writes reached
// the file calls CloseKey first.
TRegistry::~TRegistry() {
    CloseKey();
}

// With "\App" open, "Ui" becomes "\App\Ui" and "\Other" stays as it is. Doubled or trailing
// separators do no harm, as HiveData skips empty pieces.
std::string TRegistry::Resolve(std::string_view key) const {
    if (!key.empty() && key.front() == '\\') return std::string(key);
    return current_path_ + "\\" + std::string(key);
}

bool TRegistry::OpenKey(std::string_view key, bool can_create) {
    // Has to come before CloseKey, which clears the path that a relative key is resolved against.
    // With no key open, the key is taken from the root.
    std::string path = open_ ? Resolve(key) : std::string(key);
    // Commits the previous key's writes before the load below, so that the new snapshot contains
    // them. From here on the old key is closed, even when this call ends in false.
    if (!CloseKey()) return false;
    snapshot_ = file_.Load();
    if (!snapshot_.KeyExists(path)) {
        if (!can_create) return false;
        snapshot_.CreateKey(path);
        // Creation is replayed at commit as well, so a key that gets no values still reaches the
        // file.
        Record([path](HiveData& hive) { hive.CreateKey(path); });
    }
    current_path_ = path;
    open_ = true;
    return true;
}

bool TRegistry::CloseKey() {
    bool committed = true;
    if (!pending_.empty()) {
        // All changes go through a single Update, hence one lock and one replacement of the file,
        // in the order they were made: a delete followed by a write leaves the written value.
        committed = file_.Update([this](HiveData& hive) {
            for (const auto& change : pending_)
                change(hive);
        });
        // The changes are dropped whether or not the commit succeeded; a later CloseKey does not
        // try them again.
        pending_.clear();
    }
    open_ = false;
    current_path_.clear();
    return committed;
}

void TRegistry::Record(std::function<void(HiveData&)> change) {
    pending_.push_back(std::move(change));
}

bool TRegistry::KeyExists(std::string_view key) const {
    if (open_) return snapshot_.KeyExists(Resolve(key));
    return file_.Load().KeyExists(key);
}

bool TRegistry::DeleteKey(std::string_view key) {
    if (!open_) {
        bool existed = false;
        // Update reports only whether the file was written, so the lambda notes whether the key
        // was there; the result needs both.
        return file_.Update([&](HiveData& hive) { existed = hive.DeleteKey(key); }) && existed;
    }
    std::string path = Resolve(key);
    if (!snapshot_.DeleteKey(path)) return false;
    Record([path](HiveData& hive) { hive.DeleteKey(path); });
    return true;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    return open_ ? snapshot_.KeyNames(current_path_) : std::vector<std::string>{};
}

// The pointer leads into snapshot_ and is good only until that entry is deleted or the snapshot is
// loaded again.
const RegValueData* TRegistry::Find(std::string_view name) const {
    return open_ ? snapshot_.FindValue(current_path_, name) : nullptr;
}

bool TRegistry::ValueExists(std::string_view name) const {
    return Find(name) != nullptr;
}

std::optional<RegValueKind> TRegistry::GetDataType(std::string_view name) const {
    const RegValueData* data = Find(name);
    return data ? std::optional(KindOf(*data)) : std::nullopt;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    return open_ ? snapshot_.ValueNames(current_path_) : std::vector<std::string>{};
}

bool TRegistry::DeleteValue(std::string_view name) {
    if (!open_ || !snapshot_.DeleteValue(current_path_, name)) return false;
    // The path and name are copied into the function, since it runs at commit, when the caller's
    // text behind the view may be gone.
    Record([path = current_path_, name = std::string(name)](HiveData& hive) {
        hive.DeleteValue(path, name);
    });
    return true;
}

namespace {
// No conversion between kinds takes place: a QWord read through ReadInteger gives nothing, even if
// its number would fit.
template <typename T> std::optional<T> Get(const RegValueData* data) {
    if (const T* value = data ? std::get_if<T>(data) : nullptr) return *value;
    return std::nullopt;
}
} // namespace

std::optional<std::string> TRegistry::ReadString(std::string_view name) const {
    return Get<std::string>(Find(name));
}
std::optional<std::uint32_t> TRegistry::ReadInteger(std::string_view name) const {
    return Get<std::uint32_t>(Find(name));
}
std::optional<std::uint64_t> TRegistry::ReadInt64(std::string_view name) const {
    return Get<std::uint64_t>(Find(name));
}
std::optional<std::vector<std::uint8_t>> TRegistry::ReadBinary(std::string_view name) const {
    return Get<std::vector<std::uint8_t>>(Find(name));
}
std::optional<std::vector<std::string>> TRegistry::ReadMultiString(std::string_view name) const {
    return Get<std::vector<std::string>>(Find(name));
}

bool TRegistry::Write(std::string_view name, RegValueData data) {
    if (!open_) return false;
    // The snapshot gets a copy, because data is moved into the recorded function just below.
    snapshot_.SetValue(current_path_, name, data);
    Record([path = current_path_, name = std::string(name),
            data = std::move(data)](HiveData& hive) { hive.SetValue(path, name, data); });
    return true;
}

bool TRegistry::WriteString(std::string_view name, std::string_view value) {
    return Write(name, std::string(value));
}
bool TRegistry::WriteInteger(std::string_view name, std::uint32_t value) {
    return Write(name, value);
}
bool TRegistry::WriteInt64(std::string_view name, std::uint64_t value) {
    return Write(name, value);
}
bool TRegistry::WriteBinary(std::string_view name, std::vector<std::uint8_t> value) {
    return Write(name, std::move(value));
}
bool TRegistry::WriteMultiString(std::string_view name, std::vector<std::string> value) {
    return Write(name, std::move(value));
}

} // namespace pelvor::platform
