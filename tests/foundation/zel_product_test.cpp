/*
 * Checks how a product row yields registry paths and links, how a row is chosen for an executable,
 * and where the family's other programs are looked for. The lookup tests share a fixture that
 * writes values under one registry key. The program lookups try the machine's value, then the
 * user's, then the family folder. Values written earlier in a test stay in force for its later
 * checks.
 */
#include "foundation/zel_product.h"

#include <gtest/gtest.h>

#include "foundation/sibling_programs.h"
#include "platform/registry.h"
#include "settings_environment.h"

namespace pelvor::test {
namespace zel_product_test {

TEST(ZelProductTest, RegistryPathsAndTexts) {
    TZelProduct p;
    // Without FRegistryPath the answer is empty, not a path that stops at the family's key.
    EXPECT_EQ(p.RegistryPath(false, false), "");
    p.FRegistryPath = "Pelvor";
    p.MajorVersion = 5;
    p.ProductName = "Pelvor Manager";
    p.FileVersion = "5.0.1.7";
    // A true first argument leaves out the version part that MajorVersion 5 otherwise adds.
    EXPECT_EQ(p.RegistryPath(true, true), "\\Software\\Zel\\Pelvor");
    EXPECT_EQ(p.RegistryPath(false, false), "\\Software\\Zel\\Pelvor\\5.0");
    EXPECT_EQ(p.RegistryPath(false, true), "\\Software\\Zel\\Pelvor\\5.0");
    p.RegSubKey = "Manager";
    // RegSubKey is appended just when the second argument asks for it.
    EXPECT_EQ(p.RegistryPath(false, true), "\\Software\\Zel\\Pelvor\\5.0\\Manager");
    EXPECT_EQ(p.RegistryPath(false, false), "\\Software\\Zel\\Pelvor\\5.0");
    EXPECT_EQ(p.ProductNameWithVersion(true), "Pelvor Manager 5");
    EXPECT_EQ(p.ProductNameWithVersion(false), "Pelvor Manager 5.0.1.7");
    p.FProductPage = "pelvor";
    p.UpdaterFile = "u.xml";
    EXPECT_TRUE(p.ProductPageLink().ends_with("/products/pelvor?autoDetectLang=1"));
    EXPECT_TRUE(p.HistoryPage().ends_with("/products/?autoDetectLang=1"));
    EXPECT_TRUE(p.UpdaterFileLink().ends_with("/update/u.xml"));
}

TEST(ZelProductTest, RowsByExecutableNameAndVersion) {
    std::vector<TZelProduct> table(5);
    table[0].EXEName = "Tool";
    table[1].EXEName = "Tool";
    table[1].MajorVersion = 4;
    table[2].EXEName = "tool";
    table[2].MajorVersion = 5;
    table[3].EXEName = "Other";
    table[4].EXEName = "TOOL";
    table[4].MajorVersion = 6;
    // Names match in any case and an exact version wins: TOOL with 5 gives row 2. Version 7 is in
    // no row, so the answer falls back to row 4, which is both the last of that name and the
    // highest version, as it does when no version is given.
    struct Case {
        const char* exe;
        std::optional<int> major;
        std::optional<std::size_t> row;
    } cases[] = {
        {"TOOL", 5, 2},
        {"Tool", 4, 1},
        {"tool", 7, 4},
        {"tool", std::nullopt, 4},
        {"Missing", 5, std::nullopt},
        {"Other", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(FindProductRow(table, c.exe, c.major), c.row);
    }
    // The name matches, yet a lone first row is not offered as a fallback.
    EXPECT_EQ(FindProductRow(std::span(table).first(1), "Tool", std::nullopt), std::nullopt);
}

TEST(ZelProductTest, UnknownExecutableGetsThisProgramsRow) {
    // The test executable's name is in no row.
    const TZelProduct& product = RunningProduct();
    EXPECT_EQ(product.ProductName, "Pelvor Manager");
    EXPECT_EQ(product.RegistryPath(false, false), "\\Software\\Zel\\Pelvor\\5.0");
    EXPECT_EQ(&RunningProduct(), &product);
    EXPECT_EQ(ZelProducts()[0].ProductName, "UNKNOWN");
}

class SiblingProgramsTest : public SettingsEnvironment {
protected:
    // A failed ASSERT_TRUE leaves just this helper, not the calling test, which would run on
    // without the value.
    void SetValue(platform::RegistryHive hive, const char* name, const std::string& value) {
        platform::TRegistry registry(hive);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Zel", true));
        registry.WriteString(name, value);
    }
    std::string Programs() const { return (dir_ / "programs" / "Zel").string() + "/"; }
};

TEST_F(SiblingProgramsTest, FallsBackToTheFamilyFolderWithoutProbingElsewhere) {
    EXPECT_EQ(BurnProgramPath(), Programs() + "Pelvor/5/Dastrel.exe");
    EXPECT_EQ(MediaPlayerProgramPath(), Programs() + "Zel Media Player/1/kru.exe");
    EXPECT_EQ(DriveToolProgramPath(), Programs() + "Tools/varnisk.exe");
    // The erase tool has no default in the family folder, and the previous product's folder is
    // given only when it exists, so these answers are empty.
    EXPECT_EQ(EraseToolFolder(), "");
    EXPECT_EQ(EraseToolProgramPath(), "");
    EXPECT_EQ(PreviousProductInstallDir(), "");
}

TEST_F(SiblingProgramsTest, MachineThenUserRegistry) {
    const auto engine = dir_.Write("machine/Dastrel.exe", "x");
    const auto user_player = dir_.Write("user/kru.exe", "x");
    // A folder is searched for the program; a program missing there is looked for in the
    // family folder.
    SetValue(platform::RegistryHive::LocalMachine, "Pelvor", (dir_ / "machine").string());
    EXPECT_EQ(BurnProgramPath(), engine.string());
    EXPECT_EQ(SettingsProgramPath(), Programs() + "Pelvor/5/Selmora.exe");
    // Any existing file names the folder of all the family's programs.
    SetValue(platform::RegistryHive::LocalMachine, "Pelvor", engine.string());
    // The value is now the path of Dastrel.exe, so its folder serves for Fennock.exe too, although
    // the test wrote no such file there.
    EXPECT_EQ(LauncherProgramPath(), (dir_ / "machine" / "Fennock.exe").string());
    // A machine value naming nothing existing gives way to the user's value.
    SetValue(platform::RegistryHive::LocalMachine, "Zel Media Player", "/nowhere");
    SetValue(platform::RegistryHive::CurrentUser, "Zel Media Player", (dir_ / "user").string());
    EXPECT_EQ(MediaPlayerProgramPath(), user_player.string());
    SetValue(platform::RegistryHive::CurrentUser, "Zel Media Player", "/nowhere/either");
    EXPECT_EQ(MediaPlayerProgramPath(), Programs() + "Zel Media Player/1/kru.exe");
}

TEST_F(SiblingProgramsTest, ToolFolders) {
    SetValue(platform::RegistryHive::LocalMachine, "Orlith", "/opt/erase tools/orlith.exe");
    // The folder is the value up to and including its last slash.
    EXPECT_EQ(EraseToolFolder(), "/opt/erase tools/");
    EXPECT_EQ(EraseToolProgramPath(), "/opt/erase tools/orlith.exe");
    std::filesystem::create_directories(dir_ / "old");
    SetValue(platform::RegistryHive::LocalMachine, "Tarvel", (dir_ / "old").string() + "/");
    EXPECT_EQ(PreviousProductInstallDir(), (dir_ / "old").string());
    SetValue(platform::RegistryHive::LocalMachine, "Tarvel", "/does/not/exist");
    std::filesystem::create_directories(dir_ / "programs" / "Zel" / "Tarvel");
    // The missing folder gives way to the family's Tarvel folder, which counts because it has just
    // been created.
    EXPECT_EQ(PreviousProductInstallDir(), Programs() + "Tarvel");
}

} // namespace zel_product_test
} // namespace pelvor::test
