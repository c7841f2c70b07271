/*
 * Runs scripts/extract_catalogue.py over source folders and loads the catalogue it writes through
 * TLocaliser, so the script's output and the loader are tested against each other. The fixture
 * gives each test its own folder under the temp directory and points the program's exe and config
 * folders into it. One test extracts from small made-up sources, the other from the project's real
 * foundation folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/localiser.h"

namespace pelvor {
namespace catalogue_extraction_test {

namespace fs = std::filesystem;

// Goes two levels up from the test data folder. PELVOR_TEST_DATA_DIR must not end in a slash,
// since the first parent_path() would then drop only the slash.
const fs::path kSourceRoot = fs::path(PELVOR_TEST_DATA_DIR).parent_path().parent_path();

class CatalogueExtractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("pelvor_catalogue_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "src" / "sub");
        fs::create_directories(root_ / "exe");
        setenv("PELVOR_EXE_DIR", (root_ / "exe").c_str(), 1);
        setenv("PELVOR_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PELVOR_EXE_DIR");
        unsetenv("PELVOR_CONFIG_HOME");
        fs::remove_all(root_);
    }

    // Runs the build step over `roots` and loads its output as the master file.
    void Extract(const std::vector<fs::path>& roots, TLocaliser& localiser) {
        const fs::path output = root_ / "out" / "Manager_original.ini";
        std::string command = "python3 '" +
                              (kSourceRoot / "scripts/extract_catalogue.py").string() +
                              "' --output '" + output.string() + "' --revision 7";
        for (const fs::path& root : roots)
            command += " '" + root.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        localiser.set_auto_load(false);
        // load_original answers the path it loaded, so an equal path is the sign of success.
        ASSERT_EQ(localiser.load_original(output.string()), output.string());
    }

    fs::path root_;
};

TEST_F(CatalogueExtractionTest, CollectsTranslatedAndLoggedLiterals) {
    std::ofstream(root_ / "src" / "a.cpp") << R"cpp(
        // localise_string("in a comment")
        std::string localise_string(std::string_view english);
        void f() {
            show(localise_string("Burn!"));
            show(pelvor::localise_string("Line one\n" "line \"two\""));
            show(localise_string(u8"caf\u00e9"));
            show(localise_string(name)); // not a literal
            AddLog(LK_INFO, "Drive ready");
            AddLogFmtFrom(this, LK_ERROR, "Code %.2x", code);
            log.AddLog(LK_HINT, "Hint text");
            show(localise_string("Burn!"));
            const char* s = "localise_string(\"inside a string\")";
            char c = '"';
        }
    )cpp";
    std::ofstream(root_ / "src" / "sub" / "b.h")
        << "inline auto t = localise_string(R\"(raw 'q')\");\n";
    std::ofstream(root_ / "src" / "sub" / "notes.txt") << "localise_string(\"ignored\")\n";

    TLocaliser localiser;
    Extract({root_ / "src"}, localiser);
    const Tin_code_strings& catalogue = localiser.in_code();
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t i = 0; i < catalogue.Count(); ++i)
        texts.emplace_back(catalogue.Items(i).original(), catalogue.Items(i).tag());
    // Order counts: a.cpp comes before sub/b.h, and texts follow their first use, so the second
    // "Burn!" adds nothing. Texts from the log calls carry the tag "log", and notes.txt is not
    // read.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Burn!", ""},          {"Line one\nline \"two\"", ""}, {"caf\xC3\xA9", ""},
        {"Drive ready", "log"}, {"Code %.2x", "log"},           {"Hint text", "log"},
        {"raw 'q'", ""},
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(localiser.revision(), 7);
    EXPECT_EQ(localiser.file_prefix, "Manager_");
    EXPECT_EQ(localiser.folder_origin, SP_EXELOCATION);
    EXPECT_EQ(catalogue.Items(0).revision(), 7);
}

TEST_F(CatalogueExtractionTest, TheSystemsOwnTextsAreInTheCatalogue) {
    TLocaliser localiser;
    Extract({kSourceRoot / "foundation"}, localiser);
    // These texts are looked up in the real sources, so rewording one there means changing it
    // here.
    for (const char* text : {"Log session start", "hours", "Kb.", "Total Physical Memory : %s",
                             "[x] %s", "Translation file %s is not a valid translation file"})
        EXPECT_NE(localiser.in_code().Find(text), nullptr) << text;
}

} // namespace catalogue_extraction_test
} // namespace pelvor
