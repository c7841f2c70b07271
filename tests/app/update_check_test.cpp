// The rules of the update check: versions, the page's version line, the poll period, the
// usage request's facts, the update-information file and the stored values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/update_check.h"
#include "app/update_check_store.h"
#include "app/update_information_file.h"
#include "foundation/guid.h"
#include "platform/registry.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace update_check_test {

// Checks the update check in two layers. Plain tests feed tables of inputs to functions that work
// on their arguments alone: version comparison, the page's version, poll periods and the usage
// query. The fixture tests run the parts that keep state, in the registry and in a file under the
// fixture's folder. They reach stored values both through the code under test and directly through
// TRegistry, so one side can verify or disturb what the other sees. Within such a test the calls
// build on each other and their order matters.
constexpr const char* kProductKey = "\\Software\\Zel\\Pelvor\\5.0";

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its direction and not on its
// size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(UpdateCheckTest, VersionComparison) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    const Case cases[] = {
        {"5.0.1.2", "5.0.1.10", -1},
        {"5.0.1.10", "5.0.1.9", 1},
        {"5.0.1.2", "5.0.1.2", 0},
        {"5, 0, 1, 2", "5.0.1.2", 0},
        {"5,0,1,2", "5.0.1.2", 0},
        {"5.0.1", "5.0.1.0", 0},
        {"5.0.1", "5.0.1.1", -1},
        {"6", "5.9.9.9", 1},
        {"", "0.0", 0},
        {"v5.1", "5.1", 0},
        {"99999999999999999999.1", "0.1", 0},
    };
    for (const Case& c : cases) {
        // Each pair is also compared the other way round, where the sign must flip and equality
        // must hold.
        EXPECT_EQ(Sign(CompareVersions(c.A, c.B)), c.Sign) << c.A << " vs " << c.B;
        EXPECT_EQ(Sign(CompareVersions(c.B, c.A)), -c.Sign) << c.B << " vs " << c.A;
    }
}

TEST(UpdateCheckTest, VersionOfThePage) {
    using Lines = std::vector<std::string>;
    // The first line that isn't blank decides: the HTML row yields nothing although a valid
    // version follows it. A tab ends the version, while other trailing text such as " beta"
    // rejects it. Before an equals sign the number is hexadecimal: in 05020C05, 05 and 02 give
    // 5.2, and 0C05 is 3 * 1024 + 5, giving 3.5. Seven digits are accepted, nine are not.
    const std::pair<Lines, std::optional<std::string>> cases[] = {
        {{"5.0.1.10"}, "5.0.1.10"},
        {{"", "  ", "5.0.1.2\t2026/12/01 10:00:00", "4.0.0.0"}, "5.0.1.2"},
        {{"5000000=Pelvor 5"}, "5.0.0.0"},
        {{"05020C05 = text"}, "5.2.3.5"},
        {{"5, 0, 1, 2"}, "5, 0, 1, 2"},
        {{"<html><head><title>404 Not Found</title>", "5.0.0.0"}, std::nullopt},
        {{"Not Found"}, std::nullopt},
        {{"5.0.1.2 beta"}, std::nullopt},
        {{"XYZ=5.0"}, std::nullopt},
        {{"123456789=too long"}, std::nullopt},
        {{std::string(100, '1')}, std::nullopt},
        {{}, std::nullopt},
        {{"", "\t"}, std::nullopt},
    };
    for (const auto& [lines, version] : cases)
        EXPECT_EQ(PageVersion(lines), version) << (lines.empty() ? "(none)" : lines.back());
}

TEST(UpdateCheckTest, PollPeriodOfStoredDays) {
    // Stored days snap to one of three periods: zero or less gives 0, 1 to 7 give 7, and the
    // larger values give 30.
    const std::pair<std::int64_t, int> cases[] = {
        {-2, 0}, {0, 0}, {1, 7}, {3, 7}, {7, 7}, {8, 30}, {14, 30}, {365, 30},
    };
    for (const auto& [stored, period] : cases)
        EXPECT_EQ(PollPeriodOfStoredDays(stored), period) << stored;
}

TEST(UpdateCheckTest, PollPeriodElapsed) {
    const TDateTime now = 46000.5;
    struct Case {
        double DaysAgo;
        int Period;
        bool Elapsed;
    };
    // The limit itself counts as elapsed (7.0 of 7), and period 0 is due at once. The -8 row puts
    // the last check eight days after now, as when a clock was set back, and that is due as well.
    const Case cases[] = {
        {0, 0, true},    {6.9, 7, false}, {7.0, 7, true}, {6, 7, false},
        {29, 30, false}, {31, 30, true},  {-8, 7, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PollPeriodElapsed(now - c.DaysAgo, now, c.Period), c.Elapsed)
            << c.DaysAgo << " days, period " << c.Period;
}

TEST(UpdateCheckTest, UsageQueryItems) {
    TUsageFacts facts{"Pelvor & Co Manager",
                      "{01234567-89AB-CDEF-0123-456789ABCDEF}",
                      32,
                      "1033",
                      "1036",
                      "5.0.0.0"};
    const auto items = UsageQueryItems(facts);
    // Stops the test on a wrong count, since the lines below index the items directly.
    ASSERT_EQ(items.size(), 6u);
    const char* keys[] = {"product_name", "id_computer",  "product_id",
                          "language_os",  "language_app", "version"};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].first, keys[i]);
    // The ampersand comes back as it went in, so these items are not yet escaped for a URL.
    EXPECT_EQ(items[0].second, "Pelvor & Co Manager");
    EXPECT_EQ(items[2].second, "32");

    // Each missing fact keeps the request from being sent.
    const std::function<void(TUsageFacts&)> missing[] = {
        [](TUsageFacts& f) { f.ComputerId.clear(); }, [](TUsageFacts& f) { f.ProductId = 0; },
        [](TUsageFacts& f) { f.OsLanguage.clear(); }, [](TUsageFacts& f) { f.AppLanguage.clear(); },
        [](TUsageFacts& f) { f.Version.clear(); },
    };
    for (const auto& clear : missing) {
        // A fresh copy each round, so exactly one fact is missing at a time.
        TUsageFacts partial = facts;
        clear(partial);
        EXPECT_TRUE(UsageQueryItems(partial).empty());
    }
}

class UpdateCheckStoreTest : public test::SettingsEnvironment {
protected:
    std::string ReadFile(const std::filesystem::path& file) {
        // Binary mode keeps the CR LF line ends that the expected texts spell out.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(UpdateCheckStoreTest, UpdateInformationFile) {
    const std::filesystem::path file = dir_ / "pelvor5.xml";
    // 1 December 2026, 10:05:09.
    TDateTime now = 0;
    ASSERT_TRUE(TryEncodeDateTime({2026, 12, 1, 10, 5, 9, 0}, now));

    ASSERT_TRUE(WriteUpdateInformationFile(file, "5.0.0.0", now));
    EXPECT_EQ(ReadFile(file), "5.0.0.0\t2026/12/01 10:05:09\r\n");
    // The same version again, or an older one: the file stays as it is.
    ASSERT_TRUE(WriteUpdateInformationFile(file, "5.0.0.0", now + 1));
    // Declining to write still answers true, so the unchanged text checked next is what shows that
    // nothing was added.
    ASSERT_TRUE(WriteUpdateInformationFile(file, "4.9", now + 1));
    EXPECT_EQ(ReadFile(file), "5.0.0.0\t2026/12/01 10:05:09\r\n");
    ASSERT_TRUE(WriteUpdateInformationFile(file, "5.0.0.10", now + 1));
    // The newer version goes on top with its own time, one day later because now + 1 adds a day,
    // and the older line is kept.
    EXPECT_EQ(ReadFile(file), "5.0.0.10\t2026/12/02 10:05:09\r\n5.0.0.0\t2026/12/01 10:05:09\r\n");
}

TEST_F(UpdateCheckStoreTest, PollPeriodIsStored) {
    TUpdateCheckStore store(kProductKey);
    EXPECT_EQ(store.PollPeriod(), 7);
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKeyReadOnly(kProductKey));
        // The default of 7 is now in the registry, although the test never set a period.
        EXPECT_EQ(registry.ReadInteger("Gen_PollPeriodDays"), 7u);
    }
    const std::pair<std::int32_t, int> stored[] = {{3, 7}, {14, 30}, {-2, 0}};
    for (const auto& [days, period] : stored) {
        store.SetPollPeriod(days);
        EXPECT_EQ(store.PollPeriod(), period) << days;
    }
}

TEST_F(UpdateCheckStoreTest, FirstRunWaitsForThePeriod) {
    TUpdateCheckStore store(kProductKey);
    const TDateTime now = Now();
    EXPECT_FALSE(store.LastCheck());
    // True from InPollPeriod means a check is due. With no last check stored it answers false and
    // records now as the last check, so the first real check comes a full period later.
    EXPECT_FALSE(store.InPollPeriod(now));
    ASSERT_TRUE(store.LastCheck());
    EXPECT_DOUBLE_EQ(*store.LastCheck(), now);

    store.SetLastCheck(now - 6);
    EXPECT_FALSE(store.InPollPeriod(now));
    store.SetLastCheck(now - 7.5);
    EXPECT_TRUE(store.InPollPeriod(now));
    store.SetPollPeriod(0);
    store.SetLastCheck(now);
    EXPECT_TRUE(store.InPollPeriod(now));

    // A last-check value of the wrong size counts as missing and is stored again.
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kProductKey, false));
        registry.WriteBinary("NetUpdate_LastCheck", {1, 2, 3});
    }
    // Three bytes can't hold a TDateTime, which is a double of eight.
    EXPECT_FALSE(store.LastCheck());
}

TEST_F(UpdateCheckStoreTest, StoredValues) {
    TUpdateCheckStore store(kProductKey);
    EXPECT_FALSE(store.LastWebVersion());
    EXPECT_FALSE(store.AppLanguage());
    store.SetLastWebVersion("5.0.1.10");
    EXPECT_EQ(store.LastWebVersion(), "5.0.1.10");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kProductKey, false));
        registry.WriteInteger("Lng_LangId", 1036);
    }
    // AppLanguage was empty before the direct write, so the store must read the registry again and
    // not keep its earlier answer.
    EXPECT_EQ(store.AppLanguage(), 1036u);
}

TEST_F(UpdateCheckStoreTest, ComputerIdIsStoredBeforeItIsSent) {
    // No id yet: one is stored for later runs, none is used in this one.
    EXPECT_EQ(LoadComputerId(), "");
    const std::string stored = LoadComputerId();
    EXPECT_TRUE(TryStringToGuid(stored));
    // Index 15 is the first digit of the third group, counting the opening brace as 0; there a
    // GUID carries its version, and 4 means random.
    EXPECT_EQ(stored[15], '4'); // a random id
    EXPECT_EQ(LoadComputerId(), stored);
}

TEST_F(UpdateCheckStoreTest, ComputerIdOfTheUserHiveMovesToTheMachine) {
    // Its version digit is 3, so it can't be mistaken for a newly made random id.
    const std::string user_id = "{11111111-2222-3333-4444-555555555555}";
    {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        ASSERT_TRUE(registry.OpenKey("\\Software\\Quessel\\", true));
        registry.WriteString("ComputerID", user_id);
    }
    {
        // Not an id: ignored.
        platform::TRegistry registry(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\Software\\Quessel\\", true));
        registry.WriteString("ComputerID", "{short}");
    }
    // Even an id that already exists is held back for one call, just like a new one, and the
    // invalid machine value does not block it.
    EXPECT_EQ(LoadComputerId(), "");
    EXPECT_EQ(LoadComputerId(), user_id);
}

} // namespace update_check_test
} // namespace pelvor
