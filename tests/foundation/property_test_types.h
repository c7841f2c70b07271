// Small persistent classes with one property of every kind, shared by the tests of the
// declared properties, the persistent text and the settings stores.
#pragma once

#include <string>

#include "foundation/declared_properties.h"
#include "foundation/selectable_collection.h"

namespace pelvor::test {

enum TColour { clRed, clGreen, clBlue };
// The names stand in enumerator order, so the enumerator's value is the index of its name: clBlue
// is 2 and kColourNames[2] is "clBlue". A new enumerator needs its name at the same place.
inline constexpr std::string_view kColourNames[] = {"clRed", "clGreen", "clBlue"};
// The argument only selects the overload by its type; its value is ignored.
constexpr std::span<const std::string_view> EnumNames(TColour) {
    return kColourNames;
}

enum TStyle { fsBold, fsItalic, fsUnderline };
inline constexpr std::string_view kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline"};
constexpr std::span<const std::string_view> EnumNames(TStyle) {
    return kStyleNames;
}

class TTestItem : public TSelectableCollectionItem {
public:
    bool Enabled = false;
    std::string Label;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        // Built on the first call and then shared by all items. Neither property is given a
        // default here, unlike those of the classes below.
        static const PropertyTable table("TTestItem", {
                                                          Prop("Enabled", &TTestItem::Enabled),
                                                          Prop("Label", &TTestItem::Label),
                                                      });
        return table;
    }
};

// The 7 stands only in the table: an object made on its own has A at 0, as no constructor applies
// the defaults. Inside a TAllKinds it becomes 7, because applying the outer defaults reaches the
// nested object too.
class TTestInner : public TPersistent {
public:
    std::int32_t A = 0;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table("TTestInner", {Prop("A", &TTestInner::A, 7)});
        return table;
    }
};

// Every kind once, each default different from the zero value; made with its defaults.
class TAllKinds : public TPersistent {
public:
    bool Flag = false;
    std::int32_t Count = 0;
    char Letter = 0;
    std::int64_t Big = 0;
    float Speed = 0;
    long double Precise = 0;
    TColour Colour = clRed;
    TSet<TStyle> Styles;
    std::string Name;
    TTestInner Inner;
    TGenericCollection<TTestItem> Items;

    // Runs after the members have their zero values, so a default that is not applied shows up as
    // a zero. The virtual call made from here finds this class's table, even while a derived
    // object is being built.
    TAllKinds() { ApplyDefaults(*this); }

    std::int32_t Clamped() const { return clamped_; }
    // Negative input becomes 0, so SetClamped(-4) stores 0.
    void SetClamped(std::int32_t v) { clamped_ = v < 0 ? 0 : v; }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        // The persistent text lists the properties in this order, and the tests compare against
        // these defaults, so a change here alters their expected values. The default Name holds
        // both kinds of quotes, a comma and brackets, which makes even an unchanged object a test
        // of quoting.
        static const PropertyTable table(
            "TAllKinds", {
                             Prop("Flag", &TAllKinds::Flag, true),
                             Prop("Count", &TAllKinds::Count, -18),
                             Prop("Letter", &TAllKinds::Letter, 'E'),
                             Prop("Big", &TAllKinds::Big, std::int64_t{1} << 40),
                             Prop("Speed", &TAllKinds::Speed, 8.0f),
                             Prop("Precise", &TAllKinds::Precise, 2.5L),
                             Prop("Colour", &TAllKinds::Colour, clBlue),
                             Prop("Styles", &TAllKinds::Styles, {fsBold, fsUnderline}),
                             Prop("Name", &TAllKinds::Name, "it's \"quoted\", (really)"),
                             Prop("Clamped", &TAllKinds::Clamped, &TAllKinds::SetClamped, 3),
                             Prop("Inner", &TAllKinds::Inner),
                             Prop("Items", &TAllKinds::Items),
                         });
        return table;
    }

private:
    std::int32_t clamped_ = 0;
};

} // namespace pelvor::test
