/*
 * Checks which variable decides the configuration folder: PELVOR_CONFIG_HOME as it stands, then
 * XDG_CONFIG_HOME with "pelvor" added, then ".config/pelvor" under HOME.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace pelvor::platform {
namespace user_folders_test {

TEST(UserFoldersTest, ConfigFolderFollowsOverrides) {
    setenv("PELVOR_CONFIG_HOME", "/tmp/pelvor-cfg", 1);
    EXPECT_EQ(ConfigFolder(), "/tmp/pelvor-cfg");
    // The stronger override must go before the next one can show.
    unsetenv("PELVOR_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(ConfigFolder(), "/tmp/xdg/pelvor");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigFolder(), "/home/someone/.config/pelvor");
}

} // namespace user_folders_test
} // namespace pelvor::platform
