/*
 * Saves the one-page example template as an INI file, reads the result back and compares rows or
 * published properties. The written text passes through a strict line parser, Python's INI reader
 * and the template's own loader. A fixture builds the example in a scratch folder; a test changes
 * it, saves it and loads it into a new object, because a template that already holds its pages
 * does not read its file again. Later tests cover values and files that fail, the relative and
 * absolute forms of file references, and copying a template with its files into a second folder.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

#include "dvd/menu/menu_template_references.h"
#include "foundation/ini_property_walk.h"
#include "foundation/property_value_text.h"
#include "foundation/published_props_compare.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor {
namespace menu_template_file_test {

using test::ExampleTemplateRows;
using test::FileContent;
using test::IniRow;
namespace fs = std::filesystem;

// The rows of an INI text read line by line, checking the form as it goes: CR LF line ends,
// one heading per section, an empty line after each section.
std::vector<IniRow> ParseTemplateText(std::string text) {
    std::vector<IniRow> rows;
    std::set<std::string> headings;
    std::string section;
    // Starts true so that the first heading needs no empty line before it. The check after the
    // loop then demands an empty line after the last section too.
    bool closed = true;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        // EXPECT_NE does not leave the loop, and with no line end found nothing could be erased,
        // so the loop would never finish.
        if (end == std::string::npos) break;
        const std::string line = text.substr(0, end);
        text.erase(0, end + 2);
        // The cut at CR LF leaves room for a lone CR or LF inside the line; this check catches a
        // mixed line end.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (line.empty()) {
            closed = true;
        } else if (line.front() == '[') {
            EXPECT_TRUE(closed) << "no empty line before " << line;
            section = line.substr(1, line.size() - 2);
            // A section split over two places in the file fails here, because the second insert of
            // the same name reports false.
            EXPECT_TRUE(headings.insert(section).second) << "second heading of " << section;
            closed = false;
        } else {
            // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". A line
            // without '=' gives the whole line as both key and value, because npos + 1 wraps to 0,
            // and then fails the comparison of rows.
            const std::size_t equals = line.find('=');
            rows.emplace_back(section, line.substr(0, equals), line.substr(equals + 1));
        }
    }
    EXPECT_TRUE(closed);
    return rows;
}

// The rows without the text style's keys other than its name.
std::vector<IniRow> WithoutStyleDetails(std::vector<IniRow> rows) {
    // "Count" stays because the prefix also matches the list section itself, whose count the
    // expected rows hold. "Name" is the one key kept of each style.
    std::erase_if(rows, [](const IniRow& row) {
        const auto& [section, key, value] = row;
        return section.starts_with("CXT\\TypeSettings") && key != "Name" && key != "Count";
    });
    return rows;
}

// The file order of written rows: a section's keys stand together under its heading,
// and sections follow in the order of their first key.
std::vector<IniRow> InFileOrder(const std::vector<IniRow>& written) {
    // A vector with a linear search keeps the order of first appearance, which a std::set would
    // replace by alphabetical order. Rows of sections A, B, A come out as A, A, B, and the keys
    // within A keep their order.
    std::vector<std::string> sections;
    for (const auto& row : written)
        if (std::find(sections.begin(), sections.end(), std::get<0>(row)) == sections.end())
            sections.push_back(std::get<0>(row));
    std::vector<IniRow> rows;
    for (const std::string& section : sections)
        for (const auto& row : written)
            if (std::get<0>(row) == section) rows.push_back(row);
    return rows;
}

// Numbers are stored with 15 significant digits: what the file can give back.
void RoundToStoredDigits(Tmenu_Template& t) {
    // Four thirds is written as 1.33333333333333, which reads back as a slightly different double.
    // The source takes that same value here, so an exact comparison with the loaded template can
    // succeed. Only the aspect ratio is rounded: a test that sets another property to a value with
    // more digits must round it as well.
    for (int i = 0; i < static_cast<int>(t.pages.Count()); ++i)
        t.pages.Page(i)->Setaspect_ratio(std::stod(FloatToText(t.pages.Page(i)->aspect_ratio())));
}

// Requires the UTF-8 byte order mark and returns the text after its three bytes. The min keeps
// substr from throwing when the file is shorter than that, so a bad file ends as a failed check
// and not as an exception.
std::string TemplateText(const std::string& file) {
    std::string bytes = FileContent(file);
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    return bytes.substr(std::min<std::size_t>(3, bytes.size()));
}

// Loads into a new object, so nothing from an earlier load can hide a key that the file lacks. The
// object is returned even when the load fails, since EXPECT_TRUE only records the failure.
std::unique_ptr<Tmenu_Template> LoadTemplate(const std::string& file, bool preview = false) {
    auto t = std::make_unique<Tmenu_Template>();
    t->file_name = file;
    EXPECT_TRUE(t->LoadFromFile(preview)) << file;
    return t;
}

// Holds the example and the folder it is saved in. The members are initialised in the order of
// declaration and each one uses the one before it, so they must not be reordered. They are public
// because the change functions of the value cases reach them from outside the class.
class TemplateFileTest : public ::testing::Test {
public:
    test::ScratchFolder scratch;
    std::string folder = scratch.text();
    std::unique_ptr<Tmenu_Template> example = test::BuildExampleTemplate(folder);

    // The three accessors go through `example` on every call, so they stay right after a test
    // replaces the template. A reference kept from before such a replacement would dangle.
    TMenu_Scene& Page() { return *example->pages.Page(0); }
    TMenu_Button& Button() { return *Page().buttons.Button(0); }
    TMenu_Graphic& Title() { return *Page().blocks.Items(0)->Gfx.Gfx(0); }

    // Saves first, so a LoadTemplate call that follows reads the file with the test's latest
    // changes.
    std::vector<IniRow> SavedRows() {
        EXPECT_TRUE(example->SaveToFile());
        return ParseTemplateText(TemplateText(example->file_name));
    }
};

TEST_F(TemplateFileTest, ExampleIsWrittenKeyForKeyAndReadsBackEqual) {
    EXPECT_EQ(WithoutStyleDetails(SavedRows()), InFileOrder(ExampleTemplateRows()));
    const auto loaded = LoadTemplate(example->file_name);
    // Rounded only after the save, so the file is written from the full value and the rounding of
    // the writer itself is tested.
    RoundToStoredDigits(*example);
    EXPECT_TRUE(SamePublishedProps(example.get(), loaded.get()))
        << test::PublishedDifferences(*example, *loaded);
    // LoadTemplate sets only the file name; the path must come from the loader, with the separator
    // at its end.
    EXPECT_EQ(loaded->Path, folder);
}

TEST_F(TemplateFileTest, PythonsIniReaderSeesTheSameSectionsKeysAndValues) {
    ASSERT_TRUE(example->SaveToFile());
    // The reader is set up to change nothing: '=' is its one delimiter, so a colon does not split
    // a key, '%' is not expanded, and keys keep their case. "utf-8-sig" drops the byte order mark.
    // Python's parser is strict by default, so a repeated section or key ends the script with an
    // error status.
    const test::Result python =
        test::RunPeer("python3 -c 'import configparser,sys\n"
                      "p=configparser.RawConfigParser(delimiters=(\"=\",),interpolation=None)\n"
                      "p.optionxform=str\n"
                      "p.read(sys.argv[1],encoding=\"utf-8-sig\")\n"
                      "for s in p.sections():\n"
                      "  for k,v in p.items(s): print(s+\"|\"+k+\"|\"+v)' " +
                      test::Quote(example->file_name));
    ASSERT_EQ(python.Status, 0) << python.Output;
    std::vector<IniRow> rows;
    std::string text = python.Output;
    // The lambda cuts the output into lines and uses up `text` while doing so. The vector it
    // returns lives until the loop ends, because a range-based for extends the life of its
    // temporary.
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             for (std::size_t end; (end = text.find('\n')) != std::string::npos;
                  text.erase(0, end + 1))
                 lines.push_back(text.substr(0, end));
             return lines;
         }()) {
        // Cuts at the first two bars only, so a bar inside a value stays part of the value.
        const std::size_t a = line.find('|'), b = line.find('|', a + 1);
        rows.emplace_back(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1));
    }
    EXPECT_EQ(WithoutStyleDetails(rows), InFileOrder(ExampleTemplateRows()));
}

// How one changed value of the example is written.
struct ValueFormCase {
    // Also becomes the name of the test, with blanks turned into underscores, so each label must
    // be unique.
    const char* what;
    // Runs on the fixture before the save; an empty function tests the example as it was built.
    std::function<void(TemplateFileTest&)> change;
    const char* section;
    const char* key;
    std::optional<std::string> written; // nothing: the key is left out
};

// Each case gets its own fixture and with it a new example, so one change cannot affect the next
// case.
class TemplateValueFormTest : public TemplateFileTest,
                              public ::testing::WithParamInterface<ValueFormCase> {};

TEST_P(TemplateValueFormTest, ValueIsWrittenInItsFormAndReadsBack) {
    const ValueFormCase& c = GetParam();
    c.change(*this);
    // Stays empty when the key is not in the file, so a single comparison covers both a left-out
    // key and a wrong value.
    std::optional<std::string> found;
    for (const auto& [section, key, value] : SavedRows())
        if (section == c.section && key == c.key) found = value;
    EXPECT_EQ(found, c.written);
    // For a left-out key this shows that the loader's new object already has the same value as the
    // saved one.
    const auto loaded = LoadTemplate(example->file_name);
    RoundToStoredDigits(*example);
    EXPECT_TRUE(SamePublishedProps(example.get(), loaded.get()))
        << test::PublishedDifferences(*example, *loaded);
}

// Section names follow the path of properties from the root, joined by backslashes, with list
// items numbered from 0. These paths must lead to the same objects as Title(), Button() and
// Page(), or a case would look in the wrong section.
const char* const kGfx = "CXT\\pages\\Item0\\blocks\\Item0\\Gfx\\Item0";
const char* const kButton = "CXT\\pages\\Item0\\buttons\\Item0";
const char* const kPage = "CXT\\pages\\Item0";
const char* const kAnim = "CXT\\pages\\Item0\\blocks\\Item0\\Anim\\Item0";

// Cases that expect nothing show that a default is left out. Transition page 0 is written all the
// same, because 0 is not the default there, and 1e-20 must not be dropped as if it were zero. A
// text with a leading blank gets quotes around it, and a text already in quotes gets a second
// pair, so that taking one pair off when reading gives back the original.
INSTANTIATE_TEST_SUITE_P(
    Forms, TemplateValueFormTest,
    ::testing::Values(
        ValueFormCase{"default alpha", [](auto&) {}, kGfx, "Alpha", std::nullopt},
        ValueFormCase{"default type", [](auto&) {}, kGfx, "gfx_type", std::nullopt},
        ValueFormCase{"default loop", [](auto&) {}, kGfx, "src_loop", std::nullopt},
        ValueFormCase{"alpha changed", [](auto& f) { f.Title().SetAlpha(128); }, kGfx, "Alpha",
                      "128"},
        ValueFormCase{"loop off", [](auto& f) { f.Title().Setsrc_loop(false); }, kGfx, "src_loop",
                      "FALSE"},
        ValueFormCase{"no transition page", [](auto&) {}, kButton, "tx_index", std::nullopt},
        ValueFormCase{"transition page 0", [](auto& f) { f.Button().Settx_index(0); }, kButton,
                      "tx_index", "0"},
        ValueFormCase{"static left", [](auto&) {}, kAnim, "left", "2147483647"},
        ValueFormCase{"leading blank", [](auto& f) { f.Title().Setvalue(" Menu"); }, kGfx, "value",
                      "\" Menu\""},
        ValueFormCase{"quoted text", [](auto& f) { f.Title().Setvalue("\"Menu\""); }, kGfx, "value",
                      "\"\"Menu\"\""},
        ValueFormCase{"four thirds", [](auto&) {}, kPage, "aspect_ratio", "1.33333333333333"},
        ValueFormCase{"no intro", [](auto&) {}, kPage, "intro_duration", std::nullopt},
        ValueFormCase{"half a second", [](auto& f) { f.Page().Setintro_duration(0.5); }, kPage,
                      "intro_duration", "0.5"},
        ValueFormCase{"tiny start", [](auto& f) { f.Page().Setoutro_duration(1e-20); }, kPage,
                      "outro_duration", "1e-20"},
        ValueFormCase{"no PTS reset", [](auto&) {}, kAnim, "PTS_Reset", std::nullopt},
        ValueFormCase{"PTS reset",
                      [](auto& f) { f.Page().blocks.Items(0)->Anim.Items(0)->SetPTS_Reset(2); },
                      kAnim, "PTS_Reset", "2"},
        ValueFormCase{"scheme name only", [](auto&) {},
                      "CXT\\pages\\Item0\\buttons\\color_schemes\\Item0", "action_pattern",
                      std::nullopt},
        ValueFormCase{"page thumbnail outside", [](auto& f) { f.Page().Setthumb("/else/t.png"); },
                      kPage, "thumb", "/else/t.png"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name: "four
        // thirds" becomes "four_thirds". A label with other punctuation would need more replacing
        // here.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A template file of the example's names with `page_keys` in its one page.
std::string TemplateWithPage(const std::string& page_keys) {
    // Supplies one localized name and one page, so that the load does not answer false for lack of
    // either. `page_keys` comes without a line end at its end, and several keys must be parted by
    // CR LF.
    return "[CXT\\localized_names\\Item0]\r\ntemplate_name=T\r\n\r\n"
           "[CXT\\localized_names]\r\nCount=1\r\n\r\n"
           "[CXT\\pages\\Item0]\r\n" +
           page_keys + "\r\n\r\n[CXT\\pages]\r\nCount=1\r\n";
}

TEST_F(TemplateFileTest, ValuesThatDoNotConvertRaise) {
    // These files must raise, unlike a missing file or one without names, which answer false.
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold. The huge counts must end in
    // the property error too: running out of memory while creating items would be another
    // exception and fail the test.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"unknown enumerator", TemplateWithPage("style=MNUS_NONSENSE")},
        {"not a number", TemplateWithPage("Width=12x")},
        {"beyond 32 bits", TemplateWithPage("Width=4294967296")},
        {"not a Boolean", "[CXT]\r\nFirst=maybe\r\n"},
        {"huge count",
         "[CXT\\localized_names]\r\nCount=2147483647\r\n[CXT\\pages]\r\nCount=2147483647\r\n"},
        {"counts adding up beyond the bound",
         "[CXT\\localized_names]\r\nCount=40000\r\n[CXT\\pages]\r\nCount=40000\r\n"},
        {"negative count", TemplateWithPage("name=x") + "[CXT\\pages\\Item0\\blocks]\r\nCount=-1"},
        {"count not a number", "[CXT\\localized_names]\r\nCount=one\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.Write("bad.ini", c.text);
        // A new template for each case, and a full load, because a preview does not read the pages
        // where several of the bad values stand.
        Tmenu_Template t;
        t.file_name = scratch.file("bad.ini");
        EXPECT_THROW(t.LoadFromFile(false), EIniPropertyError);
    }
}

TEST_F(TemplateFileTest, ReadingAcceptsOtherBooleanWordsUtf16AndSlashes) {
    const std::string text = "[CXT\\localized_names\\Item0]\r\ntemplate_name=T\r\n"
                             "Thumbnail=pics/t.png\r\n[CXT\\localized_names]\r\nCount=1\r\n"
                             "[cxt]\r\nfirst=y\r\n";
    // The bytes FF FE mark little-endian UTF-16, and each character then becomes its own byte
    // followed by a zero byte. This widening is right only for ASCII text, so the sample must not
    // hold other characters.
    std::string utf16 = "\xFF\xFE";
    for (char c : text)
        utf16 += std::string{c, '\0'};
    scratch.Write("wide.ini", utf16);
    Tmenu_Template t;
    t.file_name = scratch.file("wide"); // the extension is implied
    ASSERT_TRUE(t.LoadFromFile(true));
    // The file spells the section "cxt" and the key "first", so this also shows that names are
    // matched without regard to case.
    EXPECT_TRUE(t.First);
    EXPECT_EQ(t.localized_names.Items(0)->Thumbnail, folder + "pics/t.png");
}

TEST_F(TemplateFileTest, LineBreakInATextRefusesTheSaveAndKeepsTheOldFile) {
    ASSERT_TRUE(example->SaveToFile());
    const std::string before = FileContent(example->file_name);
    // A value takes one line of the file, so "lines" would be read as a line of its own. The save
    // must refuse before it touches the file that the first save left.
    Title().Setvalue("two\nlines");
    test::RecordingLog log;
    EXPECT_FALSE(example->SaveToFile());
    EXPECT_EQ(FileContent(example->file_name), before);
    ASSERT_FALSE(log.Lines().empty());
    // The answer false does not tell which text is at fault; the last log line must name the
    // property by its path.
    EXPECT_NE(log.Lines().back().text.find("Gfx\\Item0\\value"), std::string::npos);
}

TEST_F(TemplateFileTest, SaveWhereNoFolderCanBeAnswersFalse) {
    // An ordinary file takes the name "plain", so no folder can be created beneath it and the save
    // cannot make its target.
    scratch.Write("plain", "a file, not a folder");
    example->Path = scratch.file("plain/sub/");
    example->file_name = example->Path + "simple.ini";
    EXPECT_FALSE(example->SaveToFile());
}

TEST_F(TemplateFileTest, PreviewReadsNamesAndStylesThenAFullLoadAddsThePages) {
    ASSERT_TRUE(example->SaveToFile());
    Tmenu_Template t;
    t.file_name = example->file_name;
    ASSERT_TRUE(t.LoadFromFile(true));
    EXPECT_EQ(t.friendly_name(), "Simple");
    ASSERT_EQ(t.TypeSettings.Count(), 1u);
    EXPECT_EQ(t.pages.Count(), 0u);
    // The file still holds the old style name. If the full load read the styles again, "kept"
    // would be lost, so this shows that it adds only what the preview left out.
    t.TypeSettings.GetSettings(0)->SetName("kept");
    ASSERT_TRUE(t.LoadFromFile(false));
    EXPECT_EQ(t.pages.Count(), 1u);
    EXPECT_EQ(t.TypeSettings.GetSettings(0)->Name(), "kept");

    // With the file gone, the load can answer true only from what the object already holds.
    fs::remove(example->file_name);
    EXPECT_TRUE(t.LoadFromFile(false)) << "a loaded template does not read its file again";
    EXPECT_EQ(t.pages.Count(), 1u);
}

TEST_F(TemplateFileTest, FileWithoutNameOrPageAnswersFalseAndKeepsThePath) {
    scratch.Write("sub/empty.ini", "[CXT]\r\nFirst=TRUE\r\n");
    for (bool preview : {true, false}) {
        Tmenu_Template t;
        t.Path = "/before/";
        t.file_name = scratch.file("sub/empty.ini");
        EXPECT_FALSE(t.LoadFromFile(preview));
        EXPECT_EQ(t.Path, "/before/");
        // The answer is false, yet the root keys have been read into the object: a failed load
        // restores the path but not the other properties.
        EXPECT_TRUE(t.First);
    }
    Tmenu_Template missing;
    missing.file_name = scratch.file("nothing.ini");
    EXPECT_FALSE(missing.LoadFromFile(false));
}

TEST_F(TemplateFileTest, ReferencesInsideTheFolderAreStoredRelative) {
    // The type decides how the style is treated: for a video it is a file reference, for a bitmap
    // the name of a text style. The conversion of the style below depends on this line.
    Title().Setgfx_type(GT_VIDEO);
    Title().Setvalue(folder + "images/bg.png");
    Title().SetStyle(folder + "Images/Mask.png"); // the folder part compares without case
    Page().Setthumb("/elsewhere/page.png");
    Page().audios.Add().Setvalue("C:\\music\\a.mp3");
    Button().Setvalue("TEXT");
    std::map<std::string, std::string> stored;
    // Section and key are joined by a bar, so equal keys such as "value" in different sections
    // stay apart.
    for (const auto& [section, key, value] : SavedRows())
        stored[section + "|" + key] = value;
    // Inside the template's folder the file holds the rest of the path with backslashes. Loading
    // turns them into slashes and puts the folder in front again, as the checks on the loaded page
    // show.
    EXPECT_EQ(stored[std::string(kGfx) + "|value"], "images\\bg.png");
    EXPECT_EQ(stored[std::string(kGfx) + "|Style"], "Images\\Mask.png");
    EXPECT_EQ(stored[std::string(kPage) + "|thumb"], "/elsewhere/page.png");
    EXPECT_EQ(stored["CXT\\pages\\Item0\\audios\\Item0|value"], "C:\\music\\a.mp3");
    EXPECT_EQ(stored[std::string(kButton) + "|value"], "TEXT");

    const auto loaded = LoadTemplate(example->file_name);
    const TMenu_Scene& page = *loaded->pages.Page(0);
    EXPECT_EQ(page.blocks.Items(0)->Gfx.Gfx(0)->value(), folder + "images/bg.png");
    EXPECT_EQ(page.blocks.Items(0)->Gfx.Gfx(0)->Style(), folder + "Images/Mask.png");
    EXPECT_EQ(page.thumb(), "/elsewhere/page.png");
    EXPECT_EQ(page.audios.Items(0)->value(), "C:\\music\\a.mp3");
    EXPECT_EQ(page.buttons.Button(0)->value(), "TEXT");

    std::vector<std::string> files;
    // Five references: the localized name's thumbnail, the page's thumbnail, the title's value and
    // style, and the audio. The button's "TEXT" is no file and does not count.
    EXPECT_EQ(loaded->Build_File_List(&files), 5);
    EXPECT_EQ(std::count(files.begin(), files.end(), "TEXT"), 0);
    // Without a list the function only counts, and the number must be the same.
    EXPECT_EQ(loaded->Build_File_List(nullptr), 5);
}

TEST_F(TemplateFileTest, BitmapStyleNamesATextStyleNotAFile) {
    Title().Setgfx_type(GT_BITMAP);
    Title().Setvalue(folder + "bg.png");
    Title().SetStyle(folder + "Title");
    std::vector<std::string> files;
    example->Build_File_List(&files);
    EXPECT_EQ(std::count(files.begin(), files.end(), folder + "Title"), 0);
    // Value and style both begin with the folder, but only the value is shortened. Cutting the
    // style would change the name by which the text style is looked up.
    example->make_path_relative(folder);
    EXPECT_EQ(Title().value(), "bg.png");
    EXPECT_EQ(Title().Style(), folder + "Title");
}

TEST_F(TemplateFileTest, EachLevelListsAndConvertsItsOwnReferences) {
    Title().Setgfx_type(GT_VIDEO);
    Title().Setvalue(folder + "v.mpg");
    Title().SetStyle(folder + "m.png");
    Page().Setthumb(folder + "p.png");
    TMenu_Block& block = *Page().blocks.Items(0);
    std::vector<std::string> files;
    // The calls append to one list and each returns only its own number: 1 + 4 + 2 + 1 gives the
    // eight entries below, repeats included. The call with a null list counts 4 and adds nothing.
    // Within a page its thumbnail comes first, then the blocks, then the buttons.
    EXPECT_EQ(Build_File_List(example->localized_names, &files), 1);
    EXPECT_EQ(Build_File_List(example->pages, &files), 4);
    EXPECT_EQ(Build_File_List(Page(), nullptr), 4);
    EXPECT_EQ(Build_File_List(block, &files), 2);
    EXPECT_EQ(Build_File_List(static_cast<TLoadable_element&>(Button()), &files), 1);
    EXPECT_EQ(files,
              (std::vector<std::string>{folder + "thumb.png", folder + "p.png", folder + "v.mpg",
                                        folder + "m.png", folder + "play.png", folder + "v.mpg",
                                        folder + "m.png", folder + "play.png"}));

    make_path_relative(block, folder);
    EXPECT_EQ(Title().value(), "v.mpg");
    EXPECT_EQ(Title().Style(), "m.png");
    EXPECT_EQ(Page().thumb(), folder + "p.png") << "the page's own reference is not the block's";
    // "/other" has no separator at its end, so the conversion must add one to reach
    // "/other/v.mpg".
    make_path_absolute(block, "/other");
    EXPECT_EQ(Title().value(), "/other/v.mpg");
}

// Adds a target folder and records what the copy reports: `copied` for the progress calls and
// `messages` for the errors.
class TemplateCopyTest : public TemplateFileTest {
protected:
    test::ScratchFolder target;
    std::vector<std::string> messages;
    std::vector<std::string> copied;

    void SetUp() override {
        // A few bytes of text will do as pictures, because the copy is checked by content and
        // never decoded here.
        scratch.Write("thumb.png", "thumb bytes");
        scratch.Write("play.png", "play bytes");
        ASSERT_TRUE(example->SaveToFile());
        // The saved file is read back so that the example holds values as the file gives them. The
        // later comparison with the copy then needs no rounding of the aspect ratio.
        example = LoadTemplate(example->file_name);
    }

    bool Copy() {
        return example->CopyTemplate(
            target.text(),
            [&](const Tmenu_Template&, const std::string& file, int count, int index) {
                // The callback receives the count before the index, but the record shows
                // index/count, with the index starting at 0.
                copied.push_back(file + " " + std::to_string(index) + "/" + std::to_string(count));
            },
            [&](const std::string& message) { messages.push_back(message); });
    }
};

TEST_F(TemplateCopyTest, CopyTakesTheFilesAlongAndMergesTheFileList) {
    // A spelling that differs in case is another name; an exact repeat is dropped.
    target.Write("filelist.txt", "/zzz/last.txt\r\n/aaa/first.txt\r\n/AAA/first.txt\r\n"
                                 "/aaa/first.txt\r\n" +
                                     target.file("play.png") + "\r\n");
    // The button no longer refers to play.png, so that file is not copied; its line in the merged
    // list comes only from the old list.
    Button().Setvalue("TEXT");
    Page().audios.Add().Setvalue(folder + "Music/a.mp3");
    scratch.Write("Music/a.mp3", "audio bytes");
    ASSERT_TRUE(Copy());
    EXPECT_TRUE(messages.empty());
    // The progress names only the referenced files; simple.ini is written too but is not counted.
    EXPECT_EQ(copied,
              (std::vector<std::string>{folder + "Music/a.mp3 0/2", folder + "thumb.png 1/2"}));
    EXPECT_EQ(FileContent(target / "Music/a.mp3"), "audio bytes");
    EXPECT_EQ(FileContent(target / "thumb.png"), "thumb bytes");
    // The old list has four different lines after its repeat is dropped, and the copy adds the
    // audio, the template and the thumbnail, which makes seven in sorted order. The expected text
    // relies on the target's path sorting between "/aaa" and "/zzz".
    EXPECT_EQ(FileContent(target / "filelist.txt"),
              "/AAA/first.txt\r\n/aaa/first.txt\r\n" + target.file("Music/a.mp3") + "\r\n" +
                  target.file("play.png") + "\r\n" + target.file("simple.ini") + "\r\n" +
                  target.file("thumb.png") + "\r\n/zzz/last.txt\r\n");

    const auto copy = LoadTemplate(target.file("simple.ini"));
    EXPECT_EQ(copy->Path, target.text());
    EXPECT_EQ(copy->localized_names.Items(0)->Thumbnail, target.file("thumb.png"));
    EXPECT_EQ(copy->pages.Page(0)->buttons.Button(0)->value(), "TEXT");
    // The two templates lie in different folders, so their absolute references differ; only the
    // relative forms can be equal.
    copy->make_path_relative(copy->Path);
    example->make_path_relative(example->Path);
    EXPECT_TRUE(SamePublishedProps(example.get(), copy.get()))
        << test::PublishedDifferences(*example, *copy);
}

TEST_F(TemplateCopyTest, MissingFileIsToldAndFailsTheCopy) {
    fs::remove(folder + "play.png");
    EXPECT_FALSE(Copy());
    EXPECT_EQ(messages, std::vector<std::string>{"File \"" + folder + "play.png\" doesn't exist"});
    // One missing file does not stop the copy: the other picture and the template file are still
    // written, although the answer is false.
    EXPECT_EQ(FileContent(target / "thumb.png"), "thumb bytes");
    EXPECT_TRUE(fs::exists(target / "simple.ini"));
    EXPECT_EQ(FileContent(target / "filelist.txt").find("play.png"), std::string::npos)
        << "the list names only files that are there";
}

TEST_F(TemplateCopyTest, TemplateOutsideItsFolderIsNeverCopiedOntoItself) {
    const std::string before = FileContent(example->file_name);
    // Without a path the template's folder is unknown while the file name is still absolute. The
    // new file must go to the target and not over the source.
    example->Path.clear();
    ASSERT_TRUE(Copy());
    EXPECT_EQ(FileContent(example->file_name), before);
    EXPECT_TRUE(fs::exists(target / "simple.ini"));
}

TEST_F(TemplateCopyTest, ReferenceOutsideTheFolderKeepsItsBytes) {
    test::ScratchFolder outside;
    outside.Write("mask.png", "outside bytes");
    // A third folder, neither source nor target. The copy must neither rewrite this file nor
    // redirect the reference, so the copied template still points to it.
    Button().Setvalue(outside.file("mask.png"));
    ASSERT_TRUE(Copy());
    EXPECT_EQ(FileContent(outside / "mask.png"), "outside bytes");
    const auto copy = LoadTemplate(target.file("simple.ini"));
    EXPECT_EQ(copy->pages.Page(0)->buttons.Button(0)->value(), outside.file("mask.png"));
}

} // namespace menu_template_file_test
} // namespace pelvor
