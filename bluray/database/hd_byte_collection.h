// THDByteCollection: the opaque byte runs, fixed-width texts and BCD dates of the Blu-ray
// database files, with the texts the structure views show of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"

namespace pelvor {

// One character per byte, the character code being the byte's value.
std::string BytesToText(std::span<const std::uint8_t> bytes);
// One byte per UTF-16 code unit of the text: its low 8 bits.
std::vector<std::uint8_t> TextToLowBytes(std::string_view text);

class THDByteCollection {
public:
    THDByteCollection() = default;
    explicit THDByteCollection(std::span<const std::uint8_t> bytes)
        : FBytes(bytes.begin(), bytes.end()) {}

    std::size_t Count() const { return FBytes.size(); }
    bool Empty() const { return FBytes.empty(); }
    std::span<const std::uint8_t> Bytes() const { return FBytes; }
    void Clear() { FBytes.clear(); }
    void Assign(std::span<const std::uint8_t> bytes) { FBytes.assign(bytes.begin(), bytes.end()); }
    bool operator==(const THDByteCollection&) const = default;

    // Appends a zero byte / the byte `value`.
    void add() { FBytes.push_back(0); }
    void addInit(std::uint8_t value) { FBytes.push_back(value); }
    // Raise the list-index error outside the collection.
    std::uint8_t GetItem(std::size_t index) const;
    void SetItem(std::size_t index, std::uint8_t value);

    std::string ToString() const { return BytesToText(FBytes); }
    // Replaces the bytes with the low 8 bits of each UTF-16 code unit of `source`.
    void fromString(std::string_view source) { FBytes = TextToLowBytes(source); }

    // " 32 0 7": a space and the decimal value per byte.
    std::string toNumericString() const;
    // A space and two upper-case hex digits per byte; after byte 16, 32, ... a carriage
    // return and tabSize + 4 spaces (so the first line holds 17 bytes).
    std::string toHexaNumericString(int tabSize) const;
    // The same pieces as lines appended to `lines`, a new line before each byte whose index is
    // a positive multiple of lineSize. Raises the list-index error on an empty collection.
    void toHexaNumericStringList(std::vector<std::string>& lines, int lineSize) const;

    // Appends seven BCD bytes: century, year, month, day, hour, minute, second.
    void fromDate(TDateTime source);
    // The date of the first seven bytes read as BCD; false (and `result` untouched) when a
    // digit is not decimal, the bytes are missing or they name no real instant.
    bool TryToDate(TDateTime& result) const;
    // The same, raising EHdConvertError where TryToDate answers false.
    TDateTime toDate() const;

private:
    std::vector<std::uint8_t> FBytes;
};

} // namespace pelvor
