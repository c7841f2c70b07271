/*
 * Packs and unpacks the 32-bit operand words whose fields need shifting and masking. Each FromWord
 * brings its fields down to bit 0 and the ToLongWord of the same class puts them back at the same
 * places, so a changed position has to change in both. The builders at the end return a new
 * operand through its base type, owned by the caller.
 */
#include "bluray/database/navigation_operands.h"

namespace pelvor {

namespace {

std::uint8_t Bit(std::uint32_t word, unsigned bit) {
    return (word >> bit) & 1;
}
std::uint8_t Byte(std::uint32_t word, unsigned lowBit) {
    return static_cast<std::uint8_t>(word >> lowBit);
}

} // namespace

TOperandNavigationRegisterNumber TOperandNavigationRegisterNumber::FromWord(std::uint32_t word) {
    TOperandNavigationRegisterNumber operand(Bit(word, 31),
                                             static_cast<std::uint16_t>(word & 0xFFF));
    // The 19 middle bits are kept so that a word survives the round trip: 0x80001005 gives flag 1,
    // ukbs 1 and register 5.
    operand.ukbs = (word >> 12) & 0x7FFFF;
    return operand;
}

std::uint32_t TOperandNavigationRegisterNumber::ToLongWord() const {
    return std::uint32_t{RegFlag & 1u} << 31 | (ukbs & 0x7FFFF) << 12 | (RegisterNumber & 0xFFFu);
}

// 0x8002C003 reads as audio flag 1, audio stream 2, both PG flags 1 and PG stream 3. Bits 30-24
// and 13-8 are not kept, so ToLongWord writes them as 0.
TOperandSetAudioPgStream TOperandSetAudioPgStream::FromWord(std::uint32_t word) {
    return TOperandSetAudioPgStream(Bit(word, 31), Byte(word, 16), Bit(word, 15), Bit(word, 14),
                                    Byte(word, 0));
}

std::uint32_t TOperandSetAudioPgStream::ToLongWord() const {
    return std::uint32_t{isSetAudioStream & 1u} << 31 | std::uint32_t{AudioStreamNumber} << 16 |
           std::uint32_t{isSetPGStream & 1u} << 15 | std::uint32_t{isDisplayPGStream & 1u} << 14 |
           PGStreamNumber;
}

TOperandSetAngleIgtStream TOperandSetAngleIgtStream::FromWord(std::uint32_t word) {
    return TOperandSetAngleIgtStream(Bit(word, 31), Byte(word, 16), Bit(word, 15), Byte(word, 0));
}

std::uint32_t TOperandSetAngleIgtStream::ToLongWord() const {
    return std::uint32_t{isSetIGStream & 1u} << 31 | std::uint32_t{IGStreamNumber} << 16 |
           std::uint32_t{isSetAngle & 1u} << 15 | AngleStreamNumber;
}

// A number above 0xFFF is stored whole and cut only by ToLongWord.
std::unique_ptr<TOperand> GPROperand(std::uint16_t vRN) {
    return std::make_unique<TOperandNavigationRegisterNumber>(0, vRN);
}

std::unique_ptr<TOperand> ImmediateOperand(std::uint32_t value) {
    return std::make_unique<TOperandImmediateValue>(value);
}

std::unique_ptr<TOperand> SetButtonOperand(int iIsSet, std::uint16_t iId) {
    return std::make_unique<TOperandSetButton>(iIsSet, iId);
}

std::unique_ptr<TOperand> SetPageOperand(int iIsSet, std::uint16_t iId) {
    return std::make_unique<TOperandSetPage>(iIsSet, iId);
}

} // namespace pelvor
