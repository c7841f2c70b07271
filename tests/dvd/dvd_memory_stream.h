// A stream over bytes in memory for the tests of the VOB tools, with an optional point from
// which every read fails, as a damaged sector does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/stream.h"

namespace pelvor::testing {

class DvdMemoryStream : public TStream {
public:
    explicit DvdMemoryStream(std::vector<std::uint8_t> data = {}) : data_(std::move(data)) {}

    // Serves bytes up to the nearer of the end and failFrom_, so a read that crosses the failure
    // point comes back short and only the next one returns -1. With 4096 bytes failing from 2048,
    // a read of 3000 at 0 gives 2048, the next gives -1, and one at 4096 gives 0, since the end is
    // tested apart from the failure.
    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int64_t limit = std::min<std::int64_t>(Size(), failFrom_);
        if (position_ >= limit && position_ < Size()) return -1;
        const std::int64_t n = std::clamp<std::int64_t>(limit - position_, 0, count);
        if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return static_cast<std::int32_t>(n);
    }
    // Overwrites in place and grows the data when it runs past the end; a gap left by an earlier
    // Seek is filled with zeros by resize. failFrom_ has no effect here.
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (count <= 0) return 0;
        if (position_ + count > Size()) data_.resize(static_cast<std::size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    // A target before the start becomes 0, while one past the end is kept.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? position_
                                                                     : Size();
        position_ = std::max<std::int64_t>(base + offset, 0);
        return position_;
    }
    // Leaves position_ alone, even when it now lies past the end.
    void SetSize(std::int64_t size) override { data_.resize(static_cast<std::size_t>(size)); }

    void FailReadsFrom(std::int64_t position) { failFrom_ = position; }
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }

    std::vector<std::uint8_t> data_;
    std::int64_t position_ = 0;
    std::int64_t failFrom_ = INT64_MAX;
};

} // namespace pelvor::testing
