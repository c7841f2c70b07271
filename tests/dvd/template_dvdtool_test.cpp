/*
 * Runs pelvor-dvdtool as a separate process on a template built in a scratch folder and compares
 * its exit status and printed text with the expected ones. One test carries the whole sequence:
 * print, copy, print the copy, then two failures. The later steps reuse the files and the output
 * of the earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor {
namespace template_dvdtool_test {

#ifdef PELVOR_DVDTOOL
// The arguments reach a shell as they stand, so callers quote each path; the quotes here keep a
// tool path with spaces in one piece.
test::Result RunDvdTool(const std::string& arguments) {
    return test::RunPeer(std::string("'") + PELVOR_DVDTOOL + "' " + arguments);
}
#endif

// The tool reads the template file as the model wrote it, and its copy reads the same.
TEST(TemplateDvdToolTest, PrintsTheTemplateAndItsCopyAlike) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    test::ScratchFolder source, target;
    auto example = test::BuildExampleTemplate(source.text());
    example->localized_names.Items(0)->Thumbnail.clear(); // a thumbnail file nobody made
    source.Write("play.png", "mask");
    ASSERT_TRUE(example->SaveToFile());

    const test::Result printed = RunDvdTool("template " + test::Quote(example->file_name));
    ASSERT_EQ(printed.Status, 0) << printed.Output;
    EXPECT_EQ(printed.Output, "name 1033 \"English\" \"Simple\"\n"
                              "style \"Title\"\n"
                              "page 0 style MNUS_ROOT kind 0 size 720x576 intro 0.000 main "
                              "10.000 outro 0.000 buttons 1\n"
                              "button 0 0 location ML_PLAY_ALL param 0 rect 300 400 120 40 nav "
                              "1 1\n");

    const test::Result copied = RunDvdTool("template copy " + test::Quote(example->file_name) +
                                           " " + test::Quote(target.path()));
    ASSERT_EQ(copied.Status, 0) << copied.Output;
    EXPECT_EQ(copied.Output, "copied\n");
    const test::Result reprinted = RunDvdTool("template " + test::Quote(target / "simple.ini"));
    EXPECT_EQ(reprinted.Output, printed.Output);

    // Only the source loses the mask. The earlier copy still lies in the target, so the error has
    // to come from the source side.
    std::filesystem::remove(source / "play.png");
    const test::Result missing = RunDvdTool("template copy " + test::Quote(example->file_name) +
                                            " " + test::Quote(target.path()));
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Output,
              "File \"" + source.file("play.png") + "\" doesn't exist\ncopy failed\n");

    // 2147483647 is the largest signed 32-bit value: the tool must refuse such a count instead of
    // going through that many pages.
    source.Write("bad.ini", "[CXT\\pages]\r\nCount=2147483647\r\n");
    const test::Result bad = RunDvdTool("template " + test::Quote(source / "bad.ini"));
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Output.find("not a valid count"), std::string::npos) << bad.Output;
#endif
}

} // namespace template_dvdtool_test
} // namespace pelvor
