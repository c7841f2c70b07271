// Progress of the long operations of a disc structure (loading, checking, saving), handed to
// a sink the structure holds. The record owns its text.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

// The message numbers: loading and checking, and saving.
inline constexpr std::uint32_t kHdMessageLoad = 0x461;
inline constexpr std::uint32_t kHdMessageSave = 0x40D;

struct THdProgressRecord {
    std::uint8_t kind = 0;
    std::uint32_t message = 0;
    std::uint32_t flag = 0;
    std::uint32_t done = 0;
    std::int64_t total = 0;
    long double elapsedSeconds = 0;
    std::string text;
};

class IHdProgressSink {
public:
    virtual ~IHdProgressSink() = default;
    virtual void Post(const THdProgressRecord& record) = 0;
    // Called once after each record: the application lets its pending events run here (an
    // abort request arrives this way). The core never pumps events itself.
    virtual void ProcessPendingEvents() {}
};

} // namespace pelvor
