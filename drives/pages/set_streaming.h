// SET STREAMING: one performance descriptor sent to the drive, asking for a read and a
// write rate over a range of the medium.
#pragma once

#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

class TSetStreaming : public TAbstractModePage {
public:
    explicit TSetStreaming(TAbstractDevice* ADev) : TAbstractModePage(ADev, 28) {}

    bool ReadPage(std::span<std::uint8_t> = {}) override { return false; }
    bool WritePage(std::span<std::uint8_t> SenseData = {}) override;
    // Zeroes the descriptor and sets both times to a second, the unit the sizes are per.
    void ClearPage() override;

    bool Mrw() const { return Bit(0, 0); }
    void SetMrw(bool v) { SetBit(0, 0, v); }
    bool Exact() const { return Bit(0, 1); }
    void SetExact(bool v) { SetBit(0, 1, v); }
    bool Rdd() const { return Bit(0, 2); }
    void SetRdd(bool v) { SetBit(0, 2, v); }
    std::uint8_t WRC() const { return Byte(0) >> 3 & 0x03; }
    void SetWRC(std::uint8_t v) { SetBits(0, 0x18, static_cast<std::uint8_t>((v & 0x03) << 3)); }
    bool Hie() const { return Bit(0, 5); }
    void SetHie(bool v) { SetBit(0, 5, v); }
    std::int32_t StartLba() const { return Get(4); }
    void SetStartLba(std::int32_t v) { Set(4, v); }
    std::int32_t EndLba() const { return Get(8); }
    void SetEndLba(std::int32_t v) { Set(8, v); }
    std::int32_t ReadSize() const { return Get(12); } // kB
    void SetReadSize(std::int32_t v) { Set(12, v); }
    std::int32_t ReadTime() const { return Get(16); } // ms
    void SetReadTime(std::int32_t v) { Set(16, v); }
    std::int32_t WriteSize() const { return Get(20); } // kB
    void SetWriteSize(std::int32_t v) { Set(20, v); }
    std::int32_t WriteTime() const { return Get(24); } // ms
    void SetWriteTime(std::int32_t v) { Set(24, v); }

private:
    std::int32_t Get(std::size_t index) const { return static_cast<std::int32_t>(DWord(index)); }
    void Set(std::size_t index, std::int32_t v) { SetDWord(index, static_cast<std::uint32_t>(v)); }
};

} // namespace pelvor
