/*
 * Checks the property tables through which objects are given defaults, copied, compared and
 * diffed, and then the selectable collections that hold nested items. The property tests change
 * one or more fields of TAllKinds objects and look at the verdict or at the list of difference
 * texts. The collection tests follow items by address, so they also show that inserting and moving
 * leave the items themselves in place.
 */
#include "foundation/declared_properties.h"

#include <gtest/gtest.h>
#include <limits>

#include "foundation/published_props_compare.h"
#include "property_test_types.h"

namespace pelvor::test {
namespace declared_properties_test {

std::vector<std::string> Texts(const TPropDifferences& diff) {
    std::vector<std::string> texts;
    for (const auto& d : diff)
        texts.push_back(d.text);
    return texts;
}

// Appends to whatever the collection already holds; nothing is cleared first.
void AddItems(TAllKinds& o, std::initializer_list<const char*> labels) {
    for (const char* label : labels)
        o.Items.Add().Label = label;
}

TEST(DeclaredPropertiesTest, TableListsBaseFirstAndFindsNamesWithoutCase) {
    class TDerived : public TTestInner {
    public:
        std::string B;
        const PropertyTable& PublishedProperties() const override { return Table(); }
        static const PropertyTable& Table() {
            // The table is built once, on first use, and links to the base class's table, which is
            // how A comes to be listed ahead of B.
            static const PropertyTable table("TDerived", {Prop("B", &TDerived::B, "b")},
                                             &TTestInner::Table());
            return table;
        }
    } d;
    const auto& all = d.PublishedProperties().All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "A");
    EXPECT_EQ(all[1].name, "B");
    EXPECT_EQ(d.PublishedProperties().Find("b"), &all[1]);
    EXPECT_EQ(d.PublishedProperties().Find("C"), nullptr);
    // B starts as an empty string, so finding "b" afterwards shows that the default was applied.
    ApplyDefaults(d);
    EXPECT_EQ(d.A, 7);
    EXPECT_EQ(d.B, "b");
    EXPECT_EQ(d.ClassName(), "TDerived");
}

TEST(DeclaredPropertiesTest, DefaultsGoThroughTheSetter) {
    TAllKinds o;
    EXPECT_EQ(o.Clamped(), 3);
    const PropertyInfo* clamped = o.PublishedProperties().Find("Clamped");
    // The braces fix the type as std::int64_t, which std::get must name exactly when reading the
    // value back. The setter raises -4 to 0.
    clamped->Set(o, std::int64_t{-4});
    EXPECT_EQ(std::get<std::int64_t>(clamped->Get(o)), 0);
}

TEST(DeclaredPropertiesTest, CopyTakesEveryPropertyNestedObjectsAndItems) {
    TAllKinds source;
    source.Name = "copied";
    source.Styles = {fsItalic};
    source.Inner.A = 99;
    AddItems(source, {"x", "y"});
    TAllKinds target;
    // The leftover item must be gone after the copy, otherwise the comparison below would find an
    // extra item.
    AddItems(target, {"stale"});
    CopyPublishedProps(source, target);
    EXPECT_TRUE(SamePublishedProps(&source, &target));
}

TEST(DeclaredPropertiesTest, SameComparesEveryKind) {
    TAllKinds a, b;
    EXPECT_TRUE(SamePublishedProps(&a, &b));
    EXPECT_TRUE(SamePublishedProps(nullptr, nullptr));
    EXPECT_FALSE(SamePublishedProps(&a, nullptr));
    // Objects of different classes are never the same, even when one is part of the other.
    EXPECT_FALSE(SamePublishedProps(&a, &a.Inner));
    b.Name = "Other";
    EXPECT_FALSE(SamePublishedProps(&a, &b));
    // Each change is undone before the next one, so each false answer has a single cause.
    b.Name = a.Name;
    b.Inner.A = 1;
    EXPECT_FALSE(SamePublishedProps(&a, &b));
    b.Inner.A = a.Inner.A;
    AddItems(b, {"extra"});
    EXPECT_FALSE(SamePublishedProps(&a, &b));
}

TEST(DeclaredPropertiesTest, SameTellsANaNFromANumber) {
    TAllKinds a, b;
    // A NaN compares unequal even to itself, so a plain == could not give both answers wanted
    // here. The check runs in both directions to show that the order does not matter.
    a.Speed = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SamePublishedProps(&a, &b));
    EXPECT_FALSE(SamePublishedProps(&b, &a));
    b.Speed = a.Speed;
    EXPECT_TRUE(SamePublishedProps(&a, &b)) << "two NaNs mean the same: none";
}

TEST(DeclaredPropertiesTest, DiffListsChangesAdditionsAndMoves) {
    // Labels in a and b are the collection before and after. In the removed case Y slides from 1
    // to 0, yet no move is expected, since it only closes the gap. A new label in the same slot
    // counts as a change, not as a removal and an addition.
    struct Case {
        const char* what;
        std::initializer_list<const char*> a, b;
        std::vector<std::string> expected;
    } cases[] = {
        {"swap", {"X", "Y"}, {"Y", "X"}, {"moved down from 0 to 1", "moved up from 1 to 0"}},
        {"added", {"X"}, {"X", "Z"}, {"addItems", "added"}},
        {"removed", {"X", "Y"}, {"Y"}, {"remItems", "removed"}},
        {"changed in place", {"X"}, {"Q"}, {"changed Label"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAllKinds a, b;
        AddItems(a, c.a);
        AddItems(b, c.b);
        TPropDifferences diff;
        EXPECT_TRUE(DiffPublishedProps(&a, &b, diff, false));
        EXPECT_EQ(Texts(diff), c.expected);
    }
}

TEST(DeclaredPropertiesTest, DiffStopsAtFirstAndIgnoresNames) {
    TAllKinds a, b;
    b.Count = 1;
    b.Name = "n";
    b.Inner.A = 2;
    TPropDifferences all, first, ignoring;
    EXPECT_TRUE(DiffPublishedProps(&a, &b, all, false));
    // A nested difference is reported under the inner property's own name, A, without the name of
    // the object that holds it.
    EXPECT_EQ(Texts(all), (std::vector<std::string>{"changed Count", "changed Name", "changed A"}));
    EXPECT_TRUE(DiffPublishedProps(&a, &b, first, true));
    EXPECT_EQ(Texts(first), std::vector<std::string>{"changed Count"});
    // Ignored names match without regard to case. With Count and Name skipped, the first
    // difference left is the nested A, even though the search stops at the first one.
    const std::vector<std::string> ignored = {"count", "NAME"};
    EXPECT_TRUE(DiffPublishedProps(&a, &b, ignoring, true, &ignored));
    EXPECT_EQ(Texts(ignoring), std::vector<std::string>{"changed A"});

    // The calls share one list, which shows that differences are appended: a missing second object
    // reads as removed, a missing first one as added, and two different classes as lost. Two null
    // objects add nothing.
    TPropDifferences edges;
    EXPECT_FALSE(DiffPublishedProps(nullptr, nullptr, edges, false));
    DiffPublishedProps(&a, nullptr, edges, false);
    DiffPublishedProps(nullptr, &b, edges, false);
    DiffPublishedProps(&a, &a.Inner, edges, false);
    EXPECT_EQ(Texts(edges), (std::vector<std::string>{"removed", "added", "lost"}));
    EXPECT_EQ(edges[0].object, &a);
    EXPECT_EQ(edges[2].object, nullptr);
}

TEST(SelectableCollectionTest, SelectionAndWalking) {
    TGenericCollection<TTestItem> items;
    EXPECT_EQ(items.First(), nullptr);
    TTestItem& a = items.Add();
    TTestItem& c = items.Add();
    // The order is now a, b, c. The references taken earlier are still used below, so an insertion
    // must not relocate existing items.
    TTestItem& b = items.Insert(1);
    EXPECT_EQ(items.Items(1), &b);
    EXPECT_EQ(items.Items(3), nullptr);
    EXPECT_EQ(items.Items(-1), nullptr);
    EXPECT_EQ(items.Last(), &c);

    TSelectableCollectionItem* next = nullptr;
    EXPECT_TRUE(a.Next(next));
    EXPECT_EQ(next, &b);
    EXPECT_FALSE(c.Next(next));
    EXPECT_FALSE(a.Prev(next));
    EXPECT_TRUE(c.Prev(next));
    EXPECT_EQ(next, &b);

    b.SetSelected(true);
    EXPECT_TRUE(b.Selected());
    EXPECT_EQ(items.TypedSelected(), &b);
    // Deselecting an item that is not selected must leave the current selection alone.
    a.SetSelected(false);
    EXPECT_EQ(items.Selected(), &b);
    b.SetSelected(false);
    EXPECT_EQ(items.Selected(), nullptr);

    c.SetSelected(true);
    // Index 2 is c, the selected item, so the selection has to go with it. The reference c must
    // not be used from here on.
    items.Delete(2);
    EXPECT_EQ(items.Selected(), nullptr);
    a.SetSelected(true);
    items.Clear();
    EXPECT_EQ(items.Selected(), nullptr);
    EXPECT_EQ(items.Count(), 0u);

    // An item outside a collection cannot be selected, and trying to is harmless.
    TTestItem loose;
    EXPECT_FALSE(loose.Selected());
    loose.SetSelected(true);
    EXPECT_FALSE(loose.Selected());
}

TEST(SelectableCollectionTest, MoveKeepsItemsAndSelection) {
    TGenericCollection<TTestItem> items;
    TTestItem& a = items.Add();
    TTestItem& b = items.Add();
    TTestItem& c = items.Add();
    a.SetSelected(true);
    // The second index is the item's final position: a, b, c becomes b, c, a. The selection
    // follows the item, not the slot.
    items.Move(0, 2);
    EXPECT_EQ(items.Items(0), &b);
    EXPECT_EQ(items.Items(1), &c);
    EXPECT_EQ(items.Items(2), &a);
    EXPECT_EQ(items.Selected(), &a);
    items.Move(2, 99); // clamped: stays last
    EXPECT_EQ(items.Last(), &a);
    items.Move(1, 0);
    EXPECT_EQ(items.First(), &c);
    items.Move(7, 0); // no such item: nothing moves
    EXPECT_EQ(items.First(), &c);
}

TEST(SelectableCollectionTest, SetItemsAssignsIntoTheExistingItem) {
    TGenericCollection<TTestItem> items;
    TTestItem& first = items.Add();
    TTestItem value;
    value.Label = "new";
    items.SetItems(0, value);
    // Index 5 does not exist, so this call neither changes nor adds an item.
    items.SetItems(5, value);
    EXPECT_EQ(first.Label, "new");
    EXPECT_EQ(items.Count(), 1u);
}

} // namespace declared_properties_test
} // namespace pelvor::test
