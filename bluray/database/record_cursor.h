// The read primitives of the Blu-ray database files: one bounded cursor over the file's
// bytes. Every field is big-endian. A read past the end yields zeros, moves nothing and marks
// the cursor failed for good, so a reader reads a whole block and tests ok() once; each
// file's reader then ends with its overrun result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bluray/database/hd_byte_collection.h"
#include "foundation/byte_order.h"

namespace pelvor {

// The result every database reader of this subsystem answers when its file ends early.
inline constexpr std::uint16_t kHdResultOverrun = 21;
// The type indicators that head every database file and its extension blocks ("MPLS", "0200").
inline constexpr std::size_t kHdTypeIndicatorBytes = 4;

class THdRecordCursor {
public:
    explicit THdRecordCursor(std::span<const std::uint8_t> file) : FFile(file), FReader(file) {}

    bool ok() const { return FReader.ok(); }
    std::size_t Position() const { return FReader.Position(); }
    std::size_t Size() const { return FReader.Size(); }
    // Moves to an absolute offset; beyond the end fails.
    void Seek(std::size_t position) { FReader.Seek(position); }
    // True when `count` bytes can still be read from the current position.
    bool Holds(std::size_t count) const { return FReader.Remaining() >= count; }
    // All bytes of the file, for blocks kept or parsed on their own.
    std::span<const std::uint8_t> File() const { return FFile; }

    std::uint8_t ReadByte() { return FReader.U8(); }
    char ReadChar() { return static_cast<char>(FReader.U8()); }
    std::uint16_t ReadWord() { return FReader.BE16(); }
    std::uint32_t ReadCardinal() { return FReader.BE32(); }
    // `count` bytes as a text of as many characters (Latin-1); empty when they are missing.
    std::string ReadString(std::size_t count) { return BytesToText(FReader.Bytes(count)); }
    // Replaces `target` with the next `count` bytes (empty when they are missing).
    void ReadBlob(std::size_t count, THDByteCollection& target) {
        target.Assign(FReader.Bytes(count));
    }
    // Steps over count / 8 bytes; a remainder below one byte is dropped.
    void SkipBits(std::size_t count) { FReader.Skip(count / 8); }
    void SkipBytes(std::size_t count) { FReader.Skip(count); }
    // Marks the record damaged, as a read past the end would: for counts and lengths that
    // cannot be right.
    void MarkDamaged() { FReader.Seek(FFile.size() + 1); }

private:
    std::span<const std::uint8_t> FFile;
    ByteReader FReader;
};

// A block whose Length was just read is accepted when it lies in the file and ends before
// the next block (when there is one, `next` being its absolute start).
inline bool AcceptBlock(const THdRecordCursor& cursor, std::uint32_t length, std::uint32_t next) {
    const std::size_t end = cursor.Position() + std::size_t{length};
    return cursor.ok() && end <= cursor.Size() && (next == 0 || end <= next);
}

// A cursor over the `length` bytes after the cursor's position, which moves past them. A
// block that does not fit gives an empty cursor that has failed, and fails `cursor`.
inline THdRecordCursor TakeBlock(THdRecordCursor& cursor, std::size_t length) {
    if (!cursor.Holds(length)) {
        cursor.MarkDamaged();
        THdRecordCursor none({});
        none.MarkDamaged();
        return none;
    }
    THdRecordCursor block(cursor.File().subspan(cursor.Position(), length));
    cursor.SkipBytes(length);
    return block;
}

} // namespace pelvor
