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
    std::vector<std::pair<std::string, std::string>> Rows() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < about_.VersionList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = about_.VersionList()->topLevelItem(i);
            rows.emplace_back(row->text(0).toStdString(), row->text(1).toStdString());
        }
        return rows;
    }
    TFrm_About about_;
};

TEST_F(AboutTest, ListsTheFamilysProgramsAndTheMediaLibraries) {
    const std::filesystem::path family = dir_ / "programs" / "Zel" / "Pelvor" / "5";
    std::filesystem::create_directories(family);
    for (const char* name : {"Dastrel.exe", "Selmora.exe"})
        std::ofstream(family / name) << "program";
    about_.SetVersionReader([](const std::string& file, std::string& text) {
        if (FileNamePart(file) != "Dastrel.exe") return false;
        text = "5,0,12,3";
        return true;
    });
    about_.show();
    const std::string own = FileNamePart(GetModuleFileNameStr());
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::string>>{
                          {own, "none"}, // not installed: the running program itself
                          {"Dastrel.exe", "5.0.12.3"},
                          {"Selmora.exe", "none"},
                          {"Fennock.exe", "file not found"},
                          {"libavcodec", "none"},
                          {"libavformat", "none"},
                          {"libavutil", "none"},
                      }));
    EXPECT_EQ(about_.VersionList()->headerItem()->text(0), "File");
    EXPECT_EQ(about_.VersionList()->headerItem()->text(1), "Version");
    EXPECT_EQ(about_.NameLabel()->text().toStdString(),
              RunningProduct().ProductNameWithVersion(false));
    about_.hide();

    // Each showing fills the list again, with what the media binding reports.
    about_.SetLibraryVersion([](const std::string& library) -> std::optional<std::string> {
        if (library == "libavutil") return "57.28.100";
        return std::nullopt;
    });
    about_.show();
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
