// MODE SENSE and MODE SELECT, in the 10-byte form or the 6-byte fallback.
#include <algorithm>
#include <array>
#include <vector>

#include "drives/device/abstract_device.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kModeTimeOutMs = 5000;

// Copies the page found at `offset` of the answer to pData: no more than the page's own
// length, the caller's buffer, or what the answer really holds. False when the page does
// not lie inside the answer.
bool CopyPage(std::span<const std::uint8_t> answer, std::size_t offset,
              std::span<std::uint8_t> pData) {
    // A caller that wants only the header and block descriptor passes no buffer, and that counts
    // as success.
    if (pData.empty()) return true;
    // Two bytes must be present because the page's length is read from its second byte just below.
    if (!RangeFits(answer.size(), offset, 2)) return false;
    // The length byte does not count the code and length bytes themselves, hence + 2. A length
    // byte of 12h means 20 bytes; with a 12-byte pData only 12 are copied. Bytes of pData beyond
    // the count keep their old content.
    const std::size_t count =
        std::min({pData.size(), std::size_t{answer[offset + 1]} + 2, answer.size() - offset});
    std::copy_n(answer.begin() + offset, count, pData.begin());
    return true;
}

} // namespace

bool TAbstractDevice::Mode_Sense(std::uint8_t Page, std::int32_t& sSize, std::uint8_t& SDens,
                                 std::span<std::uint8_t> pData, std::uint8_t PageControlBit,
                                 std::uint8_t* PMediumType) {
    if (!Online()) return false;
    return ModeSenseOnce(Page, sSize, SDens, pData, PageControlBit, PMediumType);
}

bool TAbstractDevice::ModeSenseOnce(std::uint8_t Page, std::int32_t& sSize, std::uint8_t& SDens,
                                    std::span<std::uint8_t> pData, std::uint8_t PageControlBit,
                                    std::uint8_t* PMediumType) {
    const bool tenByte = FAcceptModeSense10;
    // The cap keeps pLen + 16 within the 16-bit allocation field of the 10-byte command.
    const std::size_t pLen = std::min<std::size_t>(pData.size(), 0xFFFF - 24);
    std::vector<std::uint8_t> buffer(pLen + 24, 0);
    // The page control goes into the top two bits: page 2Ah with control 1 gives 6Ah. Without a
    // buffer the caller's Page is not sent; page 01h stands in, as only the header and descriptor
    // are wanted.
    const std::uint8_t pageField =
        pLen ? static_cast<std::uint8_t>((Page & 0x3F) | (PageControlBit & 3) << 6) : 0x01;

    std::array<std::uint8_t, 10> cdb{};
    std::uint32_t allocation = 0;
    if (tenByte) {
        // 16 is the 8-byte header plus one 8-byte block descriptor in front of the page.
        allocation = pLen ? static_cast<std::uint32_t>(pLen + 16) : 24;
        cdb[0] = mmc::kModeSense10;
        StoreBE16(&cdb[7], static_cast<std::uint16_t>(allocation));
    } else {
        // The 6-byte form has a 4-byte header, so 12 with the descriptor, and a single allocation
        // byte. A pLen of 300 would need 312 and is cut to 255, so the page may come back
        // shortened.
        allocation =
            std::min<std::uint32_t>(pLen ? static_cast<std::uint32_t>(pLen + 12) : 20, 0xFF);
        cdb[0] = mmc::kModeSense6;
        cdb[4] = static_cast<std::uint8_t>(allocation);
    }
    cdb[2] = pageField;
    const std::span<const std::uint8_t> sent = std::span(cdb).first(tenByte ? 10 : 6);
    if (!FastSendCommand(sent, kModeTimeOutMs, false, buffer.data(), allocation)) return false;

    // What the drive says it sent, never more than it could have sent.
    const std::size_t reported =
        tenByte ? std::size_t{LoadBE16(&buffer[0])} + 2 : std::size_t{buffer[0]} + 1;
    const std::span<const std::uint8_t> answer =
        std::span<const std::uint8_t>(buffer).first(std::min<std::size_t>(reported, allocation));
    // Fields beyond the end of a short answer read as zero, so the header code below needs no
    // length checks of its own.
    auto at = [&](std::size_t index) -> std::uint8_t {
        return index < answer.size() ? answer[index] : 0;
    };

    if (!tenByte) {
        if (PMediumType) *PMediumType = at(1);
        const std::size_t descriptorLength = at(3);
        SDens = descriptorLength ? at(4) : 0;
        // The descriptor starts at offset 4, so its block length ends at bytes 10 and 11: 08h 00h
        // gives 2048.
        sSize = descriptorLength ? (at(10) << 8 | at(11)) : 0;
        return CopyPage(answer, 4 + descriptorLength, pData);
    }

    if (PMediumType) *PMediumType = at(2);
    const std::size_t descriptorLength = at(6) << 8 | at(7);
    if (descriptorLength > 0) {
        SDens = at(8);
        sSize = at(14) << 8 | at(15);
        return CopyPage(answer, 8 + descriptorLength, pData);
    }
    SDens = 0;
    sSize = 0;
    // Without a descriptor the page is looked for by its code byte at offsets 8 to 15, the space a
    // descriptor would have taken.
    for (std::size_t offset = 8; offset < 16 && offset < answer.size(); ++offset)
        if (answer[offset] == Page) return CopyPage(answer, offset, pData);

    // The drive's 10-byte answer holds no page: ask once more in the 6-byte form.
    FAcceptModeSense10 = false;
    // With the flag cleared, the nested call takes the 6-byte branch, which always returns before
    // this point, so there is one retry at most. The medium type was already stored from the first
    // answer, hence nullptr. The flag is set again afterwards so that later calls start with the
    // 10-byte form.
    const bool ok = ModeSenseOnce(Page, sSize, SDens, pData, PageControlBit, nullptr);
    FAcceptModeSense10 = true;
    return ok;
}

bool TAbstractDevice::Mode_Select(std::int32_t sSize, std::uint8_t SDens,
                                  std::span<const std::uint8_t> pData) {
    if (!Online()) return false;
    // The page's own length byte decides how much is sent, limited to what the caller supplied:
    // 0Ah means 12 bytes. Fewer than two bytes hold no length, so no page is sent.
    const std::size_t a =
        pData.size() >= 2 ? std::min<std::size_t>(std::size_t{pData[1]} + 2, pData.size()) : 0;
    const bool tenByte = FAcceptModeSense10;
    const std::size_t headerLength = tenByte ? 8 : 4;
    const std::size_t descriptorLength = sSize != 0 ? 8 : 0;
    const std::size_t listLength = headerLength + descriptorLength + a;
    // The 6-byte command carries the list length in one byte, so a longer list is refused before
    // anything is sent.
    if (!tenByte && listLength > 0xFF) return false;

    // 16 covers the larger header and a descriptor; the command sends only listLength bytes of it.
    std::vector<std::uint8_t> list(a + 16, 0);
    std::array<std::uint8_t, 10> cdb{};
    cdb[1] = static_cast<std::uint8_t>(FLun << 5 | 0x10); // PF
    if (tenByte) {
        cdb[0] = mmc::kModeSelect10;
        StoreBE16(&cdb[7], static_cast<std::uint16_t>(listLength));
        list[7] = static_cast<std::uint8_t>(descriptorLength);
    } else {
        cdb[0] = mmc::kModeSelect6;
        cdb[4] = static_cast<std::uint8_t>(listLength);
        list[3] = static_cast<std::uint8_t>(descriptorLength);
    }
    if (descriptorLength) {
        list[headerLength] = SDens;
        // The block length ends in the last two bytes of the 8-byte descriptor; 2048 is stored as
        // 08h 00h.
        StoreBE16(&list[headerLength + 6], static_cast<std::uint16_t>(sSize));
    }
    std::copy_n(pData.begin(), a, list.begin() + headerLength + descriptorLength);
    const std::span<const std::uint8_t> sent = std::span(cdb).first(tenByte ? 10 : 6);
    return FastSendCommand(sent, kModeTimeOutMs, true, list.data(),
                           static_cast<std::uint32_t>(listLength));
}

bool TAbstractDevice::Select_sSize(std::int32_t sSize, std::uint8_t SDens) {
    return Mode_Select(sSize, SDens, {});
}

bool TAbstractDevice::Sense_sSize(std::int32_t& sSize, std::uint8_t& SDens) {
    // The empty buffer makes this a header and descriptor read, so the page number 0 never reaches
    // the drive.
    return Mode_Sense(0, sSize, SDens, {});
}

} // namespace pelvor
