// How the sources a project lists are named to the user.
#include <gtest/gtest.h>

#include "app/shown_source_path.h"

namespace pelvor {
namespace shown_source_path_test {

TEST(ShownSourcePathTest, AFileInsideAnImageIsNamedByItsPathThereAndTheImage) {
    const struct {
        const char* Source;
        const char* Shown;
    } cases[] = {
        {"iso</tmp/x/tmpx2.iso>\\sub\\data.bin", "sub/data.bin in the image /tmp/x/tmpx2.iso"},
        {"iso< /tmp/a b.iso >top.txt", "top.txt in the image /tmp/a b.iso"},
        {"/home/u/iso<x>.txt", "/home/u/iso<x>.txt"},
        {"/home/u/plain.txt", "/home/u/plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownSourcePath(c.Source), c.Shown) << c.Source;
}

} // namespace shown_source_path_test
} // namespace pelvor
