/*
 * Checks the text formatter with a table of patterns, arguments and expected results.
 * SafeFormatArgs answers a pattern it cannot fill by returning the pattern itself, while Format
 * throws FormatError for the same kind of mistake.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace format_test {

struct FormatCase {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
};

TEST(SafeFormatTest, FormatsOrFallsBackToPattern) {
    // Arguments are strictly typed: %f refuses the integer 5. With %* the width comes from the
    // argument list, so 5 and 42 give 42 padded to five places. An error drops partial output too:
    // %d %d with one argument returns the whole pattern.
    const FormatCase cases[] = {
        {"%d files", {12}, "12 files"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.8x", {0xABCu}, "00000ABC"},
        {"%.2x %.2x %.2x", {2, 0x3A, 0}, "02 3A 00"},
        {"%s in %s", {"a", "b"}, "a in b"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2.5}, "2.50"},
        {"%-4u|", {7u}, "7   |"},
        {"%4d|", {-7}, "  -7|"},
        {"%.3d", {-7}, "-007"},
        {"%0:s-%0:s", {"x"}, "x-x"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%*d", {5, 42}, "   42"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.3s", {"abcdef"}, "abc"},
        {"100%% done", {}, "100% done"},
        {"%e", {1000.0}, "1.00000000000000E+003"},
        {"%g", {2.5}, "2.5"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.000015}, "1.5E-5"},
        // Errors give the pattern back.
        {"%d", {"text"}, "%d"},
        {"%s", {5}, "%s"},
        {"%f", {5}, "%f"},
        {"%d %d", {5}, "%d %d"},
        {"%", {}, "%"},
        {"%q", {1}, "%q"},
        {"%5:d", {1}, "%5:d"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(SafeFormatArgs(c.pattern, c.args), c.expected);
    }
}

TEST(FormatTest, RaisingFormatReportsBadArgument) {
    EXPECT_THROW(Format("%d", "x"), FormatError);
    EXPECT_EQ(Format("%s=%d", "a", 1), "a=1");
}

} // namespace format_test
} // namespace pelvor
