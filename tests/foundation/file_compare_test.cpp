/*
 * Runs CompareFiles over a table of path pairs and checks the FileComparison it returns. The files
 * are written first and differ in the first byte, the last byte or the length, then one loop
 * compares each pair. Swapping a and longer swaps the prefix answer, so the argument order
 * matters.
 */
#include "foundation/file_compare.h"

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace file_compare_test {

TEST(CompareFilesTest, TellsSamePrefixAndDifferent) {
    test::ScratchFolder scratch;
    // The size runs 100 bytes past 65536 and big_changed_last differs only in its final byte, so a
    // comparison that stopped after the first 65536 bytes would wrongly call the two files the
    // same.
    const std::string big(65536 + 100, 'x');
    std::string big_changed_last = big;
    big_changed_last.back() = 'y';
    const auto a = scratch.Write("a", big);
    const auto same = scratch.Write("same", big);
    const auto last = scratch.Write("last", big_changed_last);
    const auto longer = scratch.Write("longer", big + "tail");
    const auto first_differs = scratch.Write("first", "y" + big.substr(1));
    const auto empty = scratch.Write("empty", "");
    const auto empty2 = scratch.Write("empty2", "");
    std::filesystem::create_directory(scratch / "folder");

    // Two missing files count as Different, not Same.
    const struct {
        std::filesystem::path a, b;
        FileComparison expected;
    } cases[] = {
        {a, same, FileComparison::Same},
        {a, last, FileComparison::Different},
        {a, first_differs, FileComparison::Different},
        {a, longer, FileComparison::FirstIsPrefix},
        {longer, a, FileComparison::SecondIsPrefix},
        {empty, a, FileComparison::FirstIsPrefix},
        {empty, empty2, FileComparison::Same},
        {a, scratch / "missing", FileComparison::Different},
        {scratch / "missing", scratch / "missing2", FileComparison::Different},
        {a, scratch / "folder", FileComparison::Different},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.filename().string() + " vs " + c.b.filename().string());
        EXPECT_EQ(CompareFiles(c.a, c.b), c.expected);
    }
}

} // namespace file_compare_test
} // namespace pelvor
