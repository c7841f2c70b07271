// Settings into the controls of a window and back, by setting kind and control kind.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

#include "foundation/pelvor_settings.h"
#include "foundation/ui/qt_form_binding.h"
#include "tests/common/qt_test_application.h"

namespace pelvor {
namespace form_binding_test {

// Holds one field for each kind of setting the binding handles: 32-bit and 64-bit integers,
// Boolean, enumeration, date and time, and text. The defaults matter, because the tests compare
// untouched fields against them.
struct TSample : TPersistent {
    std::int32_t Count = 0;
    bool Enabled = false;
    TAlign Align = alNone;
    double When = 0;
    std::string Label;
    std::int64_t Big = 0;
    const PropertyTable& PublishedProperties() const override {
        // Built once and shared by all samples; it holds pointers to members, so the values come
        // from whichever object is being put or got. The names given here are the ones looked for
        // among the window's controls.
        static const PropertyTable table("TSample", {
                                                        Prop("Count", &TSample::Count),
                                                        Prop("Enabled", &TSample::Enabled),
                                                        Prop("Align", &TSample::Align),
                                                        Prop("When", &TSample::When),
                                                        Prop("Label", &TSample::Label),
                                                        Prop("Big", &TSample::Big),
                                                    });
        return table;
    }
};

class FormBindingTest : public ::testing::Test {
public:
    void SetUp() override {
        test::TestApplication();
        base.setObjectName("Frm_Options");
    }
    // The new control is a child of base, which owns it unless the caller deletes it first. The
    // name it is given is what ties it to a setting.
    template <typename W> W* Add(const char* name) {
        auto* widget = new W(&base);
        widget->setObjectName(name);
        return widget;
    }
    QWidget base;
};

TEST_F(FormBindingTest, EachSettingKindIntoEachControlKindAndBack) {
    // For each case, make builds the control, set gives one setting its value, and shown turns the
    // control's state into text to compare with expected. The casts in shown are unchecked, so
    // each must name the class that its own make creates.
    const struct {
        const char* what;
        std::function<QWidget*(FormBindingTest&)> make; // named after the setting
        std::function<void(TSample&)> set;
        std::function<std::string(QWidget*)> shown;
        const char* expected;
    } cases[] = {
        {"integer to a combo index",
         [](FormBindingTest& t) {
             // Lower case on purpose: the control still matches the setting Count. The items are
             // needed too, since a combo box without them cannot take index 2.
             auto* c = t.Add<QComboBox>("count");
             c->addItems({"a", "b", "c"});
             return c;
         },
         [](TSample& s) { s.Count = 2; },
         [](QWidget* w) { return std::to_string(static_cast<QComboBox*>(w)->currentIndex()); },
         "2"},
        {"integer to a line edit", [](FormBindingTest& t) { return t.Add<QLineEdit>("Count"); },
         [](TSample& s) { s.Count = -5; },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text().toStdString(); }, "-5"},
        {"integer to a slider", [](FormBindingTest& t) { return t.Add<QSlider>("Count"); },
         [](TSample& s) { s.Count = 40; },
         [](QWidget* w) { return std::to_string(static_cast<QSlider*>(w)->value()); }, "40"},
        {"integer to a spin box", [](FormBindingTest& t) { return t.Add<QSpinBox>("Count"); },
         [](TSample& s) { s.Count = 7; },
         [](QWidget* w) { return std::to_string(static_cast<QSpinBox*>(w)->value()); }, "7"},
        {"Boolean to a check box", [](FormBindingTest& t) { return t.Add<QCheckBox>("Enabled"); },
         [](TSample& s) { s.Enabled = true; },
         [](QWidget* w) { return std::to_string(static_cast<QCheckBox*>(w)->isChecked()); }, "1"},
        {"enumeration to a combo index",
         [](FormBindingTest& t) {
             // The items stand in the order of the enumerators, because the value itself is used
             // as the index: alRight selects entry 4.
             auto* c = t.Add<QComboBox>("Align");
             c->addItems({"none", "top", "bottom", "left", "right"});
             return c;
         },
         [](TSample& s) { s.Align = alRight; },
         [](QWidget* w) { return std::to_string(static_cast<QComboBox*>(w)->currentIndex()); },
         "4"},
        {"date and time to its editor",
         [](FormBindingTest& t) { return t.Add<QDateTimeEdit>("When"); },
         [](TSample& s) { s.When = 46000.75; },
         [](QWidget* w) {
             // The setting counts days from 1899-12-30, with the time as a fraction: 46000 is
             // 2025-12-09, and 0.75 of a day is 18:00.
             return static_cast<QDateTimeEdit*>(w)
                 ->dateTime()
                 .toString("yyyy-MM-dd hh:mm")
                 .toStdString();
         },
         "2025-12-09 18:00"},
        {"text to a list box by item text",
         [](FormBindingTest& t) {
             auto* l = t.Add<QListWidget>("Label");
             l->addItems({"one", "two"});
             return l;
         },
         [](TSample& s) { s.Label = "two"; },
         [](QWidget* w) { return std::to_string(static_cast<QListWidget*>(w)->currentRow()); },
         "1"},
        {"text to a label caption", [](FormBindingTest& t) { return t.Add<QLabel>("Label"); },
         [](TSample& s) { s.Label = "Ready"; },
         [](QWidget* w) { return static_cast<QLabel*>(w)->text().toStdString(); }, "Ready"},
        {"64-bit to a line edit", [](FormBindingTest& t) { return t.Add<QLineEdit>("Big"); },
         [](TSample& s) { s.Big = 5000000000; },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text().toStdString(); }, "5000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Deletes the control at the end of each round, which also takes it out of base. Otherwise
        // the first control named Count would still be there when the next case adds its own.
        std::unique_ptr<QWidget> control(c.make(*this));
        TSample put;
        c.set(put);
        // The other settings have no control in this round, so putting them must do nothing.
        PutToComp(put, base);
        EXPECT_EQ(c.shown(control.get()), c.expected);

        TSample got;
        GetFromComp(got, base);
        // Set by the same function as the sample that was put, so comparing every field shows two
        // things: the one setting came back, and those without a control kept their defaults.
        TSample expected;
        c.set(expected);
        EXPECT_EQ(got.Count, expected.Count);
        EXPECT_EQ(got.Enabled, expected.Enabled);
        EXPECT_EQ(got.Align, expected.Align);
        EXPECT_DOUBLE_EQ(got.When, expected.When);
        EXPECT_EQ(got.Label, expected.Label);
        EXPECT_EQ(got.Big, expected.Big);
    }
}

TEST_F(FormBindingTest, MissingControlUntouchedAndTheBaseOwnPropertyFirst) {
    auto* other = Add<QLineEdit>("Unrelated");
    other->setText("keep");
    auto* count = Add<QSpinBox>("Count");
    // The class declares no such property, so this creates a dynamic one. It must exist before
    // PutToComp runs, since its presence is what takes Count away from the spin box. Its
    // lower-case name matches as well.
    base.setProperty("count", 0); // the window's own property wins over the control
    TSample put;
    put.Count = 9;
    put.Label = "x";
    PutToComp(put, base);
    EXPECT_EQ(base.property("count").toInt(), 9);
    // Still the spin box's starting value, as 9 went to the window's property.
    EXPECT_EQ(count->value(), 0);
    EXPECT_EQ(other->text(), "keep");

    TSample got;
    got.Label = "unchanged";
    // Now the property holds 3 and the spin box 0, so the value read tells which one was used.
    base.setProperty("count", 3);
    GetFromComp(got, base);
    EXPECT_EQ(got.Count, 3);
    // No control or property is called Label, so reading leaves the field as it was.
    EXPECT_EQ(got.Label, "unchanged");
}

TEST_F(FormBindingTest, EmptySelectionAndUnknownItemsKeepTheSetting) {
    auto* align = Add<QComboBox>("Align");
    align->addItems({"none"});
    auto* list = Add<QListWidget>("Label");
    list->addItems({"one"});
    TSample put;
    put.Label = "absent";
    PutToComp(put, base);
    // The text is matched against the items, not added to them, so one that is absent leaves no
    // row selected.
    EXPECT_EQ(list->currentRow(), -1);

    // The put above wrote alNone to the combo box, so its selection is cleared by hand. Index -1
    // stands for no choice and must not be stored as an enumeration value.
    align->setCurrentIndex(-1);
    TSample got;
    got.Align = alLeft;
    GetFromComp(got, base);
    EXPECT_EQ(got.Align, alLeft);
    // With no row selected there is no text to read, and Label is empty as it began.
    EXPECT_EQ(got.Label, "");
}

TEST_F(FormBindingTest, Mp3BitrateIsAComboIndex) {
    auto* bitrate = Add<QComboBox>("Man_MP3ConversionBitrate");
    bitrate->addItems({"128", "160", "192", "256"});
    TPelvorSettings settings;
    // The setting holds the position in the list, not the bitrate: 2 is the entry 192, and the 3
    // read back below is 256. Reordering the items would change what a stored value means.
    settings.SetMan_MP3ConversionBitrate(2);
    PutToComp(settings, base);
    EXPECT_EQ(bitrate->currentIndex(), 2);
    bitrate->setCurrentIndex(3);
    GetFromComp(settings, base);
    EXPECT_EQ(settings.Man_MP3ConversionBitrate(), 3);
}

} // namespace form_binding_test
} // namespace pelvor
