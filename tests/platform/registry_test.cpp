/*
 * Tests a registry kept in a text file, using TRegistry for keys and values and HiveFile with
 * HiveData for what reached the disk. Each test has its own folder and a hive path where no file
 * exists yet. Values are written under an open key, and the tests close it before they look at the
 * stored result. The last two tests fork, to show that processes writing at the same time keep
 * each other's values and that a kill during saving leaves a whole hive.
 */
#include "platform/registry.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvor::platform {
namespace registry_test {

// The folder name joins the process id and the test name, so tests running side by side in
// separate processes do not share a hive.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelvor-registry-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an earlier run could otherwise bring
        // its values into this test.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Sets only the path. MissingKeyIsNotCreatedByReaders relies on the file not being there.
        hive_ = folder_ / "user.hive";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::filesystem::path hive_;
};

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
    // Covers each kind of value together with its awkward content: a line break, quotes, a
    // backslash, a control byte and non-ASCII text, and an empty string, blob and list item, which
    // must keep their kind.
    const std::vector<std::pair<std::string, RegValueData>> values = {
        {"Text", std::string("line one\nline \"two\"\t\\ \x01 é")},
        {"Empty", std::string()},
        {"Number", std::uint32_t{0xDEADBEEF}},
        {"Big", std::uint64_t{0x0123456789ABCDEFull}},
        {"Blob", std::vector<std::uint8_t>{0, 1, 0xFE, 0xFF}},
        {"NoBytes", std::vector<std::uint8_t>{}},
        {"List", std::vector<std::string>{"a", "", "c,\"d\""}},
    };
    {
        TRegistry reg(hive_);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zel\\Pelvor\\5.0", true));
        for (const auto& [name, data] : values) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // Picks the writing method by the type held in the variant. The final else
                    // takes whatever is left, so a kind added to the variant needs its own branch
                    // before it.
                    if constexpr (std::is_same_v<T, std::string>)
                        reg.WriteString(name, v);
                    else if constexpr (std::is_same_v<T, std::uint32_t>)
                        reg.WriteInteger(name, v);
                    else if constexpr (std::is_same_v<T, std::uint64_t>)
                        reg.WriteInt64(name, v);
                    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
                        reg.WriteBinary(name, v);
                    else
                        reg.WriteMultiString(name, v);
                },
                data);
        }
        ASSERT_TRUE(reg.CloseKey());
    }
    HiveData loaded = HiveFile(hive_).Load();
    for (const auto& [name, data] : values) {
        SCOPED_TRACE(name);
        // HiveData takes the path without the leading backslash that TRegistry is given.
        const RegValueData* found = loaded.FindValue("Software\\Zel\\Pelvor\\5.0", name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, data);
    }
    // Writing out and parsing again must give an equal hive, or repeated saves would slowly change
    // its content.
    EXPECT_EQ(HiveData::Parse(loaded.Serialize()), loaded);
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCase) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zel\\ZELDialogs", true));
    ASSERT_TRUE(reg.WriteInteger("AskAgain", 1));
    reg.CloseKey();

    // Differs from the path written in case and in its trailing backslash, yet must open the same
    // key.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\zel\\zeldialogs\\"));
    EXPECT_EQ(reg.ReadInteger("ASKAGAIN"), 1u);
    // Lookup ignores case, but names are listed as they were first spelled.
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"AskAgain"});
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software"));
    // Lists direct children only, so ZELDialogs, one level further down, is not among them.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Zel"});
}

TEST_F(RegistryTest, ValueOfAnotherKindReadsAsMissing) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("Speed", "fast");
    // Reading a string as a number gives no value, the same answer as for a missing name, instead
    // of 0 or an exception.
    EXPECT_EQ(reg.ReadInteger("Speed"), std::nullopt);
    EXPECT_EQ(reg.ReadString("Speed"), "fast");
    EXPECT_EQ(reg.GetDataType("Speed"), RegValueKind::String);
    EXPECT_EQ(reg.ReadString("Missing"), std::nullopt);
}

TEST_F(RegistryTest, MissingKeyIsNotCreatedByReaders) {
    TRegistry reg(hive_);
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Nothing"));
    // The failed open left no current key, so the write is refused and no file appears.
    EXPECT_FALSE(reg.WriteString("x", "y"));
    EXPECT_FALSE(std::filesystem::exists(hive_));
}

TEST_F(RegistryTest, DeletesValuesAndKeys) {
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKey("\\A\\B", true));
    reg.WriteString("v", "1");
    reg.WriteString("w", "2");
    EXPECT_TRUE(reg.DeleteValue("V"));
    EXPECT_FALSE(reg.DeleteValue("v"));
    reg.CloseKey();
    // Opened without leave to create, so success means that the key outlived closing.
    ASSERT_TRUE(reg.OpenKey("\\A\\B", false));
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"w"});
    reg.CloseKey();
    // Takes the key with everything under it, again regardless of case.
    EXPECT_TRUE(reg.DeleteKey("\\a"));
    EXPECT_FALSE(reg.KeyExists("\\A\\B"));
}

TEST_F(RegistryTest, DamagedLinesCostOnlyThemselves) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // registry reads the file.
    std::ofstream(hive_) << "[\"K\"]\n"
                            "\"good\"=dword:0000002A\n"
                            "\"bad\"=dword:nothex\n"
                            "garbage line\n"
                            "\"also\"=sz:\"fine\"\n";
    TRegistry reg(hive_);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\K"));
    // Hexadecimal 2A is 42.
    EXPECT_EQ(reg.ReadInteger("good"), 42u);
    EXPECT_FALSE(reg.ValueExists("bad"));
    EXPECT_EQ(reg.ReadString("also"), "fine");
}

// Two writers of different values of one key: neither loses the other's value.
TEST_F(RegistryTest, ConcurrentWritersKeepEachOthersValues) {
    constexpr int kRounds = 30;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Both processes run the same loop, and the prefix keeps their value names apart: child0 to
    // child29 and parent0 to parent29.
    const char* mine = child == 0 ? "child" : "parent";
    for (int i = 0; i < kRounds; ++i) {
        TRegistry reg(hive_);
        if (!reg.OpenKey("\\Shared", true)) _exit(1);
        reg.WriteInteger(std::string(mine) + std::to_string(i), static_cast<std::uint32_t>(i));
        // A failed save in the child shows in its exit code, and one in the parent as a value
        // missing from the final count.
        if (!reg.CloseKey() && child == 0) _exit(1);
    }
    // Leaves without returning to the test framework, whose TearDown would delete the folder while
    // the parent still uses it.
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HiveData hive = HiveFile(hive_).Load();
    // Two writers with 30 values each make 60; a save that overwrote the other's work would leave
    // fewer.
    EXPECT_EQ(hive.ValueNames("Shared").size(), 2u * kRounds);
}

// A process killed in the middle of saving leaves the old or the new hive, never a broken one.
TEST_F(RegistryTest, KilledWriterNeverLeavesATornHive) {
    // The growing delays, from 0.2 to 15 milliseconds, let the kill fall at different points of
    // the saving. The hive of one round stays for the next.
    for (int delay_us : {200, 1000, 3000, 7000, 15000}) {
        SCOPED_TRACE(delay_us);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child goes only by the kill and never runs the checks
            // below.
            for (std::uint32_t i = 0;; ++i) {
                TRegistry reg(hive_);
                reg.OpenKey("\\Loop", true);
                // Every save writes one consistent generation into all values.
                for (int v = 0; v < 50; ++v)
                    reg.WriteInteger("v" + std::to_string(v), i);
                // Makes the file larger, which widens the time in which the kill can hit a save.
                reg.WriteString("padding", std::string(4096, 'x'));
                reg.CloseKey();
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        HiveData hive = HiveFile(hive_).Load();
        if (!hive.KeyExists("Loop")) continue; // killed before the first save
        const RegValueData* first = hive.FindValue("Loop", "v0");
        ASSERT_NE(first, nullptr);
        for (int v = 0; v < 50; ++v) {
            const RegValueData* value = hive.FindValue("Loop", "v" + std::to_string(v));
            ASSERT_NE(value, nullptr);
            // A mixture of two generations, such as v0 = 7 beside v30 = 6, would mean a partly
            // saved hive.
            EXPECT_EQ(*value, *first);
        }
        EXPECT_NE(hive.FindValue("Loop", "padding"), nullptr);
    }
}

} // namespace registry_test
} // namespace pelvor::platform
