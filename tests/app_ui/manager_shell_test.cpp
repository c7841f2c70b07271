// The application shell: the program starts and ends cleanly, the main window holds the
// configured localiser, and the start-up registrations hand work to the event loop.
#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "app/ui/application_setup.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/startup_registrations.h"
#include "foundation/localisation_text.h"
#include "foundation/localise_string.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/zel_product.h"
#include "platform/registry.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

// Checks the shell at two levels: one test spawns the built program as a child with this process's
// environment and reads its exit status, while the others create the main window or the start-up
// registrations inside the test process. The fixture prepares an exe folder with a lang folder in
// the scratch directory for both. Inside the process nothing turns the event loop by itself, so
// the tests call processEvents at the point where the localiser should start or posted work should
// run.
extern char** environ;

namespace pelvor {
namespace manager_shell_test {

// Serves both as the reg_key named in the master catalogue and as the key under which the test
// stores locale_file; the two have to agree for the chosen language to be found.
constexpr const char* kRegKey = "\\Software\\Zel\\Pelvor\\5.0\\Manager";

class ManagerShellTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        Set("PELVOR_EXE_DIR", dir_ / "exe");
        // Creates both levels at once, since the translation test saves one catalogue in exe and
        // one in exe/lang before any window exists.
        std::filesystem::create_directories(dir_ / "exe" / "lang");
    }
};

TEST_F(ManagerShellTest, ProgramStartsOffscreenAndEndsWithExitCodeZeroOnTerminate) {
    Set("QT_QPA_PLATFORM", "offscreen");
    // SIGTERM is sent at once but stays pending (blocked) until the program has installed
    // its handler, so the test needs no waiting.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    // The attribute only holds the mask; this flag makes posix_spawn apply it. Without it the
    // child would inherit the caller's mask, and an early SIGTERM could end it by the default
    // action.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // argv takes pointers to writable characters, so the path is copied into an array instead of
    // being used as a literal.
    char program[] = PELVOR_MANAGER_EXECUTABLE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, so 0 means success.
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only if the child exited by itself, so this is asserted first. If
    // a signal ended it, WTERMSIG gives the number for the message.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The settings were loaded and saved into the scratch configuration.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "config" / "user.hive"));
}

TEST_F(ManagerShellTest, MainWindowHoldsTheConfiguredLocaliser) {
    TPelvorSettings settings;
    TPelvorProject project(settings);
    TFrm_ManagerMain window(settings, project, {});
    EXPECT_EQ(window.objectName(), "Frm_ManagerMain");
    EXPECT_EQ(window.windowTitle().toStdString(), RunningProduct().ProductNameWithVersion(false));
    EXPECT_NE(window.menuBar(), nullptr);
    EXPECT_NE(window.statusBar(), nullptr);

    TLocaliser& localiser = window.Localiser();
    EXPECT_EQ(localiser.revision(), 158);
    EXPECT_EQ(localiser.file_prefix, "Manager_");
    EXPECT_EQ(localiser.folder_name, "lang");
    EXPECT_EQ(localiser.folder_origin, SP_EXELOCATION);
    EXPECT_TRUE(localiser.auto_load());
    EXPECT_TRUE(localiser.prop_list.excluded.contains("frm_about.lv_versioninfo"));
    const auto& rules = localiser.prop_list.props;
    EXPECT_TRUE(std::none_of(rules.begin(), rules.end(),
                             [](const Tsaved_prop& r) { return r.name == "EmptyText"; }));
    // The order of the rules does not matter: it is enough that one of them is the Dialogs
    // collection with exactly two sub-properties.
    EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [](const Tsaved_prop& r) {
        return r.name == "Dialogs" && r.kind == PROP_COLLECTION && r.SubPropNames.size() == 2;
    }));

    // The localiser starts with the event loop and binds the window.
    QApplication::processEvents();
    EXPECT_NE(localiser.in_comps().Find("Frm_ManagerMain.Caption"), nullptr);
}

// The build's master catalogue beside the executable, a translation file in the language
// folder and the choice of it in the registry, as an installed program finds them.
TEST_F(ManagerShellTest, StartUpWithMasterCatalogueTranslatesTheWindowAndExportsBothCatalogues) {
    // Holds one in-code string and no component string, so the caption entry found in the exported
    // catalogue at the end must have come from binding the window.
    TUnicodeIniFile master;
    master.WriteInteger("Original", "revision", 158);
    master.WriteString("Original", "folder_name", "lang");
    master.WriteString("Original", "folder_origin", "SP_EXELOCATION");
    master.WriteString("Original", "file_prefix", "Manager_");
    master.WriteString("Original", "reg_key", kRegKey);
    master.WriteInteger("Global", "Tin_code_string_count", 1);
    // quote_literal wraps the text in single quotes: Burn! is stored as 'Burn!', which is also how
    // the exported file reads back.
    master.WriteString("0000_INCODE", "original", quote_literal("Burn!"));
    master.WriteInteger("0000_INCODE", "revision", 158);
    ASSERT_TRUE(master.SaveToFile(dir_ / "exe" / "Manager_original.ini"));

    TUnicodeIniFile french;
    french.WriteString("Locale", "Ident", "Zel Unicode localisation file");
    french.WriteInteger("Locale", "version", 1);
    french.WriteInteger("Locale", "lang_code", 1036);
    french.WriteInteger("Global", "Tin_code_string_count", 1);
    french.WriteString("0000_INCODE", "original", quote_literal("Burn!"));
    french.WriteInteger("0000_INCODE", "revision", 158);
    french.WriteString("0000_INCODE", "locale", quote_literal("Graver !"));
    french.WriteInteger("0000_INCODE", "locale_rev", 158);
    french.WriteInteger("Global", "Tin_comp_string_count", 1);
    french.WriteString("0000_INCOMP", "control", "Frm_ManagerMain.Caption");
    // This is not the window's real caption, yet the title is expected to become Gestionnaire: the
    // entry is matched by its control name, not by its original text.
    french.WriteString("0000_INCOMP", "original", quote_literal("x"));
    french.WriteInteger("0000_INCOMP", "revision", 158);
    french.WriteString("0000_INCOMP", "locale", quote_literal("Gestionnaire"));
    french.WriteInteger("0000_INCOMP", "locale_rev", 158);
    ASSERT_TRUE(french.SaveToFile(dir_ / "exe" / "lang" / "Manager_Francais.ini"));
    {
        // The key is closed and the registry object gone before the settings and the window are
        // created, so the choice of language is in place when they start.
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kRegKey, true));
        registry.WriteString("locale_file", "Manager_Francais.ini");
        ASSERT_TRUE(registry.CloseKey());
    }

    TPelvorSettings settings;
    TPelvorProject project(settings);
    TFrm_ManagerMain window(settings, project, {"/co"});
    // Replaced by an empty function before processEvents, because the localiser starts working
    // there and could beep.
    window.Localiser().Beep = [] {};
    QApplication::processEvents();

    // The master file replaced the catalogues; the window is bound again all the same.
    EXPECT_EQ(window.windowTitle(), "Gestionnaire");
    EXPECT_EQ(localise_string("Burn!"), "Graver !");
    EXPECT_EQ(settings.LCID(), 1036);

    // The export goes to the lang folder, while the master was saved one level up in exe. The
    // names are equal, but this is a different file.
    const std::optional<TUnicodeIniFile> exported =
        TUnicodeIniFile::LoadFromFile(dir_ / "exe" / "lang" / "Manager_original.ini");
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->ReadString("0000_INCODE", "original"), "'Burn!'");
    EXPECT_EQ(exported->ReadString("0000_INCOMP", "control"), "Frm_ManagerMain.Caption");
}

TEST_F(ManagerShellTest, FusionStyleWithOurStyleSheet) {
    ConfigureApplication(test::TestApplication());
    ASSERT_FALSE(qApp->styleSheet().isEmpty());

    TPelvorSettings settings;
    TPelvorProject project(settings);
    TFrm_ManagerMain window(settings, project, {});
    window.statusBar()->showMessage("Ready");
    // Grabbing renders the window without showing it and lays it out first, so the status bar's
    // geometry is read only afterwards.
    const QImage shot = window.grab().toImage();
    const QRect bar = window.statusBar()->geometry();
    // QRect's bottom is top + height - 1: in a window 480 pixels high, a bar touching the lower
    // edge ends at 479.
    EXPECT_EQ(bar.bottom(), window.height() - 1);
    // The style sheet paints the status bar white over Fusion's grey window colour.
    EXPECT_EQ(shot.pixelColor(bar.right() - 2, bar.center().y()), QColor(Qt::white));
    // Guards against a window that is white all over, which would pass the status bar check as
    // well.
    EXPECT_NE(shot.pixelColor(window.width() / 2, window.height() / 2), QColor(Qt::white));
    // The style sheet belongs to the application object, which outlives this test, so it is taken
    // off again for the tests that follow.
    qApp->setStyleSheet({});
}

TEST_F(ManagerShellTest, RegistrationsHandWorkToTheEventLoop) {
    // Named so that it lives until the event loop has run; a temporary would be destroyed before
    // the worker posts anything.
    const TStartupRegistrations registrations;
    // A default id stands for no thread, which makes it the mark for work that has not run yet.
    std::thread::id ran_on;
    std::thread worker([&] { UiDispatcher().Post([&] { ran_on = std::this_thread::get_id(); }); });
    worker.join();
    EXPECT_EQ(ran_on, std::thread::id()); // not yet: it waits for the event loop
    QApplication::processEvents();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

} // namespace manager_shell_test
} // namespace pelvor
