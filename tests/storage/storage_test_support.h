// Small streams and files made by the storage tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/image_tree.h"
#include "storage/stream.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

using Bytes = std::vector<std::uint8_t>;

// Distinct bytes, so that a byte out of place shows.
inline Bytes Pattern(std::size_t size, std::uint8_t seed = 0) {
    Bytes bytes(size);
    // The factor 7 runs through all 256 values before repeating, and i / 251 shifts later rounds:
    // index 0 gives 0, while index 256 gives 1 instead of 0 again. Data moved by a whole 2048-byte
    // sector therefore differs as well.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) & 0xFF);
    return bytes;
}

// A stream over bytes in memory that can be told to fail: reads stop short after
// `readableUpTo` (answering what came, then -1 for a read that starts there).
class MemoryStream : public TStream {
public:
    explicit MemoryStream(Bytes data = {}) : data_(std::move(data)) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int64_t limit = std::min<std::int64_t>(data_.size(), readableUpTo_);
        // -1 is given just for bytes that exist but are set to fail; at the real end the answer is
        // 0. With 100 bytes and failure from 4, reading 8 at position 0 gives 4, and the next read
        // gives -1.
        if (position_ >= limit && position_ < static_cast<std::int64_t>(data_.size())) return -1;
        // A position past the end makes the difference negative, which the clamp turns into 0. The
        // count must not be negative, because std::clamp needs its bounds in order.
        const std::int64_t n = std::clamp<std::int64_t>(limit - position_, 0, count);
        if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (count <= 0) return 0;
        // Writing past the end grows the data, and resize fills a gap with zeros: 2 bytes written
        // at 10 into 4 bytes give a size of 12.
        if (position_ + count > static_cast<std::int64_t>(data_.size()))
            data_.resize(static_cast<std::size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent
                                      ? position_
                                      : static_cast<std::int64_t>(data_.size());
        // A target before the start is held at 0, but one past the end is accepted, and the data
        // grows on the next write.
        position_ = std::max<std::int64_t>(base + offset, 0);
        return position_;
    }
    // The position stays where it is, even if it now lies past the end.
    void SetSize(std::int64_t size) override { data_.resize(static_cast<std::size_t>(size)); }

    // Affects reads alone; writes still reach the bytes beyond this position.
    void FailReadsFrom(std::int64_t position) { readableUpTo_ = position; }
    const Bytes& data() const { return data_; }

private:
    Bytes data_;
    std::int64_t position_ = 0;
    std::int64_t readableUpTo_ = INT64_MAX;
};

inline void WriteFile(const std::string& name, const Bytes& bytes) {
    // An existing file is replaced, and the stream closes on return, so the data is on hand for
    // the next reader.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // The buffer iterators take the bytes as they are, without skipping white space. A file that
    // cannot be opened gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file as the tree reads them (fewer when the read stops early).
inline Bytes ReadThroughTree(const TFileEntry& file) {
    std::unique_ptr<TStream> stream = file.GetMediaReadStream(nullptr);
    if (!stream) return {};
    Bytes bytes(static_cast<std::size_t>(file.Size()));
    std::size_t done = 0;
    // Read may deliver less than was asked, so the loop goes on until the size is reached or a
    // result of 0 or below ends it. The remaining count must fit into 32 bits.
    while (done < bytes.size()) {
        const std::int32_t got =
            stream->Read(bytes.data() + done, static_cast<std::int32_t>(bytes.size() - done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace pelvor::test
