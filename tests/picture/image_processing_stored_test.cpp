// The stored form of the picture settings: a title's collection saved and loaded through the
// persistent text and the XML settings store, defaults, comparison, copies and bad stored
// values.
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/persistent_text.h"
#include "foundation/published_props_compare.h"
#include "foundation/settings_store.h"
#include "foundation/usable_processors.h"
#include "picture/settings/image_processing.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace image_processing_stored_test {

// What the DVD title model will hold: the collection as one stored property.
class TTitleSettings : public TPersistent {
public:
    TImageProcessings processings;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        // Built on the first call and shared by every TTitleSettings, as the table describes the
        // class and not one object.
        static const PropertyTable table("TTitleSettings",
                                         {Prop("processings", &TTitleSettings::processings)});
        return table;
    }
};

// Every stored setting away from its default; the colour is one whose plain inverse would
// write a neighbouring table.
void ChangeEverySetting(TImageProcessing& item, std::uint32_t stream) {
    // Paired settings get different values, such as pads of 8, 10, 12 and 14, so a store that
    // swaps two of them is caught. The wide flag is left alone; the tests set it on the
    // collection.
    item.set_scaler(SCALER_SWS_LANCZOS);
    item.set_equalize(true);
    item.set_brightness(0.1);
    item.set_contrast(1.3);
    item.set_saturation(0.7);
    item.set_gamma(0.45);
    item.set_rotation(ROTATE_RIGHT);
    item.set_deinterleave_method(IDM_MEDIAN);
    item.set_max_threads(2);
    item.set_padding_method(IPM_USER);
    item.set_pad_left(8);
    item.set_pad_right(10);
    item.set_pad_top(12);
    item.set_pad_bottom(14);
    item.set_pad_color(0xFFC94500);
    item.set_crop_left(2);
    item.set_crop_top(4);
    item.set_crop_right(6);
    // A negative crop has to keep its sign through a store.
    item.set_crop_bottom(-2);
    item.set_stream_uid(stream);
    item.set_Queue_Pos(65535);
}

// Reports each differing property as a failure of its own, so one run shows everything that was
// lost. No differences means a pass.
void ExpectSame(const TPersistent& expected, const TPersistent& actual) {
    TPropDifferences differences;
    DiffPublishedProps(&expected, &actual, differences, false);
    for (const TPropDifference& difference : differences)
        ADD_FAILURE() << difference.text;
}

// The two functions share nothing but the folder, so a load can get its values only from what the
// save put on disk.
struct StoreCase {
    const char* name;
    std::function<bool(const TTitleSettings&, const test::ScratchFolder&)> save;
    std::function<bool(TTitleSettings&, const test::ScratchFolder&)> load;
};

const StoreCase kStores[] = {
    {"persistent text",
     [](const TTitleSettings& title, const test::ScratchFolder& dir) {
         // The stream is a temporary that closes with this statement, so the text is complete
         // before the load opens the file.
         std::ofstream(dir / "title.txt") << PersistentToText(title);
         return true;
     },
     [](TTitleSettings& title, const test::ScratchFolder& dir) {
         std::ifstream in(dir / "title.txt");
         const std::string text{std::istreambuf_iterator<char>(in), {}};
         return TextToPersistent(title, text);
     }},
    {"XML settings file",
     [](const TTitleSettings& title, const test::ScratchFolder& dir) {
         TXmlSettingsStore store(dir / "title.xml");
         // Commit runs only when each property could be saved; a failed save therefore commits
         // nothing.
         return SavePublishedProps(title, store) && store.Commit();
     },
     [](TTitleSettings& title, const test::ScratchFolder& dir) {
         // A new store object on the same path has to read the file again and cannot answer from
         // what the save left in memory.
         TXmlSettingsStore store(dir / "title.xml");
         return store.Loaded() && LoadPublishedProps(title, store);
     }},
};

// Saves a title with two items, loads it into a target that already holds something else, and
// compares the settings and the values derived from them.
TEST(ImageProcessingStored, TitleRoundTripsThroughEveryStore) {
    for (const StoreCase& store : kStores) {
        SCOPED_TRACE(store.name);
        // A fresh folder for each store keeps one store from reading a file left by another.
        test::ScratchFolder dir;
        TTitleSettings source;
        source.processings.set_Pal(true);
        source.processings.set_Output_resolution(ORM_HALF_D1);
        source.processings.set_Wide(true);
        // The stream number is above the signed 32-bit range, so a store that passes it through a
        // signed value must bring it back unchanged.
        ChangeEverySetting(source.processings.Add(), 0xFFFFFFF0u);
        // The second item differs from a new one in its colour alone, which shows that untouched
        // settings load as well.
        source.processings.Add().set_pad_color(0xFF26FF19);
        ASSERT_TRUE(store.save(source, dir));

        TTitleSettings target;
        target.processings.Add().set_scaler(SCALER_ZEL_BOX); // replaced, not kept
        ASSERT_TRUE(store.load(target, dir));
        ExpectSame(source, target);
        const TImageProcessings& loaded = target.processings;
        // Two items, not three: the item placed in the target beforehand must not remain next to
        // the loaded ones.
        ASSERT_EQ(loaded.Count(), 2u);
        EXPECT_EQ(loaded.width(), 352);
        EXPECT_EQ(loaded.height(), 576);
        EXPECT_TRUE(loaded.Wide());
        for (std::size_t i = 0; i < 2; ++i) {
            const TImageProcessing& item = loaded.ItemAt(i);
            // The frame size is not a stored property of the item. PAL with half D1 is 352x576,
            // and the collection must hand that to the items it loads.
            EXPECT_EQ(item.final_width(), 352);
            EXPECT_EQ(item.final_height(), 576);
            EXPECT_TRUE(item.wide());
            // Stored as the read-back colour, loaded to the very same table.
            EXPECT_EQ(item.pad_color_table(), source.processings.ItemAt(i).pad_color_table());
        }
        EXPECT_EQ(loaded.ItemAt(0).stream_uid(), 0xFFFFFFF0u);
        EXPECT_EQ(loaded.ItemAt(0).Queue_Pos(), 65535);
        EXPECT_DOUBLE_EQ(loaded.ItemAt(0).gamma(), 0.45);
    }
}

// Enumerations are stored under their names, so a stored file keeps its meaning if the numeric
// values change. The default pad colour 0xFF000000 appears as -16777216 because it is written as a
// signed 32-bit number: 4278190080 - 4294967296.
TEST(ImageProcessingStored, StoredTextNamesTheValues) {
    TImageProcessing item;
    item.set_scaler(SCALER_IPP_SUPER);
    item.set_padding_method(IPM_PANSCAN);
    item.set_deinterleave_method(IDM_FIR_LOWPASS);
    item.set_rotation(ROTATE_HALF);
    const std::string text = PersistentToText(item);
    for (const char* part : {"scaler=SCALER_IPP_SUPER", "padding_method=IPM_PANSCAN",
                             "deinterleave_method=IDM_FIR_LOWPASS", "rotation=ROTATE_HALF",
                             "pad_color=-16777216", "wide=False"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // What the item computes for an input is not a setting.
    for (const char* part : {"final_width", "input_width", "width_before_resize"})
        EXPECT_EQ(text.find(part), std::string::npos) << part;
}

TEST(ImageProcessingStored, DefaultsAreThoseOfANewItem) {
    TImageProcessing fresh, changed;
    // Moves the settings away from their defaults first, so that ApplyDefaults has to restore them
    // and cannot pass by doing nothing.
    ChangeEverySetting(changed, 0);
    ApplyDefaults(changed);
    ExpectSame(fresh, changed);
    EXPECT_EQ(changed.pad_color_table(), fresh.pad_color_table());
}

// Changes one setting at a time. The collections must compare as different, and the items must
// show exactly one difference, so a writer that also altered a second published setting would be
// noticed.
TEST(ImageProcessingStored, ComparisonSeesEverySetting) {
    const std::vector<std::pair<const char*, std::function<void(TImageProcessing&)>>> cases = {
        {"scaler", [](TImageProcessing& i) { i.set_scaler(SCALER_ZEL_CUBIC); }},
        {"rotation", [](TImageProcessing& i) { i.set_rotation(ROTATE_LEFT); }},
        {"pad_color", [](TImageProcessing& i) { i.set_pad_color(0xFF0000FF); }},
        {"crop_bottom", [](TImageProcessing& i) { i.set_crop_bottom(2); }},
        {"gamma", [](TImageProcessing& i) { i.set_gamma(2); }},
        {"stream_uid", [](TImageProcessing& i) { i.set_stream_uid(3); }},
    };
    for (const auto& [name, change] : cases) {
        TImageProcessings a, b;
        a.Add();
        change(b.Add());
        EXPECT_FALSE(SamePublishedProps(&a, &b)) << name;
        TPropDifferences differences;
        DiffPublishedProps(&a.ItemAt(0), &b.ItemAt(0), differences, false);
        ASSERT_EQ(differences.size(), 1u) << name;
        EXPECT_EQ(differences[0].text, std::string("changed ") + name);
    }
    TImageProcessings a, b;
    a.Add();
    b.Add().set_input_size(720, 576, 1); // computed values do not count
    EXPECT_TRUE(SamePublishedProps(&a, &b));
}

// Three ways to copy: CopySettingsTo leaves out what identifies the item, AssignTo takes
// everything, and CopyPublishedProps goes through the published properties of a whole collection.
TEST(ImageProcessingStored, CopiesCarryTheSettings) {
    TImageProcessing source;
    ChangeEverySetting(source, 77);
    source.set_pad_color(0xFF00005C); // a colour whose read-back writes another table
    // Fills in the computed sizes before the copy, so the checks below can tell whether they are
    // carried along with the settings.
    source.ComputeWithInput(720, 480, 1, false);

    TImageProcessing settings_only;
    source.CopySettingsTo(settings_only);
    // The properties that CopySettingsTo leaves behind. The comparison skips them, and the stream
    // and queue position are then checked to be still 0.
    const std::vector<std::string> identity = {"wide", "stream_uid", "Queue_Pos"};
    TPropDifferences differences;
    DiffPublishedProps(&source, &settings_only, differences, false, &identity);
    for (const TPropDifference& difference : differences)
        ADD_FAILURE() << difference.text;
    EXPECT_EQ(settings_only.stream_uid(), 0u);
    EXPECT_EQ(settings_only.Queue_Pos(), 0);
    EXPECT_EQ(settings_only.pad_color_table(), source.pad_color_table());
    EXPECT_EQ(settings_only.width_before_resize(), source.width_before_resize());
    EXPECT_EQ(settings_only.final_height(), source.final_height());

    TImageProcessing assigned;
    source.AssignTo(assigned);
    ExpectSame(source, assigned);

    TImageProcessings title, copy;
    title.set_Pal(true);
    ChangeEverySetting(title.Add(), 5);
    // The target starts with two items and the source has one, so the copy has to shrink the
    // target too.
    copy.Add();
    copy.Add();
    CopyPublishedProps(title, copy);
    ExpectSame(title, copy);
    EXPECT_EQ(copy.ItemAt(0).final_height(), 576);
}

// A settings file is the user's and may hold anything: a bad value costs that value only.
TEST(ImageProcessingStored, BadStoredValuesCostThemselvesOnly) {
    test::ScratchFolder dir;
    std::ofstream(dir / "item.xml") << "<item><Settings>"
                                       "<scaler>SCALER_ZEL_LANCZOS</scaler>"
                                       "<padding_method>IPM_SIDEWAYS</padding_method>"
                                       "<Queue_Pos>70000</Queue_Pos>"
                                       "<max_threads>-3</max_threads>"
                                       "<crop_left>many</crop_left>"
                                       "<pad_top>6</pad_top>"
                                       "</Settings></item>";
    TXmlSettingsStore store(dir / "item.xml");
    TImageProcessing item;
    // Not the default of 0, so that the check below can tell a value that was kept from one that
    // was reset.
    item.set_Queue_Pos(9);
    // False reports that something was refused, yet the good values are taken. pad_top comes after
    // the bad ones, so loading has to go on past them.
    EXPECT_FALSE(LoadPublishedProps(item, store));
    EXPECT_EQ(item.scaler(), SCALER_ZEL_LANCZOS);
    EXPECT_EQ(item.pad_top(), 6);
    EXPECT_EQ(item.padding_method(), IPM_LETTERBOX);
    EXPECT_EQ(item.crop_left(), 0);
    EXPECT_EQ(item.Queue_Pos(), 9);
    // A count of -3 ends as 1, the same value the writer gives for zero or negative counts.
    EXPECT_EQ(item.max_threads(), 1);
}

} // namespace image_processing_stored_test
} // namespace pelvor
