/*
 * Checks the key-frame animation of menu blocks and of page sound, and the time slices of a
 * source. The animation tests fill a key list through AddKey or a Build call, hand it to a
 * renderer with Assign, move that renderer to a time within a page part with Compute_Interpolation
 * and then read the values at that time. Expected numbers derive from the block and page set up in
 * the fixture, so a change there shifts them. The slice tests work on the slice list alone,
 * converting between playing offsets and source times.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "dvd/menu/menu_template.h"
#include "dvd/menu/time_slices.h"

namespace pelvor {
namespace menu_animation_test {

// A block (10, 20, 100 x 50) on a 720 x 576 page of intro 2 s, main 10 s, outro 1 s.
class MenuAnimationTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each one starts with a block that has no
    // keys.
    void SetUp() override {
        page = &t.pages.Add();
        page->SetWidth(720);
        page->SetHeight(576);
        page->Setintro_duration(2);
        page->Setmain_duration(10);
        page->Setoutro_duration(1);
        block = &page->blocks.Add();
        block->SetBounds(10, 20, 100, 50);
        // Differs from the 0 and 255 of the fades, so a value taken from the block can be told
        // from one taken from a key.
        block->SetAlpha(200);
    }

    struct Rect {
        std::int32_t l, t, w, h;
        bool operator==(const Rect&) const = default;
    };
    static Rect RectOf(const TScene_Item_Animation& k) {
        return {k.left(), k.top(), k.width(), k.height()};
    }
    std::unique_ptr<TScene_Item_Animations_renderer> Evaluator() {
        auto r = std::make_unique<TScene_Item_Animations_renderer>(block);
        // Until this call the renderer has no keys and answers with the block's own values, so a
        // test adds its keys before it asks for an evaluator.
        r->Assign(block->Anim);
        return r;
    }

    Tmenu_Template t;
    // Both pointers refer to objects held within the template above and own nothing.
    TMenu_Scene* page = nullptr;
    TMenu_Block* block = nullptr;
};

TEST_F(MenuAnimationTest, FadeInKeysAndTheirInterpolation) {
    // A fade in from 2 s to 3 s. The extra key at 0 keeps alpha at 0 from the start of the part
    // until the fade begins.
    block->Anim.BuildFade(MNUP_MAIN, 2, 1, true);
    ASSERT_EQ(block->Anim.Count(), 3u);
    const double times[] = {0, 2, 3};
    const std::int32_t alphas[] = {0, 0, 255};
    for (int i = 0; i < 3; ++i) {
        const TScene_Item_Animation& k = *block->Anim.Items(i);
        EXPECT_EQ(k.TimeStamp(), times[i]);
        EXPECT_EQ(k.alpha(), alphas[i]);
        EXPECT_EQ(RectOf(k), (Rect{10, 20, 100, 50}));
    }
    const auto evaluator = Evaluator();
    auto& r = *evaluator;
    r.Compute_Interpolation(MNUP_MAIN, 2.5);
    EXPECT_EQ(r.Alpha(), 128) << "127.5 rounds to even";
    // The current key is the last one at or before the time asked for: at 2.5 s the key at 2 s.
    EXPECT_EQ(r.Current_Anim(), r.Items(1));
    r.Compute_Interpolation(MNUP_MAIN, 3);
    EXPECT_EQ(r.Alpha(), 255);
    r.Compute_Interpolation(MNUP_MAIN, 9);
    EXPECT_EQ(r.Alpha(), 255) << "held after the last key";
    EXPECT_EQ(r.Left(), 10);

    TScene_Item_Animations_renderer none(block);
    none.Compute_Interpolation(MNUP_MAIN, 1);
    EXPECT_EQ(none.Alpha(), 200) << "no key: the block's own values";
    EXPECT_EQ(none.Width(), 100);
    EXPECT_EQ(none.Current_Anim(), nullptr);

    TMenu_Block lone;
    lone.Anim.BuildFade(MNUP_INTRO, 0, 1, false);
    EXPECT_EQ(lone.Anim.Count(), 2u) << "no key at 0 before a fade that starts there";
}

TEST_F(MenuAnimationTest, StaticValuesCarryOver) {
    // The references are used after later AddKey calls, so the list must keep its keys in place as
    // it grows.
    TScene_Item_Animation& first = block->Anim.AddKey(MNUP_MAIN, 0);
    TScene_Item_Animation& second = block->Anim.AddKey(MNUP_MAIN, 1);
    TScene_Item_Animation& third = block->Anim.AddKey(MNUP_MAIN, 2);
    // A field never set on a key stays static: the _R getters resolve it to the nearest earlier
    // key that sets it, else to the block. So the third key's left is 50, from here, while its
    // width is the block's 100.
    second.Setleft(50);
    third.Setalpha(9);
    EXPECT_EQ(first.left_R(), 10) << "the first key takes the block's value";
    EXPECT_EQ(first.Alpha_R(), 200);
    EXPECT_EQ(second.left_R(), 50);
    EXPECT_EQ(third.left_R(), 50);
    EXPECT_EQ(third.Alpha_R(), 9);
    EXPECT_EQ(third.width_R(), 100);
    const auto evaluator = Evaluator();
    auto& r = *evaluator;
    r.Compute_Interpolation(MNUP_MAIN, 0.5);
    // Halfway between the block's 10 at 0 s and 50 at 1 s.
    EXPECT_EQ(r.Left(), 30);
    EXPECT_EQ(r.Top(), 20);
}

TEST_F(MenuAnimationTest, NoInterpolationAcrossParts) {
    block->Anim.AddKey(MNUP_INTRO, 1).Setalpha(0);
    block->Anim.AddKey(MNUP_MAIN, 1).Setalpha(255);
    // A page-relative key at 12.5 s lands in the outro at 0.5 s.
    block->Anim.AddKey(MNUP_NONE, 12.5).Setalpha(100);
    const auto evaluator = Evaluator();
    auto& r = *evaluator;
    // The page-relative time has become part-relative: 12.5 less 2 s of intro and 10 s of main
    // leaves 0.5 in the outro.
    EXPECT_EQ(r.Items(2)->Origin(), MNUP_OUTRO);
    EXPECT_DOUBLE_EQ(r.Items(2)->TimeStamp(), 0.5);
    struct Case {
        EMenuPart part;
        double t;
        std::int32_t alpha;
    };
    // Before the very first key its value already applies (intro at 0). After a part's last key
    // the value holds, and it also fills the next part up to that part's first key: main at 0.5
    // still shows the intro's 0, with no blend towards 255.
    const Case cases[] = {
        {MNUP_INTRO, 0, 0},  {MNUP_INTRO, 1.5, 0}, {MNUP_MAIN, 0.5, 0},    {MNUP_MAIN, 1, 255},
        {MNUP_MAIN, 8, 255}, {MNUP_OUTRO, 0, 255}, {MNUP_OUTRO, 0.6, 100},
    };
    for (const Case& c : cases) {
        r.Compute_Interpolation(c.part, c.t);
        EXPECT_EQ(r.Alpha(), c.alpha) << c.part << " " << c.t;
    }
}

TEST_F(MenuAnimationTest, Generators) {
    struct Key {
        double t;
        Rect rect;
    };
    struct Case {
        const char* name;
        void (*build)(TScene_Item_Animations&);
        std::vector<Key> keys;
    };
    const Rect home{10, 20, 100, 50};
    // The zooms keep the block's centre (60, 45). The spring overshoots by 8, then undershoots by
    // 4, overshoots by 2 and undershoots by 1 pixel on each side: 100 + 2 * 8 = 116 wide, then 92,
    // 104 and 98. Slides start or end just off the page: at minus the block's width or height, or
    // at the page's 720 or 576. Directions are 0 up, 1 left, 2 down, 3 right.
    const Case cases[] = {
        {"spring zoom in",
         [](TScene_Item_Animations& a) { a.BuildSpringZoomIn(MNUP_MAIN, 0, 1.2); },
         {{0, {60, 45, 0, 0}},
          {0.4, {2, 12, 116, 66}},
          {0.6, {14, 24, 92, 42}},
          {0.8, {8, 18, 104, 54}},
          {1.0, {11, 21, 98, 48}},
          {1.2, home}}},
        {"spring zoom out",
         [](TScene_Item_Animations& a) { a.BuildSpringZoomout(MNUP_MAIN, 1, 2); },
         {{1,
           {TScene_Item_Animation::kStaticValue, TScene_Item_Animation::kStaticValue,
            TScene_Item_Animation::kStaticValue, TScene_Item_Animation::kStaticValue}},
          {2, {2, 12, 116, 66}},
          {3, {60, 45, 0, 0}}}},
        {"slide in from the left",
         [](TScene_Item_Animations& a) { a.BuildTranslation(MNUP_MAIN, 1, 1, 1, true); },
         {{0, {-100, 20, 100, 50}}, {1, {-100, 20, 100, 50}}, {2, home}}},
        {"slide out below",
         [](TScene_Item_Animations& a) { a.BuildTranslation(MNUP_MAIN, 0, 1, 2, false); },
         {{0, home}, {1, {10, 576, 100, 50}}}},
        {"slide in from above and from the right",
         [](TScene_Item_Animations& a) {
             a.BuildTranslation(MNUP_MAIN, 0, 1, 0, true);
             // Starts at 2 s but adds no key at 0, where the first slide already has one; the lone
             // slide from the left starting at 1 s does get one.
             a.BuildTranslation(MNUP_MAIN, 2, 1, 3, true);
         },
         {{0, {10, -50, 100, 50}}, {1, home}, {2, {720, 20, 100, 50}}, {3, home}}},
        {"nudge right",
         [](TScene_Item_Animations& a) { a.FastMove(MNUP_MAIN, 1, 5, 3); },
         {{1, home}, {1.08, {15, 20, 100, 50}}, {1.18, home}}},
        {"nudge up",
         [](TScene_Item_Animations& a) { a.FastMove(MNUP_MAIN, 0, 5, 0); },
         {{0, home}, {0.08, {10, 15, 100, 50}}, {0.18, home}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one block, so keys left from the case before would break the count.
        block->Anim.Clear();
        c.build(block->Anim);
        ASSERT_EQ(block->Anim.Count(), c.keys.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const TScene_Item_Animation& k = *block->Anim.Items(static_cast<int>(i));
            // Times such as a third of 1.2 s are not exact in floating point.
            EXPECT_NEAR(k.TimeStamp(), c.keys[i].t, 1e-9) << i;
            EXPECT_EQ(RectOf(k), c.keys[i].rect) << i;
            // Moves and zooms leave alpha unset, so the block's or an earlier key's alpha carries
            // through them.
            EXPECT_TRUE(k.static_alpha()) << i;
        }
    }
}

TEST_F(MenuAnimationTest, MovingTheBlockCarriesItsKeys) {
    TScene_Item_Animation& keyed = block->Anim.AddKey(MNUP_MAIN, 0);
    keyed.SetRect(0, 0, 10, 10);
    TScene_Item_Animation& held = block->Anim.AddKey(MNUP_MAIN, 1);
    // Moves the block by (7, -3); a key with a position of its own must shift by the same amount.
    block->SetCenter({block->Center().X + 7, block->Center().Y - 3});
    EXPECT_EQ(block->Left(), 17);
    EXPECT_EQ(RectOf(keyed), (Rect{7, -3, 10, 10}));
    // A static field must not be shifted: adding 7 to the marker value would turn it into a real
    // coordinate.
    EXPECT_TRUE(held.static_left() && held.static_top());
}

TEST(MenuAudioMixTest, FadeAndEvaluation) {
    Tmenu_Template t;
    TMenu_Scene& page = t.pages.Add();
    page.Setmain_duration(10);
    Taudio_source& audio = page.audios.Add();
    // A fade in from 1 s to 3 s, preceded by a key at 0 that holds -20 dB.
    audio.mixes.BuildFade(MNUP_MAIN, 1, 2, true);
    ASSERT_EQ(audio.mixes.Count(), 3u);
    EXPECT_EQ(audio.mixes.mix(0)->Gain_dB(), -20);
    EXPECT_EQ(audio.mixes.mix(2)->Gain_dB(), 0);
    EXPECT_EQ(audio.mixes.mix(2)->read_rate(), 1.0f);

    TScene_audio_processings_renderer r(&audio);
    r.Compute_Interpolation(MNUP_MAIN, 2);
    EXPECT_EQ(r.Gain_dB(), 0) << "no key";
    r.Assign(audio.mixes);
    struct Case {
        double t;
        float gain;
    };
    // The gain is linear in dB, 10 dB per second here: at 2.5 s it is -20 + 1.5 * 10 = -5.
    for (const Case& c : {Case{0, -20}, Case{2, -10}, Case{2.5, -5}, Case{3, 0}, Case{9, 0}}) {
        r.Compute_Interpolation(MNUP_MAIN, c.t);
        EXPECT_FLOAT_EQ(r.Gain_dB(), c.gain) << c.t;
        EXPECT_FLOAT_EQ(r.read_rate(), 1.0f);
    }

    Taudio_source fade_out;
    fade_out.mixes.BuildFade(MNUP_OUTRO, 0, 1, false);
    ASSERT_EQ(fade_out.mixes.Count(), 2u);
    // The fade out ends at -20 dB, the level a fade in starts from.
    EXPECT_EQ(fade_out.mixes.mix(1)->Gain_dB(), -20);
}

TEST(MenuAudioMixTest, PtsResetIsHandedOverOncePerKey) {
    Taudio_source audio;
    audio.mixes.AddKey(MNUP_MAIN, 0);
    audio.mixes.AddKey(MNUP_MAIN, 4).SetPTS_Reset(30.0);
    audio.mixes.AddKey(MNUP_MAIN, 8);
    TScene_audio_processings_renderer r(&audio);
    r.Assign(audio.mixes);
    r.Compute_Interpolation(MNUP_MAIN, 1);
    // No reset reads as NaN, which equals nothing, itself included, so it needs isnan and not a
    // comparison.
    EXPECT_TRUE(std::isnan(r.PTS_Reset()));
    r.Compute_Interpolation(MNUP_MAIN, 4);
    // Handed over when the key at 4 s becomes the current one.
    EXPECT_EQ(r.PTS_Reset(), 30.0);
    r.SetPTS_Reset(kNoPtsReset); // the player used it
    r.Compute_Interpolation(MNUP_MAIN, 5);
    EXPECT_TRUE(std::isnan(r.PTS_Reset())) << "the same current key hands nothing over again";
    r.Compute_Interpolation(MNUP_MAIN, 8.5);
    // The key at 8 s is now current but carries no reset of its own.
    EXPECT_TRUE(std::isnan(r.PTS_Reset()));
}

TEST(MenuAnimationKeysTest, SortedAndFoundByPartThenTime) {
    TScene_Item_Animations keys;
    keys.AddKey(MNUP_MAIN, 2);
    keys.AddKey(MNUP_INTRO, 5);
    keys.AddKey(MNUP_MAIN, 1);
    // Keys stay in the order they were added until sorting is asked for.
    EXPECT_FALSE(keys.Sorted());
    keys.SetSorted(true);
    // The part outranks the time: the intro key at 5 s comes before the main keys at 1 s and 2 s.
    EXPECT_EQ(keys.Items(0)->Origin(), MNUP_INTRO);
    EXPECT_EQ(keys.Items(1)->TimeStamp(), 1);
    int index = -1;
    EXPECT_TRUE(keys.Find(MNUP_MAIN, 2, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(keys.Find(MNUP_MAIN, 1.5, index));
    // On a miss the index is where such a key would be inserted: 1.5 s goes before the key at 2 s,
    // and an outro key after all three.
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(keys.Find(MNUP_OUTRO, 0, index));
    EXPECT_EQ(index, 3);
}

TEST(MenuTimeSliceTest, FindOffsetLoopsOverTheSlices) {
    TTime_Slices slices;
    double t = 1;
    int loops = -1;
    // An empty list has no slice to loop over and gives null.
    EXPECT_EQ(slices.find_offset(t, loops), nullptr);
    TTime_Slice& a = slices.Add();
    a.Setstart_time(10);
    a.Setend_time(12);
    TTime_Slice& b = slices.Add();
    b.Setstart_time(20);
    b.SetDuration(3);
    EXPECT_EQ(slices.duration(), 5);
    // The offset is the playing time of the slices before this one, not a source time.
    EXPECT_EQ(b.time_offset(), 2);

    // 7 s is one full loop of 5 s plus 2 s. The first slice covers offsets 0 up to but not
    // including 2, so the second is found, and the time is rewritten to 0, relative to that
    // slice's start.
    t = 7;
    EXPECT_EQ(slices.find_offset(t, loops), &b);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(t, 0);
    t = 1.5;
    EXPECT_EQ(slices.find_offset(t, loops), &a);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(t, 1.5);

    EXPECT_TRUE(slices.In_Time_Slice(21));
    // Slices exclude their end, both in source time (12) and in playing offset (5).
    EXPECT_FALSE(slices.In_Time_Slice(12));
    EXPECT_TRUE(b.InOffset(2));
    EXPECT_FALSE(b.InOffset(5));
    // Moves the whole list by -10 and keeps the gap between the slices: 0 to 2 and 10 to 13.
    slices.Setstart_time(0);
    EXPECT_EQ(b.start_time(), 10);
    EXPECT_EQ(slices.end_time(), 13);

    // Replaces the two slices with three of 1 s, beginning at 5 and spaced 10 s apart: 5, 15 and
    // 25.
    slices.Build_time_slices(5, 1, 3, 10);
    ASSERT_EQ(slices.Count(), 3u);
    EXPECT_EQ(slices.Fragments(2)->start_time(), 25);
    EXPECT_EQ(slices.Fragments(2)->end_time(), 26);
}

} // namespace menu_animation_test
} // namespace pelvor
