// The typed view of one table of a DVD-Video information file.
//
// A table image is either a window into the image of the file that holds it (the parent)
// or a buffer the table owns. Every field accessor is bounded by the bytes that lie behind
// the table's start: an IFO comes from a disc and is untrusted, so a read outside gives 0
// and a write outside is dropped; `Fits` tells whether everything the table's own counts
// and offsets promise lies inside its window, which the file's validation relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelvor {

// A point in time or a duration counted in days, as the disc models use it.
using TDateTime = double;

constexpr std::uint32_t DvdSectorSize = 2048;

// Raised for a frame rate other than 25 or 30, the one failure the IFO layer raises.
class EIfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::uint8_t ByteToBcd(unsigned Value);
std::uint8_t BcdToByte(std::uint8_t Value);
// Writes the 4-byte BCD time code of a frame count; hours are not reduced to a day.
void FramesToBcdTime(std::uint8_t* Dest, std::uint32_t Frames, std::uint8_t Fps);
// Reads a 4-byte BCD time code; Fps takes the rate its flag tells (flag 01 is 25, others 30).
std::uint32_t BcdTimeToFrames(const std::uint8_t* Source, std::uint8_t& Fps);

// Rounds a byte count up to whole sectors.
constexpr std::uint64_t AlignToSectors(std::uint64_t Bytes) {
    return (Bytes + DvdSectorSize - 1) / DvdSectorSize * DvdSectorSize;
}

class TIfoPart {
public:
    explicit TIfoPart(TIfoPart* aParent = nullptr);
    virtual ~TIfoPart() = default;
    TIfoPart(const TIfoPart&) = delete;
    TIfoPart& operator=(const TIfoPart&) = delete;

    TIfoPart* Parent() const { return FParent; }
    bool Empty() const { return FTableBase == nullptr; }
    std::uint8_t Fps() const { return FFps; }
    bool IsPal() const { return FFps == 25; }
    virtual void SetFps(std::uint8_t Value);
    virtual std::int32_t GetTableSize() const { return FTableSize; }
    std::int32_t TableSize() const { return GetTableSize(); }
    std::uint8_t* TableBase() const { return FTableBase; }
    // Bytes reachable from TableBase: the rest of the parent's image, or the owned buffer.
    std::size_t Available() const { return FAvailable; }
    bool SelfAllocated() const { return FSelfAllocated; }

    // Attaches an image of `Available` bytes (a window; not owned) and parses it. An owned
    // buffer is freed first. Table classes extend this to parse their image.
    virtual void SetTableBase(std::uint8_t* Value, std::size_t Available);
    // Attaches the table at a byte offset of its parent's image. Offset 0 leaves it Empty.
    // A negative offset, or one outside the parent's image, changes nothing and gives false.
    bool SetTableAtOffset(std::int64_t Offset);
    void Detach() { SetTableBase(nullptr, 0); }
    // True when everything the table's counts and offsets promise lies inside its window.
    virtual bool Fits() const { return true; }

    virtual std::size_t LoadFromStream(std::istream& S);
    std::size_t SaveToStream(std::ostream& S) const;

    std::uint8_t GetBytes(std::size_t ByteIndex) const;
    void setBytes(std::size_t ByteIndex, std::uint8_t Value);
    char GetChars(std::size_t ByteIndex) const { return static_cast<char>(GetBytes(ByteIndex)); }
    void setChars(std::size_t ByteIndex, char Value) {
        setBytes(ByteIndex, static_cast<std::uint8_t>(Value));
    }
    std::uint16_t GetWords(std::size_t ByteIndex) const;
    void setWords(std::size_t ByteIndex, std::uint16_t Value);
    std::uint32_t GetDWords(std::size_t ByteIndex) const;
    void setDWords(std::size_t ByteIndex, std::uint32_t Value);
    // A BCD time code as frames; reading takes the table's rate from the time's flag.
    std::uint32_t GetFrame(std::size_t ByteIndex);
    void setFrame(std::size_t ByteIndex, std::uint32_t Value);
    std::string GetIso639LangCode(std::size_t ByteIndex) const;
    void SetIso639LangCode(std::size_t ByteIndex, const std::string& Value);

    // True when [ByteIndex, ByteIndex + Width) lies inside the image.
    bool InImage(std::uint64_t ByteIndex, std::uint64_t Width) const {
        return FTableBase && ByteIndex <= FAvailable && Width <= FAvailable - ByteIndex;
    }
    // The address of ByteIndex when Width bytes from there lie inside the image, else null.
    std::uint8_t* BytesAt(std::uint64_t ByteIndex, std::uint64_t Width) const {
        return InImage(ByteIndex, Width) ? FTableBase + ByteIndex : nullptr;
    }

protected:
    // Turns the table into one owning a zeroed buffer of Size bytes, keeping the bytes an
    // owned buffer already had. Size 0 leaves no image.
    bool AllocTable(std::size_t Size);
    void SetTableSizeField(std::int64_t Size) { FTableSize = static_cast<std::int32_t>(Size); }
    // Sets the rate without the range check, as reading a BCD time does.
    void StoreFps(std::uint8_t Value) { FFps = Value; }

private:
    TIfoPart* FParent;
    bool FSelfAllocated = false;
    std::uint8_t FFps = 30;
    std::uint8_t* FTableBase = nullptr;
    std::size_t FAvailable = 0;
    std::int32_t FTableSize = 0;
    std::vector<std::uint8_t> FBuffer;
};

} // namespace pelvor
