// The write primitives of the Blu-ray database files: fields are appended big-endian to a
// growing buffer. Addresses that depend on later content are reserved as four zero bytes and
// patched once the content they point to is placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "storage/stream.h"

namespace pelvor {

// The result of a save whose file or stream could not be written.
inline constexpr std::uint16_t kHdResultWriteFailed = 2;

class THdRecordWriter {
public:
    std::size_t Position() const { return FAnsiBuffer.size(); }
    std::span<const std::uint8_t> Bytes() const { return FAnsiBuffer; }
    void Clear() { FAnsiBuffer.clear(); }

    void WriteByte(std::uint8_t value) { FAnsiBuffer.push_back(value); }
    void WriteWord(std::uint16_t value);
    void WriteCardinal(std::uint32_t value);
    // One byte per UTF-16 code unit of the text, its low 8 bits.
    void WriteString(std::string_view text);
    // A text in a field of `width` bytes: cut, or followed by zero bytes, so the fields after
    // it stay in place.
    void WriteFixedString(std::string_view text, std::size_t width);
    void WriteFixedBytes(std::span<const std::uint8_t> bytes, std::size_t width);
    void WriteBlob(const THDByteCollection& bytes) { WriteBytes(bytes.Bytes()); }
    void WriteBytes(std::span<const std::uint8_t> bytes);
    // count / 8 zero bytes; nothing for fewer than 8 bits or a negative count.
    void WriteZeroBits(std::int64_t count);

    // Appends a four-byte placeholder and answers its offset for PatchCardinal.
    std::size_t ReserveCardinal();
    // Overwrites the four bytes at `offset` (a reserved placeholder) with `value`.
    void PatchCardinal(std::size_t offset, std::uint32_t value);
    // Appends zero bytes until the position, counted from `origin`, is a multiple of 4.
    void AlignTo4(std::size_t origin);

private:
    std::vector<std::uint8_t> FAnsiBuffer;
};

// The block start addresses of a file's header: reserved together as zeros, each filled in
// once the block it points to is placed.
class THdHeaderAddresses {
public:
    THdHeaderAddresses(THdRecordWriter& writer, std::size_t count);
    // Stores `position` in address `slot` and answers it.
    std::uint32_t Set(std::size_t slot, std::size_t position);
    // The writer's position, where the next block starts, stored in address `slot`.
    std::uint32_t PlaceHere(std::size_t slot) { return Set(slot, FWriter.Position()); }

private:
    THdRecordWriter& FWriter;
    std::size_t FFirst;
};

// The value of a count or length field of type Field for `count`. A model holding more than
// its file's field can count is no file at all: it raises std::length_error, and the file's
// save answers kHdResultWriteFailed instead of writing a field that wrapped.
template <typename Field> Field FieldValue(std::size_t count) {
    if (count > std::numeric_limits<Field>::max())
        throw std::length_error("A list or record too long for its field");
    return static_cast<Field>(count);
}

// Appends what `body` writes into a writer of its own, preceded by its 16-bit length.
template <typename Body> void WriteWithWordLength(THdRecordWriter& writer, Body body) {
    THdRecordWriter record;
    body(record);
    writer.WriteWord(FieldValue<std::uint16_t>(record.Position()));
    writer.WriteBytes(record.Bytes());
}

// Writes a database file whole through a temporary file renamed into place: 0, or
// kHdResultWriteFailed with an existing file left as it was.
std::uint16_t SaveFileBytes(const std::string& fileName, std::span<const std::uint8_t> bytes);
// Writes a database file to a stream: 0, or kHdResultWriteFailed.
std::uint16_t SaveStreamBytes(TStream& stream, std::span<const std::uint8_t> bytes);

// The file's bytes from `build`, saved whole by name or to a stream (SaveFileBytes,
// SaveStreamBytes); kHdResultWriteFailed when the model does not fit the file's fields.
template <typename Build> std::uint16_t SaveBuiltFile(const std::string& fileName, Build build) {
    try {
        return SaveFileBytes(fileName, build());
    } catch (const std::length_error&) {
        return kHdResultWriteFailed;
    }
}
template <typename Build> std::uint16_t SaveBuiltStream(TStream& stream, Build build) {
    try {
        return SaveStreamBytes(stream, build());
    } catch (const std::length_error&) {
        return kHdResultWriteFailed;
    }
}

} // namespace pelvor
