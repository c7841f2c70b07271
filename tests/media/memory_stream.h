// A stream over bytes in memory, for tests of readers and writers of streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/stream.h"

namespace pelvor::test {

// Keeps a growable byte vector and one position shared by reading, writing and seeking, so bytes
// just written are read back only after seeking to them. Reads stop at the end of the vector,
// while writes overwrite in place and lengthen it when needed.
class MemoryStream : public TStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    std::int32_t Read(void* buffer, std::int32_t count) override {
        // Negative when the position lies past the end: with 10 bytes, asking for 4 at position 8
        // gives 2, at position 12 gives -2, which reads as 0.
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(bytes_.size()) - position_));
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (count <= 0) return 0;
        const auto end = static_cast<std::size_t>(position_ + count);
        // Only grows, so overwriting the middle keeps the tail. A gap left by seeking past the end
        // is filled with zeros.
        if (end > bytes_.size()) bytes_.resize(end);
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent
                                      ? position_
                                      : static_cast<std::int64_t>(bytes_.size());
        // Clamped at the start but not at the end.
        position_ = std::max<std::int64_t>(0, base + offset);
        return position_;
    }
    // The position stays put, even when the vector shrinks below it.
    void SetSize(std::int64_t size) override { bytes_.resize(static_cast<std::size_t>(size)); }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

} // namespace pelvor::test
