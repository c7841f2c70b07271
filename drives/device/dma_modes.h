// IDE timing modes of a drive and the table that names them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelvor {

struct DMA_entry {
    std::uint32_t Timing_Mode;
    std::uint32_t Default;
    bool IsDma;
    std::string Name;
};

std::span<const DMA_entry> DmaModeTable();

// Where the timing modes of an IDE drive are kept: the current mode of a channel position
// (ha, id), and the best mode seen, stored per position name ("primaryMaster", ...).
// On Linux no such records exist, so the system source answers "no value" throughout.
class IDmaTimingRecords {
public:
    virtual ~IDmaTimingRecords() = default;
    virtual std::optional<std::uint32_t> CurrentTimingMode(std::uint8_t ha, std::uint8_t id) = 0;
    virtual bool SetTimingMode(std::uint8_t ha, std::uint8_t id, std::uint32_t mode) = 0;
    virtual std::optional<std::uint32_t> BestTimingMode(const std::string& position) = 0;
    virtual void SetBestTimingMode(const std::string& position, std::uint32_t mode) = 0;
};

IDmaTimingRecords& SystemDmaTimingRecords();

} // namespace pelvor
