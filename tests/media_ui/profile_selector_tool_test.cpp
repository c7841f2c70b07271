// pelvor-profile-selector --print against xmllint: the custom profiles the tool lists are the
// names stored in the profile files, in the menu's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "profile_selector_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace profile_selector_tool_test {

#ifdef PELVOR_PROFILE_SELECTOR

// The names of the custom profile items the tool printed, without their check mark.
std::vector<std::string> ListedCustomProfiles(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream lines(output);
    bool inCustom = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("template ")) inCustom = line.starts_with("template Custom profiles");
        const std::string item = "  profile ";
        if (inCustom && line.starts_with(item) && line.find("Click here") == std::string::npos)
            names.push_back(line.substr(item.size(), line.ends_with(" [x]")
                                                         ? line.size() - item.size() - 4
                                                         : std::string::npos));
    }
    return names;
}

TEST(ProfileSelectorToolTest, PrintListsTheSavedProfilesAsXmllintReadsThem) {
    ScratchProfileHome home;
    std::vector<std::filesystem::path> files;
    for (const char* name : {"Zebra 1080p", "Alpha <AVC> & more", "Middle/One"})
        files.push_back(SaveCustomProfile(name));
    ASSERT_EQ(std::count(files.begin(), files.end(), std::filesystem::path()), 0);
    // The menu lists the files in name order.
    std::sort(files.begin(), files.end());
    std::vector<std::string> stored;
    for (const auto& file : files) {
        const Result read =
            RunPeer("xmllint --xpath 'string(/Doravel_profile/ZEL_custom_profile/ContextName)' " +
                    Quote(file));
        ASSERT_EQ(read.Status, 0) << read.Output;
        // xmllint ends what it prints with a line break.
        ASSERT_TRUE(read.Output.ends_with('\n')) << read.Output;
        stored.push_back(read.Output.substr(0, read.Output.size() - 1));
    }

    const Result printed = RunPeer("QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + Quote(home.path()) +
                                   " PELVOR_CONFIG_HOME=" + Quote(home.path()) + " " +
                                   PELVOR_PROFILE_SELECTOR " --print");
    ASSERT_EQ(printed.Status, 0) << printed.Output;
    EXPECT_EQ(ListedCustomProfiles(printed.Output), stored) << printed.Output;
    EXPECT_NE(printed.Output.find("    stamp delete"), std::string::npos);
}

#endif

} // namespace profile_selector_tool_test
} // namespace pelvor::test
