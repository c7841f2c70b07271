// The copies of one information file a DVD fuzz target lays out beside each other: the IFO
// and its backup, whole, damaged or missing, chosen by one byte of the input so the fuzzer
// tries every road of the rule that reads the backup when the IFO is not good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/video_ts_folder.h"

namespace pelvor::test {

// The layouts, in the order of the choosing byte's value (modulo their count).
enum class EIfoCopies : std::uint8_t {
    IfoAlone,
    IfoAndBackupAlike,
    DamagedIfoBesideWholeBackup,
    BothDamaged,
    BackupAlone,
};
inline constexpr std::uint8_t kIfoCopyLayouts = 5;

struct TIfoCopy {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

// The files of IFO `name` in the layout `choice` picks. A damaged copy is the file cut to half
// its length: its header stays and the tables past the cut are missing.
inline std::vector<TIfoCopy> IfoCopies(const std::string& name, std::span<const std::uint8_t> bytes,
                                       std::uint8_t choice) {
    const std::string backup = BackupFileName(name);
    const std::span<const std::uint8_t> damaged = bytes.first(bytes.size() / 2);
    switch (EIfoCopies(choice % kIfoCopyLayouts)) {
    case EIfoCopies::IfoAlone:
        return {{name, bytes}};
    case EIfoCopies::IfoAndBackupAlike:
        return {{name, bytes}, {backup, bytes}};
    case EIfoCopies::DamagedIfoBesideWholeBackup:
        return {{name, damaged}, {backup, bytes}};
    case EIfoCopies::BothDamaged:
        return {{name, damaged}, {backup, damaged}};
    case EIfoCopies::BackupAlone:
        break;
    }
    return {{backup, bytes}};
}

inline void AddIfoCopies(TMemoryVideoTsFolder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, std::uint8_t choice) {
    for (const TIfoCopy& copy : IfoCopies(name, bytes, choice))
        folder.AddFile(copy.name, std::vector<std::uint8_t>(copy.bytes.begin(), copy.bytes.end()));
}

// Writes the copies into a host folder that earlier inputs used: a copy this layout lacks is
// removed.
inline void WriteIfoCopies(const std::filesystem::path& folder, const std::string& name,
                           std::span<const std::uint8_t> bytes, std::uint8_t choice) {
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
    std::filesystem::remove(folder / BackupFileName(name), ignored);
    for (const TIfoCopy& copy : IfoCopies(name, bytes, choice))
        std::ofstream(folder / copy.name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(copy.bytes.data()),
                   std::streamsize(copy.bytes.size()));
}

} // namespace pelvor::test
