/*
 * Builds a database record in memory, then hands the finished bytes to a file or a stream. Words,
 * cardinals and texts are turned into bytes first and appended through WriteBytes, so the buffer's
 * size doubles as the position of the next field. Addresses known only later take two steps,
 * ReserveCardinal and then PatchCardinal, and THdHeaderAddresses does this for a whole row of
 * them. The save functions report a failed write as a result code.
 */
#include "bluray/database/record_writer.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/byte_order.h"
#include "platform/atomic_file.h"

namespace pelvor {

void THdRecordWriter::WriteWord(std::uint16_t value) {
    std::uint8_t bytes[2];
    StoreBE16(bytes, value);
    WriteBytes(bytes);
}

void THdRecordWriter::WriteCardinal(std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreBE32(bytes, value);
    WriteBytes(bytes);
}

void THdRecordWriter::WriteString(std::string_view text) {
    WriteBytes(TextToLowBytes(text));
}

void THdRecordWriter::WriteFixedString(std::string_view text, std::size_t width) {
    WriteFixedBytes(TextToLowBytes(text), width);
}

void THdRecordWriter::WriteFixedBytes(std::span<const std::uint8_t> bytes, std::size_t width) {
    const std::size_t kept = std::min(bytes.size(), width);
    WriteBytes(bytes.first(kept));
    // kept never exceeds width, so the difference cannot wrap: three bytes in a field of 5 leave
    // 2, passed on as 16 bits.
    WriteZeroBits(8 * static_cast<std::int64_t>(width - kept));
}

void THdRecordWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    FAnsiBuffer.insert(FAnsiBuffer.end(), bytes.begin(), bytes.end());
}

void THdRecordWriter::WriteZeroBits(std::int64_t count) {
    if (count >= 8) FAnsiBuffer.resize(FAnsiBuffer.size() + static_cast<std::size_t>(count / 8), 0);
}

std::size_t THdRecordWriter::ReserveCardinal() {
    const std::size_t offset = Position();
    WriteCardinal(0);
    return offset;
}

void THdRecordWriter::PatchCardinal(std::size_t offset, std::uint32_t value) {
    // A placeholder always lies inside the buffer; anything else is a writer's own fault.
    if (!RangeFits(FAnsiBuffer.size(), offset, 4))
        throw std::logic_error("Address placeholder outside the written data");
    StoreBE32(FAnsiBuffer.data() + offset, value);
}

void THdRecordWriter::AlignTo4(std::size_t origin) {
    // With origin 10 and position 17 the distance is 7, so one zero byte brings it to 8; an
    // aligned position gets none.
    while ((Position() - origin) % 4 != 0)
        WriteByte(0);
}

THdHeaderAddresses::THdHeaderAddresses(THdRecordWriter& writer, std::size_t count)
    : FWriter(writer), FFirst(writer.Position()) {
    // The placeholders must follow one another without a gap, because Set finds slot n at FFirst +
    // 4 * n.
    for (std::size_t i = 0; i < count; ++i)
        FWriter.ReserveCardinal();
}

std::uint32_t THdHeaderAddresses::Set(std::size_t slot, std::size_t position) {
    const auto address = static_cast<std::uint32_t>(position);
    FWriter.PatchCardinal(FFirst + 4 * slot, address);
    return address;
}

std::uint16_t SaveFileBytes(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::WriteFileAtomically(fileName, text) ? 0 : kHdResultWriteFailed;
}

std::uint16_t SaveStreamBytes(TStream& stream, std::span<const std::uint8_t> bytes) {
    try {
        stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    } catch (const EWriteError&) {
        return kHdResultWriteFailed;
    }
    return 0;
}

} // namespace pelvor
