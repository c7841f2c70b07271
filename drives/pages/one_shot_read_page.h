// The page objects whose command is sent once per read: the track, session, structure,
// capacity and performance answers. A read waits for a drive in transition, zeroes the
// buffer and sends the command; the answer's own length field gives Size.
#pragma once

#include <vector>

#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

class TOneShotReadPage : public TAbstractModePage {
public:
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;
    bool WritePage(std::span<std::uint8_t> = {}) override { return false; }

protected:
    // `uncountedHeader`: the leading bytes that Size does not count (the length field
    // of answers whose length counts only what follows it).
    TOneShotReadPage(TAbstractDevice* ADev, std::size_t allocSize, std::size_t uncountedHeader = 0)
        : TAbstractModePage(ADev, allocSize), FUncountedHeader(uncountedHeader) {}

    // The command block that fills the buffer.
    virtual std::vector<std::uint8_t> Command() const = 0;
    // Size as the answer's length field gives it (the class decides what it counts).
    virtual std::size_t ReportedSize() const = 0;
    // Bytes of the buffer the drive filled: Size and the header it does not count.
    std::size_t ValidLength() const override;
    void ZeroWholeBuffer();
    // A big-endian length field of the raw answer (`width` bytes), before Size is known;
    // 0 when it lies outside the buffer.
    std::uint32_t AnswerLengthField(std::size_t index, std::size_t width) const;

private:
    std::size_t FUncountedHeader;
};

inline constexpr std::uint32_t kPageCommandTimeoutMs = 40000;

} // namespace pelvor
