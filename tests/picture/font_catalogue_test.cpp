// The font catalogue against fontTools and fontconfig (names, coverage, family choice), its
// cache file (round trip, damage, stale entries) and the folder scan.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/byte_order.h"
#include "picture/text/font_catalogue.h"
#include "tests/common/scratch_folder.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace font_catalogue_test {

using test::RunTextPeer;
using test::TextTestEnvironment;

// What fontTools reads from each face of a font file: the Microsoft name records and the
// ranges of the best Unicode character map.
std::string FontToolsListing(const std::filesystem::path& file) {
    // The printed text has to match CatalogueListing byte for byte: a line with the face index,
    // then its names, then its ranges. Code points are sorted and joined as long as one follows
    // the last by exactly one, so 65, 66, 67, 70 print as "range 65 67" and "range 70 70". An
    // empty character map prints no range, because start stays None.
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont, TTCollection\n"
        "p = sys.argv[1]\n"
        "faces = TTCollection(p).fonts if p.endswith('.ttc') else [TTFont(p)]\n"
        "for i, f in enumerate(faces):\n"
        "    print('face', i)\n"
        "    for n in f['name'].names:\n"
        "        if n.platformID == 3:\n"
        "            print('name', n.nameID, n.langID, n.toUnicode())\n"
        "    codes = sorted(f.getBestCmap())\n"
        "    start = prev = None\n"
        "    for c in codes:\n"
        "        if start is None: start = prev = c\n"
        "        elif c == prev + 1: prev = c\n"
        "        else:\n"
        "            print('range', start, prev); start = prev = c\n"
        "    if start is not None: print('range', start, prev)\n";
    const std::filesystem::path script_file = TextTestEnvironment().root / "list_font.py";
    // The temporary stream ends with this statement, which flushes and closes the file before
    // Python is started on it.
    std::ofstream(script_file) << script;
    return RunTextPeer("/usr/bin/python3 " + test::Quote(script_file) + " " + test::Quote(file));
}

// Writes a catalogue entry in the text format of the Python script, so the two can be compared as
// whole strings. Names and ranges keep the order in which the catalogue holds them; a different
// order counts as a mismatch, as does a range split where the script would have joined it.
std::string CatalogueListing(const TFontFile_MetaInfo& file) {
    std::ostringstream out;
    for (std::size_t i = 0; i < file.faces().size(); ++i) {
        const TFace_MetaInfo& face = *file.faces()[i];
        out << "face " << face.index() << "\n";
        for (const auto& record : face.names())
            out << "name " << record->name_id() << " " << record->lcid() << " " << record->value()
                << "\n";
        for (const TGlyph_range& range : face.glyph_map().ranges())
            out << "range " << range.start_code << " " << range.end_code << "\n";
    }
    return out.str();
}

// Reads the file whole through stream buffer iterators, which skip no white space. A file that
// cannot be opened gives an empty vector rather than an error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture object for each test, so no cache file or copied font is carried
// from one test to the next.
class FontCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { TextTestEnvironment(); }
    test::ScratchFolder scratch;
};

// Checks the same entries against two independent readers: fontTools for names and coverage,
// fontconfig for the family and weight of each face.
TEST_F(FontCatalogueTest, FacesMatchFontToolsAndFontconfig) {
    // A collection of two faces, built by fontTools.
    const std::filesystem::path collection = scratch.path() / "pair.ttc";
    // Face 0 of the collection is DejaVu Serif and face 1 is DejaVu Sans Mono; the checks at the
    // end of the test rely on that order.
    RunTextPeer("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont, "
                "TTCollection; c = TTCollection(); c.fonts = [TTFont(sys.argv[1]), "
                "TTFont(sys.argv[2])]; c.save(sys.argv[3])\" " +
                test::Quote(test::kDejaVuFolder / "DejaVuSerif.ttf") + " " +
                test::Quote(test::kDejaVuFolder / "DejaVuSansMono.ttf") + " " +
                test::Quote(collection));
    TFont_Cache catalogue(scratch.path() / "font.cache");
    for (const std::filesystem::path& file :
         {test::kDejaVuFolder / "DejaVuSans.ttf", test::kDejaVuFolder / "DejaVuSans-Bold.ttf",
          collection}) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(catalogue.parse_font_file(file.string()));
        const TFontFile_MetaInfo* entry = catalogue.file_entry(file.string());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(CatalogueListing(*entry), FontToolsListing(file));
        // fc-scan prints one line for each face: index, first family name and weight. Name 1 is
        // the family name in the OpenType name table, and fontconfig gives 80 for regular and 200
        // for bold, so the bold file must yield "0 DejaVu Sans 200". A face without a family name
        // gives an empty field instead of an exception.
        const std::string families = RunTextPeer(
            "fc-scan --format '%{index} %{family[0]} %{weight}\\n' " + test::Quote(file));
        std::ostringstream ours;
        for (const auto& face : entry->faces())
            ours << face->index() << " " << face->name_value(1).value_or("") << " "
                 << (face->Bold() ? 200 : 80) << "\n";
        EXPECT_EQ(ours.str(), families);
    }
    EXPECT_FALSE(catalogue.parse_font_file(collection.string())) << "listed files are not reread";
    // Rests on the record order of DejaVu Serif, face 0 of the collection: the second of its
    // listed names has to be the English family name.
    const TFont_MetaInfo& family =
        *catalogue.file_entry(collection.string())->faces()[0]->names()[1];
    EXPECT_EQ(family.name(), "family");
    EXPECT_EQ(family.lang_english_name(), "English");
}

// Writes a scanned catalogue to disk, reads it into a second object and compares the two file by
// file.
TEST_F(FontCatalogueTest, CacheReadsBackEqual) {
    TFont_Cache written(scratch.path() / "font.cache");
    ASSERT_EQ(written.parse_folder(TextTestEnvironment().fonts), 5);
    ASSERT_TRUE(written.write_cache());
    // A separate object on the same path holds nothing yet, so whatever it lists after read_cache
    // came from the cache file.
    TFont_Cache read(scratch.path() / "font.cache");
    ASSERT_TRUE(read.read_cache());
    ASSERT_EQ(read.file_count(), 5u);
    for (const auto& file : std::filesystem::recursive_directory_iterator(
             TextTestEnvironment().fonts, std::filesystem::directory_options::none)) {
        // The recursive iterator also yields folders such as "sans", which have no entry in the
        // catalogue.
        if (!file.is_regular_file()) continue;
        const auto* a = written.file_entry(file.path().string());
        const auto* b = read.file_entry(file.path().string());
        ASSERT_TRUE(a && b) << file.path();
        EXPECT_EQ(CatalogueListing(*a), CatalogueListing(*b));
        // The listing does not include the style flags, so they are compared on their own.
        for (std::size_t i = 0; i < a->faces().size(); ++i)
            EXPECT_EQ(a->faces()[i]->style_flags(), b->faces()[i]->style_flags());
    }
    EXPECT_EQ(read.parse_folder(TextTestEnvironment().fonts), 0) << "cached files are not opened";
}

// The payload of a cache file, inflated, and a cache file around a payload.
std::string Inflated(const std::string& file) {
    // The file starts with 16 bytes of magic, then the version at offset 16 and the payload length
    // at offset 20, both little-endian. The zlib stream begins at 24. The file must have at least
    // those 24 bytes, as the lengths here are not checked.
    const std::uint32_t length = LoadLE32(reinterpret_cast<const std::uint8_t*>(file.data()) + 20);
    std::string payload(length, '\0');
    // uncompress reads this as the room in the buffer and overwrites it with the bytes produced. A
    // declared length that is too small therefore fails the check below.
    uLongf size = length;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(payload.data()), &size,
                         reinterpret_cast<const Bytef*>(file.data()) + 24, file.size() - 24),
              Z_OK);
    return payload;
}

// Rebuilds a cache file from a payload. The declared length is a parameter of its own, so a test
// can make it disagree with the payload; the defaults for version and magic are those of an intact
// file.
std::string CacheFile(const std::string& payload, std::uint32_t declared,
                      std::uint32_t version = 80, std::string magic = "*ZEL FONT CACHE*") {
    // compressBound gives the worst case, and compress lowers size to what it really wrote.
    // Without the resize that follows, unused zero bytes would trail the zlib stream.
    uLongf size = compressBound(payload.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(payload.data()), payload.size());
    packed.resize(size);
    std::uint8_t header[8];
    StoreLE32(header, version);
    StoreLE32(header + 4, declared);
    // The length 8 is passed because the header contains zero bytes: version 80 is stored as 50 00
    // 00 00 in hexadecimal, and a string built without a length would stop after the first byte.
    return magic + std::string(reinterpret_cast<char*>(header), 8) + packed;
}

// Works on a copy of the payload, so one good payload can serve several damaged variants. The four
// bytes from offset on must lie inside it.
std::string WithLE32(std::string payload, std::size_t offset, std::uint32_t value) {
    StoreLE32(reinterpret_cast<std::uint8_t*>(payload.data()) + offset, value);
    return payload;
}

// Makes one change at a time to a good cache and expects the reader to refuse the whole file, with
// no entries left from the part before the damage.
TEST_F(FontCatalogueTest, DamagedCachesLoadNothing) {
    TFont_Cache written(scratch.path() / "font.cache");
    ASSERT_EQ(written.parse_folder(TextTestEnvironment().fonts), 5);
    const std::string good = *written.write_stream();
    const std::string payload = Inflated(good);
    const auto size = static_cast<std::uint32_t>(payload.size());
    // Length of the first record's path in UTF-16 units. The offsets below are right only while
    // the Math font is the first file in the payload. If the catalogue did not list it, the empty
    // path would give 0 units.
    const std::size_t path_units =
        Utf8ToUtf16(
            written.file_entry((TextTestEnvironment().fonts / "DejaVuMathTeXGyre.ttf").string())
                ? (TextTestEnvironment().fonts / "DejaVuMathTeXGyre.ttf").string()
                : "")
            .size();
    // The payload begins with the file count at 0, the record version at 4 and the name length at
    // 8. The name follows at 12 with two bytes a unit, so a path of 40 units puts the face count
    // at 12 + 80 = 92.
    const std::size_t face_count_offset = 12 + 2 * path_units;
    // The intact case is the control: it passes through CacheFile like the damaged payloads, so a
    // refusal of those comes from the changed field and not from the repacking. The truncated case
    // cuts into the checksum that ends a zlib stream. The large counts claim far more data than
    // the payload holds.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"intact", CacheFile(payload, size)},
        {"magic", CacheFile(payload, size, 80, "*ZEL FONT CACHE!")},
        {"version 79", CacheFile(payload, size, 79)},
        {"version 81", CacheFile(payload, size, 81)},
        {"declared one more", CacheFile(payload, size + 1)},
        {"declared one less", CacheFile(payload, size - 1)},
        {"truncated", good.substr(0, good.size() - 1)},
        {"file count", CacheFile(WithLE32(payload, 0, 0x7FFFFFFF), size)},
        {"name length", CacheFile(WithLE32(payload, 8, 0x40000000), size)},
        {"face count", CacheFile(WithLE32(payload, face_count_offset, 0x10000000), size)},
        {"file record version", CacheFile(WithLE32(payload, 4, 65), size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFont_Cache read(scratch.path() / "other.cache");
        const bool intact = std::string_view(c.name) == "intact";
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size());
        EXPECT_EQ(read.read_stream(bytes), intact);
        EXPECT_EQ(read.file_count(), intact ? 5u : 0u);
    }
}

// Entries in the cache are kept only while their file exists and is not newer than the cache. Here
// one font is deleted and the other replaced, so neither entry may survive the read.
TEST_F(FontCatalogueTest, DeletedFontsAreDroppedAndReplacedFontsReread) {
    const std::filesystem::path folder = scratch.path() / "fonts";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(test::kDejaVuFolder / "DejaVuSerif.ttf", folder / "a.ttf");
    std::filesystem::copy_file(test::kDejaVuFolder / "DejaVuSans.ttf", folder / "b.ttf");
    const std::filesystem::path cache = scratch.path() / "font.cache";
    {
        TFont_Cache catalogue(cache);
        ASSERT_EQ(catalogue.parse_folder(folder), 2);
        ASSERT_TRUE(catalogue.write_cache());
    }
    std::filesystem::remove(folder / "b.ttf");
    // Replaced after the cache was written.
    std::filesystem::copy_file(test::kDejaVuFolder / "DejaVuSansMono.ttf", folder / "a.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    // The time is set by hand because a copy made right after the cache was written could carry
    // the same time stamp. Two seconds later leaves no doubt about which is newer.
    std::filesystem::last_write_time(folder / "a.ttf", std::filesystem::last_write_time(cache) +
                                                           std::chrono::seconds(2));
    TFont_Cache catalogue(cache);
    ASSERT_TRUE(catalogue.read_cache());
    // The read itself succeeds; it is the stale entries that are dropped. The scan that follows
    // then counts one new file, a.ttf, and its family name shows that the replacement was read.
    EXPECT_EQ(catalogue.file_count(), 0u);
    EXPECT_EQ(catalogue.parse_folder(folder), 1);
    EXPECT_EQ(catalogue.file_entry((folder / "a.ttf").string())->faces()[0]->name_value(1),
              "DejaVu Sans Mono");
}

// The folder holds a text file, a font with an upper-case extension, a font under a foreign
// extension and a link to the test fonts. The extension decides, not the content, so plain.bin is
// passed over although it is a valid font.
TEST_F(FontCatalogueTest, ScanFollowsLinksOnceAndTakesFontExtensionsOnly) {
    const auto& env = TextTestEnvironment();
    std::ofstream(scratch.path() / "note.txt") << "not a font";
    std::filesystem::copy_file(test::kDejaVuFolder / "DejaVuSerif.ttf",
                               scratch.path() / "UPPER.TTF");
    std::filesystem::copy_file(test::kDejaVuFolder / "DejaVuSerif.ttf",
                               scratch.path() / "plain.bin");
    std::filesystem::create_directory_symlink(env.fonts, scratch.path() / "linked");
    TFont_Cache catalogue(scratch.path() / "font.cache");
    EXPECT_EQ(catalogue.parse_folder(scratch.path()), 6); // the linked tree (5) and UPPER.TTF
    EXPECT_EQ(catalogue.parse_folder(scratch.path()), 0);
}

// The family choice over the test folder: DejaVu Math, Serif and Sans (regular, bold,
// oblique), all added by the first scan.
class FontChoiceTest : public FontCatalogueTest {
protected:
    // The base SetUp has to run first. A wrong count is a fatal failure here, so GoogleTest skips
    // the test body instead of reporting odd family choices.
    void SetUp() override {
        FontCatalogueTest::SetUp();
        ASSERT_EQ(catalogue.parse_folder(TextTestEnvironment().fonts), 5);
    }
    // Gives the path in the string form that find_family returns, as the tests compare the text.
    std::string Font(const std::string& name) const {
        return (TextTestEnvironment().fonts / name).string();
    }
    // scratch belongs to the base class and is therefore built before this member, whose path is
    // taken from it.
    TFont_Cache catalogue{scratch.path() / "font.cache"};
};

TEST_F(FontChoiceTest, FamiliesCodePointsAndDefaults) {
    catalogue.set_default_family("Tahoma");
    const std::string sans = Font("sans/DejaVuSans.ttf");
    const std::string serif = Font("DejaVuSerif.ttf");
    // fontconfig's choice for the missing default family, not the alphabetically first
    // family (DejaVu Math TeX Gyre).
    const std::string fc_choice = RunTextPeer("fc-match --format '%{file}' Tahoma");
    // Fixes the premise of the Tahoma row below: if fontconfig preferred another font, the
    // expected path would have no backing.
    ASSERT_EQ(std::filesystem::path(fc_choice).filename(), "DejaVuSans.ttf");
    const struct {
        const char* family;
        std::uint32_t code;
        bool bold;
        bool italic;
        bool found;
        std::string path;
    } cases[] = {
        {"DejaVu Serif", 'A', false, false, true, serif},
        {"dejavu serif", 0, false, false, true, serif},
        {"DejaVu Sans", 'A', false, false, true, sans}, // the regular face, not the first file
        {"DejaVu Sans", 'A', true, false, true, Font("sans/DejaVuSans-Bold.ttf")},
        {"DejaVu Sans", 'A', false, true, true, Font("sans/DejaVuSans-Oblique.ttf")},
        {"DejaVu Serif", 'A', true, false, true, serif}, // no bold serif: the regular face
        {"Tahoma", 'A', false, false, true, sans},
        {"DejaVu Serif", 0x0627, false, false, true, sans}, // Arabic: only DejaVu Sans has it
        // No face has it: the family's face, and false even after an earlier fallback.
        {"DejaVu Serif", 0x10FFFD, false, false, false, serif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.code));
        // Both outputs start with values that no choice gives, so a call that leaves them alone is
        // noticed.
        std::string path = "unset";
        std::int32_t index = -1;
        // A false result does not mean untouched outputs. For 0x10FFFD the call still returns the
        // path of DejaVu Serif, unlike a call on an empty catalogue.
        EXPECT_EQ(catalogue.find_family(path, index, c.family, c.code, c.bold, c.italic), c.found);
        EXPECT_EQ(path, c.path);
        // The expected files hold a single face, hence index 0 in each row.
        EXPECT_EQ(index, 0);
    }
    const std::vector<std::string> files = catalogue.family_files("DejaVu Sans");
    EXPECT_EQ(files.size(), 3u);
}

// With no face to fall back on, the call must leave the caller's path and index as they were.
TEST_F(FontChoiceTest, EmptyCatalogueAnswersFalseWithOutputsUnchanged) {
    TFont_Cache empty(scratch.path() / "empty.cache");
    std::string path = "unset";
    std::int32_t index = 7;
    EXPECT_FALSE(empty.find_family(path, index, "DejaVu Sans", 'A', false, false));
    EXPECT_EQ(path, "unset");
    EXPECT_EQ(index, 7);
}

TEST_F(FontChoiceTest, MemoryFontAddedLateIsChosenByFamily) {
    const std::vector<std::uint8_t> bytes =
        ReadBytes(TextTestEnvironment().spare / "DejaVuSansMono.ttf");
    std::string path;
    std::int32_t index = 0;
    // Asks for a family before the new font is added, so the later lookup also shows that an
    // addition reaches a catalogue already in use.
    ASSERT_TRUE(catalogue.find_family(path, index, "DejaVu Serif", 'A', false, false));
    ASSERT_TRUE(catalogue.parse_font_data("attached.ttf", bytes));
    // The name identifies a memory font, so a second one under the same name is refused and the
    // count stays at 1.
    EXPECT_FALSE(catalogue.parse_font_data("attached.ttf", bytes));
    EXPECT_EQ(catalogue.datafont_count(), 1);
    EXPECT_TRUE(catalogue.find_family(path, index, "DejaVu Sans Mono", 'A', false, false));
    EXPECT_EQ(path, "attached.ttf");
}

// The result gives the place of the range relative to the code: 1 when the range lies above it, -1
// when below, 0 when the code is inside. Both ends belong to the range, as 10 and 20 show.
TEST(FontGlyphMapTest, CoverageIsABinarySearchOverRanges) {
    TGlyph_range range{10, 20};
    EXPECT_EQ(range.compare(9), 1);
    EXPECT_EQ(range.compare(10), 0);
    EXPECT_EQ(range.compare(20), 0);
    EXPECT_EQ(range.compare(21), -1);
}

} // namespace font_catalogue_test
} // namespace pelvor
