/*
 * Holds one SCSI mode page in a byte buffer: it reads the page from the drive, gives
 * bounds-checked access to its big-endian fields and writes it back. ReadPage fills Fpage and sets
 * FReadOk and FSize, the page's length byte, on which the getters, the hash and the comparison
 * depend. Fields are to be changed after a successful read, since WritePage reads first if there
 * was none and so overwrites them.
 */
#include "drives/pages/abstract_mode_page.h"

#include <algorithm>

#include "drives/device/abstract_device.h"
#include "drives/pages/hash_rmd.h"
#include "foundation/byte_order.h"

namespace pelvor {

TAbstractModePage::TAbstractModePage(TAbstractDevice* ADev) : TAbstractModePage(ADev, 220) {
    FTransitionTimeoutSec = 10;
}

TAbstractModePage::TAbstractModePage(TAbstractDevice* ADev, std::size_t allocSize) : FDev(ADev) {
    AllocPage(allocSize);
}

void TAbstractModePage::AllocPage(std::size_t size) {
    // Rounds up to a multiple of 4, 221 to 224, and caps at 0xFFFC so that the result fits the
    // 16-bit FAllocSize.
    const std::size_t rounded = std::min<std::size_t>((size + 3) & ~std::size_t{3}, 0xFFFC);
    if (rounded == FAllocSize) return;
    Fpage.resize(rounded, 0);
    FAllocSize = static_cast<std::uint16_t>(rounded);
}

// Makes up to FRetryMax + 1 attempts and clears the buffer before each, so no bytes of an earlier
// page remain.
bool TAbstractModePage::ReadPage(std::span<std::uint8_t> SenseData) {
    FReadOk = false;
    for (int attempt = 0; attempt <= FRetryMax && !FReadOk; ++attempt) {
        std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
        FReadOk = FDev->Mode_Sense(FPageNum, FSectorSize, FSectorDensity, Fpage, 0, &FMediumType);
        FDev->CopyLastSense(SenseData);
        if (FReadOk || attempt == FRetryMax || !Ready()) break;
        FDev->Wait().SleepMs(100);
    }
    FWriteOk = false;
    FSize = FReadOk ? Byte(1) : 0;
    return FReadOk;
}

// False just when a drive becoming ready (2/04) or a changed medium (6/28) has not settled within
// FTransitionTimeoutSec. Other errors return true, so ReadPage tries again.
bool TAbstractModePage::Ready() {
    if (FDev->Ready(0)) return true;
    const bool inTransition = (FDev->SenseKey() == 2 && FDev->Asc() == 0x04) ||
                              (FDev->SenseKey() == 6 && FDev->Asc() == 0x28);
    if (!inTransition) return true;
    return FDev->Ready(FTransitionTimeoutSec);
}

bool TAbstractModePage::WritePage(std::span<std::uint8_t> SenseData) {
    if (!FReadOk) ReadPage(SenseData);
    if (!FReadOk) {
        FWriteOk = false;
        return false;
    }
    // Restores the header, whose first byte may carry the PS flag after a read.
    SetByte(0, FPageNum);
    SetByte(1, static_cast<std::uint8_t>(FSize));
    FWriteOk = FDev->Mode_Select(0, 0, Fpage);
    FDev->CopyLastSense(SenseData);
    return FWriteOk;
}

void TAbstractModePage::ClearPage() {
    if (!FReadOk || Fpage.size() <= 2) return;
    const std::size_t end = std::min<std::size_t>(std::size_t{2} + FSize, Fpage.size());
    std::fill(Fpage.begin() + 2, Fpage.begin() + end, std::uint8_t{0});
}

// Digest is left unchanged when no page has been read. An FSize of 10 hashes 8 bytes from offset
// 2.
void TAbstractModePage::DataHash(std::array<std::uint8_t, 16>& Digest) const {
    if (!FReadOk) return;
    // The page data after the length field, less its last two bytes; nothing at all for a
    // page length below 2, and never past the buffer.
    const std::size_t wanted = FSize > 2 ? FSize - 2 : 0;
    const std::size_t count = Fpage.size() > 2 ? std::min(wanted, Fpage.size() - 2) : 0;
    THash_RMD hash;
    hash.SetHashSize(128);
    hash.Init();
    hash.Update(std::span(Fpage).subspan(2, count));
    hash.Final(Digest);
    hash.Burn();
}

bool TAbstractModePage::CompareMP(const TAbstractModePage& OtherMP) const {
    if (!FReadOk || !OtherMP.FReadOk) return false;
    const std::size_t count = FSize;
    if (count > Fpage.size() || count > OtherMP.Fpage.size()) return false;
    return std::equal(Fpage.begin(), Fpage.begin() + count, OtherMP.Fpage.begin());
}

// Writes the whole buffer, not just the valid part; a stream error gives 0.
std::size_t TAbstractModePage::SaveToStream(std::ostream& S) const {
    S.write(reinterpret_cast<const char*>(Fpage.data()),
            static_cast<std::streamsize>(Fpage.size()));
    return S ? Fpage.size() : 0;
}

// FSize counts the bytes behind the two header bytes, so 10 makes 12 valid. Before a successful
// read the whole buffer is open. Getters stop at this length and give 0 or an empty span beyond
// it, while setters reach to the buffer's end.
std::size_t TAbstractModePage::ValidLength() const {
    if (!FReadOk) return Fpage.size();
    return std::min<std::size_t>(std::size_t{FSize} + 2, Fpage.size());
}

std::uint8_t TAbstractModePage::Byte(std::size_t index) const {
    return index < ValidLength() ? Fpage[index] : 0;
}

std::uint16_t TAbstractModePage::Word(std::size_t index) const {
    return RangeFits(ValidLength(), index, 2) ? LoadBE16(&Fpage[index]) : 0;
}

std::uint32_t TAbstractModePage::DWord(std::size_t index) const {
    return RangeFits(ValidLength(), index, 4) ? LoadBE32(&Fpage[index]) : 0;
}

std::span<const std::uint8_t> TAbstractModePage::Bytes(std::size_t index,
                                                       std::size_t length) const {
    const std::size_t valid = ValidLength();
    if (index >= valid) return {};
    return std::span(Fpage).subspan(index, std::min(length, valid - index));
}

void TAbstractModePage::SetByte(std::size_t index, std::uint8_t value) {
    if (index < Fpage.size()) Fpage[index] = value;
}

void TAbstractModePage::SetWord(std::size_t index, std::uint16_t value) {
    if (RangeFits(Fpage.size(), index, 2)) StoreBE16(&Fpage[index], value);
}

void TAbstractModePage::SetDWord(std::size_t index, std::uint32_t value) {
    if (RangeFits(Fpage.size(), index, 4)) StoreBE32(&Fpage[index], value);
}

void TAbstractModePage::SetBit(std::size_t index, int bit, bool value) {
    SetBits(index, static_cast<std::uint8_t>(1u << bit), value ? 0xFF : 0);
}

// Bits outside mask keep their value: byte 0xF0 with mask 0x0C and value 0x04 becomes 0xF4.
void TAbstractModePage::SetBits(std::size_t index, std::uint8_t mask, std::uint8_t value) {
    if (index < Fpage.size())
        Fpage[index] = static_cast<std::uint8_t>((Fpage[index] & ~mask) | (value & mask));
}

} // namespace pelvor
