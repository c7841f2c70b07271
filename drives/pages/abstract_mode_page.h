// The common base of the MMC page objects: a buffer in the wire layout of one command's
// data, the command that fills (or sends) it, and typed fields read in place.
//
// Every field accessor is bounded twice: by the buffer and by the length the drive
// reported (ValidLength); a field outside either reads as 0. Callers test ReadPage's
// answer (or ReadOk) before they trust a field.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

namespace pelvor {

class TAbstractDevice;

class TAbstractModePage {
public:
    // A mode page: 220 bytes, no retry, 10 s to wait for a drive in transition.
    explicit TAbstractModePage(TAbstractDevice* ADev);
    virtual ~TAbstractModePage() = default;

    virtual bool ReadPage(std::span<std::uint8_t> SenseData = {});
    virtual bool WritePage(std::span<std::uint8_t> SenseData = {});
    virtual void ClearPage();
    // The RIPEMD-128 fingerprint of the data read; left as it is when nothing was read.
    virtual void DataHash(std::array<std::uint8_t, 16>& Digest) const;

    bool CompareMP(const TAbstractModePage& OtherMP) const;
    // The readiness wait between two attempts of ReadPage.
    bool Ready();
    std::size_t SaveToStream(std::ostream& S) const;
    void AllocPage(std::size_t size);

    std::uint8_t RetryMax() const { return FRetryMax; }
    void SetRetryMax(std::uint8_t value) { FRetryMax = value; }
    std::int32_t TransitionTimeoutSec() const { return FTransitionTimeoutSec; }
    void SetTransitionTimeoutSec(std::int32_t value) { FTransitionTimeoutSec = value; }
    std::uint8_t PageNum() const { return FPageNum; }
    void SetPageNum(std::uint8_t value) { FPageNum = value; }
    const std::uint8_t* Page() const { return Fpage.data(); }
    std::uint16_t Size() const { return FSize; }
    std::uint16_t MemSize() const { return FAllocSize; }
    bool ReadOk() const { return FReadOk; }
    bool WriteOk() const { return FWriteOk; }

protected:
    // For the page classes that size their buffer themselves (no retry, no transition wait).
    TAbstractModePage(TAbstractDevice* ADev, std::size_t allocSize);

    // How many bytes of the buffer hold data the drive reported: for a mode page the page
    // length field plus 2 once read, the whole buffer before.
    virtual std::size_t ValidLength() const;

    std::uint8_t Byte(std::size_t index) const;
    std::uint16_t Word(std::size_t index) const; // big-endian
    std::uint32_t DWord(std::size_t index) const;
    bool Bit(std::size_t index, int bit) const { return Byte(index) >> bit & 1; }
    // The bytes [index, index + length) that lie inside the valid data (maybe fewer).
    std::span<const std::uint8_t> Bytes(std::size_t index, std::size_t length) const;
    void SetByte(std::size_t index, std::uint8_t value);
    void SetWord(std::size_t index, std::uint16_t value);
    void SetDWord(std::size_t index, std::uint32_t value);
    void SetBit(std::size_t index, int bit, bool value);
    // Replaces the bits of `mask` in the byte by those of `value`.
    void SetBits(std::size_t index, std::uint8_t mask, std::uint8_t value);

    TAbstractDevice* FDev;
    std::vector<std::uint8_t> Fpage;
    std::uint8_t FRetryMax = 0;
    std::uint8_t FMediumType = 0;
    std::uint8_t FSectorDensity = 0;
    std::int32_t FSectorSize = 0;
    std::int32_t FTransitionTimeoutSec = 0;
    std::uint8_t FPageNum = 0;
    std::uint16_t FSize = 0;
    std::uint16_t FAllocSize = 0;
    bool FReadOk = false;
    bool FWriteOk = false;
};

} // namespace pelvor
