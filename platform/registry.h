// Access to one registry hive through an open key, in the manner the settings, the localiser
// and the sibling-program locator use the registry.
//
// Reads see the hive as it was when the key was opened plus this object's own writes. Writes
// are collected and committed together by CloseKey (also on destruction), through
// HiveFile::Update, so a commit never loses what another process wrote to other values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_hive.h"

namespace pelvor::platform {

class TRegistry {
public:
    explicit TRegistry(RegistryHive hive = RegistryHive::CurrentUser);
    // A registry over a given hive file (tests, or a hive kept elsewhere).
    explicit TRegistry(std::filesystem::path hive_file);
    ~TRegistry();

    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens `key`: absolute when it begins with "\", otherwise below the open key. False when
    // it does not exist and `can_create` is false.
    bool OpenKey(std::string_view key, bool can_create);
    bool OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }
    // Commits the pending writes and closes the key. False when the commit failed.
    bool CloseKey();
    const std::string& CurrentPath() const { return current_path_; }

    bool KeyExists(std::string_view key) const;
    bool DeleteKey(std::string_view key);
    std::vector<std::string> GetKeyNames() const;

    bool ValueExists(std::string_view name) const;
    std::optional<RegValueKind> GetDataType(std::string_view name) const;
    std::vector<std::string> GetValueNames() const;
    bool DeleteValue(std::string_view name);

    // Each read answers nothing when the value is missing or of another kind.
    std::optional<std::string> ReadString(std::string_view name) const;
    std::optional<std::uint32_t> ReadInteger(std::string_view name) const;
    std::optional<std::uint64_t> ReadInt64(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view name) const;
    std::optional<std::vector<std::string>> ReadMultiString(std::string_view name) const;

    // Writes need an open key; false without one.
    bool WriteString(std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view name, std::uint32_t value);
    bool WriteInt64(std::string_view name, std::uint64_t value);
    bool WriteBinary(std::string_view name, std::vector<std::uint8_t> value);
    bool WriteMultiString(std::string_view name, std::vector<std::string> value);

private:
    std::string Resolve(std::string_view key) const;
    const RegValueData* Find(std::string_view name) const;
    bool Write(std::string_view name, RegValueData data);
    void Record(std::function<void(HiveData&)> change);

    HiveFile file_;
    HiveData snapshot_;
    std::vector<std::function<void(HiveData&)>> pending_;
    std::string current_path_;
    bool open_ = false;
};

} // namespace pelvor::platform
