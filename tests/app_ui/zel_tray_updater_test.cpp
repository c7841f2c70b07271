// The update check against the maker's site served on the loopback interface: the page's
// version against the installed one, what is stored, the states told, the usage request
// and the "-co" switch.
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/ui/zel_tray_updater.h"
#include "platform/registry.h"
#include "tests/app_ui/local_web_sites.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace zel_tray_updater_test {

using test::StubWebSite;

// Expected back character for character, braces included, both from the updater and from the
// decoded usage request.
constexpr const char* kStoredId = "{01234567-89AB-4CDE-8123-456789ABCDEF}";

class ZelTrayUpdaterTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        // product_ is the test's own copy, so tests can change its fields before Start. key_ is
        // worked out once here and stays the same when a test edits product_ afterwards.
        product_ = RunningProduct();
        product_.FileVersion = "5.0.1.2";
        key_ = product_.RegistryPath(false, false);
    }

    void ServeSite(const std::string& address) { Set("PELVOR_MAKER_SITE", address); }
    // The update-information file as the folder site serves it.
    void WritePage(const std::string& text) {
        // The folder site's root is "site", so this file answers requests for /update/ followed by
        // the product's UpdaterFile.
        const std::filesystem::path file = dir_ / "site" / "update" / product_.UpdaterFile;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the \r\n and \n endings of the cases exactly as written. The temporary
        // stream closes at the end of the statement, so the page is complete before a check asks
        // for it.
        std::ofstream(file, std::ios::binary) << text;
    }
    // The id lives in the machine hive, apart from the settings under key_. It has to be stored
    // before Start, since the tests read it from the updater straight after loading.
    void StoreComputerId() {
        platform::TRegistry machine(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("\\Software\\Quessel\\", true));
        machine.WriteString("ComputerID", kStoredId);
    }

    // Replaces any earlier updater. The state handler is attached before Loaded, so states told
    // during loading would be recorded too.
    TZELTrayUpdater& Start(std::vector<std::string> arguments = {}) {
        updater_ = std::make_unique<TZELTrayUpdater>(
            TUpdaterEnvironment{&product_, std::move(arguments), dir_ / "program"});
        updater_->OnUpddateChecking = [this](E_LastUpdateState state) { states_.push_back(state); };
        updater_->Loaded();
        return *updater_;
    }
    // A forced check, until its outcome.
    E_LastUpdateState Check() {
        // Emptied first, so the two states awaited belong to this check: LUS_Started and then the
        // outcome. CheckForUpdate only begins the work, and the outcome arrives while events are
        // being processed.
        states_.clear();
        EXPECT_TRUE(updater_->CheckForUpdate(true));
        EXPECT_TRUE(test::RunEventsUntil([this] { return states_.size() >= 2; }));
        EXPECT_EQ(states_.front(), LUS_Started);
        return states_.back();
    }
    // Opens the registry afresh on each call and so sees what the updater has written since. A
    // missing key gives nullopt.
    std::optional<std::string> StoredString(const char* name) {
        platform::TRegistry registry;
        if (!registry.OpenKeyReadOnly(key_)) return std::nullopt;
        return registry.ReadString(name);
    }
    bool LastCheckStored() {
        platform::TRegistry registry;
        return registry.OpenKeyReadOnly(key_) && registry.ValueExists("NetUpdate_LastCheck");
    }

    // Declared before updater_, which is given a pointer to it, so that it is destroyed after the
    // updater.
    TZelProduct product_;
    std::string key_;
    std::unique_ptr<TZELTrayUpdater> updater_;
    std::vector<E_LastUpdateState> states_;
};

TEST_F(ZelTrayUpdaterTest, PageVersionAgainstTheInstalledOne) {
    test::FolderWebSite site(dir_ / "site");
    ServeSite(site.Address());
    Start();
    struct Case {
        const char* Page;
        E_LastUpdateState State;
        const char* Online;
    };
    const Case cases[] = {
        {"5.0.1.10\r\n", LUS_UpdateAvailable, "5.0.1.10"},
        {"\r\n5.0.1.2\t2026/12/01 10:00:00\r\n5.0.1.1\r\n", LUS_UpToDate, "5.0.1.2"},
        {"5.0.0.9\n", LUS_UpToDate, "5.0.0.9"},
        {"5000000=Pelvor 5.0\n", LUS_UpToDate, "5.0.0.0"},
        {"5010000=Pelvor 5.1\n", LUS_UpdateAvailable, "5.1.0.0"},
    };
    for (const Case& c : cases) {
        WritePage(c.Page);
        EXPECT_EQ(Check(), c.State) << c.Page;
        TSoftwareObject& software = *updater_->Software();
        EXPECT_EQ(software.OnlineVersion(), c.Online) << c.Page;
        EXPECT_EQ(software.LastServerResponse(), "HTM file read OK");
        EXPECT_EQ(StoredString("LastWebVersion"), c.Online) << c.Page;
        EXPECT_TRUE(LastCheckStored());
    }
}

// The response text tells whether the page could be read, the state whether a version was found.
// Blank lines and an HTML page are therefore "read OK" and still end as LUS_ServerNotReachable,
// while an empty page already counts as a read error. None of these outcomes stores a version or a
// check time.
TEST_F(ZelTrayUpdaterTest, NoVersionMeansTheSiteWasNotReached) {
    test::FolderWebSite site(dir_ / "site");
    struct Case {
        std::string Site;
        const char* Page; // null: no file on the site
        const char* Response;
    };
    const Case cases[] = {
        {site.Address(), nullptr, "HTM file read ERROR"},   // 404 page
        {site.Address(), "", "HTM file read ERROR"},        // empty page
        {site.Address(), "\r\n  \r\n", "HTM file read OK"}, // blank lines
        {site.Address(), "<html><body>Welcome</body></html>\n", "HTM file read OK"},
        {test::RefusingAddress(), nullptr, "HTM file read ERROR"},
    };
    Start();
    for (const Case& c : cases) {
        // The updater is already running, so the test relies on the site address being looked up
        // at each check.
        ServeSite(c.Site);
        // Removes the previous case's page, which would otherwise be served to a case without one.
        // A folder that does not exist is no error for remove_all.
        std::filesystem::remove_all(dir_ / "site" / "update");
        if (c.Page) WritePage(c.Page);
        EXPECT_EQ(Check(), LUS_ServerNotReachable) << (c.Page ? c.Page : "(missing)");
        EXPECT_EQ(updater_->Software()->LastServerResponse(), c.Response);
        EXPECT_FALSE(StoredString("LastWebVersion"));
        EXPECT_FALSE(LastCheckStored());
    }
}

TEST_F(ZelTrayUpdaterTest, SetUpReadsTheStoredValues) {
    {
        // The inner scope closes this registry object before the updater reads the same key.
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key_, true));
        registry.WriteString("LastWebVersion", "5.0.1.9");
        registry.WriteInteger("Lng_LangId", 1036);
    }
    StoreComputerId();
    TZELTrayUpdater& updater = Start();
    ASSERT_NE(updater.Software(), nullptr);
    EXPECT_EQ(updater.Software()->Version(), "5.0.1.2");
    // The version found by an earlier run is available before any check is made.
    EXPECT_EQ(updater.Software()->OnlineVersion(), "5.0.1.9");
    // The language id is stored as an integer but handed out as text.
    EXPECT_EQ(updater.AppLang(), "1036");
    EXPECT_FALSE(updater.OSLang().empty());
    EXPECT_EQ(updater.ComputerGUID(), kStoredId);

    // Without a product no software object is created, and even a forced check is refused, so
    // callers must test Software() for null.
    TZELTrayUpdater unknown(TUpdaterEnvironment{nullptr, {}, {}});
    unknown.Loaded();
    EXPECT_EQ(unknown.Software(), nullptr);
    EXPECT_FALSE(unknown.CheckForUpdate(true));
}

TEST_F(ZelTrayUpdaterTest, AutomaticChecksWaitForThePollPeriod) {
    StubWebSite stub;
    ServeSite(stub.Address());
    stub.Answer("/update/" + product_.UpdaterFile, StubWebSite::Reply("200 OK", "5.0.1.2\n"));
    TZELTrayUpdater& updater = Start();
    TSoftwareObject& software = *updater.Software();
    // The first run stores the time and waits a period.
    EXPECT_FALSE(updater.CheckForUpdate(false));
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKeyReadOnly(key_));
        EXPECT_EQ(registry.ReadInteger("Gen_PollPeriodDays"), 7u);
    }
    // Writes to the same key behind the running updater's back, which works because the last check
    // time is read again at each call.
    TUpdateCheckStore store(key_);
    // Times count in days: 6 days is short of the 7 day period, so no check and no request is
    // made. The 8 days further down exceed it.
    store.SetLastCheck(Now() - 6);
    EXPECT_FALSE(updater.CheckForUpdate(false));
    EXPECT_TRUE(stub.Requests().empty());
    EXPECT_EQ(software.LastUpdateState(), LUS_NeverDone);

    store.SetLastCheck(Now() - 8);
    states_.clear();
    EXPECT_TRUE(updater.CheckForUpdate(false));
    // Each check adds two states, the start and the outcome, hence the totals 2, 4 and 6 as the
    // test goes on.
    ASSERT_TRUE(test::RunEventsUntil([this] { return states_.size() >= 2; }));
    EXPECT_EQ(states_.back(), LUS_UpToDate);
    EXPECT_FALSE(software.Forced());

    // Every use: a check each time.
    software.SetPollPeriod(0);
    EXPECT_TRUE(updater.CheckForUpdate(false));
    ASSERT_TRUE(test::RunEventsUntil([this] { return states_.size() >= 4; }));

    // A forced check does not wait for the period.
    software.SetPollPeriod(30);
    // The check before has only just finished, so with a 30 day period the automatic one is
    // refused and only the forced one runs.
    EXPECT_FALSE(updater.CheckForUpdate(false));
    EXPECT_TRUE(updater.CheckForUpdate(true));
    ASSERT_TRUE(test::RunEventsUntil([this] { return states_.size() >= 6; }));
    EXPECT_TRUE(software.Forced());
}

// With no stored id the usage address is empty and nothing but the page is fetched. The second
// check gives a stray request time to reach the stub before the list is examined.
TEST_F(ZelTrayUpdaterTest, NoUsageRequestWithoutAStoredComputerId) {
    StubWebSite stub;
    ServeSite(stub.Address());
    const std::string page = "/update/" + product_.UpdaterFile;
    stub.Answer(page, StubWebSite::Reply("200 OK", "5.0.1.2\n"));
    Start();
    EXPECT_EQ(updater_->ComputerGUID(), "");
    EXPECT_EQ(updater_->Software()->WebHit(), "");
    EXPECT_EQ(Check(), LUS_UpToDate);
    EXPECT_EQ(Check(), LUS_UpToDate);
    // The space after the path is part of the comparison, so a page request with a query added
    // would fail as well.
    for (const std::string& request : stub.Requests())
        EXPECT_TRUE(request.starts_with("GET " + page + " ")) << request;
}

TEST_F(ZelTrayUpdaterTest, UsageRequestIsEncodedAndSentOncePerRun) {
    StubWebSite stub;
    ServeSite(stub.Address());
    const std::string page = "/update/" + product_.UpdaterFile;
    stub.Answer(page, StubWebSite::Reply("200 OK", "5.0.1.2\n"));
    stub.Answer("/zel_updater/", StubWebSite::Reply("200 OK", "thanks"));
    // The space, the & and the + each have a meaning of their own in a query, so a name sent
    // unencoded would be cut short or altered.
    product_.ProductName = "Pelvor & Co Manager+";
    StoreComputerId();
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key_, true));
        registry.WriteInteger("Lng_LangId", 1036);
    }
    Start();
    const auto hits = [&] {
        return std::count_if(
            stub.Requests().begin(), stub.Requests().end(),
            [](const std::string& r) { return r.starts_with("GET /zel_updater/"); });
    };
    EXPECT_EQ(Check(), LUS_UpToDate);
    // The usage request travels apart from the page check and may arrive after its outcome, so it
    // is awaited separately.
    ASSERT_TRUE(test::RunEventsUntil([&] { return hits() == 1; }));
    const std::string hit =
        *std::find_if(stub.Requests().begin(), stub.Requests().end(),
                      [](const std::string& r) { return r.starts_with("GET /zel_updater/"); });
    // The query runs from behind the '?' to the last space, the one before the protocol version in
    // the request line.
    const std::string query = hit.substr(hit.find('?') + 1, hit.rfind(' ') - hit.find('?') - 1);
    // Searching from the name onwards, the first space, & or + must be the & that opens the next
    // field. A raw one inside the product name would be found earlier.
    EXPECT_EQ(query.find_first_of(" &+", query.find("product_name=")), query.find("&id_computer="));
    const QUrlQuery parsed(QString::fromStdString(query));
    EXPECT_EQ(parsed.queryItemValue("product_name", QUrl::FullyDecoded).toStdString(),
              "Pelvor & Co Manager+");
    EXPECT_EQ(parsed.queryItemValue("id_computer", QUrl::FullyDecoded).toStdString(), kStoredId);
    EXPECT_EQ(parsed.queryItemValue("product_id").toStdString(),
              std::to_string(product_.ProductID));
    EXPECT_EQ(parsed.queryItemValue("language_app").toStdString(), "1036");
    EXPECT_EQ(parsed.queryItemValue("version").toStdString(), "5.0.1.2");
    const QStringList keys = [&] {
        QStringList names;
        for (const auto& [key, value] : parsed.queryItems())
            names << key;
        return names;
    }();
    // Fixes the names and the order of the fields. For language_os this is the only check, as its
    // value depends on the machine running the test.
    EXPECT_EQ(keys, (QStringList{"product_name", "id_computer", "product_id", "language_os",
                                 "language_app", "version"}));

    // A second check in the same run sends no second request.
    EXPECT_EQ(Check(), LUS_UpToDate);
    // The extra round processes more events, so a late second request would have arrived before
    // the count.
    EXPECT_EQ(Check(), LUS_UpToDate);
    EXPECT_EQ(hits(), 1);
}

// The switch acts while the updater loads, so the file can be read directly after Start without
// waiting for events. A line with the installed version goes on top and the old line stays below
// it byte for byte. The time after the new version is left unchecked because it varies.
TEST_F(ZelTrayUpdaterTest, TheCoSwitchPutsTheVersionIntoTheUpdateFile) {
    const std::filesystem::path file = dir_ / "program" / product_.UpdaterFile;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "5.0.1.1\t2026/11/01 08:00:00\r\n";
    Start({"-co"});
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().starts_with("5.0.1.2\t")) << text.str();
    EXPECT_TRUE(text.str().ends_with("\r\n5.0.1.1\t2026/11/01 08:00:00\r\n")) << text.str();

    // Deleted first, so that a file found afterwards could only come from the second start.
    std::filesystem::remove(file);
    Start({"/co"}); // a path, not the switch
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace zel_tray_updater_test
} // namespace pelvor
