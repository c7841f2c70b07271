/*
 * Sends the write parameters with one fallback attempt, and converts the catalogue number and ISRC
 * between text and page bytes. Each of the two texts has a 16-byte block whose first byte carries
 * the valid flag in bit 7; the setters clear the whole block first, so a text of the wrong length
 * leaves it marked not valid.
 */
#include "drives/pages/mode_page_5.h"

#include <cctype>

namespace pelvor {
namespace {

// Codes are ASCII less 0x30, so 0x11 is 'A' and 9 is '9'. The gap from 0x0A to 0x0F and codes
// above 0x3F give a space.
char IsrcCodeToChar(std::uint8_t code) {
    return code <= 9 || (code >= 0x10 && code <= 0x3F) ? static_cast<char>(code + 0x30) : ' ';
}

std::uint8_t IsrcCharToCode(char c) {
    // Lower case is folded first, so 'a' and 'A' both give 0x11. A character outside the ranges
    // gives 0, which reads back as '0'.
    const auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= '0' && u <= '9') return static_cast<std::uint8_t>(u - '0');
    if (u >= 0x40 && u <= 0x6F) return static_cast<std::uint8_t>(u - 0x30);
    return 0;
}

} // namespace

TModePage5::TModePage5(TAbstractDevice* ADev) : TAbstractModePage(ADev) {
    FPageNum = 0x05;
}

bool TModePage5::WritePage(std::span<std::uint8_t> SenseData) {
    if (TAbstractModePage::WritePage(SenseData)) return true;
    SetBurnProof(!BurnProof());
    const bool written = TAbstractModePage::WritePage(SenseData);
    // Restores the caller's setting after two failures. After a successful second attempt the
    // flipped bit stays, so BurnProof tells what the drive accepted.
    if (!written) SetBurnProof(!BurnProof());
    return written;
}

std::string TModePage5::MCM() const {
    if (!Bit(16, 7)) return {};
    std::string text;
    for (std::size_t i = 17; i <= 29; ++i)
        text += static_cast<char>(Byte(i));
    return text;
}

void TModePage5::SetMCM(const std::string& text) {
    for (std::size_t i = 16; i <= 31; ++i)
        SetByte(i, 0);
    if (text.size() != 13) return;
    SetByte(16, 0x80);
    for (std::size_t i = 0; i < 13; ++i)
        SetByte(17 + i, static_cast<std::uint8_t>(text[i]));
}

std::string TModePage5::ISRC() const {
    if (!Bit(32, 7)) return {};
    std::string text;
    for (std::size_t i = 33; i <= 44; ++i)
        text += IsrcCodeToChar(Byte(i));
    return text;
}

void TModePage5::SetISRC(const std::string& text) {
    for (std::size_t i = 32; i <= 47; ++i)
        SetByte(i, 0);
    if (text.size() != 12) return;
    SetByte(32, 0x80);
    for (std::size_t i = 0; i < 12; ++i)
        SetByte(33 + i, IsrcCharToCode(text[i]));
}

} // namespace pelvor
