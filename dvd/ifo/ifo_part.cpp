/*
 * Moves numbers, BCD times and language codes between a table's bytes and plain values, and
 * manages whether the table looks into its parent's image or owns a buffer. SetTableBase,
 * SetTableAtOffset and AllocTable set the start and reach that the accessors check through
 * BytesAt. While a table has no image, reads answer zero or an empty text and writes do nothing.
 * The frame rate is shared state: GetFrame takes it from the stored time, and setFrame writes with
 * it.
 */
#include "dvd/ifo/ifo_part.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor {

std::uint8_t ByteToBcd(unsigned Value) {
    return static_cast<std::uint8_t>((Value % 10) + 16 * (Value / 10));
}

std::uint8_t BcdToByte(std::uint8_t Value) {
    return static_cast<std::uint8_t>(10 * (Value >> 4) + (Value & 0x0F));
}

// At 25 fps, 93784 frames are 3751 seconds and 9 frames, stored as the hex bytes 01 02 31 49. A
// frame number below 30 fits the low six bits, which leaves the top two for the rate flag. Fps
// must not be 0.
void FramesToBcdTime(std::uint8_t* Dest, std::uint32_t Frames, std::uint8_t Fps) {
    Dest[3] = static_cast<std::uint8_t>(ByteToBcd(Frames % Fps) + (Fps == 25 ? 0x40 : 0xC0));
    const std::uint32_t s = Frames / Fps;
    Dest[2] = ByteToBcd(s % 60);
    Dest[1] = ByteToBcd((s / 60) % 60);
    Dest[0] = ByteToBcd(s / 3600);
}

std::uint32_t BcdTimeToFrames(const std::uint8_t* Source, std::uint8_t& Fps) {
    Fps = (Source[3] & 0xC0) == 0x40 ? 25 : 30;
    const std::uint32_t h = BcdToByte(Source[0]);
    const std::uint32_t m = BcdToByte(Source[1]);
    const std::uint32_t s = BcdToByte(Source[2]);
    return ((h * 60 + m) * 60 + s) * Fps + BcdToByte(Source[3] & 0x3F);
}

TIfoPart::TIfoPart(TIfoPart* aParent) : FParent(aParent) {}

void TIfoPart::SetFps(std::uint8_t Value) {
    if (Value != 25 && Value != 30)
        throw EIfoError(
            Format("Invalid Frame Per Second value %d - Only 25 or 30 allowed", unsigned{Value}));
    FFps = Value;
}

void TIfoPart::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    // Swapping with an empty vector releases the memory, which clear() would not. If Value is the
    // current base, it points into the buffer, so the buffer has to stay.
    if (FSelfAllocated && Value != FTableBase) std::vector<std::uint8_t>().swap(FBuffer);
    FSelfAllocated = false;
    FTableBase = Value;
    FAvailable = Value ? Available : 0;
}

bool TIfoPart::SetTableAtOffset(std::int64_t Offset) {
    if (Offset < 0) return false;
    // Offset 0 passes even without a parent. Any other offset needs one, so FParent is not null
    // where the window is attached below.
    const bool outside =
        Offset != 0 && (!FParent || FParent->Empty() ||
                        static_cast<std::uint64_t>(Offset) >= FParent->Available());
    if (outside) return false;
    if (Offset == 0) {
        SetTableBase(nullptr, 0);
        return true;
    }
    SetTableBase(FParent->TableBase() + Offset, FParent->Available() - Offset);
    return true;
}

bool TIfoPart::AllocTable(std::size_t Size) {
    // A buffer the table no longer owns may still hold old bytes; clearing it first makes resize
    // zero them all.
    if (!FSelfAllocated) FBuffer.clear();
    FBuffer.resize(Size, 0);
    FSelfAllocated = Size > 0;
    // resize may have moved the storage, so the base is taken anew.
    FTableBase = Size > 0 ? FBuffer.data() : nullptr;
    FAvailable = Size;
    FTableSize = static_cast<std::int32_t>(Size);
    return Size > 0;
}

std::size_t TIfoPart::LoadFromStream(std::istream& S) {
    if (Empty() || TableSize() <= 0) return 0;
    // The virtual TableSize may promise more than the image holds, so the smaller of the two
    // limits the read.
    const std::size_t wanted = std::min<std::size_t>(TableSize(), FAvailable);
    S.read(reinterpret_cast<char*>(FTableBase), static_cast<std::streamsize>(wanted));
    return static_cast<std::size_t>(S.gcount());
}

std::size_t TIfoPart::SaveToStream(std::ostream& S) const {
    if (Empty() || TableSize() <= 0) return 0;
    const std::size_t count = std::min<std::size_t>(TableSize(), FAvailable);
    S.write(reinterpret_cast<const char*>(FTableBase), static_cast<std::streamsize>(count));
    return S ? count : 0;
}

std::uint8_t TIfoPart::GetBytes(std::size_t ByteIndex) const {
    const std::uint8_t* p = BytesAt(ByteIndex, 1);
    return p ? *p : 0;
}

void TIfoPart::setBytes(std::size_t ByteIndex, std::uint8_t Value) {
    if (std::uint8_t* p = BytesAt(ByteIndex, 1)) *p = Value;
}

std::uint16_t TIfoPart::GetWords(std::size_t ByteIndex) const {
    const std::uint8_t* p = BytesAt(ByteIndex, 2);
    return p ? LoadBE16(p) : 0;
}

void TIfoPart::setWords(std::size_t ByteIndex, std::uint16_t Value) {
    if (std::uint8_t* p = BytesAt(ByteIndex, 2)) StoreBE16(p, Value);
}

std::uint32_t TIfoPart::GetDWords(std::size_t ByteIndex) const {
    const std::uint8_t* p = BytesAt(ByteIndex, 4);
    return p ? LoadBE32(p) : 0;
}

void TIfoPart::setDWords(std::size_t ByteIndex, std::uint32_t Value) {
    if (std::uint8_t* p = BytesAt(ByteIndex, 4)) StoreBE32(p, Value);
}

// Reading also changes the table's rate, so a later setFrame writes at the rate of the last time
// read. An index outside the image leaves the rate alone.
std::uint32_t TIfoPart::GetFrame(std::size_t ByteIndex) {
    const std::uint8_t* p = BytesAt(ByteIndex, 4);
    return p ? BcdTimeToFrames(p, FFps) : 0;
}

void TIfoPart::setFrame(std::size_t ByteIndex, std::uint32_t Value) {
    if (std::uint8_t* p = BytesAt(ByteIndex, 4)) FramesToBcdTime(p, Value, FFps);
}

std::string TIfoPart::GetIso639LangCode(std::size_t ByteIndex) const {
    // The braces make a string of these two characters; parentheses would mean a count and a fill
    // character.
    std::string code{GetChars(ByteIndex), GetChars(ByteIndex + 1)};
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!code.empty() && blankOrControl(code.back()))
        code.pop_back();
    while (!code.empty() && blankOrControl(code.front()))
        code.erase(code.begin());
    return code;
}

void TIfoPart::SetIso639LangCode(std::size_t ByteIndex, const std::string& Value) {
    // A code is stored whole or not at all: "d" clears both bytes, while "ENG" is stored as "en".
    if (Value.size() < 2) {
        setBytes(ByteIndex, 0);
        setBytes(ByteIndex + 1, 0);
        return;
    }
    const auto lower = [](char c) {
        return static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(c)));
    };
    setBytes(ByteIndex, lower(Value[0]));
    setBytes(ByteIndex + 1, lower(Value[1]));
}

} // namespace pelvor
