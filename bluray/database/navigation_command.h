// One HDMV navigation command of a movie object: an opcode word with its fields and up to
// two operands. Commands are named by a code (group x 256 + sub-group x 16 + option); the
// same decoding rule turns operand words into operand objects when a file is read, when a
// command is built from words and when a command is copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bluray/database/navigation_operands.h"

namespace pelvor {

// The code of a field combination that names no command.
inline constexpr std::uint16_t kInvalidCommandCode = 0xFEEF;
inline constexpr std::uint16_t kSetStreamCode = 0x211;
inline constexpr std::uint16_t kSetButtonPageCode = 0x213;
inline constexpr std::uint16_t kSetSecondaryStreamCode = 0x216;

class TNavigationCommand {
public:
    std::uint8_t Operandcount = 0;
    std::uint8_t CommandGroup = 0;
    std::uint8_t CommandSubGroup = 0;
    std::uint8_t IFlagForOperand1 = 0; // 1: the destination is an immediate value
    std::uint8_t IFlagForOperand2 = 0; // likewise the source
    std::uint8_t BranchOption = 0;
    std::uint8_t CompareOption = 0;
    std::uint8_t SetOption = 0;
    std::unique_ptr<TOperand> DstOperand;
    std::unique_ptr<TOperand> SrcOperand;

    TNavigationCommand() = default;
    // Copies the fields and rebuilds the operands from their words.
    TNavigationCommand(const TNavigationCommand& other);
    TNavigationCommand& operator=(const TNavigationCommand& other);
    TNavigationCommand(TNavigationCommand&&) = default;
    TNavigationCommand& operator=(TNavigationCommand&&) = default;

    // A command as a file stores it: the opcode word and the two operand words.
    static TNavigationCommand FromWords(std::uint32_t operation, std::uint32_t dst,
                                        std::uint32_t src);

    std::uint16_t GetCommandCode() const;
    std::uint32_t ToLongWord() const;
    std::uint32_t DstWord() const { return DstOperand ? DstOperand->ToLongWord() : 0; }
    std::uint32_t SrcWord() const { return SrcOperand ? SrcOperand->ToLongWord() : 0; }

    bool isSetStreamCommand() const {
        return CommandGroup == 2 && CommandSubGroup == 1 && SetOption == 1;
    }
    bool isBranchToMovieObjectCommand() const;
    bool isPlayPlayListCommand() const;

    // The comparison of a compare command on unsigned values; false for any other command.
    bool opCompare(std::uint32_t op1, std::uint32_t op2) const;
    // The effect of a set command; a division by zero and a bit index of 32 or more leave
    // dst as it is, and commands that are no set operation change nothing.
    void opSet(std::uint32_t& dst, std::uint32_t& src) const;
    // "[opcode, dst, src] GROUP text: operands".
    std::string Output() const;

private:
    // Builds the operands from their words by the command's code, count and flags.
    void DecodeOperands(std::uint32_t dst, std::uint32_t src);
};

// The commands of one movie object, with the builders of generated movie objects.
class THDNavigationCommandCollection {
public:
    std::vector<TNavigationCommand> Items;

    std::size_t Count() const { return Items.size(); }
    TNavigationCommand& GetItem(std::size_t index) { return CheckedItem(Items, index); }
    TNavigationCommand& Last() { return CheckedLast(Items); }

    // By fields: the destination is kept with a count of 1 or more, the source with 2.
    TNavigationCommand& AddCommand(std::uint8_t vOperandCount, std::uint8_t vCommandGroup,
                                   std::uint8_t vCommandSubGroup, std::uint8_t vIFlagOperand1,
                                   std::uint8_t vIFlagOperand2, std::uint8_t vBranchOption,
                                   std::uint8_t vCompareOption, std::uint8_t vSetOption,
                                   std::unique_ptr<TOperand> vDstOperand,
                                   std::unique_ptr<TOperand> vSrcOperand);
    // By the words a file stores.
    TNavigationCommand& AddCommand(std::uint32_t vOperation, std::uint32_t vDst,
                                   std::uint32_t vSrc);
    // By command code, with the operands that are given.
    TNavigationCommand& AddCommandByCode(std::uint16_t code,
                                         std::unique_ptr<TOperand> dst = nullptr,
                                         std::unique_ptr<TOperand> src = nullptr);
};

} // namespace pelvor
