/*
 * Converts navigation commands between their three stored words, their separate fields and a
 * readable text, and carries out the compare and set operations on plain values. A table of
 * groups, sub-groups and option texts is the centre of it: GetCommandCode looks a command up
 * there, and the code it returns chooses the operand classes, the comparison and the set
 * operation. The fields therefore have to be filled in before operands are decoded. Output uses
 * the same table for its texts. The collection's builders create commands from fields, from words
 * or from a code.
 */
#include "bluray/database/navigation_command.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "foundation/format.h"

namespace pelvor {

namespace {

// The texts of the options of one group and sub-group, option 0 first.
struct OptionTexts {
    std::uint8_t group;
    std::uint8_t subGroup;
    // The option that the first text stands for. The set rows start at 1, so option 1 finds
    // texts[0] and option 0 lies outside the row.
    std::uint8_t firstOption;
    std::span<const std::string_view> texts;
};

constexpr std::string_view kBranchTexts[] = {"Nop ", "Goto ", "Break "};
constexpr std::string_view kJumpTexts[] = {"Jump object ", "Jump title ", "Call object ",
                                           "Call title ", "Resume "};
constexpr std::string_view kPlayTexts[] = {"play playlist ",     "play playitem ", "play mark ",
                                           "termnate playlist ", "link playitem ", "link mark "};
// Compare option 0 is a command without a text of its own.
constexpr std::string_view kCompareTexts[] = {"",
                                              "BC Bitwise Compare ",
                                              "EQ Equal ",
                                              "NE Not Equal ",
                                              "GE Greater than or equal to ",
                                              "GT Greater than ",
                                              "LE Less than or equal to ",
                                              "LT Less than "};
constexpr std::string_view kSetTexts[] = {
    "Move ", "Swap ", "Add ", "Sub ",     "Mul ",       "Div ",        "Mod ",        "Rnd ",
    "And ",  "Or ",   "Xor ", "Bit Set ", "Bit Clear ", "Shift Left ", "Shift Right "};
constexpr std::string_view kSetSystemTexts[] = {"SetStream ",
                                                "SetNVTimer ",
                                                "SetButton Page ",
                                                "EnableButton ",
                                                "DisableButton ",
                                                "SetSecondaryStream ",
                                                "PopUpMenu Off ",
                                                "Still On ",
                                                "Still Off ",
                                                "reserved for BD system use (Note) ",
                                                "reserved for BD system use (Note) "};

// Adding a text to one of these arrays also widens the range of options that GetCommandCode
// accepts, since a row's range is taken from the number of its texts.
constexpr OptionTexts kCommandTable[] = {
    {0, 0, 0, kBranchTexts},  {0, 1, 0, kJumpTexts}, {0, 2, 0, kPlayTexts},
    {1, 0, 0, kCompareTexts}, {2, 0, 1, kSetTexts},  {2, 1, 1, kSetSystemTexts},
};

constexpr std::string_view kGroupTexts[] = {"BRANCH ", "COMPARE ", "SET "};
// Indexed by command group, in the same order as kGroupTexts.
constexpr std::string_view kOptionErrors[] = {"Error BranchOption (", "Error CompareOption (",
                                              "Error SetOption ("};

const OptionTexts* RowOf(std::uint8_t group, std::uint8_t subGroup) {
    for (const OptionTexts& row : kCommandTable)
        if (row.group == group && row.subGroup == subGroup) return &row;
    return nullptr;
}

// The option a group's commands are told apart by.
std::uint8_t OptionOf(const TNavigationCommand& command) {
    switch (command.CommandGroup) {
    case 0:
        return command.BranchOption;
    case 1:
        return command.CompareOption;
    // Group 3 also ends up here. It has no row in the table, so its option leads to no code.
    default:
        return command.SetOption;
    }
}

bool InRow(const OptionTexts& row, std::uint8_t option) {
    return option >= row.firstOption && option < row.firstOption + row.texts.size();
}

std::string Hex8(std::uint32_t word) {
    // Eight hex digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", word);
    return text;
}

std::string RegisterText(const TOperandNavigationRegisterNumber& reg, std::string_view prefix) {
    std::string text = std::string(prefix) + (reg.RegFlag ? "PSR[" : "GPR[") +
                       std::to_string(reg.RegisterNumber) + "]";
    // Shown when not zero, so that an unusual register word stands out in the text.
    if (reg.ukbs != 0) text += " (ukbs " + SafeFormat("%.2x", reg.ukbs) + ")";
    return text;
}

// The source flag changes the wording for immediate values and registers alone. The other operand
// classes are tied to one side by DecodeOperands: audio/PG stream and button are destinations,
// angle/IG stream and page are sources. An operand of another class, or a stream operand with no
// set flag, gives an empty text.
std::string OperandText(const TOperand& operand, bool source) {
    if (auto* value = dynamic_cast<const TOperandImmediateValue*>(&operand))
        return (source ? ", Src " : ": Dst ") + std::to_string(value->ImmediateValue);
    if (auto* reg = dynamic_cast<const TOperandNavigationRegisterNumber*>(&operand))
        return RegisterText(*reg, source ? ", Src " : ": Dst ");
    std::string text;
    if (auto* stream = dynamic_cast<const TOperandSetAudioPgStream*>(&operand)) {
        if (stream->isSetAudioStream)
            text += ": Set audio stream " + std::to_string(stream->AudioStreamNumber);
        if (stream->isSetPGStream)
            text += ": Set subtitles stream " + std::to_string(stream->PGStreamNumber) +
                    (stream->isDisplayPGStream ? " enabled " : " disabled ");
    } else if (auto* angle = dynamic_cast<const TOperandSetAngleIgtStream*>(&operand)) {
        if (angle->isSetIGStream)
            text += ": Set IG stream " + std::to_string(angle->IGStreamNumber);
        if (angle->isSetAngle)
            text += ": Set angle stream " + std::to_string(angle->AngleStreamNumber);
    } else if (auto* button = dynamic_cast<const TOperandSetButton*>(&operand)) {
        text = (button->IsSet ? ": Set button " : ": DO NOT Set button ") +
               SafeFormat("%.2x", button->Id);
    } else if (auto* page = dynamic_cast<const TOperandSetPage*>(&operand)) {
        text = (page->IsSet ? ": Set page " : ": DO NOT Set page ") + SafeFormat("%x", page->Id);
    }
    return text;
}

// Takes width bits starting at lowBit. The width has to stay below 32, as a shift by the full size
// of the type is undefined.
std::uint32_t Field(std::uint32_t word, unsigned lowBit, unsigned width) {
    return (word >> lowBit) & ((1u << width) - 1);
}

} // namespace

TNavigationCommand::TNavigationCommand(const TNavigationCommand& other) {
    *this = other;
}

// The operands are held by unique_ptr and cannot be copied as they are, so they pass through their
// words. The copy's operand classes follow from the command code and flags, not from the classes
// in the source object, and an operand beyond Operandcount is not carried over.
TNavigationCommand& TNavigationCommand::operator=(const TNavigationCommand& other) {
    if (this == &other) return *this;
    const std::uint32_t dst = other.DstWord();
    const std::uint32_t src = other.SrcWord();
    Operandcount = other.Operandcount;
    CommandGroup = other.CommandGroup;
    CommandSubGroup = other.CommandSubGroup;
    IFlagForOperand1 = other.IFlagForOperand1;
    IFlagForOperand2 = other.IFlagForOperand2;
    BranchOption = other.BranchOption;
    CompareOption = other.CompareOption;
    SetOption = other.SetOption;
    // Has to come last, because the code, count and flags it reads are the ones assigned above.
    DecodeOperands(dst, src);
    return *this;
}

// Example: 0x21810000 gives count 1, group 0, sub-group 1, immediate flag 1 for the first operand
// and branch option 1, which is code 0x011. The second flag and the other two options are 0.
TNavigationCommand TNavigationCommand::FromWords(std::uint32_t operation, std::uint32_t dst,
                                                 std::uint32_t src) {
    TNavigationCommand command;
    command.Operandcount = static_cast<std::uint8_t>(Field(operation, 29, 3));
    command.CommandGroup = static_cast<std::uint8_t>(Field(operation, 27, 2));
    command.CommandSubGroup = static_cast<std::uint8_t>(Field(operation, 24, 3));
    command.IFlagForOperand1 = static_cast<std::uint8_t>(Field(operation, 23, 1));
    command.IFlagForOperand2 = static_cast<std::uint8_t>(Field(operation, 22, 1));
    command.BranchOption = static_cast<std::uint8_t>(Field(operation, 16, 4));
    command.CompareOption = static_cast<std::uint8_t>(Field(operation, 8, 4));
    command.SetOption = static_cast<std::uint8_t>(Field(operation, 0, 4));
    command.DecodeOperands(dst, src);
    return command;
}

// Stream and button/page commands pack several fields into each word and have their own operand
// classes, whatever the immediate flags say. Other commands take an immediate value or a register
// by flag, and so does a command whose code is invalid, so its words are still kept as operands.
void TNavigationCommand::DecodeOperands(std::uint32_t dst, std::uint32_t src) {
    DstOperand.reset();
    SrcOperand.reset();
    if (Operandcount < 1) return;
    const std::uint16_t code = GetCommandCode();
    const auto byFlag = [](std::uint8_t immediate,
                           std::uint32_t word) -> std::unique_ptr<TOperand> {
        if (immediate) return std::make_unique<TOperandImmediateValue>(word);
        return std::make_unique<TOperandNavigationRegisterNumber>(
            TOperandNavigationRegisterNumber::FromWord(word));
    };
    // The count field has three bits and can hold up to 7; from 2 upwards the source is decoded.
    const bool withSource = Operandcount >= 2;
    if (code == kSetStreamCode || code == kSetSecondaryStreamCode) {
        DstOperand =
            std::make_unique<TOperandSetAudioPgStream>(TOperandSetAudioPgStream::FromWord(dst));
        if (withSource)
            SrcOperand = std::make_unique<TOperandSetAngleIgtStream>(
                TOperandSetAngleIgtStream::FromWord(src));
    } else if (code == kSetButtonPageCode) {
        DstOperand = std::make_unique<TOperandSetButton>(TOperandSetButton::FromWord(dst));
        if (withSource)
            SrcOperand = std::make_unique<TOperandSetPage>(TOperandSetPage::FromWord(src));
    } else {
        DstOperand = byFlag(IFlagForOperand1, dst);
        if (withSource) SrcOperand = byFlag(IFlagForOperand2, src);
    }
}

// Group 2, sub-group 1 and set option 3 give 512 + 16 + 3 = 531, which is 0x213. An unknown
// sub-group or an option outside its row gives kInvalidCommandCode. Compare option 0 is inside its
// row, so 0x100 is returned as a code although it has no text.
std::uint16_t TNavigationCommand::GetCommandCode() const {
    const OptionTexts* row = RowOf(CommandGroup, CommandSubGroup);
    const std::uint8_t option = OptionOf(*this);
    if (!row || !InRow(*row, option)) return kInvalidCommandCode;
    return static_cast<std::uint16_t>(CommandGroup * 256 + CommandSubGroup * 16 + option);
}

// The reverse of the field split in FromWords. The masks keep an oversized field from spilling
// into its neighbours. Bits 21-20, 15-12 and 7-4 belong to no field, so they come out as 0 even if
// a loaded word had them set.
std::uint32_t TNavigationCommand::ToLongWord() const {
    return (Operandcount & 7u) << 29 | (CommandGroup & 3u) << 27 | (CommandSubGroup & 7u) << 24 |
           (IFlagForOperand1 & 1u) << 23 | (IFlagForOperand2 & 1u) << 22 |
           (BranchOption & 15u) << 16 | (CompareOption & 15u) << 8 | (SetOption & 15u);
}

// True for the opcode word 0x21810000 and no other field combination; the operand's value is not
// looked at.
bool TNavigationCommand::isBranchToMovieObjectCommand() const {
    return Operandcount == 1 && CommandGroup == 0 && CommandSubGroup == 1 &&
           IFlagForOperand1 == 1 && IFlagForOperand2 == 0 && BranchOption == 1 &&
           CompareOption == 0 && SetOption == 0;
}

// The matching opcode word is 0x22800000: one immediate operand and code 0x020.
bool TNavigationCommand::isPlayPlayListCommand() const {
    return Operandcount == 1 && CommandGroup == 0 && CommandSubGroup == 2 &&
           IFlagForOperand1 == 1 && IFlagForOperand2 == 0 && BranchOption == 0 &&
           CompareOption == 0 && SetOption == 0;
}

// The values are passed in by the caller; the command's own operands are not read. For 0x101, 6
// and 3 share bit 1 and give true, while 4 and 3 share none and give false.
bool TNavigationCommand::opCompare(std::uint32_t op1, std::uint32_t op2) const {
    switch (GetCommandCode()) {
    case 0x101:
        return (op1 & op2) != 0;
    case 0x102:
        return op1 == op2;
    case 0x103:
        return op1 != op2;
    case 0x104:
        return op1 >= op2;
    case 0x105:
        return op1 > op2;
    case 0x106:
        return op1 <= op2;
    case 0x107:
        return op1 < op2;
    default:
        return false;
    }
}

// Like opCompare this works on the caller's values. src is a reference because the swap writes to
// it; the other operations leave it alone. Arithmetic is unsigned and wraps, so 1 minus 2 gives
// 0xFFFFFFFF.
void TNavigationCommand::opSet(std::uint32_t& dst, std::uint32_t& src) const {
    switch (GetCommandCode()) {
    case 0x201:
        dst = src;
        break;
    case 0x202:
        std::swap(dst, src);
        break;
    case 0x203:
        dst += src;
        break;
    case 0x204:
        dst -= src;
        break;
    case 0x205:
        dst *= src;
        break;
    case 0x206:
        if (src != 0) dst /= src;
        break;
    case 0x207:
        if (src != 0) dst %= src;
        break;
    case 0x208:
        dst = 4;
        break; // a fixed value, as the player model has no random source
    case 0x209:
        dst &= src;
        break;
    case 0x20A:
        dst |= src;
        break;
    case 0x20B:
        dst ^= src;
        break;
    case 0x20C:
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the limit here and for
        // clearing a bit.
        if (src < 32) dst |= 1u << src;
        break;
    case 0x20D:
        if (src < 32) dst &= ~(1u << src);
        break;
    case 0x20E:
        // The remainder keeps the shift count in the defined range: a count of 33 shifts by 1, and
        // 32 leaves dst unchanged.
        dst <<= src % 32;
        break;
    case 0x20F:
        dst >>= src % 32;
        break;
    default:
        break;
    }
}

std::string TNavigationCommand::Output() const {
    std::string text = "[" + Hex8(ToLongWord());
    // Underscores mark an operand that is not there, which sets it apart from one whose word is 0.
    if (DstOperand)
        text += ", " + Hex8(DstOperand->ToLongWord()) +
                (SrcOperand ? ", " + Hex8(SrcOperand->ToLongWord()) : ", ________");
    else
        text += ", ________, ________";
    text += "] ";

    // Has to come before the two lookups by group below, as both arrays have three entries and the
    // group can be 3.
    if (CommandGroup >= std::size(kGroupTexts))
        return text + SafeFormat("Error CommandGroup (%x)", CommandGroup);
    text += kGroupTexts[CommandGroup];
    const OptionTexts* row = RowOf(CommandGroup, CommandSubGroup);
    const std::uint8_t option = OptionOf(*this);
    if (!row) return text + SafeFormat("Error CommandSubGroup (%x)", CommandSubGroup);
    // The range test comes first because the index is the option minus firstOption: set option 0
    // would give -1. The empty text catches compare option 0, which is reported as an error like
    // an option outside the row.
    if (!InRow(*row, option) || row->texts[option - row->firstOption].empty())
        return text + std::string(kOptionErrors[CommandGroup]) + SafeFormat("%x)", option);
    text += row->texts[option - row->firstOption];
    // An immediate destination of 5 under code 0x011 ends the text as "BRANCH Jump title : Dst 5".
    if (Operandcount >= 1 && DstOperand) text += OperandText(*DstOperand, false);
    if (Operandcount >= 2 && SrcOperand) text += OperandText(*SrcOperand, true);
    return text;
}

TNavigationCommand& THDNavigationCommandCollection::AddCommand(
    std::uint8_t vOperandCount, std::uint8_t vCommandGroup, std::uint8_t vCommandSubGroup,
    std::uint8_t vIFlagOperand1, std::uint8_t vIFlagOperand2, std::uint8_t vBranchOption,
    std::uint8_t vCompareOption, std::uint8_t vSetOption, std::unique_ptr<TOperand> vDstOperand,
    std::unique_ptr<TOperand> vSrcOperand) {
    // The returned reference holds until the next command is added, as the vector may then move
    // its items.
    TNavigationCommand& command = Items.emplace_back();
    command.Operandcount = vOperandCount;
    command.CommandGroup = vCommandGroup;
    command.CommandSubGroup = vCommandSubGroup;
    command.IFlagForOperand1 = vIFlagOperand1;
    command.IFlagForOperand2 = vIFlagOperand2;
    command.BranchOption = vBranchOption;
    command.CompareOption = vCompareOption;
    command.SetOption = vSetOption;
    // Operands are stored as the objects passed in, without a check against the code; one beyond
    // the count is destroyed when the call ends.
    if (vOperandCount >= 1) command.DstOperand = std::move(vDstOperand);
    if (vOperandCount >= 2) command.SrcOperand = std::move(vSrcOperand);
    return command;
}

TNavigationCommand& THDNavigationCommandCollection::AddCommand(std::uint32_t vOperation,
                                                               std::uint32_t vDst,
                                                               std::uint32_t vSrc) {
    return Items.emplace_back(TNavigationCommand::FromWords(vOperation, vDst, vSrc));
}

// Splits the code the way GetCommandCode puts it together: 0x213 gives group 2, sub-group 1 and
// option 3. The count and the immediate flags are worked out from the operands, so the caller does
// not pass them.
TNavigationCommand&
THDNavigationCommandCollection::AddCommandByCode(std::uint16_t code, std::unique_ptr<TOperand> dst,
                                                 std::unique_ptr<TOperand> src) {
    TNavigationCommand& command = Items.emplace_back();
    command.Operandcount = !dst ? 0 : (src ? 2 : 1);
    const auto immediate = [](const std::unique_ptr<TOperand>& operand) -> std::uint8_t {
        return operand && operand->OpType() == EOpNavComType::otImmediateValue;
    };
    // Both flags are read before the operands are moved into the command, since the pointers are
    // null afterwards and would give 0.
    command.IFlagForOperand1 = immediate(dst);
    command.IFlagForOperand2 = immediate(src);
    command.CommandGroup = static_cast<std::uint8_t>(code / 256);
    command.CommandSubGroup = static_cast<std::uint8_t>(code / 16 % 16);
    const auto option = static_cast<std::uint8_t>(code % 16);
    // The option goes into the one field that belongs to the code's group, and the other two stay
    // 0, as isPlayPlayListCommand and its sibling require. A code outside these ranges keeps its
    // group and sub-group but sets no option.
    if (code <= 0x002 || (code >= 0x010 && code <= 0x014) || (code >= 0x020 && code <= 0x025))
        command.BranchOption = option;
    else if (code >= 0x100 && code <= 0x107)
        command.CompareOption = option;
    else if ((code >= 0x201 && code <= 0x20F) || (code >= 0x211 && code <= 0x219))
        command.SetOption = option;
    command.DstOperand = std::move(dst);
    command.SrcOperand = std::move(src);
    return command;
}

} // namespace pelvor
