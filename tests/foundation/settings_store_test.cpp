/*
 * Saves published properties to a registry hive, an ini file and an XML file and loads them back,
 * and checks the ten-byte form used for floating-point values. kStores gives each store the same
 * pair of save and load functions, so a test can loop over them or pick one by its index. Save
 * leaves its file in a ScratchFolder and load opens that file with a new store, so the data really
 * passes through the disk. Other tests write the files by hand or inspect the raw stored values,
 * to pin the format and the handling of bad input.
 */
#include "foundation/settings_store.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "foundation/format.h"
#include "foundation/property_stored_form.h"
#include "foundation/published_props_compare.h"
#include "foundation/unicode_ini_file.h"
#include "property_test_types.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {
namespace settings_store_test {

// Lists the bytes in stored order. The precision pads each to two digits, so a zero byte gives 00
// and the text has 20 characters.
std::string Hex(const std::array<std::uint8_t, 10>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes)
        text += Format("%.2x", b);
    return text;
}

TEST(ExtendedFloatTest, EncodesTheTenBytesOfAnExtendedValue) {
    // The first eight bytes are the mantissa, lowest byte first, with its leading 1 stored; the
    // last two hold the sign and an exponent raised by 16383. For 8 = 1.0 * 2^3 the exponent is
    // 16386 or 0x4002, stored as 02 40. For -2.5 = -1.25 * 2^1 the mantissa starts with A0, and
    // 0x4000 with the sign bit becomes 0xC000, stored as 00 C0.
    struct Case {
        long double value;
        const char* hex;
    } cases[] = {
        {8.0L, "00000000000000800240"},      {1.0L, "0000000000000080FF3F"},
        {-2.5L, "00000000000000A000C0"},     {0.0L, "00000000000000000000"},
        {HUGE_VALL, "0000000000000080FF7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = EncodeExtended(c.value);
        EXPECT_EQ(Hex(bytes), c.hex);
        EXPECT_EQ(DecodeExtended(bytes), c.value);
    }
}

TEST(ExtendedFloatTest, RoundTripsDoublesAndRejectsOtherSizes) {
    for (long double v : {0.1L, -1e300L, 4.9e-324L, 3.4028234663852886e38L, 1e-4931L,
                          std::numeric_limits<long double>::max()}) {
        // The trace narrows the value to a double, which shows 1e-4931 as 0; the comparison below
        // uses the full long double.
        SCOPED_TRACE(static_cast<double>(v));
        EXPECT_EQ(DecodeExtended(EncodeExtended(v)), v);
    }
    // A NaN is not equal even to itself, so it can't go through the comparison above.
    EXPECT_TRUE(std::isnan(*DecodeExtended(EncodeExtended(std::nanl("")))));
    const std::uint8_t nine[9] = {};
    EXPECT_FALSE(DecodeExtended(nine).has_value());
}

// One store of each kind, saved and loaded the same way.
struct StoreKind {
    const char* name;
    std::function<bool(const TPersistent&, const ScratchFolder&)> save;
    std::function<bool(TPersistent&, const ScratchFolder&)> load;
};

// The order matters: tests use index 0 for the registry, 1 for the ini file and 2 for the XML
// file.
const StoreKind kStores[] = {
    {"registry",
     [](const TPersistent& o, const ScratchFolder& dir) {
         platform::TRegistry registry(dir / "user.hive");
         // A new scratch folder has no hive yet, so the key has to be created.
         registry.OpenKey("\\Software\\Zel\\Test", true);
         TRegistrySettingsStore store(registry);
         return SavePublishedProps(o, store) && registry.CloseKey();
     },
     [](TPersistent& o, const ScratchFolder& dir) {
         platform::TRegistry registry(dir / "user.hive");
         // A key that is missing ends the load before the object is touched.
         if (!registry.OpenKeyReadOnly("\\Software\\Zel\\Test")) return false;
         TRegistrySettingsStore store(registry);
         return LoadPublishedProps(o, store);
     }},
    {"ini",
     [](const TPersistent& o, const ScratchFolder& dir) {
         TIniSettingsStore store(dir / "test.ini");
         // Commit is reached only if every property was saved. A test that wants the file after a
         // partly failed save must call the two steps itself.
         return SavePublishedProps(o, store) && store.Commit();
     },
     [](TPersistent& o, const ScratchFolder& dir) {
         TIniSettingsStore store(dir / "test.ini");
         return LoadPublishedProps(o, store);
     }},
    {"xml",
     [](const TPersistent& o, const ScratchFolder& dir) {
         TXmlSettingsStore store(dir / "test.xml");
         return SavePublishedProps(o, store) && store.Commit();
     },
     [](TPersistent& o, const ScratchFolder& dir) {
         TXmlSettingsStore store(dir / "test.xml");
         return store.Loaded() && LoadPublishedProps(o, store);
     }},
};

TEST(SettingsStoreTest, EveryKindRoundTripsThroughEveryStore) {
    struct Case {
        const char* what;
        std::function<void(TAllKinds&)> change;
    } cases[] = {
        {"defaults", [](TAllKinds&) {}},
        {"zeros and empties",
         [](TAllKinds& o) {
             o.Flag = false;
             o.Count = 0;
             o.Letter = 0;
             o.Big = 0;
             o.Speed = 0;
             o.Precise = 0;
             o.Colour = clRed;
             o.Styles = {};
             // An empty string has to replace the target's "stale" here, whereas the persistent
             // text leaves an empty string out.
             o.Name.clear();
             o.SetClamped(0);
             o.Inner.A = 0;
         }},
        {"extremes",
         [](TAllKinds& o) {
             o.Count = INT32_MIN;
             // This is -1 where plain char is signed, and it must come back as the same byte.
             o.Letter = '\xFF';
             o.Big = INT64_MAX;
             o.Speed = -0.1f;
             // A third fills the whole mantissa, so a detour through double would lose its last
             // bits.
             o.Precise = 1.0L / 3;
             o.Styles = {fsBold, fsItalic, fsUnderline};
             // Outer blanks, quotes, = and markup characters each have a meaning in ini or XML
             // files, and the accented letters take more than one byte.
             o.Name = "  ünïcode, 'quotes' \"and\" <xml> & = signs  ";
         }},
        {"items",
         [](TAllKinds& o) {
             o.Items.Add().Label = "one";
             o.Items.Add().Enabled = true;
         }},
    };
    for (const StoreKind& kind : kStores) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            ScratchFolder dir;
            TAllKinds source;
            c.change(source);
            ASSERT_TRUE(kind.save(source, dir));
            TAllKinds target;
            // The stale values make a property that load passes over visible as a difference.
            target.Count = 12345;
            target.Name = "stale";
            target.Items.Add().Label = "stale";
            ASSERT_TRUE(kind.load(target, dir));
            TPropDifferences diff;
            DiffPublishedProps(&source, &target, diff, false);
            for (const auto& d : diff)
                ADD_FAILURE() << d.text;
        }
    }
}

TEST(SettingsStoreTest, StoredFormsInTheRegistry) {
    ScratchFolder dir;
    TAllKinds source;
    ASSERT_TRUE(kStores[0].save(source, dir));
    // Reads the hive without the settings store, so the stored types are pinned and not just the
    // round trip.
    const platform::HiveData hive = platform::HiveFile(dir / "user.hive").Load();
    const auto value = [&](const char* name) {
        const platform::RegValueData* found = hive.FindValue("Software\\Zel\\Test", name);
        // A missing value becomes a marker text, which makes the comparison fail with a readable
        // message instead of following a null pointer.
        return found ? *found : platform::RegValueData(std::string("<missing>"));
    };
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(value("Flag"), platform::RegValueData(std::string("TRUE")));
    // A DWORD has no sign, so -18 is stored as 2^32 - 18, which is 0xFFFFFFEE.
    EXPECT_EQ(value("Count"), platform::RegValueData(std::uint32_t{0xFFFFFFEE}));
    EXPECT_EQ(value("Letter"), platform::RegValueData(std::uint32_t{'E'}));
    // 2^40 does not fit in the 32 bits of a DWORD, so Big is stored as decimal text.
    EXPECT_EQ(value("Big"), platform::RegValueData(std::string("1099511627776")));
    // Speed is a float but is stored in the same ten bytes as a long double.
    EXPECT_EQ(value("Speed"), platform::RegValueData(Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0x40}));
    EXPECT_EQ(value("Colour"), platform::RegValueData(std::string("clBlue")));
    EXPECT_EQ(value("Styles"), platform::RegValueData(std::string("fsBold,fsUnderline")));
    EXPECT_EQ(value("Inner"), platform::RegValueData(std::string("(A=7)")));
}

// A hand-written file with one value of each kind, one of them bad: every other value loads.
TEST(SettingsStoreTest, OneBadValueCostsThatValueOnly) {
    // Each text breaks one rule of its kind: 300 does not fit in a character, "0000" gives two
    // bytes instead of ten, and G is no hex digit. One unknown member spoils a whole set, and the
    // semicolon spoils Inner before its A is assigned.
    struct Bad {
        const char* name;
        const char* text;
    } bad_values[] = {
        {"Flag", "maybe"},      {"Count", "12x"},      {"Letter", "300"},
        {"Big", "1e5"},         {"Speed", "0000"},     {"Colour", "clPurple"},
        {"Styles", "fsBold,x"}, {"Inner", "(A=1; B)"}, {"Precise", "G0000000000000800240"},
    };
    // Every value differs from the default of its property, so a loaded value can be told from one
    // that was kept.
    const std::vector<std::pair<const char*, const char*>> good = {
        {"Flag", "no"},
        {"Count", "-5"},
        {"Letter", "65"},
        {"Big", "-9"},
        {"Speed", "00000000000000800140"},   // 4.0
        {"Precise", "00000000000000C0FF3F"}, // 1.5
        {"Colour", "CLGREEN"},
        {"Styles", "fsItalic"},
        {"Name", "n"},
        {"Clamped", "9"},
        {"Inner", "(A=3)"},
    };
    for (const Bad& bad : bad_values) {
        // Puts the bad text in place of the good one for the single property under test in this
        // pass.
        const auto value_of = [&](const char* name, const char* text) {
            return std::string(name) == bad.name ? bad.text : text;
        };
        // The Flag in [Other] is there to be ignored; only the one in [Settings] counts.
        std::string ini = "[Other]\nFlag=TRUE\n\n[Settings]\n";
        std::string xml = "<?xml version=\"1.0\"?>\n<test>\n  <Settings>\n";
        for (const auto& [name, text] : good) {
            ini += std::string(name) + "=" + value_of(name, text) + "\n";
            xml += Format("    <%s>%s</%s>\n", name, value_of(name, text), name);
        }
        xml += "  </Settings>\n</test>\n";
        ScratchFolder dir;
        dir.Write("test.ini", ini);
        dir.Write("test.xml", xml);
        for (const StoreKind& kind : {kStores[1], kStores[2]}) {
            SCOPED_TRACE(std::string(kind.name) + " with a bad " + bad.name);
            TAllKinds o;
            TAllKinds defaults;
            // The load reports the bad value by returning false, yet carries on with the rest.
            EXPECT_FALSE(kind.load(o, dir));
            // The bad property must still have its default, and all others the value from the
            // file.
            const auto expect = [&](const char* name, auto actual, auto good_value, auto old) {
                if (std::string(name) == bad.name) {
                    EXPECT_EQ(actual, old) << name;
                } else {
                    EXPECT_EQ(actual, good_value) << name;
                }
            };
            expect("Flag", o.Flag, false, defaults.Flag);
            expect("Count", o.Count, -5, defaults.Count);
            expect("Letter", o.Letter, 'A', defaults.Letter);
            expect("Big", o.Big, std::int64_t{-9}, defaults.Big);
            expect("Speed", o.Speed, 4.0f, defaults.Speed);
            expect("Precise", o.Precise, 1.5L, defaults.Precise);
            expect("Colour", o.Colour, clGreen, defaults.Colour);
            expect("Styles", o.Styles, TSet<TStyle>{fsItalic}, defaults.Styles);
            expect("Inner", o.Inner.A, 3, defaults.Inner.A);
            EXPECT_EQ(o.Name, "n");
            EXPECT_EQ(o.Clamped(), 9);
        }
    }
}

TEST(SettingsStoreTest, RegistryValueOfAnotherTypeIsSkipped) {
    ScratchFolder dir;
    {
        // The enclosing block ends the life of this object before load opens the same hive file.
        platform::TRegistry registry(dir / "user.hive");
        registry.OpenKey("\\Software\\Zel\\Test", true);
        registry.WriteInteger("Flag", 1);      // a DWORD where text is expected
        registry.WriteString("Count", "5");    // text where a DWORD is expected
        registry.WriteBinary("Speed", {1, 2}); // too short
        // This value and the next are valid and come after the bad ones, so they show that loading
        // goes on.
        registry.WriteString("Name", "kept");
        registry.WriteInteger("Clamped", 6);
    }
    TAllKinds o;
    EXPECT_FALSE(kStores[0].load(o, dir));
    EXPECT_TRUE(o.Flag);
    EXPECT_EQ(o.Count, -18);
    EXPECT_EQ(o.Speed, 8.0f);
    EXPECT_EQ(o.Name, "kept");
    EXPECT_EQ(o.Clamped(), 6);
}

TEST(SettingsStoreTest, SavingKeepsOtherSectionsAndElements) {
    ScratchFolder dir;
    // Count must be overwritten, while Unknown and the [Window] section, which match no property
    // of the object, must survive the save.
    dir.Write("test.ini", "[Window]\nLeft=10\n[Settings]\nCount=1\nUnknown=x\n");
    dir.Write("test.xml",
              "<test><Window>10</Window><Settings><Unknown>x</Unknown></Settings></test>");
    TAllKinds o;
    ASSERT_TRUE(kStores[1].save(o, dir));
    ASSERT_TRUE(kStores[2].save(o, dir));
    const auto ini = TUnicodeIniFile::LoadFromFile(dir / "test.ini");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("Window", "Left"), "10");
    EXPECT_EQ(ini->ReadString("Settings", "Unknown"), "x");
    EXPECT_EQ(ini->ReadString("Settings", "Count"), "-18");
    std::ifstream in(dir / "test.xml");
    // The extra brackets make the first argument an expression; without them the line would
    // declare a function.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<Window>10</Window>"), std::string::npos);
    EXPECT_NE(xml.find("<Unknown>x</Unknown>"), std::string::npos);
    EXPECT_NE(xml.find("<Count>-18</Count>"), std::string::npos);
    EXPECT_NE(xml.find("<Speed>00000000000000800240</Speed>"), std::string::npos);
}

TEST(SettingsStoreTest, IniCannotHoldALineBreak) {
    ScratchFolder dir;
    TAllKinds o;
    // An ini value ends with its line, so this text can't be stored.
    o.Name = "two\nlines";
    TIniSettingsStore store(dir / "test.ini");
    EXPECT_FALSE(SavePublishedProps(o, store));
    // The failed save still left the other properties in the store, and Commit writes those.
    ASSERT_TRUE(store.Commit());
    TAllKinds back;
    // Differs from the saved -18, so the check below proves that Count came from the file.
    back.Count = 0;
    // A property that is absent from the file is no error: Name simply keeps the value it had.
    EXPECT_TRUE(kStores[1].load(back, dir));
    EXPECT_EQ(back.Count, -18);
    EXPECT_EQ(back.Name, TAllKinds().Name);
}

} // namespace settings_store_test
} // namespace pelvor::test
