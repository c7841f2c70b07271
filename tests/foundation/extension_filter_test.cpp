/*
 * Checks a registry of file extensions that builds file dialog filters and decides whether a file
 * name is accepted. Groups are registered first, because entries refer to them by pointer; each
 * entry also carries a set of category numbers. The fixture gives each test a fresh registry with
 * two groups and five entries, and the tests then vary the options, the lookups and the
 * registrations. Entries keep their registration order unless a sort is asked for, so the expected
 * texts depend on the order in SetUp.
 */
#include "foundation/extension_filter.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace extension_filter_test {

// The numbers are positions in the set, so an empty list gives a set without categories.
TExtensionTypes Types(std::initializer_list<int> numbers) {
    TExtensionTypes types;
    for (int number : numbers)
        types.set(std::size_t(number));
    return types;
}

// Only the addresses of these two serve as group keys; their values play no part.
const int AUDIO_KEY = 1, VIDEO_KEY = 2;

// Audio {mp3, wav} and Video {avi} in categories 1 and 2, plus an image entry without a
// group in category 7 and a playlist entry without categories.
class ExtensionFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio = filter.RegisterExtensiongroup("Audio", &AUDIO_KEY);
        video = filter.RegisterExtensiongroup("Video", &VIDEO_KEY);
        filter.RegisterExtension("mp3", "MPEG audio", Types({1}), audio);
        filter.RegisterExtension("wav", "Wave", Types({1}), audio);
        // The empty description makes the dialog text fall back to the group's title, so avi
        // appears as Video.
        filter.RegisterExtension("avi", "", Types({2}), video);
        filter.RegisterExtension("png", "Picture", Types({7}), nullptr);
        filter.RegisterExtension("m3u", "Playlist", {}, nullptr);
    }

    TExtensionFilter filter;
    TExtensiongroup* audio = nullptr;
    TExtensiongroup* video = nullptr;
};

TEST_F(ExtensionFilterTest, BuildsTheGroupedDialogFilter) {
    // Both entries lie outside the groups. The playlist would otherwise add a line of its own,
    // because an entry without categories passes the category choice.
    filter.UnregisterExtension("png");
    filter.UnregisterExtension("m3u");
    EXPECT_EQ(filter.BuildExtFilter({}, TFilterSortType::fstNone,
                                    foIncludeAll | foCompactByGroup | foIncludeExtension |
                                        foIncludeAnyFiles,
                                    nullptr),
              "All supported files|*.mp3; *.wav; *.avi|Audio (*.mp3; *.wav)|*.mp3; *.wav|"
              "Video (*.avi)|*.avi|Any files (*.*)|*.*");
}

TEST_F(ExtensionFilterTest, FilterTextsByOptions) {
    // An empty set of types stands for the default categories, and a null group means no
    // restriction to one group.
    struct Case {
        const char* name;
        TExtensionTypes types;
        TFilterSortType sort;
        TFilterOptions options;
        const void* group;
        const char* expected;
    };
    // Sorting by extension reorders the combined list to avi, m3u, mp3, wav, but compacted groups
    // still come in group order, followed by entries without a group. The playlist shows up for
    // category 200 because it has no categories, and is dropped only where compacting meets a
    // group key.
    const Case cases[] = {
        // Categories 1 to 4 and the entry without categories; png (7) is left out.
        {"default categories",
         {},
         TFilterSortType::fstNone,
         0,
         nullptr,
         "MPEG audio|*.mp3|Wave|*.wav|Video|*.avi|Playlist|*.m3u"},
        {"titles sorted",
         {},
         TFilterSortType::fstDescription,
         foIncludeExtension,
         nullptr,
         "MPEG audio (*.mp3)|*.mp3|Playlist (*.m3u)|*.m3u|Video (*.avi)|*.avi|"
         "Wave (*.wav)|*.wav"},
        {"category 7", Types({7}), TFilterSortType::fstNone, foIncludeAll, nullptr,
         "All supported files|*.png; *.m3u|Picture|*.png|Playlist|*.m3u"},
        {"extensions sorted",
         {},
         TFilterSortType::fstExtension,
         foIncludeAll | foCompactByGroup,
         nullptr,
         "All supported files|*.avi; *.m3u; *.mp3; *.wav|Audio|*.mp3; *.wav|Video|*.avi|"
         "Playlist|*.m3u"},
        // A group key keeps only that group, and entries without a group are left out.
        {"one group", {}, TFilterSortType::fstNone, foCompactByGroup, &VIDEO_KEY, "Video|*.avi"},
        // Without compacting, the group key has no effect.
        {"key ignored", Types({2}), TFilterSortType::fstNone, 0, &AUDIO_KEY,
         "Video|*.avi|Playlist|*.m3u"},
        {"nothing qualifies", Types({200}), TFilterSortType::fstNone, foCompactByGroup, &AUDIO_KEY,
         ""},
        {"uncategorised and any files", Types({200}), TFilterSortType::fstNone, foIncludeAnyFiles,
         &AUDIO_KEY, "Playlist|*.m3u|Any files|*.*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.BuildExtFilter(c.types, c.sort, c.options, c.group), c.expected) << c.name;
}

TEST_F(ExtensionFilterTest, NewerDialogGetsTheSameItems) {
    // The list must be replaced, not extended, so this item may not appear in the result.
    std::vector<TFileTypeItem> items = {{"stale", "*.x"}};
    // The custom title still gets its pattern in brackets, as the group titles do.
    filter.AnyFilesString = "Any file";
    filter.BuildExtFilterforVistaDlg({}, TFilterSortType::fstNone,
                                     foCompactByGroup | foIncludeAnyFiles | foIncludeExtension,
                                     &AUDIO_KEY, items);
    EXPECT_EQ(items, (std::vector<TFileTypeItem>{{"Audio (*.mp3; *.wav)", "*.mp3; *.wav"},
                                                 {"Any file (*.*)", "*.*"}}));
}

TEST_F(ExtensionFilterTest, MatchesFileNames) {
    // The question mark stands for one character, which is how song.MP2 is accepted without an mp2
    // entry.
    filter.RegisterExtension("mp?", "", Types({1}), audio);
    filter.RegisterExtension("vob*", "", Types({2}), video);
    // Only the part after the last dot is looked up, so archive.tar.gz is tested as gz and this
    // entry does not match it.
    filter.RegisterExtension("tar.gz", "", Types({3}), nullptr);
    // The lookup returns the live entry, so switching it off here makes sound.wav fail below.
    filter.FindExtensionEntry("wav")->Enabled = false;
    struct Case {
        const char* name;
        bool matches;
    };
    // Case does not matter, and a dot in a directory name or at the end of the name yields no
    // match. The picture is accepted although its category is 7, because a question by name alone
    // ignores categories.
    const Case cases[] = {
        // "vob*" needs a character where its star stands.
        {"song.Mp3", true},     {"song.MP2", true},    {"movie.VOB", false},
        {"movie.vob1", true},   {"movie.vo", false},   {"archive.tar.gz", false},
        {"noextension", false}, {"dir.d/file", false}, {"sound.wav", false},
        {"picture.png", true},  {"trailing.", false},  {"C:\\My.Music\\x.avi", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.Matches(c.name), c.matches) << c.name;
}

TEST_F(ExtensionFilterTest, MatchesByGroupAndCategory) {
    EXPECT_TRUE(filter.Matches("a.mp3", &AUDIO_KEY));
    EXPECT_FALSE(filter.Matches("a.avi", &AUDIO_KEY));
    EXPECT_TRUE(filter.Matches("a.avi", nullptr));
    // One shared category is enough: the entry has only 1, and the question allows 1 or 9.
    EXPECT_TRUE(filter.Matches("a.mp3", Types({1, 9}), nullptr));
    EXPECT_FALSE(filter.Matches("a.mp3", Types({2}), nullptr));
    // Category and group must both fit; here the category does and the group does not.
    EXPECT_FALSE(filter.Matches("a.mp3", Types({1}), &VIDEO_KEY));
    // An entry without categories never satisfies the category question.
    EXPECT_TRUE(filter.Matches("list.m3u"));
    // This differs from building a filter, where an entry without categories is included for
    // whatever categories are asked.
    EXPECT_FALSE(filter.Matches("list.m3u", Types({1, 2, 3, 4}), nullptr));

    // A name with an unknown extension, or with none, gives an empty set instead of an error.
    EXPECT_EQ(filter.GetExtensionTypes("x.WAV"), Types({1}));
    EXPECT_EQ(filter.GetExtensionTypes("x.flac"), TExtensionTypes());
    EXPECT_EQ(filter.GetExtensionTypes("x"), TExtensionTypes());
}

TEST_F(ExtensionFilterTest, RegistrationKeepsTheFirstUnlessReplacing) {
    // MP3 and mp3 are the same extension. Without the replace flag the existing entry and the
    // group counts stay as they are.
    filter.RegisterExtension("MP3", "Other", Types({5}), video);
    TExtensionEntry* mp3 = filter.FindExtensionEntry("mp3");
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->Description, "MPEG audio");
    EXPECT_EQ(audio->Count, 2);

    // Replacing rewrites the entry in place, so the pointer fetched earlier sees the new values.
    // The entry also changes groups: Audio drops from 2 to 1 and Video rises from 1 to 2.
    filter.RegisterExtension("MP3", "Other", Types({5}), video, true);
    EXPECT_EQ(mp3->Extension, "MP3");
    EXPECT_EQ(mp3->Description, "Other");
    EXPECT_EQ(mp3->Extensiongroup, video);
    EXPECT_EQ(audio->Count, 1);
    EXPECT_EQ(video->Count, 2);

    // An empty extension is not registered, so the count stays at the five entries from SetUp.
    filter.RegisterExtension("", "Nothing", Types({1}), audio);
    EXPECT_EQ(filter.ext_count(), 5u);
    filter.UnregisterExtension("avi");
    EXPECT_EQ(video->Count, 1);
    // Removing an unknown extension does nothing; the count went from 5 to 4 through avi alone.
    filter.UnregisterExtension("never registered");
    EXPECT_EQ(filter.ext_count(), 4u);
}

TEST_F(ExtensionFilterTest, GroupsAreFoundByKeyThenDescription) {
    // The key is looked up first, so the Audio group is found and merely takes the new title.
    EXPECT_EQ(filter.RegisterExtensiongroup("Sound", &AUDIO_KEY), audio);
    EXPECT_EQ(audio->Description, "Sound");
    // Without a key the title decides, ignoring case. The group found takes over the null key, so
    // its old key no longer leads to it.
    EXPECT_EQ(filter.RegisterExtensiongroup("VIDEO", nullptr), video);
    EXPECT_EQ(video->Opaque, nullptr);
    // Video now has a null key, yet asking for null finds no group.
    EXPECT_EQ(filter.FindExtensiongroupByOpaque(nullptr), nullptr);
    EXPECT_EQ(filter.FindExtensiongroupByDescription("sound"), audio);
    EXPECT_EQ(filter.group_count(), 2u);

    EXPECT_EQ(filter.GetGroupList(0), (TExtensionEntryList{filter.FindExtensionEntry("mp3"),
                                                           filter.FindExtensionEntry("wav")}));
    // A group index out of range yields the entries of the whole registry, whereas the two
    // accessors below throw. Their indexes, 2 and 5, are the first ones past the end.
    EXPECT_EQ(filter.GetGroupList(99).size(), filter.ext_count());
    EXPECT_THROW(filter.GetExtentiongroup(2), std::out_of_range);
    EXPECT_THROW(filter.GetExtensionEntry(5), std::out_of_range);
}

TEST_F(ExtensionFilterTest, RemovingAGroupKeepsItsEntries) {
    filter.UnregisterExtensiongroupByOpaque(&AUDIO_KEY);
    EXPECT_EQ(filter.group_count(), 1u);
    // The entry outlives its group, so its pointer must be reset to null and not left pointing at
    // the removed group.
    EXPECT_EQ(filter.FindExtensionEntry("mp3")->Extensiongroup, nullptr);
    EXPECT_TRUE(filter.Matches("a.mp3"));
    filter.UnregisterExtensiongroupByDescription("video");
    EXPECT_EQ(filter.group_count(), 0u);
    EXPECT_EQ(filter.FindExtensionEntry("avi")->Extensiongroup, nullptr);

    // Neither a key nor a title matches here, so a new group is made, which is then removed by its
    // pointer.
    TExtensiongroup* extra = filter.RegisterExtensiongroup("Extra", nullptr);
    filter.UnregisterExtensiongroup(extra);
    EXPECT_EQ(filter.group_count(), 0u);
    filter.Clear();
    EXPECT_EQ(filter.ext_count(), 0u);
}

} // namespace extension_filter_test
} // namespace pelvor
