/*
 * Checks the text form of persistent objects in both directions: written as a bracketed list of
 * Name=value pairs, and read back into an object. Round trips fill a TAllKinds, write it, read the
 * text into a second object and let DiffPublishedProps look for differences. Hand-written texts
 * then pin what the reader accepts, what it refuses and what it leaves set in either case. The
 * lower-level NextPersistentToken and SkipPersistentValue are driven directly, with a position
 * that they move forward through the text.
 */
#include "foundation/persistent_text.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "foundation/published_props_compare.h"
#include "property_test_types.h"

namespace pelvor::test {
namespace persistent_text_test {

TEST(PersistentTextTest, WritesTheDocumentedForm) {
    TAllKinds o;
    o.Name = "abc";
    o.Items.Add().Enabled = true;
    // Letter is written as its character code, 'E' being 69, and Big as all the digits of 2 to the
    // power 40. The item's Label is empty, so nothing follows the comma after Enabled=True.
    EXPECT_EQ(PersistentToText(o),
              "(Flag=True, Count=-18, Letter=69, Big=1099511627776, Speed=8, Precise=2.5, "
              "Colour=clBlue, Styles='fsBold,fsUnderline', Name='abc', Clamped=3, Inner(A=7), "
              "Items(TTestItem#1[ (Enabled=True, ) ]))");
    // An empty collection is still written, with its class name and a count of 0.
    o.Items.Clear();
    EXPECT_NE(PersistentToText(o).find("Items(TTestItem#0[  ]))"), std::string::npos);
    // Passing false leaves out the property names, so A=7 becomes just 7.
    EXPECT_EQ(PersistentToText(o.Inner, false), "(7)");
}

TEST(PersistentTextTest, EveryKindRoundTrips) {
    struct Case {
        const char* what;
        std::function<void(TAllKinds&)> change;
    } cases[] = {
        {"defaults", [](TAllKinds&) {}},
        {"false and zero",
         [](TAllKinds& o) {
             o.Flag = false;
             o.Count = 0;
             o.Letter = 0;
             o.Big = 0;
         }},
        {"extremes",
         [](TAllKinds& o) {
             // INT32_MIN has no positive counterpart in 32 bits, so a reader that took the digits
             // first and negated them later would overflow.
             o.Count = INT32_MIN;
             o.Big = INT64_MIN;
             o.Letter = '\xE9';
         }},
        {"floats",
         [](TAllKinds& o) {
             // 0.1 has no exact binary form, unlike the defaults 8 and 2.5, so here the number of
             // digits written matters.
             o.Speed = 0.1f;
             o.Precise = -1.25e+20L;
         }},
        {"quotes of both kinds", [](TAllKinds& o) { o.Name = "'a''b\" \"c\"'"; }},
        {"delimiters inside text", [](TAllKinds& o) { o.Name = "x=(1, 2]; y:[z] #\t\n"; }},
        {"one set member", [](TAllKinds& o) { o.Styles = {fsItalic}; }},
        {"every set member",
         [](TAllKinds& o) {
             o.Styles = {fsBold, fsItalic, fsUnderline};
         }},
        {"empty set", [](TAllKinds& o) { o.Styles = {}; }},
        {"other enumerator", [](TAllKinds& o) { o.Colour = clGreen; }},
        {"nested object", [](TAllKinds& o) { o.Inner.A = -5; }},
        {"items",
         [](TAllKinds& o) {
             o.Items.Add().Label = "first, (1)";
             auto& second = o.Items.Add();
             second.Enabled = true;
             second.Label = "2";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAllKinds source;
        c.change(source);
        TAllKinds target;
        // Reading has to replace the items, not append to them: a surviving "stale" item would
        // show up as a difference, even where the source has no items.
        target.Items.Add().Label = "stale";
        const std::string text = PersistentToText(source);
        EXPECT_TRUE(TextToPersistent(target, text)) << text;
        TPropDifferences diff;
        EXPECT_FALSE(DiffPublishedProps(&source, &target, diff, false)) << text;
        for (const auto& d : diff)
            ADD_FAILURE() << d.text;
    }
}

TEST(PersistentTextTest, EmptyTextIsWrittenAsNothingAndLeavesTheTarget) {
    TAllKinds o;
    o.Name.clear();
    // An empty Name leaves an empty slot between two commas, not Name=''.
    EXPECT_NE(PersistentToText(o).find("Styles='fsBold,fsUnderline', , Clamped=3"),
              std::string::npos);
    TAllKinds target;
    // The reader steps over the empty slot and keeps the target's own Name, so writing an empty
    // string and reading it back does not clear a string that is already there.
    EXPECT_TRUE(TextToPersistent(target, "(Count=1, , Big=2)"));
    EXPECT_EQ(target.Count, 1);
    EXPECT_EQ(target.Big, 2);
    EXPECT_EQ(target.Name, TAllKinds().Name);
}

TEST(PersistentTextTest, ReaderCases) {
    struct Case {
        const char* text;
        // The result and the values set are separate matters. "(Count=5, [ ])" returns false
        // although Count is already 5, while "(Count=5" returns true with Count still at -18. In
        // "(Count=5; Big=1)" the wrong delimiter is met before Count is assigned, so it keeps its
        // default.
        bool ok;
        std::int32_t count; // expected Count afterwards (default -18)
        TColour colour;
    } cases[] = {
        {"(Count=5)", true, 5, clBlue},
        {"( count = 5 , colour = CLRED )", true, 5, clRed},
        {"(Count:5)", true, 5, clBlue},
        {"(Count=x5, Colour=clGreen)", true, -18, clGreen}, // a bad number keeps the value
        {"(Colour=clPurple, Count=5)", false, -18, clBlue}, // unknown enumerator: false
        {"(Styles='fsBold,fsNone')", false, -18, clBlue},
        {"(Flag=Maybe)", false, -18, clBlue},
        {"(Count=5; Big=1)", false, -18, clBlue},
        {"(Count=5\t, Big=1)", false, -18, clBlue}, // a tab inside a token
        {"(Count==5)", false, -18, clBlue},
        {"(Count=5, [ ])", false, 5, clBlue},                // not a collection
        {"(Other(Count=5), Colour=clRed)", true, 5, clBlue}, // unknown group: same level
        {"TAllKinds(Count=5)", true, 5, clBlue},
        {"(Count=5", true, -18, clBlue}, // cut short: nothing set
        {"", true, -18, clBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TAllKinds o;
        EXPECT_EQ(TextToPersistent(o, c.text), c.ok);
        EXPECT_EQ(o.Count, c.count);
        EXPECT_EQ(o.Colour, c.colour);
    }
}

TEST(PersistentTextTest, ReadsWithinTheGivenRangeAndMovesPastIt) {
    const std::string text = "xx(Count=3)(Count=4)";
    TAllKinds o;
    std::size_t pos = 2;
    // The end is exclusive: "(Count=3)" fills positions 2 to 10, so 11 is the first position after
    // it. Reading on into the second group would give Count 4.
    EXPECT_TRUE(TextToPersistent(o, text, pos, 11));
    EXPECT_EQ(o.Count, 3);
    EXPECT_EQ(pos, 11u);
}

TEST(PersistentTextTest, ObjectWithoutPropertiesReadsNothing) {
    class TEmpty : public TPersistent {
        const PropertyTable& PublishedProperties() const override {
            static const PropertyTable table("TEmpty", {});
            return table;
        }
    } empty;
    // The text is well formed, but the property table is empty, and that alone makes the result
    // false.
    EXPECT_FALSE(TextToPersistent(empty, "(A=1)"));
}

// On success the position rests on the delimiter and not after it: in "  Size=8," the comma is at
// 8. On a syntax error the name and value carry the message and the position marks the offending
// character, such as the second = of "a=b=c" at 3. A bare "abc" that runs into the end fails
// without a message, while a closed quoted value may end the text.
TEST(PersistentTextTest, TokenReader) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* value;
        std::size_t pos;
    } cases[] = {
        {"  Size=8,", true, "Size", "8", 8},
        {"Name='a''b' )", true, "Name", "a'b", 12},
        {"Name=\"x\"", true, "Name", "x", 8},
        {"Sub(", true, "Sub", "", 3},
        {"TItem#2 [", true, "TItem#2", "", 8},
        {"a=b=c", false, "Syntax error", "Expected value after = or :", 3},
        {"a\tb", false, "Syntax error", "Invalid character \"\t\"", 1},
        {"abc", false, "", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string name, value;
        std::size_t pos = 0;
        EXPECT_EQ(NextPersistentToken(c.text, pos, std::strlen(c.text), name, value), c.ok);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(pos, c.pos);
    }
}

TEST(PersistentTextTest, SkipsAValueWithItsGroup) {
    // The quoted bracket must not close the group, and the one after c closes only the inner
    // group. The blanks around the group are skipped too, which leaves the position on the comma.
    const std::string text = " (a=')', b=(c)) , next";
    std::size_t pos = 0;
    SkipPersistentValue(text, pos, text.size());
    EXPECT_EQ(text.substr(pos), ", next");
}

} // namespace persistent_text_test
} // namespace pelvor::test
