// The about box over a family folder made by the test.
#include <QLabel>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/dialogs/frm_about.h"
#include "foundation/path_names.h"
#include "foundation/sibling_programs.h"
#include "foundation/version_info.h"
#include "foundation/zel_product.h"
#include "platform/registry.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace frm_about_test {

class AboutTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
    }
    // Reads the version list top to bottom as pairs of column 0 (file) and column 1 (version), so
    // that a test can compare the whole list, order included, in one expectation.
    std::vector<std::pair<std::string, std::string>> Rows() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < about_.VersionList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = about_.VersionList()->topLevelItem(i);
            rows.emplace_back(row->text(0).toStdString(), row->text(1).toStdString());
        }
        return rows;
    }
    // Returns void because ASSERT_TRUE leaves a function with a plain return. A failure here
    // therefore ends this helper but not the test that called it.
    static void SetFamilyValue(const std::string& name, const std::string& value) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Zel", true));
        registry.WriteString(name, value);
        ASSERT_TRUE(registry.CloseKey());
    }
    TFrm_About about_;
};

TEST_F(AboutTest, ListsTheProgramsTheFamilyKeyNamesAndTheMediaLibraries) {
    const std::filesystem::path programs = dir_ / "programs";
    std::filesystem::create_directories(programs);
    // The burn engine exists as a file, while the settings program is only named in the registry
    // below. That difference gives one row a version and the other "file not found".
    std::ofstream(programs / "burn-engine") << "program";
    SetFamilyValue(kBurnEngineValue, (programs / "burn-engine").string());
    SetFamilyValue(kSettingsProgramValue, (programs / "settings-program").string());
    // Answers for burn-engine alone, in the comma form that the list must show with dots: 5,0,12,3
    // becomes 5.0.12.3. The running program gets false and so reads "none".
    about_.SetVersionReader([](const std::string& file, std::string& text) {
        if (FileNamePart(file) != "burn-engine") return false;
        text = "5,0,12,3";
        return true;
    });
    about_.show();
    const std::string own = FileNamePart(GetModuleFileNameStr());
    // EraseProgram has no value in the family key, and the libraries read "none" because no source
    // for their versions has been set yet.
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::string>>{
                          {own, "none"}, // not installed: the running program itself
                          {"burn-engine", "5.0.12.3"},
                          {"settings-program", "file not found"},
                          {"EraseProgram", "not configured"},
                          {"libavcodec", "none"},
                          {"libavformat", "none"},
                          {"libavutil", "none"},
                      }));
    EXPECT_EQ(about_.VersionList()->headerItem()->text(0), "File");
    EXPECT_EQ(about_.VersionList()->headerItem()->text(1), "Version");
    EXPECT_EQ(about_.NameLabel()->text().toStdString(),
              RunningProduct().ProductNameWithVersion(false));
    // A widget that is already visible gets no new show event from show(), so the box is hidden
    // before it is shown again.
    about_.hide();

    // Each showing fills the list again, with what the media binding reports.
    about_.SetLibraryVersion([](const std::string& library) -> std::optional<std::string> {
        if (library == "libavutil") return "57.28.100";
        return std::nullopt;
    });
    about_.show();
    // Seven rows again and not fourteen: the second fill replaces the rows of the first.
    EXPECT_EQ(Rows().size(), 7u);
    EXPECT_EQ(Rows().back(), (std::pair<std::string, std::string>{"libavutil", "57.28.100"}));
    about_.hide();
}

TEST_F(AboutTest, NoticesNameTheLibrariesOfThisBuildWithTheirLicences) {
    about_.Refresh();
    const QString notices = about_.Notices()->toHtml();
    for (const char* part :
         {"libavcodec", "libavformat", "libavutil", "Qt",
          "file:///usr/share/common-licenses/LGPL-2.1", "file:///usr/share/common-licenses/LGPL-3"})
        EXPECT_TRUE(notices.contains(part)) << part;
    EXPECT_FALSE(notices.contains("Mozilla"));
}

} // namespace frm_about_test
} // namespace pelvor
