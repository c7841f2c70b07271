/*
 * Checks that Assign makes a complete and independent copy of a menu template, and that comparing
 * published properties notices every scalar property of the menu classes. The first test frees the
 * source before it inspects the copy, so the copy's owner links have to lead into the copy itself.
 * The second walks each class's property table, changes one property at a time and expects the
 * objects to differ, which covers a newly published property without a new test.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "dvd/menu/sample_template.h"
#include "dvd/menu/time_slices.h"
#include "foundation/published_props_compare.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor {
namespace menu_template_test {

TEST(MenuTemplateCopyTest, ACopyEqualsItsSourceAndOutlivesIt) {
    auto source = BuildSampleMenuTemplate(false);
    // The comparison with a fresh sample further down passes although these three values were
    // changed, so it does not see them. They are therefore checked one by one on the copy.
    source->pages.Page(1)->Ref_count = 3;
    source->pages.Page(1)->Menu_type = 7;
    source->pages.stt_settings_PGC = 4;
    Tmenu_Template copy;
    copy.Assign(*source);
    EXPECT_TRUE(SamePublishedProps(source.get(), &copy))
        << test::PublishedDifferences(*source, copy);
    source.reset();

    const auto fresh = BuildSampleMenuTemplate(false);
    EXPECT_TRUE(SamePublishedProps(fresh.get(), &copy)) << test::PublishedDifferences(*fresh, copy);
    EXPECT_EQ(copy.Path, "sample");
    EXPECT_EQ(copy.file_name, "sample/sample.ini");
    EXPECT_EQ(copy.friendly_name(), "Sample");
    EXPECT_EQ(copy.pages.stt_settings_PGC, 4);
    TMenu_Scene& chapters = *copy.pages.Page(1);
    EXPECT_EQ(chapters.Ref_count, 3);
    EXPECT_EQ(chapters.Menu_type, 7);
    // The links upwards must name the copy's own objects, although the source's objects had the
    // same content.
    EXPECT_EQ(TemplateOf(&chapters), &copy);
    EXPECT_EQ(chapters.buttons.Button(2)->parent_video_scene(), &chapters);
    EXPECT_EQ(chapters.buttons.Button(2)->link_right(), 4);
    TMenu_Graphic& title = *chapters.blocks.Items(0)->Gfx.Gfx(1);
    EXPECT_EQ(title.owner_scene(), &chapters);
    // ASSERT stops the test here, because the next line uses the pointer.
    ASSERT_NE(title.used_typesetting(), nullptr);
    EXPECT_EQ(title.used_typesetting()->Name(), "title");
    EXPECT_EQ(chapters.blocks.Items(0)->Anim.Items(0)->Owner_Scene(), &chapters);
    EXPECT_TRUE(copy.has_main_menu());
    EXPECT_TRUE(copy.has_chapter_menu());
    EXPECT_TRUE(copy.has_audio_menu());
}

// Changes one scalar property so that its published value differs.
void ChangeMenuProperty(const PropertyInfo& p, TPersistent& object) {
    const PropValue before = p.Get(object);
    switch (p.kind) {
    case PropKind::Boolean:
        p.Set(object, !std::get<bool>(before));
        return;
    case PropKind::Enumeration:
        // Moves to the next enumerator and wraps at the end: with three names, 2 becomes (2 + 1) %
        // 3 = 0. The value stays in range, but an enumeration with a single name would not change.
        p.Set(object, static_cast<std::int64_t>((std::get<std::int64_t>(before) + 1) %
                                                static_cast<std::int64_t>(p.names.size())));
        return;
    case PropKind::Set:
        // Flipping the lowest bit changes the set whatever it holds: 5 becomes 4, and 4 becomes 5.
        p.Set(object, std::get<std::int64_t>(before) ^ 1);
        return;
    case PropKind::Float:
    case PropKind::Extended: {
        const long double v = std::get<long double>(before);
        // NaN plus 1 is still NaN, so an unset number gets the fixed value 1 instead.
        p.Set(object, std::isnan(v) ? 1.0L : v + 1);
        return;
    }
    case PropKind::Text:
        p.Set(object, std::get<std::string>(before) + "x");
        // A colour text that does not read as a colour gives black; take another colour.
        if (p.Get(object) == before) p.Set(object, std::string("#123456"));
        return;
    default:
        p.Set(object, std::get<std::int64_t>(before) + 1);
        return;
    }
}

// Both objects are built anew for each property, so the changed one is their only difference.
// Object properties are skipped because ChangeMenuProperty handles scalars only. Loadable elements
// also have their own Equal, which must notice the same change.
template <typename T> void ExpectEveryMenuPropertyCounts(const char* class_name) {
    for (const PropertyInfo& p : T::Table().All()) {
        if (p.IsObject()) continue;
        T a, b;
        if constexpr (std::is_base_of_v<TLoadable_element, T>) {
            a.Setvalue("v"); // an empty value always reads customizable
            b.Setvalue("v");
        }
        ChangeMenuProperty(p, b);
        EXPECT_FALSE(SamePublishedProps(&a, &b)) << class_name << "." << p.name;
        if constexpr (std::is_base_of_v<TLoadable_element, T>) {
            EXPECT_FALSE(a.Equal(b)) << class_name << "." << p.name;
        }
    }
}

TEST(MenuTemplateCopyTest, EqualSeesEveryPublishedProperty) {
    ExpectEveryMenuPropertyCounts<TMenu_Graphic>("TMenu_Graphic");
    ExpectEveryMenuPropertyCounts<TMenu_Button>("TMenu_Button");
    ExpectEveryMenuPropertyCounts<Taudio_source>("Taudio_source");
    ExpectEveryMenuPropertyCounts<TMenu_Block>("TMenu_Block");
    ExpectEveryMenuPropertyCounts<TMenu_Scene>("TMenu_Scene");
    ExpectEveryMenuPropertyCounts<TMenu_Buttons>("TMenu_Buttons");
    ExpectEveryMenuPropertyCounts<TColor_Scheme>("TColor_Scheme");
    ExpectEveryMenuPropertyCounts<TAlign_Group>("TAlign_Group");
    ExpectEveryMenuPropertyCounts<TScene_Item_Animation>("TScene_Item_Animation");
    ExpectEveryMenuPropertyCounts<TScene_audio_processing>("TScene_audio_processing");
    ExpectEveryMenuPropertyCounts<TTime_Slice>("TTime_Slice");
    ExpectEveryMenuPropertyCounts<TLocalized_name>("TLocalized_name");
    ExpectEveryMenuPropertyCounts<Tmenu_Template>("Tmenu_Template");

    // Nested items count too.
    auto a = BuildSampleMenuTemplate(false);
    auto b = BuildSampleMenuTemplate(false);
    b->pages.Page(2)->blocks.Items(1)->Gfx.Gfx(0)->SetAlpha(3);
    EXPECT_FALSE(SamePublishedProps(a.get(), b.get()));
    // Built again so that the changed alpha is gone and the added colour scheme, a difference in
    // item count, is the only one left.
    b = BuildSampleMenuTemplate(false);
    b->pages.Page(0)->buttons.color_schemes.Add();
    EXPECT_FALSE(SamePublishedProps(a.get(), b.get()));
}

} // namespace menu_template_test
} // namespace pelvor
