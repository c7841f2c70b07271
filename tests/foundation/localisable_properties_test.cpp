/*
 * Drives the property rules, text access and translation write-back against in-memory components.
 * Tests fill FakeObject instances with typed values; when the code under test asks for an owner, a
 * child or an object value, it gets a temporary FakeView that forwards to the original. Writes
 * therefore land in the object the test holds, where they can be checked. Owner and child links
 * are raw pointers, so the fakes must outlive every call that follows them. The last test joins
 * both halves: parsing creates entries, and those entries then carry new text back into the
 * components.
 */
#include "foundation/localisable_properties.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/component_parse.h"
#include "foundation/declared_properties.h"
#include "foundation/localiser.h"
#include "foundation/published_property_text.h"

namespace pelvor {
namespace localisable_properties_test {

// The position is the ordinal, so "False" must stay at 0 and "True" at 1.
constexpr std::string_view kBooleanNames[] = {"False", "True"};
// The position is the bit number in a set value: fsBold is bit 0 and fsItalic bit 1, so 3 means
// both.
constexpr std::string_view kStyleNames[] = {"fsBold", "fsItalic"};

// A component made of plain values: enough to exercise the rules without a widget toolkit.
struct FakeProperty {
    TTypeKind kind;
    TPublishedValue value;
    // Does not own the names; the arrays passed here must outlive the property, as the
    // namespace-scope constants do.
    std::span<const std::string_view> names = {};
    // Filled for class properties only, where value is just a placeholder. Copying a property
    // shares this object and does not clone it.
    std::shared_ptr<IPublishedObject> object = {};
};

class FakeObject : public IPublishedComponent {
public:
    explicit FakeObject(std::string name = {}, FakeObject* owner = nullptr,
                        TObjectKind kind = TObjectKind::Other)
        : name_(std::move(name)), owner_(owner), kind_(kind) {}

    // Returns the object so that calls can be chained. Setting a name twice replaces its value but
    // lists the name twice in PropertyNames, so set each name once.
    FakeObject& Set(std::string name, FakeProperty property) {
        order_.push_back(name);
        properties_[name] = std::move(property);
        return *this;
    }

    std::vector<std::string> PropertyNames() const override { return order_; }
    std::optional<TTypeKind> PropertyKind(std::string_view name) const override {
        const FakeProperty* p = Find(name);
        return p ? std::optional(p->kind) : std::nullopt;
    }
    std::span<const std::string_view> ValueNames(std::string_view name) const override {
        const FakeProperty* p = Find(name);
        return p ? p->names : std::span<const std::string_view>();
    }
    TPublishedValue GetValue(std::string_view name) const override {
        const FakeProperty* p = Find(name);
        return p ? p->value : TPublishedValue();
    }
    bool SetValue(std::string_view name, const TPublishedValue& value) override {
        // Find is const so that the getters can use it too. The cast is valid because SetValue
        // itself runs on a non-const object.
        FakeProperty* p = const_cast<FakeProperty*>(Find(name));
        if (!p) return false;
        p->value = value;
        return true;
    }
    // Defined after FakeView, since creating a view needs the complete class.
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view name) override;

    TObjectKind ObjectKind() const override { return kind_; }
    std::vector<std::string> Lines() const override { return lines_; }
    void SetLines(const std::vector<std::string>& lines) override { lines_ = lines; }
    // Never grows the list: with three lines, index 2 is written and index 3 is refused.
    // ApplyValue's failure case at the end depends on this refusal.
    bool SetLine(std::size_t i, std::string_view text) override {
        if (i >= lines_.size()) return false;
        lines_[i] = std::string(text);
        return true;
    }

    std::string Name() const override { return name_; }
    std::unique_ptr<IPublishedComponent> Owner() const override;
    std::vector<std::unique_ptr<IPublishedComponent>> Components() const override;
    ILocalisedComponent* Source() override { return nullptr; }

    std::vector<std::string> lines_;
    // Not filled by the owner argument of the constructor. A test that walks the tree must set
    // both links: the owner for paths going up, this list for going down.
    std::vector<FakeObject*> children_;

private:
    // Scans every entry because the map compares keys by exact spelling, while property names must
    // be matched with SamePropertyName. The pointer refers into properties_, so writing through it
    // changes the stored property.
    const FakeProperty* Find(std::string_view name) const {
        for (const auto& [key, p] : properties_)
            if (SamePropertyName(key, name)) return &p;
        return nullptr;
    }

    std::string name_;
    FakeObject* owner_;
    TObjectKind kind_;
    // Keeps the order of the Set calls, which the map would lose by sorting its keys.
    std::vector<std::string> order_;
    std::map<std::string, FakeProperty> properties_;
};

// Borrowed views of fake objects, so the interface's owning pointers never free them.
class FakeView : public FakeObject {
public:
    // The FakeObject base of a view stays empty, so each query must be forwarded to target_. A new
    // virtual method added to FakeObject needs a forwarder here too, or views will answer from
    // that empty base. The target must outlive the view.
    explicit FakeView(FakeObject& target) : target_(target) {}
    std::vector<std::string> PropertyNames() const override { return target_.PropertyNames(); }
    std::optional<TTypeKind> PropertyKind(std::string_view n) const override {
        return target_.PropertyKind(n);
    }
    std::span<const std::string_view> ValueNames(std::string_view n) const override {
        return target_.ValueNames(n);
    }
    TPublishedValue GetValue(std::string_view n) const override { return target_.GetValue(n); }
    bool SetValue(std::string_view n, const TPublishedValue& v) override {
        return target_.SetValue(n, v);
    }
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view n) override {
        return target_.ObjectValue(n);
    }
    TObjectKind ObjectKind() const override { return target_.ObjectKind(); }
    std::vector<std::string> Lines() const override { return target_.Lines(); }
    void SetLines(const std::vector<std::string>& l) override { target_.SetLines(l); }
    bool SetLine(std::size_t i, std::string_view t) override { return target_.SetLine(i, t); }
    std::string Name() const override { return target_.Name(); }
    std::unique_ptr<IPublishedComponent> Owner() const override { return target_.Owner(); }
    std::vector<std::unique_ptr<IPublishedComponent>> Components() const override {
        return target_.Components();
    }

private:
    FakeObject& target_;
};

std::unique_ptr<IPublishedObject> FakeObject::ObjectValue(std::string_view name) {
    const FakeProperty* p = Find(name);
    if (!p || !p->object) return nullptr;
    // The downcast holds because ObjectOf, which the tests use to fill the object field, accepts
    // only FakeObject. The view does not share ownership, so the property must keep the object
    // alive meanwhile.
    return std::make_unique<FakeView>(static_cast<FakeObject&>(*p->object));
}

std::unique_ptr<IPublishedComponent> FakeObject::Owner() const {
    // Each call builds a new view, so the same owner has a different address each time; compare
    // names or paths, not pointers.
    return owner_ ? std::make_unique<FakeView>(*owner_) : nullptr;
}

std::vector<std::unique_ptr<IPublishedComponent>> FakeObject::Components() const {
    std::vector<std::unique_ptr<IPublishedComponent>> views;
    for (FakeObject* child : children_)
        views.push_back(std::make_unique<FakeView>(*child));
    return views;
}

FakeProperty Text(std::string value) {
    return {TTypeKind::UnicodeString, std::move(value)};
}
FakeProperty Boolean(bool value) {
    // Booleans are modelled as an enumeration: the stored 0 or 1 indexes kBooleanNames, which is
    // how they get their text.
    return {TTypeKind::Enumeration, std::int64_t{value}, kBooleanNames};
}
// A null pointer is allowed and stands for a property that is published but holds no object.
FakeProperty ObjectOf(std::shared_ptr<FakeObject> object) {
    return {TTypeKind::Class, std::int64_t{0}, {}, std::move(object)};
}

Tsaved_prop Rule(std::string name, TPropKind kind) {
    return Tsaved_prop(std::move(name), kind);
}

TEST(LocalisablePropertiesTest, RulesAcceptOrRefuseComponents) {
    FakeObject form("F");
    // Sits between the form and the button to show that an unnamed owner adds nothing to a path:
    // the button is "F.Button1", with no empty segment.
    FakeObject unnamed("", &form);
    FakeObject button("Button1", &unnamed);
    button.Set("Caption", Text("OK")).Set("Hint", Text("Press")).Set("ShowHint", Boolean(false));
    FakeObject label("Label1", &form);
    label.Set("Hint", Text("Info")); // no ShowHint: the condition is not tested
    FakeObject nameless("", &form);
    nameless.Set("Caption", Text("x"));
    auto font = std::make_shared<FakeObject>("", nullptr, TObjectKind::Font);
    font->Set("Name", Text("Tahoma")).Set("Size", {TTypeKind::Integer, std::int64_t{8}});
    FakeObject panel("Panel1", &form);
    panel.Set("Font", ObjectOf(font)).Set("ParentFont", Boolean(false));
    panel.Set("Caption", Text("Panel"));
    auto empty_object = std::make_shared<FakeObject>();
    FakeObject holder("Holder", &form);
    holder.Set("Settings", ObjectOf(empty_object)).Set("Nothing", ObjectOf(nullptr));

    Tsaved_props rules;
    rules.excluded.insert("f"); // whole paths only, compared without case

    Tsaved_prop hint = Rule("Hint", PROP_TEXT);
    // The rule applies only while ShowHint equals 1, so the button, whose ShowHint is false, is
    // refused.
    hint.CheckName = "ShowHint";
    hint.CheckValue = 1;
    Tsaved_prop only_listed = Rule("Caption", PROP_TEXT);
    // Turns the components set from a list of exceptions into the list of the only paths accepted.
    // An empty set then accepts nothing, and "F.PANEL1" admits F.Panel1 but not F.Button1.
    only_listed.components_excluded = false;
    Tsaved_prop listed = only_listed;
    listed.components.insert("F.PANEL1");
    Tsaved_prop font_rule = Rule("Font", PROP_FONT);
    // CheckValue keeps its default, which a ParentFont of false satisfies.
    font_rule.CheckName = "ParentFont";
    Tsaved_prop class_rule = Rule("Settings", PROP_CLASS);
    Tsaved_prop class_with_sub = Rule("Font", PROP_CLASS);
    // One published name is enough: the font has no "Missing" property, but Size makes the rule
    // accept it.
    class_with_sub.SubPropNames = {"Missing", "Size"};
    Tsaved_prop absent_object = Rule("Nothing", PROP_CLASS);

    const struct {
        const char* what;
        // Some rows bind this reference to a temporary made by Rule. Brace initialisation of a
        // plain aggregate extends that temporary's life to the array's; giving the struct a
        // constructor would leave the reference dangling.
        const Tsaved_prop& rule;
        FakeObject* component;
        bool accepted;
    } cases[] = {
        {"ShowHint false refuses", hint, &button, false},
        {"no ShowHint: not tested", hint, &label, true},
        {"unnamed component", Rule("Caption", PROP_TEXT), &nameless, false},
        {"excluded path", Rule("Caption", PROP_TEXT), &form, false},
        {"owned by an excluded path", Rule("Caption", PROP_TEXT), &button, true},
        {"listed-only rule with an empty list", only_listed, &panel, false},
        {"listed-only rule, listed", listed, &panel, true},
        {"listed-only rule, not listed", listed, &button, false},
        {"kind mismatch", Rule("Caption", PROP_ORDINAL), &button, false},
        {"property missing", Rule("Lines", PROP_STRINGS), &button, false},
        {"font with ParentFont false", font_rule, &panel, true},
        {"font rule on a non-font object", Rule("Settings", PROP_FONT), &holder, false},
        {"object without published properties", class_rule, &holder, false},
        {"object with one published sub-path", class_with_sub, &panel, true},
        {"absent object", absent_object, &holder, false},
        {"no component", Rule("Caption", PROP_TEXT), nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.Accept(c.component, &rules), c.accepted) << c.what;

    EXPECT_EQ(ComponentPath(&button), "F.Button1");
    EXPECT_EQ(ComponentPath(&form), "F");
    EXPECT_EQ(ComponentPath(nullptr), "");
}

TEST(LocalisablePropertiesTest, ObjectValuesAsPieces) {
    auto font = std::make_shared<FakeObject>("", nullptr, TObjectKind::Font);
    font->Set("Name", Text("Tahoma"))
        .Set("Color", Text(""))
        .Set("Style", {TTypeKind::Set, std::int64_t{3}, kStyleNames});
    FakeObject panel("Panel1");
    panel.Set("Font", ObjectOf(font));

    EXPECT_EQ(Rule("Font", PROP_FONT).Get_original_value(panel),
              "Name=Tahoma|Color=|Style=fsBold,fsItalic");
    Tsaved_prop sub = Rule("Font", PROP_CLASS);
    sub.SubPropNames = {"Name", "Color"}; // empty texts are left out
    EXPECT_EQ(sub.Get_original_value(panel), "Name=Tahoma");
    // The index is appended to the path as given; it does not select one of the SubPropNames.
    EXPECT_EQ(sub.Get_original_SearchName(panel, 2), "Panel1.Font.2");
}

TEST(LocalisablePropertiesTest, SetPropTextByKind) {
    FakeObject c("C");
    // Big starts at 2 to the power 40, which does not fit in 32 bits, so a narrowing anywhere on
    // the way would change the text read back.
    c.Set("Int", {TTypeKind::Integer, std::int64_t{7}})
        .Set("Big", {TTypeKind::Int64, std::int64_t{1} << 40})
        .Set("Flag", Boolean(true))
        .Set("Style", {TTypeKind::Set, std::int64_t{0}, kStyleNames})
        .Set("Ratio", {TTypeKind::Float, 1.5L})
        .Set("Letter", {TTypeKind::WideChar, std::int64_t{'a'}})
        .Set("OnClick", {TTypeKind::Method, std::string("TNotifyEvent")});

    const struct {
        const char* property;
        const char* text;
        // Not a sign that the value changed: a number that does not parse returns true and keeps
        // the old value, while an unknown enumeration or set name, a method or a missing property
        // returns false.
        bool answer;
        const char* after;
    } cases[] = {
        {"Int", "42", true, "42"},
        {"Int", "abc", true, "7"}, // a number that does not parse keeps the value
        {"Big", "5000000000", true, "5000000000"},
        {"Big", "-9000000000", true, "-9000000000"},
        {"Big", "x", true, "1099511627776"}, // all 64 bits kept
        {"Flag", "False", true, "False"},
        {"Flag", "Maybe", false, "True"},
        {"Style", "fsItalic,fsBold", true, "fsBold,fsItalic"},
        {"Style", "fsHuge", false, ""},
        {"Ratio", "2.25", true, "2.25"},
        {"Ratio", "two", true, "1.5"},
        {"Letter", "zebra", true, "z"},
        {"OnClick", "x", false, "TNotifyEvent"},
        {"Missing", "x", false, ""},
    };
    for (const auto& row : cases) {
        // A fresh copy for each row, so that one row's write cannot affect the next; "Maybe" must
        // find Flag still True after the row that set it to False.
        FakeObject object = c;
        EXPECT_EQ(SetPropText(object, row.property, row.text), row.answer)
            << row.property << " " << row.text;
        // Checked after refusals too, so a failed write must leave the value alone. Set names come
        // back in bit order, whatever order they were given in.
        EXPECT_EQ(GetPropText(object, row.property), row.after) << row.property << " " << row.text;
    }
}

TEST(LocalisablePropertiesTest, PathsIntoObjectsAndStringLists) {
    auto lines = std::make_shared<FakeObject>("", nullptr, TObjectKind::StringList);
    lines->lines_ = {"one", "two"};
    auto font = std::make_shared<FakeObject>("", nullptr, TObjectKind::Font);
    font->Set("Name", Text("Tahoma"));
    FakeObject c("C");
    // None is published but holds no object, so a path through it must be refused, for reading and
    // writing alike.
    c.Set("Font", ObjectOf(font)).Set("Lines", ObjectOf(lines)).Set("None", ObjectOf(nullptr));

    EXPECT_TRUE(IsPublishedPath(c, "Font.Name"));
    EXPECT_FALSE(IsPublishedPath(c, "Font.Size"));
    EXPECT_FALSE(IsPublishedPath(c, "None.Name"));
    EXPECT_FALSE(IsPublishedPath(c, "Missing"));
    EXPECT_EQ(GetPropTextPath(c, "Font.Name"), "Tahoma");
    // The list has no property called Text; the path is answered from its lines, joined by "\n"
    // with none at the end.
    EXPECT_EQ(GetPropTextPath(c, "Lines.TEXT"), "one\ntwo");
    // Both line endings split the text, and no "\r" may remain in a line.
    EXPECT_TRUE(SetPropTextPath(c, "Lines.text", "a\r\nb\nc"));
    EXPECT_EQ(lines->lines_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SetPropTextPath(c, "Font.Name", "Arial"));
    // Reads the font directly and not through the path, proving that the write reached the shared
    // object and not a copy.
    EXPECT_EQ(GetPropText(*font, "Name"), "Arial");
    EXPECT_FALSE(SetPropTextPath(c, "None.Name", "x"));
}

TEST(LocalisablePropertiesTest, ParseBindsEntriesAndApplyValueWritesThemBack) {
    TLocaliser localiser;
    localiser.set_revision(3);
    FakeObject form("Frm_Test");
    form.Set("Caption", Text("Test window"));
    FakeObject button("Bt_OK", &form);
    button.Set("Caption", Text("OK")).Set("Hint", Text("###"));
    auto items = std::make_shared<FakeObject>("", nullptr, TObjectKind::StringList);
    items->lines_ = {"Fast", "", "Slow"};
    FakeObject list("Cb_Speed", &form);
    list.Set("Items", ObjectOf(items));
    // Makes the button and list reachable from the form, so that parsing the form alone covers all
    // three.
    form.children_ = {&button, &list};

    // Without auto_create nothing is bound, but the missing entries are still counted: two
    // captions and three Items lines make five.
    EXPECT_EQ(parse_components(localiser, form, /*auto_create=*/false, false), 0);
    EXPECT_EQ(localiser.nb_AddedOrMissing, 5);
    // Cleared so that the next count of 5 comes from the second pass alone.
    localiser.nb_AddedOrMissing = 0;

    // Every line is bound, the empty one too; "###" marks a text that is not translated.
    EXPECT_EQ(parse_components(localiser, form, true, true), 5);
    EXPECT_EQ(localiser.nb_Parsed, 6);
    EXPECT_EQ(localiser.nb_AddedOrMissing, 5);
    const Tin_comps_strings& entries = localiser.in_comps();
    // An assertion and not an expectation, because the following lines dereference the result.
    ASSERT_NE(entries.Find("Frm_Test.Bt_OK.Caption"), nullptr);
    EXPECT_EQ(entries.Find("Frm_Test.Bt_OK.Caption")->original(), "OK");
    // Line numbers in paths start at 0 and count the empty line, so "Slow" is 2.
    EXPECT_EQ(entries.Find("Frm_Test.Cb_Speed.Items.2")->original(), "Slow");
    EXPECT_EQ(entries.Find("Frm_Test.Bt_OK.Hint"), nullptr);

    auto& caption = static_cast<Tin_comp_string&>(*entries.Find("Frm_Test.Bt_OK.Caption"));
    EXPECT_TRUE(ApplyValue(button, caption, "D'accord"));
    EXPECT_EQ(GetPropText(button, "Caption"), "D'accord");
    auto& line = static_cast<Tin_comp_string&>(*entries.Find("Frm_Test.Cb_Speed.Items.2"));
    EXPECT_TRUE(ApplyValue(list, line, "Lent"));
    EXPECT_EQ(items->lines_[2], "Lent");
    line.set_prop_index(7);
    EXPECT_FALSE(ApplyValue(list, line, "x")); // no such line
}

} // namespace localisable_properties_test
} // namespace pelvor
