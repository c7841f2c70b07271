// A registry hive kept in a text file.
//
// Settings, remembered answers and sibling-program paths live in two hives: the current
// user's and the machine's, each one file under ConfigFolder(). Key and value names compare
// without regard to ASCII case.
// A file is replaced atomically (temporary file, fsync, rename) while an exclusive lock on a
// lock file beside it is held, so neither a crash nor a second process leaves a torn or lost
// hive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelvor::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

// The order of the alternatives is the order of RegValueKind.
using RegValueData = std::variant<std::string, std::uint32_t, std::uint64_t,
                                  std::vector<std::uint8_t>, std::vector<std::string>>;
enum class RegValueKind { String, DWord, QWord, Binary, MultiString };

inline RegValueKind KindOf(const RegValueData& data) {
    return static_cast<RegValueKind>(data.index());
}

// The keys and values of one hive in memory. Key paths are separated by "\"; empty pieces
// (leading, trailing or doubled separators) are ignored.
class HiveData {
public:
    bool KeyExists(std::string_view path) const;
    void CreateKey(std::string_view path);
    bool DeleteKey(std::string_view path); // with everything below it
    std::vector<std::string> KeyNames(std::string_view path) const;

    const RegValueData* FindValue(std::string_view path, std::string_view name) const;
    void SetValue(std::string_view path, std::string_view name, RegValueData data);
    bool DeleteValue(std::string_view path, std::string_view name);
    std::vector<std::string> ValueNames(std::string_view path) const;

    std::string Serialize() const;
    // Lines that cannot be read are skipped, so a damaged line costs that value only.
    static HiveData Parse(std::string_view text);

    bool operator==(const HiveData&) const = default;

private:
    struct Value {
        std::string name;
        RegValueData data;
        bool operator==(const Value&) const = default;
    };
    struct Key {
        std::string name;
        std::map<std::string, Value> values; // by folded name
        std::map<std::string, Key> subkeys;  // by folded name
        bool operator==(const Key&) const = default;
    };

    const Key* Find(std::string_view path) const;
    Key& FindOrCreate(std::string_view path);
    static void SerializeKey(const Key& key, const std::string& path, std::string& out);

    Key root_;
};

// A hive file on disk.
class HiveFile {
public:
    explicit HiveFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    // The hive as last committed; empty when the file does not exist.
    HiveData Load() const;

    // Re-reads the file under the exclusive lock, applies `change` and commits the result
    // atomically. False when the file could not be written; the old file is then untouched.
    bool Update(const std::function<void(HiveData&)>& change) const;

private:
    std::filesystem::path path_;
};

// The file of a hive: "user.hive" or "machine.hive" in ConfigFolder().
std::filesystem::path HivePath(RegistryHive hive);

} // namespace pelvor::platform
