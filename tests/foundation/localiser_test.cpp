/*
 * Runs the localiser against real files in a temporary folder, from the folder scan and the choice
 * of a language to translated texts, saved files and a switch under load. The fixture gives each
 * test its own language, executable and configuration folders and a German user. A typical test
 * writes translation files, builds a configured localiser, calls Initialise to scan the folder,
 * then selects a file and compares what the localiser or the free translate call returns. The
 * choice stored in the registry links one start to the next, so some tests write it beforehand and
 * others read it afterwards.
 */
#include "foundation/localiser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/format.h"
#include "foundation/localisation_text.h"
#include "foundation/localise_string.h"
#include "foundation/unicode_ini_file.h"
#include "platform/registry.h"

namespace pelvor {
namespace localiser_test {

namespace fs = std::filesystem;

// One text of a translation file. WriteTranslation gives each English text revision 158, so a
// locale_rev of 158 is up to date and 150 marks a translation made for an older text.
struct Translation {
    const char* english;
    const char* locale;
    int locale_rev;
};

// Owns the folders and environment of one test. The helpers share the file prefix, the revision
// 158 and the registry key with Configure; change them together, or the localiser no longer finds
// what the helpers wrote.
class LocaliserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // files.
        root_ = fs::temp_directory_path() /
                ("pelvor_localiser_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, so a folder with the same name may still
        // hold old files.
        fs::remove_all(root_);
        fs::create_directories(root_ / "lang");
        fs::create_directories(root_ / "exe");
        setenv("PELVOR_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("PELVOR_EXE_DIR", (root_ / "exe").c_str(), 1);
        // Tests that let the localiser pick the user's language count on German, 0x0407.
        setenv("LANG", "de_DE.UTF-8", 1);
    }
    void TearDown() override {
        // The variables are removed, not put back to their former values, so a later test that
        // needs LANG must set it itself.
        unsetenv("PELVOR_CONFIG_HOME");
        unsetenv("PELVOR_EXE_DIR");
        unsetenv("LANG");
        fs::remove_all(root_);
    }

    // A localiser configured as the main window configures it, over the test's folders.
    std::unique_ptr<TLocaliser> MakeLocaliser() {
        auto localiser = std::make_unique<TLocaliser>();
        // Configured first, then filled. The order of the texts matters to the tests: Items(0) is
        // "Open" and Items(1) is "Close", and the master file test expects exactly these four.
        Configure(*localiser);
        for (const char* text : {"Open", "Close", "Burn!", "%d files"})
            localiser->in_code().direct_add(text);
        return localiser;
    }
    void Configure(TLocaliser& localiser) {
        localiser.set_revision(158);
        localiser.folder_origin = SP_ABSOLUTE;
        localiser.folder_name = (root_ / "lang").string();
        localiser.file_prefix = "Manager_";
        localiser.reg_key = "\\Software\\Zel\\Pelvor\\5.0\\Manager";
        // Counts the beeps instead of making a sound. The callback holds a pointer to the fixture,
        // so the localiser must not outlive the test.
        localiser.Beep = [this] { ++beeps_; };
    }

    // Builds a translation file key by key rather than through the localiser's own save, so the
    // reading tests do not depend on the writing code. The prefix "Manager_" is added here: the
    // name "fr" gives Manager_fr.ini.
    fs::path WriteTranslation(const std::string& name, std::uint32_t lcid,
                              const std::vector<Translation>& texts,
                              const std::string& comment = "") {
        TUnicodeIniFile ini;
        ini.WriteString("Locale", "Ident", "Zel Unicode localisation file");
        ini.WriteInteger("Locale", "version", 1);
        ini.WriteString("Locale", "loc_name", name);
        ini.WriteString("Locale", "comment", quote_literal(comment));
        ini.WriteString("Locale", "translator_name", "Test");
        ini.WriteInteger("Locale", "lang_code", lcid);
        ini.WriteString("Locale", "flag_file", "flag_" + name + ".png");
        ini.WriteInteger("Global", "Tin_code_string_count", static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The section number is hexadecimal with at least four digits: text 0 goes to
            // 0000_INCODE, text 16 to 0010_INCODE.
            const std::string section = Format("%.4x_INCODE", i);
            ini.WriteString(section, "original", quote_literal(texts[i].english));
            ini.WriteInteger(section, "revision", 158);
            ini.WriteString(section, "locale", quote_literal(texts[i].locale));
            ini.WriteInteger(section, "locale_rev", texts[i].locale_rev);
        }
        const fs::path path = root_ / "lang" / ("Manager_" + name + ".ini");
        // EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(ini.SaveToFile(path));
        return path;
    }

    void WriteRaw(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "lang" / name, std::ios::binary) << bytes;
    }

    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    void StoreRegistryChoice(const std::string& file_name) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\Zel\\Pelvor\\5.0\\Manager", true));
        registry.WriteString("locale_file", file_name);
        ASSERT_TRUE(registry.CloseKey());
    }

    // A key that cannot be opened gives an empty optional, which lets a test tell "nothing
    // remembered" from a stored empty name.
    std::optional<std::string> RegistryChoice() {
        platform::TRegistry registry;
        if (!registry.OpenKeyReadOnly("\\Software\\Zel\\Pelvor\\5.0\\Manager")) return {};
        return registry.ReadString("locale_file");
    }

    fs::path root_;
    int beeps_ = 0;
};

// Names in the order of the localiser's list, which the scan test expects to be de before fr
// although fr was written first.
std::vector<std::string> FileNames(TLocaliser& localiser) {
    std::vector<std::string> names;
    localiser.enum_locales([&](TLocale_file& f, bool) { names.push_back(f.file_name()); });
    return names;
}

TEST_F(LocaliserTest, TranslatesOnlyUpToDateTexts) {
    EXPECT_EQ(localise_string("Open"), "Open"); // no localiser yet
    WriteTranslation("fr", 0x040C,
                     {{"Open", "Ouvrir", 158},
                      {"Close", "Fermer", 150},
                      {"%d files", "%s fichiers", 158},
                      {"Unknown", "Inconnu", 158}});
    auto localiser = MakeLocaliser();
    // With automatic loading off, Initialise leaves the selection empty and the test makes each
    // choice itself.
    localiser->set_auto_load(false);
    localiser->Initialise();
    ASSERT_TRUE(localiser->locale_files().Select("Manager_fr.ini"));

    const struct {
        const char* english;
        const char* shown;
    } cases[] = {
        {"Open", "Ouvrir"},       // up to date
        {"Close", "Close"},       // made for an older English text
        {"%d files", "%d files"}, // placeholders differ
        {"Burn!", "Burn!"},       // no translation
        {"Unknown", "Unknown"},   // not in the catalogue: never added
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // The free call and the method must agree, as the first localiser serves both.
        EXPECT_EQ(localise_string(c.english), c.shown);
        EXPECT_EQ(localiser->localise(c.english), c.shown);
    }
    EXPECT_EQ(localiser->in_code().Find("Unknown"), nullptr);

    // A second localiser does not take over the translate call.
    {
        TLocaliser second;
        EXPECT_EQ(localise_string("Open"), "Ouvrir");
    }
    localiser->locale_files().set_selected(nullptr);
    EXPECT_EQ(localise_string("Open"), "Open");
    // French is selected again so that the English result after reset comes from the destroyed
    // localiser and not from the empty selection above.
    localiser->locale_files().Select("Manager_fr.ini");
    localiser.reset();
    EXPECT_EQ(localise_string("Open"), "Open");
}

TEST_F(LocaliserTest, ScanKeepsValidFilesAndSurvivesUnreadableOnes) {
    WriteTranslation("fr", 0x040C, {});
    WriteTranslation("de", 0x0407, {});
    WriteRaw("Manager_tiny.ini", "\xFF\xFE[\0L\0]\0");
    // Each rejected file has a single flaw: here the identification text is wrong while the
    // version is good, and below it is the other way round. The padding of 100 characters rules
    // out a short file as the reason.
    TUnicodeIniFile wrong;
    wrong.WriteString("Locale", "Ident", "Another file kind");
    wrong.WriteInteger("Locale", "version", 1);
    wrong.WriteString("Locale", "padding", std::string(100, 'x'));
    wrong.SaveToFile(root_ / "lang" / "Manager_wrong.ini");
    TUnicodeIniFile unversioned;
    unversioned.WriteString("Locale", "Ident", "Zel Unicode localisation file");
    unversioned.WriteInteger("Locale", "version", 0);
    unversioned.WriteString("Locale", "padding", std::string(100, 'x'));
    unversioned.SaveToFile(root_ / "lang" / "Manager_v0.ini");
    // A link to nowhere and a folder both match the name pattern; the scan has to pass over them
    // and still list the good files.
    fs::create_symlink(root_ / "nowhere.ini", root_ / "lang" / "Manager_broken.ini");
    fs::create_directory(root_ / "lang" / "Manager_folder.ini");
    // A valid translation, renamed because the helper always adds "Manager_". Only its prefix
    // keeps it out of the list.
    WriteTranslation("x", 0x0409, {});
    fs::rename(root_ / "lang" / "Manager_x.ini", root_ / "lang" / "Other_x.ini");

    auto localiser = MakeLocaliser();
    bool parsed = false;
    localiser->OnLocaleFilesParsed = [&] { parsed = true; };
    localiser->Initialise();
    EXPECT_TRUE(parsed);
    EXPECT_EQ(FileNames(*localiser),
              (std::vector<std::string>{"Manager_de.ini", "Manager_fr.ini"}));
    // No registry choice: the user's language (LANG=de_DE) is selected.
    ASSERT_NE(localiser->selected(), nullptr);
    EXPECT_EQ(localiser->selected()->file_name(), "Manager_de.ini");
    EXPECT_EQ(localiser->selected_LCID(), 0x0407u);
    // The automatic choice is also remembered, so the next start finds it in the registry.
    EXPECT_EQ(RegistryChoice(), "Manager_de.ini");
}

TEST_F(LocaliserTest, SelectsByNameOrLcid) {
    WriteTranslation("fr", 0x040C, {});
    WriteTranslation("de", 0x0407, {});
    auto localiser = MakeLocaliser();
    localiser->set_auto_load(false);
    localiser->Initialise();
    TLocale_files& files = localiser->locale_files();
    EXPECT_EQ(localiser->selected(), nullptr);

    std::vector<std::string> changes;
    // The handler gets a null pointer when the selection is cleared.
    localiser->OnLocaleFileChanged = [&](TLocale_file* f) {
        changes.push_back(f ? f->file_name() : "none");
    };
    // File names are compared without regard to case.
    EXPECT_TRUE(files.Select("MANAGER_FR.INI"));
    EXPECT_TRUE(files.Select("Manager_fr.ini")); // already selected: no event
    EXPECT_FALSE(files.Select("Manager_it.ini"));
    EXPECT_TRUE(files.Select(0x0407u));
    EXPECT_TRUE(files.Select(std::uint32_t{0})); // the user's: German, already selected
    EXPECT_FALSE(files.Select(0x0411u));
    // Six calls, two events: a repeated choice and a failed search both leave the selection as it
    // was, and neither is announced.
    EXPECT_EQ(changes, (std::vector<std::string>{"Manager_fr.ini", "Manager_de.ini"}));
    EXPECT_EQ(RegistryChoice(), std::nullopt); // auto_load off: nothing remembered

    // A file that is not valid is skipped even with the right LCID.
    files.loc_files(1).SetValid(false);
    // Clearing the selection also sets up the refusal check below, which must end with nothing
    // selected.
    files.set_selected(nullptr);
    EXPECT_FALSE(files.Select(0x040Cu));

    // The change may be refused.
    localiser->OnLocaleFileChanging = [](TLocale_file*, TLocale_file*, bool& allowed) {
        allowed = false;
    };
    // The result tells that a matching file was found, not that it became the selected one.
    EXPECT_TRUE(files.Select(0x0407u));
    EXPECT_EQ(localiser->selected(), nullptr);
}

TEST_F(LocaliserTest, RegistryChoiceWinsAndUnknownNameSelectsNothing) {
    WriteTranslation("fr", 0x040C, {});
    WriteTranslation("de", 0x0407, {});
    // Stored before the localiser starts, in a different case from the file on disk. The user's
    // language is German, so a French selection can only come from the registry.
    StoreRegistryChoice("manager_FR.ini");
    auto localiser = MakeLocaliser();
    localiser->Initialise();
    ASSERT_NE(localiser->selected(), nullptr);
    EXPECT_EQ(localiser->selected()->file_name(), "Manager_fr.ini");

    StoreRegistryChoice("Manager_gone.ini");
    std::optional<std::string> failed;
    localiser->OnAutoLoadFailed = [&](const std::string& name) { failed = name; };
    // The switch reads the registry again; the name stored just above matches no file and is
    // handed to OnAutoLoadFailed.
    localiser->HotLanguageSwitch();
    EXPECT_EQ(localiser->selected(), nullptr); // no fall-back to the user's German
    EXPECT_EQ(failed, "Manager_gone.ini");
}

TEST_F(LocaliserTest, HeaderIsReadFromTheLocaleSectionWithinTheFirstBlock) {
    // The comment holds the text flag_file= and is written ahead of the real key, so a plain
    // search for the key name would hit the comment first.
    const fs::path tricky = WriteTranslation("fr", 0x040C, {}, "see flag_file=evil.png");
    TLocale_file file(nullptr);
    ASSERT_TRUE(file.Load(tricky.string()));
    EXPECT_EQ(file.flag_file(), "flag_fr.png");
    EXPECT_EQ(file.comment(), "see flag_file=evil.png");
    EXPECT_EQ(file.LCID(), 0x040Cu);
    EXPECT_EQ(file.Display_string(), "fr - Test");
    // The flag's full path is formed with the folder of the translation file.
    EXPECT_EQ(file.FQflag_file(), (root_ / "lang" / "flag_fr.png").string());

    TUnicodeIniFile late;
    // 2100 characters take 4200 bytes in UTF-16, which pushes the Locale section so far back that
    // Load does not find it and returns false.
    late.WriteString("Padding", "text", std::string(2100, 'x'));
    late.WriteString("Locale", "Ident", "Zel Unicode localisation file");
    late.WriteInteger("Locale", "version", 1);
    late.SaveToFile(root_ / "lang" / "Manager_late.ini");
    TLocale_file late_file(nullptr);
    EXPECT_FALSE(late_file.Load((root_ / "lang" / "Manager_late.ini").string()));
    EXPECT_FALSE(late_file.Valid());
}

TEST_F(LocaliserTest, SavedTranslationReadsBackByteExact) {
    auto localiser = MakeLocaliser();
    localiser->localisation_contact = "translators@example.org";
    // 0x040C is 1036 in decimal, the form in which lang_code appears in the saved file. Language,
    // country and code page are derived from it, and the country goes into the file names.
    std::unique_ptr<TLocale_file> file = localiser->build_translation_file(0x040C);
    EXPECT_EQ(file->file_name(), "Manager_France.ini");
    EXPECT_EQ(file->flag_file(), "flag_France.png");
    EXPECT_EQ(file->english_language_name(), "French (France)");
    EXPECT_EQ(file->code_page(), 1252);
    auto& open = localiser->in_code().Items(0);
    // A line break and quotes inside the text put the quoting to work: the codes #13#10 stand
    // between two quoted pieces, and each inner quote is doubled.
    open.set_locale("Ouvrir\r\n'vite'");
    // Without a revision equal to that of the English text, the reader below would treat the
    // translation as out of date and return "Open".
    open.set_locale_rev(158);
    // This text gets a tag but no translation, so its section goes straight from revision to tag.
    localiser->in_code().Items(1).set_tag("log");
    ASSERT_TRUE(file->Save());
    EXPECT_FALSE(localiser->Modified());

    const fs::path path = root_ / "lang" / "Manager_France.ini";
    std::ifstream in(path, std::ios::binary);
    const std::string first{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(first.starts_with("\xFF\xFE"));
    // Reading and writing again gives the same bytes.
    auto reader = MakeLocaliser();
    ASSERT_TRUE(reader->load_translation_file(path.string()));
    EXPECT_EQ(reader->localise("Open"), "Ouvrir\r\n'vite'");
    const auto reread = TUnicodeIniFile::LoadFromFile(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->ToUtf16Bytes(), first);

    // An independent UTF-16 reader sees the same text.
    const std::string command = "iconv -f UTF-16 -t UTF-8 '" + path.string() + "'";
    // A result from iconv guards against an error that the program's own reader and writer share
    // and that would cancel out in a round trip.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    // The exit status also catches a system where iconv is absent or rejects the file.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(text, reread->ToText());
    EXPECT_NE(text.find("[Locale]\r\nIdent=Zel Unicode localisation file\r\nversion=1\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("lang_code=1036\r\nflag_file=flag_France.png\r\n"), std::string::npos);
    EXPECT_NE(text.find("[0000_INCODE]\r\noriginal='Open'\r\nrevision=158\r\nlocale='Ouvrir'#13#10'"
                        "''vite'''\r\nlocale_rev=158\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[0001_INCODE]\r\noriginal='Close'\r\nrevision=158\r\ntag='log'\r\n"),
              std::string::npos);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "lang"), fs::directory_iterator()), 1);
}

TEST_F(LocaliserTest, MasterFileExportAndReload) {
    auto localiser = MakeLocaliser();
    // The /co switch makes Initialise write the master file and beep once.
    localiser->command_line = {"pelvor-manager", "/co"};
    std::vector<std::string> saved;
    localiser->OnFileSaved = [&](const std::string& name) { saved.push_back(name); };
    localiser->Initialise();
    EXPECT_EQ(beeps_, 1);
    const fs::path master = root_ / "lang" / "Manager_original.ini";
    EXPECT_EQ(saved, (std::vector<std::string>{master.string()}));
    ASSERT_TRUE(fs::exists(master));

    // Beside the executable it becomes the catalogue of the next start.
    fs::copy_file(master, root_ / "exe" / "Manager_original.ini");
    // Nothing is configured on this localiser, so the revision, prefix, folder origin and texts
    // checked below have to come from the copied file.
    TLocaliser next;
    next.Beep = [] {};
    next.Initialise();
    EXPECT_EQ(next.revision(), 158);
    EXPECT_EQ(next.file_prefix, "Manager_");
    EXPECT_EQ(next.folder_origin, SP_ABSOLUTE);
    EXPECT_EQ(next.in_code().Count(), 4u);
    EXPECT_NE(next.in_code().Find("%d files"), nullptr);
    EXPECT_EQ(next.GetAllOriginalFiles().size(), 1u);
}

// A language switch on the owning thread while other threads translate: readers see either
// language, never a torn catalogue. Meant to run under ThreadSanitizer as well.
TEST_F(LocaliserTest, LanguageSwitchWhileOtherThreadsTranslate) {
    WriteTranslation("fr", 0x040C, {{"Open", "Ouvrir", 158}, {"Close", "Fermer", 158}});
    WriteTranslation("de", 0x0407, {{"Open", "Öffnen", 158}, {"Close", "Schließen", 158}});
    auto localiser = MakeLocaliser();
    localiser->set_auto_load(false);
    localiser->Initialise();

    std::atomic<bool> stop{false};
    // The threads only count wrong results; the check waits until they have been joined.
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string open = localise_string("Open");
                // English is a legal result too: no file is selected when the threads start.
                // Anything else would be a mixed or damaged text.
                if (open != "Open" && open != "Ouvrir" && open != "Öffnen") ++bad;
            }
        });
    }
    // Even rounds select German and odd rounds French, but each round ends in French, which makes
    // the final check for "Fermer" independent of the timing.
    for (int i = 0; i < 20; ++i) {
        localiser->locale_files().Select(i % 2 ? 0x040Cu : 0x0407u);
        localiser->HotLanguageSwitch();
        localiser->locale_files().Select(0x040Cu);
    }
    // Must come before the joins, as the readers loop until they see it. The joins in turn keep
    // the localiser alive for as long as a thread may call it.
    stop = true;
    for (auto& thread : readers)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(localise_string("Close"), "Fermer");
}

} // namespace localiser_test
} // namespace pelvor
