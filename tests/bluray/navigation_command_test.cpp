/*
 * Checks how navigation commands are decoded from three 32-bit words, built from codes or fields,
 * copied, executed and described as text. The operation word decides which operand class each of
 * the other two words becomes, and the operands must give those words back unchanged. Opcode
 * assembles operation words for the tests, and As gives typed access to an operand or ends the
 * test with an exception. Execution is checked on plain unsigned values through opSet and
 * opCompare, without any register storage.
 */
#include "bluray/database/navigation_command.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace navigation_command_test {

// The opcode word of the given fields.
std::uint32_t Opcode(unsigned count, unsigned group, unsigned subGroup, unsigned option,
                     unsigned flag1 = 0, unsigned flag2 = 0) {
    // The option sits at a different place in each group: bit 16 for group 0, bit 8 for group 1
    // and bit 0 otherwise. Opcode(2, 1, 0, 2, 0, 1) gives 0x40000000 + 0x08000000 + 0x00400000 +
    // 0x200 = 0x48400200.
    const unsigned shift = group == 0 ? 16 : group == 1 ? 8 : 0;
    // Nothing is masked, so a value too wide for its field spills into the field above it: count
    // has 3 bits, group 2 and subGroup 3.
    return count << 29 | group << 27 | subGroup << 24 | flag1 << 23 | flag2 << 22 | option << shift;
}

template <typename T> const T& As(const std::unique_ptr<TOperand>& operand) {
    const T* typed = dynamic_cast<const T*>(operand.get());
    // A null operand ends here as well, because dynamic_cast of a null pointer is null. The
    // exception fails the running test instead of letting it dereference nothing.
    if (!typed) throw std::logic_error("operand of another class");
    return *typed;
}

TEST(NavigationCommandTest, OperandsFollowTheCommandTheirWordsBelongTo) {
    const TNavigationCommand move = TNavigationCommand::FromWords(Opcode(2, 2, 0, 1), 1, 2);
    EXPECT_EQ(move.GetCommandCode(), 0x201);
    EXPECT_EQ(As<TOperandNavigationRegisterNumber>(move.DstOperand).RegisterNumber, 1);
    EXPECT_EQ(As<TOperandNavigationRegisterNumber>(move.SrcOperand).RegFlag, 0);
    EXPECT_EQ(As<TOperandNavigationRegisterNumber>(move.SrcOperand).RegisterNumber, 2);

    // With flag2 set the source word is a value instead of a register number. 70000 does not fit
    // 16 bits, so a narrowed operand would show.
    const TNavigationCommand immediate =
        TNavigationCommand::FromWords(Opcode(2, 2, 0, 1, 0, 1), 3, 70000);
    EXPECT_EQ(As<TOperandImmediateValue>(immediate.SrcOperand).ImmediateValue, 70000u);

    // This is 0x80058003. Bit 31 enables IG stream 5, stored from bit 16 up, and bit 15 enables
    // angle 3 in the low half.
    const std::uint32_t angleWord = 0x80000000u | 5u << 16 | 0x8000u | 3u;
    for (const std::uint8_t option : {1, 6}) { // SetStream and SetSecondaryStream
        const TNavigationCommand stream =
            TNavigationCommand::FromWords(Opcode(2, 2, 1, option), 0x80020000u, angleWord);
        EXPECT_EQ(As<TOperandSetAudioPgStream>(stream.DstOperand).AudioStreamNumber, 2);
        const auto& angle = As<TOperandSetAngleIgtStream>(stream.SrcOperand);
        EXPECT_EQ(angle.isSetIGStream, 1);
        EXPECT_EQ(angle.IGStreamNumber, 5);
        EXPECT_EQ(angle.isSetAngle, 1);
        EXPECT_EQ(angle.AngleStreamNumber, 3);
        EXPECT_EQ(angle.ToLongWord(), angleWord);
        EXPECT_EQ(TOperandSetAngleIgtStream::FromWord(angleWord & ~0x8000u).isSetAngle, 0);
    }

    const TNavigationCommand buttonPage =
        TNavigationCommand::FromWords(Opcode(2, 2, 1, 3), 0x80000012u, 0x00000003u);
    EXPECT_EQ(As<TOperandSetButton>(buttonPage.DstOperand).ButtonId(), 0x12);
    EXPECT_EQ(As<TOperandSetButton>(buttonPage.DstOperand).IsSetButton(), 1);
    // The page number is decoded even though bit 31, which says whether to set it, is clear.
    EXPECT_EQ(As<TOperandSetPage>(buttonPage.SrcOperand).PageId(), 3);
    EXPECT_EQ(As<TOperandSetPage>(buttonPage.SrcOperand).IsSetPage(), 0);

    // Operation word 0 carries an operand count of 0, so the two sevens produce no operand
    // objects.
    const TNavigationCommand nop = TNavigationCommand::FromWords(0, 7, 7);
    EXPECT_EQ(nop.DstOperand, nullptr);
    EXPECT_EQ(nop.SrcOperand, nullptr);
}

TEST(NavigationCommandTest, RegisterOperandsKeepTheirMiddleBits) {
    const auto reg = TOperandNavigationRegisterNumber::FromWord(0x80001005u);
    EXPECT_EQ(reg.RegFlag, 1);
    EXPECT_EQ(reg.RegisterNumber, 5);
    // Bit 12 of the word, 0x1000, arrives as the lowest bit of ukbs and must not leak into the
    // register number. Writing the word back has to restore it.
    EXPECT_EQ(reg.ukbs, 1u);
    EXPECT_EQ(reg.ToLongWord(), 0x80001005u);
}

TEST(NavigationCommandTest, CopiesRebuildEveryOperandByTheSameRule) {
    const struct {
        std::uint32_t operation, dst, src;
    } commands[] = {
        {Opcode(2, 2, 1, 3), 0x80000012u, 0x80000003u}, // SetButton Page
        {Opcode(2, 2, 1, 6), 0x80028001u, 0x80058003u}, // SetSecondaryStream
        {Opcode(2, 2, 0, 1), 0x80001005u, 0x00000002u}, // Move PSR with middle bits
        {Opcode(2, 1, 0, 2, 0, 1), 4, 0xFFFFFFFFu},     // EQ against an immediate value
    };
    for (const auto& words : commands) {
        const TNavigationCommand original =
            TNavigationCommand::FromWords(words.operation, words.dst, words.src);
        // Operands are held by unique_ptr, so a copy has to create its own. Comparing the words
        // and the text shows that each operand came back as the same kind with the same bits.
        const TNavigationCommand copy = original;
        EXPECT_EQ(copy.ToLongWord(), words.operation);
        EXPECT_EQ(copy.DstWord(), words.dst) << std::hex << words.operation;
        EXPECT_EQ(copy.SrcWord(), words.src) << std::hex << words.operation;
        EXPECT_EQ(copy.Output(), original.Output());
    }
}

TEST(NavigationCommandTest, CommandCodesAndTheirBuilders) {
    THDNavigationCommandCollection commands;
    // A code without a known command still appends an item, and that item reports the invalid code
    // with its set option at 0.
    EXPECT_EQ(commands.AddCommandByCode(0x21A).GetCommandCode(), kInvalidCommandCode);
    EXPECT_EQ(commands.Last().SetOption, 0);
    // Every reference returned by an add is used before the next add, since growing the collection
    // may move its items.
    const TNavigationCommand& jump = commands.AddCommandByCode(0x011, ImmediateOperand(3));
    EXPECT_TRUE(jump.isBranchToMovieObjectCommand());
    EXPECT_EQ(jump.Operandcount, 1);
    const TNavigationCommand& play = commands.AddCommandByCode(0x020, ImmediateOperand(1));
    EXPECT_TRUE(play.isPlayPlayListCommand());
    const TNavigationCommand& button =
        commands.AddCommandByCode(0x213, SetButtonOperand(1, 2), SetPageOperand(0, 1));
    EXPECT_EQ(button.Operandcount, 2);
    EXPECT_EQ(button.IFlagForOperand1, 0);
    EXPECT_EQ(button.ToLongWord(), Opcode(2, 2, 1, 3));
    // Two operands are passed with an operand count of 1, and the source is dropped.
    const TNavigationCommand& byFields =
        commands.AddCommand(1, 2, 0, 0, 0, 0, 0, 1, GPROperand(4), GPROperand(5));
    EXPECT_EQ(byFields.SrcOperand, nullptr);
    // An unknown option does not make a code invalid here: 0x100 is returned as it is, although
    // Output describes compare option 0 as an error. Group 3 on the next line does give the
    // invalid code.
    EXPECT_EQ(commands.AddCommandByCode(0x100).GetCommandCode(), 0x100);
    EXPECT_EQ(commands.AddCommand(Opcode(0, 3, 0, 0), 0, 0).GetCommandCode(), kInvalidCommandCode);
    EXPECT_THROW(commands.GetItem(commands.Count()), std::out_of_range);
}

TEST(NavigationCommandTest, OperationsWorkOnUnsignedValues) {
    struct Case {
        std::uint16_t code;
        std::uint32_t dst, src, expected;
    };
    // Results wrap at 32 bits: 0xFFFFFFFF + 2 is 1, and 0x10000 * 0x10000 is 0. Shift counts use
    // their low five bits, so 33 shifts 1 left by one to 2, and 36 shifts 0x80 right by four to
    // 0x08.
    const Case cases[] = {
        {0x201, 1, 9, 9},          {0x203, 0xFFFFFFFF, 2, 1},
        {0x204, 0, 1, 0xFFFFFFFF}, {0x205, 0x10000, 0x10000, 0},
        {0x206, 7, 2, 3},          {0x206, 7, 0, 7}, // a division by zero leaves dst
        {0x207, 7, 0, 7},          {0x207, 7, 4, 3},
        {0x208, 100, 0, 4},        {0x20C, 0, 31, 0x80000000},
        {0x20C, 1, 32, 1},         {0x20D, 0xFF, 0, 0xFE},
        {0x20E, 1, 33, 2},         {0x20F, 0x80, 36, 0x08},
        {0x000, 5, 6, 5},
    };
    THDNavigationCommandCollection commands;
    for (const Case& c : cases) {
        // opSet changes its arguments in place, so the constant case values are copied into
        // variables first.
        std::uint32_t dst = c.dst;
        std::uint32_t src = c.src;
        commands.AddCommandByCode(c.code).opSet(dst, src);
        EXPECT_EQ(dst, c.expected) << std::hex << c.code << " " << c.dst << " " << c.src;
    }
    std::uint32_t a = 1;
    std::uint32_t b = 2;
    // Code 0x202 exchanges the two values, which is why the source is passed as a variable too.
    commands.AddCommandByCode(0x202).opSet(a, b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u);

    // The pair tells unsigned from signed comparison: 0xFFFFFFFF is the largest value here, while
    // as a signed number it would be -1 and reverse both answers.
    EXPECT_FALSE(commands.AddCommandByCode(0x107).opCompare(0xFFFFFFFF, 1));
    EXPECT_TRUE(commands.AddCommandByCode(0x105).opCompare(0xFFFFFFFF, 1));
    // Code 0x101 tests for common bits: 6 & 2 is 2, so it holds, and 4 & 2 is 0, so it does not.
    EXPECT_TRUE(commands.AddCommandByCode(0x101).opCompare(6, 2));
    EXPECT_FALSE(commands.AddCommandByCode(0x101).opCompare(4, 2));
    // A command of the set group compares as false even for equal values.
    EXPECT_FALSE(commands.AddCommandByCode(0x201).opCompare(1, 1));
}

TEST(NavigationCommandTest, OutputDescribesTheCommand) {
    THDNavigationCommandCollection commands;
    // Words beyond the operand count print as underscores, whatever was passed. Button numbers and
    // unknown set options appear in hexadecimal, as in 1A and C, while register and stream numbers
    // are decimal in these texts.
    const struct {
        std::uint32_t operation, dst, src;
        const char* text;
    } cases[] = {
        {0, 0, 0, "[00000000, ________, ________] BRANCH Nop "},
        {Opcode(1, 0, 1, 1, 1), 3, 0, "[21810000, 00000003, ________] BRANCH Jump title : Dst 3"},
        {Opcode(2, 2, 0, 1), 0x80001005u, 2,
         "[50000001, 80001005, 00000002] SET Move : Dst PSR[5] (ukbs 01), Src GPR[2]"},
        {Opcode(2, 1, 0, 2, 0, 1), 4, 10,
         "[48400200, 00000004, 0000000a] COMPARE EQ Equal : Dst GPR[4], Src 10"},
        {Opcode(2, 2, 1, 1), 0x8002C001u, 0x80058003u,
         "[51000001, 8002c001, 80058003] SET SetStream : Set audio stream 2: Set subtitles stream "
         "1 enabled : Set IG stream 5: Set angle stream 3"},
        {Opcode(2, 2, 1, 3), 0x8000001Au, 0x00000002u,
         "[51000003, 8000001a, 00000002] SET SetButton Page : Set button 1A: DO NOT Set page 2"},
        {Opcode(0, 0, 0, 5), 0, 0, "[00050000, ________, ________] BRANCH Error BranchOption (5)"},
        {Opcode(0, 1, 0, 0), 0, 0,
         "[08000000, ________, ________] COMPARE Error CompareOption (0)"},
        {Opcode(0, 2, 1, 12), 0, 0, "[1100000c, ________, ________] SET Error SetOption (C)"},
        {Opcode(0, 2, 3, 1), 0, 0, "[13000001, ________, ________] SET Error CommandSubGroup (3)"},
        {Opcode(0, 3, 0, 0), 0, 0, "[18000000, ________, ________] Error CommandGroup (3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commands.AddCommand(c.operation, c.dst, c.src).Output(), c.text);
}

} // namespace navigation_command_test
} // namespace pelvor
