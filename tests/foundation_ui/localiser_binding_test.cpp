// The localiser over live Qt windows: binding, applying translation files in turn, English
// back without a selection, destroyed controls, the master-file export and the language list.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "foundation/format.h"
#include "foundation/localisation_text.h"
#include "foundation/localiser.h"
#include "foundation/ui/language_choice_combo.h"
#include "foundation/ui/qt_localiser_components.h"
#include "foundation/unicode_ini_file.h"
#include "platform/registry.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace localiser_binding_test {

// Given to the localiser and also written into each translation as both revision and locale_rev,
// which is what makes the translations up to date. The three have to stay equal.
constexpr int kRevision = 158;
// The key under which the localiser stores the chosen file; the language list test reads it back
// from there.
constexpr const char* kRegKey = "\\Software\\Zel\\Pelvor\\5.0\\Manager";

// One translated property. The control is a dotted path of window name, widget name and property,
// with an index for list items and text lines, as in Frm_Test.Cb_Speed.Items.1. Both texts are
// given unquoted here and quoted when written.
struct ComponentText {
    const char* control;
    const char* original;
    const char* locale;
};

// A window of named widgets built in code with English texts, as the application's are.
struct TestWindow {
    TestWindow() {
        // The object names set here are the parts of the paths used in the translation files, so
        // renaming a widget means changing its paths in the tests as well.
        window->setObjectName("Frm_Test");
        window->setWindowTitle("Test window");
        auto* layout = new QVBoxLayout(window.get());
        ok->setObjectName("Bt_OK");
        ok->setToolTip("Press to accept");
        speed->setObjectName("Cb_Speed");
        speed->addItems({"Fast", "Slow"});
        notes->setObjectName("Me_Notes");
        // Each line is an entry of its own, counted from 0: Lines.0 and Lines.1.
        notes->setPlainText("First line\nSecond line");
        info->setObjectName("Lb_Info");
        info->setFont(QFont("DejaVu Sans", 9));
        open->setObjectName("Ac_Open");
        for (QWidget* w : {static_cast<QWidget*>(ok), static_cast<QWidget*>(speed),
                           static_cast<QWidget*>(notes), static_cast<QWidget*>(info)})
            layout->addWidget(w);
        window->addAction(open);
    }

    // Has to stay the first member: the initialisers below pass window.get() as the parent, and
    // members are initialised in the order they are declared. The window owns the widgets, so the
    // raw pointers are not to be used after it is gone.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* ok = new QPushButton("OK", window.get());
    QComboBox* speed = new QComboBox(window.get());
    QPlainTextEdit* notes = new QPlainTextEdit(window.get());
    QLabel* info = new QLabel("Information", window.get());
    QAction* open = new QAction("Open", window.get());
};

// Gives each test a localiser that looks in a language folder of its own. The tests first write
// translation files there if they need them, then create the window and its components, and only
// then have the localiser load.
class LocaliserBindingTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        lang_ = dir_ / "lang";
        std::filesystem::create_directories(lang_);
        localiser_.set_revision(kRevision);
        // With an absolute origin, folder_name is the full path. Files are then found by the
        // prefix, as in Manager_Deutsch.ini.
        localiser_.folder_origin = SP_ABSOLUTE;
        localiser_.folder_name = lang_.string();
        localiser_.file_prefix = "Manager_";
        localiser_.reg_key = kRegKey;
        // Silent by default; the export test puts a counter in its place.
        localiser_.Beep = [] {};
        localiser_.prop_list.Remove("EmptyText");
    }

    // A translation file with up-to-date component translations and a PNG flag beside it.
    void WriteTranslation(const std::string& name, std::uint32_t lcid, QColor flag_colour,
                          const std::vector<ComponentText>& texts) {
        TUnicodeIniFile ini;
        ini.WriteString("Locale", "Ident", "Zel Unicode localisation file");
        ini.WriteInteger("Locale", "version", 1);
        ini.WriteString("Locale", "loc_name", name);
        ini.WriteString("Locale", "translator_name", "Tester");
        ini.WriteInteger("Locale", "lang_code", lcid);
        ini.WriteString("Locale", "flag_file", "flag_" + name + ".png");
        // Has to equal the number of sections that the loop below writes.
        ini.WriteInteger("Global", "Tin_comp_string_count", static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The index becomes four hex digits: 0 gives 0000_INCOMP and 10 gives 000A_INCOMP.
            const std::string section = Format("%.4X_INCOMP", i);
            ini.WriteString(section, "control", texts[i].control);
            ini.WriteString(section, "original", quote_literal(texts[i].original));
            ini.WriteInteger(section, "revision", kRevision);
            ini.WriteString(section, "locale", quote_literal(texts[i].locale));
            ini.WriteInteger(section, "locale_rev", kRevision);
        }
        // A failure here returns from this helper only, so the calling test goes on without the
        // file.
        ASSERT_TRUE(ini.SaveToFile(lang_ / ("Manager_" + name + ".ini")));
        QImage flag(16, 11, QImage::Format_RGB32);
        // One plain colour, so that a single pixel of the icon is enough to tell which flag is
        // shown.
        flag.fill(flag_colour);
        ASSERT_TRUE(
            flag.save(QString::fromStdString((lang_ / ("flag_" + name + ".png")).string())));
    }

    // The French file translates seven properties and the German one only three of them. The gap
    // is what lets a switch from French to German show English coming back, so adding German texts
    // here can empty those checks of meaning.
    void WriteBothTranslations() {
        WriteTranslation("Francais", 1036, Qt::blue,
                         {{"Frm_Test.Caption", "Test window", "Fenetre d'essai"},
                          {"Frm_Test.Bt_OK.Caption", "OK", "D'accord"},
                          {"Frm_Test.Bt_OK.Hint", "Press to accept", "Appuyez pour accepter"},
                          {"Frm_Test.Cb_Speed.Items.1", "Slow", "Lent"},
                          {"Frm_Test.Me_Notes.Lines.0", "First line", "Premiere ligne"},
                          {"Frm_Test.Lb_Info.Font", "", "Name=DejaVu Serif|Size=14"},
                          {"Frm_Test.Ac_Open.Caption", "Open", "Ouvrir"}});
        WriteTranslation("Deutsch", 1031, Qt::red,
                         {{"Frm_Test.Bt_OK.Caption", "OK", "Einverstanden"},
                          {"Frm_Test.Cb_Speed.Items.1", "Slow", "Langsam"},
                          {"Frm_Test.Ac_Open.Caption", "Open", "Offnen"}});
    }

    // Returns a pointer into the localiser's own list, or null when no loaded file has that name.
    // A mistyped name is easy to miss, since set_selected takes null as a return to English.
    TLocale_file* FileNamed(const std::string& file_name) {
        for (std::size_t i = 0; i < localiser_.locale_files().Count(); ++i)
            if (localiser_.locale_files().loc_files(i).file_name() == file_name)
                return &localiser_.locale_files().loc_files(i);
        return nullptr;
    }

    std::filesystem::path lang_;
    TLocaliser localiser_;
};

TEST_F(LocaliserBindingTest, TranslationFilesAppliedInTurnAndEnglishWithoutSelection) {
    WriteBothTranslations();
    TestWindow w;
    // Declared after the window, so it is destroyed before the widgets it works on.
    TQtLocaliserComponents components(localiser_);
    localiser_.Initialise();
    ASSERT_EQ(localiser_.locale_files().Count(), 2u);
    EXPECT_EQ(localiser_.selected(), nullptr); // neither file is the user's language

    // Selecting a file rewrites the live widgets at once; no further call is needed before the
    // checks.
    localiser_.set_selected(FileNamed("Manager_Francais.ini"));
    EXPECT_EQ(w.window->windowTitle(), "Fenetre d'essai");
    EXPECT_EQ(w.ok->text(), "D'accord");
    EXPECT_EQ(w.ok->toolTip(), "Appuyez pour accepter");
    EXPECT_EQ(w.speed->itemText(1), "Lent");
    EXPECT_EQ(w.notes->toPlainText(), "Premiere ligne\nSecond line");
    // The font entry packs several values into one text: Name=DejaVu Serif|Size=14 sets the family
    // and the point size.
    EXPECT_EQ(w.info->font().family(), "DejaVu Serif");
    EXPECT_EQ(w.info->font().pointSize(), 14);
    EXPECT_EQ(w.open->text(), "Ouvrir");
    EXPECT_EQ(w.open->toolTip(), "Ouvrir"); // follows its text: it has no tip of its own

    // Texts the second file does not translate go back to English.
    localiser_.set_selected(FileNamed("Manager_Deutsch.ini"));
    EXPECT_EQ(w.ok->text(), "Einverstanden");
    EXPECT_EQ(w.speed->itemText(1), "Langsam");
    EXPECT_EQ(w.ok->toolTip(), "Press to accept");
    EXPECT_EQ(w.window->windowTitle(), "Test window");
    EXPECT_EQ(w.notes->toPlainText(), "First line\nSecond line");

    // Without a selection the English texts return, although the widgets held German ones just
    // before.
    localiser_.set_selected(nullptr);
    EXPECT_EQ(w.ok->text(), "OK");
    EXPECT_EQ(w.speed->itemText(1), "Slow");
    EXPECT_EQ(w.open->text(), "Open");
}

TEST_F(LocaliserBindingTest, DestroyedWidgetLeavesNoDanglingEntry) {
    WriteBothTranslations();
    TestWindow w;
    TQtLocaliserComponents components(localiser_);
    localiser_.Initialise();
    // The entry is found before the button is deleted and is kept by reference, because the entry
    // stays in the localiser after its widget has gone. Only its source is cleared.
    const auto& entry =
        static_cast<const Tin_comp_string&>(*localiser_.in_comps().Find("Frm_Test.Bt_OK.Caption"));
    ASSERT_NE(entry.source(), nullptr);

    // Deleting a child takes it out of its parent, so the window will not delete the button again.
    // From here on w.ok must not be used.
    delete w.ok;
    EXPECT_EQ(entry.source(), nullptr);
    // Applying translations now must not reach the freed button (ASan would tell).
    localiser_.set_selected(FileNamed("Manager_Francais.ini"));
    // The remaining widgets are still translated: one lost source does not stop the rest.
    EXPECT_EQ(w.speed->itemText(1), "Lent");
    localiser_.set_selected(nullptr);
}

TEST_F(LocaliserBindingTest, MasterFileExportNamesTheComponentPaths) {
    TestWindow w;
    TQtLocaliserComponents components(localiser_);
    int beeps = 0;
    // Has to be replaced before Initialise, which is where the beep comes from.
    localiser_.Beep = [&] { ++beeps; };
    // This switch makes Initialise export the master file and beep once, so it too must be set
    // beforehand.
    localiser_.command_line = {"/co"};
    localiser_.Initialise();
    EXPECT_EQ(beeps, 1);

    const std::string master = (lang_ / "Manager_original.ini").string();
    // The master file is in UTF-16, so iconv turns it into UTF-8 for searching. The quotes keep a
    // path with blanks in one piece for the shell.
    FILE* pipe = ::popen(("iconv -f UTF-16 -t UTF-8 '" + master + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. The count n is passed on
    // because the buffer has no closing zero.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    // The exit status tells whether the conversion worked; a missing master file or iconv command
    // fails here and not in the searches below.
    ASSERT_EQ(::pclose(pipe), 0);
    // Each line is searched for on its own, so the order of the sections in the file does not
    // matter.
    for (const char* line : {"control=Frm_Test.Caption", "control=Frm_Test.Bt_OK.Caption",
                             "control=Frm_Test.Bt_OK.Hint", "control=Frm_Test.Cb_Speed.Items.0",
                             "control=Frm_Test.Cb_Speed.Items.1",
                             "control=Frm_Test.Me_Notes.Lines.1", "control=Frm_Test.Lb_Info.Font",
                             "control=Frm_Test.Ac_Open.Caption", "original='Press to accept'"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(LocaliserBindingTest, LanguageListShowsFilesWithFlagsAndSelects) {
    WriteBothTranslations();
    localiser_.Initialise();
    TLanguageChoiceCombo list(localiser_);
    ASSERT_EQ(list.count(), 2);
    for (int i = 0; i < list.count(); ++i) {
        // The row's text comes from the file behind that row, which ties the order of the list to
        // FileAt.
        EXPECT_EQ(list.itemText(i).toStdString(), list.FileAt(i)->Display_string());
        EXPECT_FALSE(list.itemIcon(i).isNull()) << i;
    }
    // Nothing is selected yet, and the list must show that, not its first entry.
    EXPECT_EQ(list.currentIndex(), -1);
    // Samples near the middle of the 16 by 11 flag, away from any edge that scaling might blend.
    const QColor flag =
        list.itemIcon(list.findText("Deutsch - Tester")).pixmap(16, 11).toImage().pixelColor(8, 5);
    EXPECT_EQ(flag, QColor(Qt::red));

    // A selection made elsewhere shows in the list.
    localiser_.set_selected(FileNamed("Manager_Francais.ini"));
    EXPECT_EQ(list.currentText(), "Francais - Tester");

    // Picking an entry with the keyboard selects its file and stores the choice.
    const int deutsch = list.findText("Deutsch - Tester");
    // The single key press below relies on German standing directly above French; with another
    // order it would pick something else.
    ASSERT_EQ(deutsch, list.currentIndex() - 1);
    // Qt emits activated only when the user chooses an entry, not when code changes the index, so
    // the spy counts real picks.
    QSignalSpy picked(&list, &QComboBox::activated);
    QTest::keyClick(&list, Qt::Key_Up);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(localiser_.selected(), FileNamed("Manager_Deutsch.ini"));
    platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kRegKey));
    // What is stored is the file name, not the displayed text or the row.
    EXPECT_EQ(registry.ReadString("locale_file"), "Manager_Deutsch.ini");

    // The list follows a cleared selection as well as a new one.
    localiser_.set_selected(nullptr);
    EXPECT_EQ(list.currentIndex(), -1);
}

TEST_F(LocaliserBindingTest, LanguageListOutlivingTheLocaliserIsHarmless) {
    WriteBothTranslations();
    // On the heap, so that the test can destroy it while the list still exists.
    auto localiser = std::make_unique<TLocaliser>();
    localiser->folder_origin = SP_ABSOLUTE;
    localiser->folder_name = lang_.string();
    localiser->file_prefix = "Manager_";
    // Loads the translation files directly, without Initialise, as the list needs only the files.
    localiser->parse_translation();
    TLanguageChoiceCombo list(*localiser);
    EXPECT_EQ(list.count(), 2);
    localiser.reset();
    // Emitted by hand in place of a user's pick. The rows are still there, but the handler must
    // notice that its localiser is gone and not reach into freed memory.
    emit list.activated(0); // nothing to select any more
}

} // namespace localiser_binding_test
} // namespace pelvor
