// Fixed-byte-order integers in byte buffers.
//
// Every on-disc and on-wire layout of the system (MMC answers, ISO 9660, UDF, IFO and
// Blu-ray database tables) is read and written through these helpers, never by casting a
// struct over a buffer. The Load/Store functions work on a pointer whose range the caller
// has already checked; ByteReader and ByteWriter check every access against their span and
// remember the first failure, so a parser can read a whole record and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelvor {

template <typename T, std::size_t N = sizeof(T)> constexpr T LoadBE(const std::uint8_t* p) {
    T value = 0;
    for (std::size_t i = 0; i < N; ++i)
        value = static_cast<T>((value << 8) | p[i]);
    return value;
}

template <typename T, std::size_t N = sizeof(T)> constexpr T LoadLE(const std::uint8_t* p) {
    T value = 0;
    for (std::size_t i = N; i-- > 0;)
        value = static_cast<T>((value << 8) | p[i]);
    return value;
}

template <typename T, std::size_t N = sizeof(T)> constexpr void StoreBE(std::uint8_t* p, T value) {
    for (std::size_t i = N; i-- > 0;) {
        p[i] = static_cast<std::uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

template <typename T, std::size_t N = sizeof(T)> constexpr void StoreLE(std::uint8_t* p, T value) {
    for (std::size_t i = 0; i < N; ++i) {
        p[i] = static_cast<std::uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

inline std::uint16_t LoadBE16(const std::uint8_t* p) {
    return LoadBE<std::uint16_t>(p);
}
inline std::uint32_t LoadBE24(const std::uint8_t* p) {
    return LoadBE<std::uint32_t, 3>(p);
}
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return LoadBE<std::uint32_t>(p);
}
inline std::uint64_t LoadBE64(const std::uint8_t* p) {
    return LoadBE<std::uint64_t>(p);
}
inline std::uint16_t LoadLE16(const std::uint8_t* p) {
    return LoadLE<std::uint16_t>(p);
}
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return LoadLE<std::uint32_t>(p);
}
inline std::uint64_t LoadLE64(const std::uint8_t* p) {
    return LoadLE<std::uint64_t>(p);
}
inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
    StoreBE(p, v);
}
inline void StoreBE24(std::uint8_t* p, std::uint32_t v) {
    StoreBE<std::uint32_t, 3>(p, v);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
    StoreBE(p, v);
}
inline void StoreBE64(std::uint8_t* p, std::uint64_t v) {
    StoreBE(p, v);
}
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) {
    StoreLE(p, v);
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    StoreLE(p, v);
}
inline void StoreLE64(std::uint8_t* p, std::uint64_t v) {
    StoreLE(p, v);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
constexpr bool RangeFits(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

// A cursor over untrusted bytes. A read past the end yields 0 and marks the reader failed;
// later reads keep failing, so the caller checks ok() once after a record.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
        : data_(data), position_(position), ok_(position <= data.size()) {}

    bool ok() const { return ok_; }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return ok_ ? data_.size() - position_ : 0; }
    std::size_t Size() const { return data_.size(); }

    void Seek(std::size_t position) {
        if (position > data_.size())
            ok_ = false;
        else
            position_ = position;
    }
    void Skip(std::size_t count) { Take(count); }

    std::uint8_t U8() { return Read<std::uint8_t>(&LoadBE<std::uint8_t>); }
    std::uint16_t BE16() { return Read<std::uint16_t>(&LoadBE16); }
    std::uint32_t BE24() {
        const std::uint8_t* p = Take(3);
        return p ? LoadBE24(p) : 0;
    }
    std::uint32_t BE32() { return Read<std::uint32_t>(&LoadBE32); }
    std::uint64_t BE64() { return Read<std::uint64_t>(&LoadBE64); }
    std::uint16_t LE16() { return Read<std::uint16_t>(&LoadLE16); }
    std::uint32_t LE32() { return Read<std::uint32_t>(&LoadLE32); }
    std::uint64_t LE64() { return Read<std::uint64_t>(&LoadLE64); }

    // The next `count` bytes, or an empty span (and failure) when fewer remain.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const std::uint8_t* p = Take(count);
        return p ? std::span<const std::uint8_t>(p, count) : std::span<const std::uint8_t>();
    }

private:
    template <typename T> T Read(T (*load)(const std::uint8_t*)) {
        const std::uint8_t* p = Take(sizeof(T));
        return p ? load(p) : T{0};
    }
    const std::uint8_t* Take(std::size_t count) {
        if (!ok_ || !RangeFits(data_.size(), position_, count)) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* p = data_.data() + position_;
        position_ += count;
        return p;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_;
    bool ok_;
};

// A cursor that writes into a fixed buffer; a write past the end writes nothing and marks
// the writer failed.
class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> data, std::size_t position = 0)
        : data_(data), position_(position), ok_(position <= data.size()) {}

    bool ok() const { return ok_; }
    std::size_t Position() const { return position_; }
    void Seek(std::size_t position) {
        if (position > data_.size())
            ok_ = false;
        else
            position_ = position;
    }

    void U8(std::uint8_t v) { Write(v, &StoreBE<std::uint8_t>); }
    void BE16(std::uint16_t v) { Write(v, &StoreBE16); }
    void BE24(std::uint32_t v) {
        if (std::uint8_t* p = Take(3)) StoreBE24(p, v);
    }
    void BE32(std::uint32_t v) { Write(v, &StoreBE32); }
    void BE64(std::uint64_t v) { Write(v, &StoreBE64); }
    void LE16(std::uint16_t v) { Write(v, &StoreLE16); }
    void LE32(std::uint32_t v) { Write(v, &StoreLE32); }
    void LE64(std::uint64_t v) { Write(v, &StoreLE64); }
    void Bytes(std::span<const std::uint8_t> bytes) {
        if (std::uint8_t* p = Take(bytes.size()))
            for (std::size_t i = 0; i < bytes.size(); ++i)
                p[i] = bytes[i];
    }
    void Fill(std::uint8_t value, std::size_t count) {
        if (std::uint8_t* p = Take(count))
            for (std::size_t i = 0; i < count; ++i)
                p[i] = value;
    }

private:
    template <typename T> void Write(T v, void (*store)(std::uint8_t*, T)) {
        if (std::uint8_t* p = Take(sizeof(T))) store(p, v);
    }
    std::uint8_t* Take(std::size_t count) {
        if (!ok_ || !RangeFits(data_.size(), position_, count)) {
            ok_ = false;
            return nullptr;
        }
        std::uint8_t* p = data_.data() + position_;
        position_ += count;
        return p;
    }

    std::span<std::uint8_t> data_;
    std::size_t position_;
    bool ok_;
};

} // namespace pelvor
