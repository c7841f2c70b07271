/*
 * Checks the catalogues of translatable texts, one for strings used in code and one for component
 * properties. Entries take their revision from the owner, derive a status from revisions,
 * placeholders and key, and are found through an index that must follow every rename and removal
 * tested here. Translations travel through an ini file in two forms, the translation sections
 * (Save, Load) and the master sections (Save_original, Load_original). Both catalogues report to
 * the same owner, which also lets the component catalogue reach the code catalogue.
 */
#include "foundation/string_catalogue.h"

#include <gtest/gtest.h>

#include "foundation/format.h"
#include "foundation/localisation_text.h"
#include "foundation/unicode_ini_file.h"

namespace pelvor {
namespace string_catalogue_test {

// Stands in for the localiser that owns the catalogues.
class FakeOwner : public IStoredStringsOwner {
public:
    std::int32_t revision() const override { return revision_; }
    void SetModified() override { modified = true; }
    void DoStoredStringNotify(TStored_string&, TCollectionNotification action) override {
        notifications.push_back(action);
    }
    Tin_code_strings& in_code() override { return code; }

    // Declared before the catalogues so that it is already set when they are constructed with
    // this; new entries copy the value 10.
    std::int32_t revision_ = 10;
    bool modified = false;
    // Members are destroyed in reverse order, so this list still exists while the catalogues below
    // are being destroyed.
    std::vector<TCollectionNotification> notifications;
    Tin_code_strings code{this};
    Tin_comps_strings comps{this};
};

// Keeps the last value applied, so a test can tell whether the translation or the English text
// reached the component.
struct RecordingComponent : ILocalisedComponent {
    bool ApplyValue(const Tin_comp_string&, std::string_view value) override {
        text = value;
        return true;
    }
    std::string text;
};

TEST(StringCatalogueTest, StatusFollowsRevisionsKeyAndPlaceholders) {
    struct Case {
        const char* original;
        const char* locale;
        // Compared with the entry's revision, 10: 0 means never translated, 9 is behind, 11 is
        // ahead, and 10 is current provided the text itself is valid.
        std::int32_t locale_rev;
        // Obsolete wins over an otherwise current translation.
        bool obsolete;
        // Placeholders must agree exactly: %s for %d is invalid, and so is %-4d, which differs
        // only in its width. An empty translation at the current revision is invalid too.
        TStored_string_status expected;
    } cases[] = {
        {"%d files", "%d fichiers", 0, false, STS_NEW_STRING},
        {"%d files", "%d fichiers", 10, false, STS_UP_TO_DATE},
        {"%d files", "%s fichiers", 10, false, STS_INVALID},
        {"%d files", "%-4d fichiers", 10, false, STS_INVALID},
        {"Hello", "", 10, false, STS_INVALID},
        {"Hello", "Bonjour", 9, false, STS_NEED_UPDATE},
        {"Hello", "Bonjour", 11, false, STS_CHECK_UPDATE},
        {"Hello", "Bonjour", 10, true, STS_OBSOLETE},
    };
    FakeOwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " rev " + std::to_string(c.locale_rev));
        // Starts each row with an empty catalogue, so no entry from an earlier row can be found by
        // its text.
        owner.code.Clear();
        TStored_string& entry = owner.code.direct_add(c.original);
        EXPECT_EQ(entry.revision(), 10); // taken from the owner
        entry.set_locale(c.locale);
        entry.set_locale_rev(c.locale_rev);
        entry.set_obsolete(c.obsolete);
        EXPECT_EQ(entry.status(), c.expected);
    }
    EXPECT_STREQ(StatusDisplayText(STS_NEED_KEY), "unverified");
}

TEST(StringCatalogueTest, ProtectedTranslationNeedsMatchingKey) {
    FakeOwner owner;
    TStored_string& entry = owner.code.direct_add("Save");
    entry.set_locale("Enregistrer");
    entry.set_locale_rev(10);
    // From here on, matching revisions are not enough: the stored key must also equal the one
    // built from the current translation.
    entry.set_ValidationRequired(true);
    EXPECT_EQ(entry.status(), STS_NEED_KEY); // empty key
    entry.set_key(entry.BuildKey());
    EXPECT_EQ(entry.key().size(), 8u);
    // The key is the hash of the translation, seeded with the revision mixed into a constant, as
    // eight hex digits. It therefore depends on both the text and the revision.
    EXPECT_EQ(entry.key(), Format("%.8x", hash_little("Enregistrer", 10u ^ 0xDEADBEEFu)));
    EXPECT_EQ(entry.status(), STS_UP_TO_DATE);
    // One changed letter gives another hash, so the stored key no longer fits.
    entry.set_locale("Enregistrez");
    EXPECT_EQ(entry.status(), STS_NEED_KEY);
    // Restores the text and moves both revisions to 11, so they still agree and only the key,
    // built for revision 10, can cause the refusal.
    entry.set_locale("Enregistrer");
    entry.set_revision(11);
    entry.set_locale_rev(11);
    EXPECT_EQ(entry.status(), STS_NEED_KEY);
}

TEST(StringCatalogueTest, ComponentKeySplitsIntoNamePropertyAndIndex) {
    FakeOwner owner;
    struct Case {
        const char* key;
        // The key is split from its end: a trailing number is the index, the part before it the
        // property, and the rest, dots included, the name. Frm.Panel.Button.Hint gives the name
        // Frm.Panel.Button.
        const char* name;
        const char* prop;
        // -1 means that the key has no index part.
        std::int32_t index;
    } cases[] = {
        {"Form1.List.3", "Form1", "List", 3},
        {"Form1.Caption", "Form1", "Caption", -1},
        {"Frm.Panel.Button.Hint", "Frm.Panel.Button", "Hint", -1},
    };
    for (const Case& c : cases) {
        auto& entry = static_cast<Tin_comp_string&>(owner.comps.direct_add(c.key));
        EXPECT_EQ(entry.name(), c.name);
        EXPECT_EQ(entry.prop_name(), c.prop);
        EXPECT_EQ(entry.prop_index(), c.index);
        EXPECT_EQ(entry.StringForSorting(), c.key);
        EXPECT_EQ(owner.comps.Find(c.key), &entry);
    }
    auto& entry = static_cast<Tin_comp_string&>(*owner.comps.Find("Form1.List.3"));
    // The index is part of the key, so changing it must move the entry in the lookup: the old key
    // finds nothing and the new one finds the same object.
    entry.set_prop_index(4);
    EXPECT_EQ(owner.comps.Find("Form1.List.3"), nullptr);
    EXPECT_EQ(owner.comps.Find("Form1.List.4"), &entry);
    // Component names are matched without regard to case.
    EXPECT_TRUE(owner.comps.find_component("FORM1"));
}

TEST(StringCatalogueTest, IndexFollowsEnglishTextAndRemovals) {
    FakeOwner owner;
    TStored_string& a = owner.code.direct_add("Open");
    owner.code.direct_add("Close");
    // The English text is the lookup key of a code string, so changing it must drop the old key
    // and enter the new one.
    a.set_original("Open file");
    EXPECT_EQ(owner.code.Find("Open"), nullptr);
    EXPECT_EQ(owner.code.Find("Open file"), &a);
    bool found = false;
    owner.code.Find_or_add("Close", found);
    EXPECT_TRUE(found);
    // The flag tells whether the entry existed before the call. A miss adds the entry, which is
    // why the count becomes 3.
    owner.code.Find_or_add("New", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(owner.code.Count(), 3u);
    // Duplicate keys: the lookup finds the one added last; removing it uncovers the first.
    TStored_string& twin = owner.code.direct_add("Close");
    EXPECT_EQ(owner.code.Find("Close"), &twin);
    // Deletes the twin, which is last in the list; the lookup must then lead to the older entry
    // and not to the deleted one.
    owner.code.Delete(owner.code.Count() - 1);
    ASSERT_NE(owner.code.Find("Close"), nullptr);
    EXPECT_EQ(owner.code.Find("Close")->original(), "Close");
    // Entry 0 is the renamed one, so removing it must also clear "Open file" from the lookup.
    owner.code.Item(0).set_obsolete(true);
    EXPECT_EQ(owner.code.remove_obsolete(), 1u);
    EXPECT_EQ(owner.code.Find("Open file"), nullptr);
    EXPECT_EQ(owner.notifications.back(), TCollectionNotification::Deleting);
}

TEST(StringCatalogueTest, UpdateLocaleDecidesWhatIsApplied) {
    FakeOwner owner;
    auto& ok = static_cast<Tin_code_string&>(owner.code.direct_add("Yes"));
    ok.set_locale("Oui");
    ok.set_locale_rev(10);
    auto& stale = static_cast<Tin_code_string&>(owner.code.direct_add("No"));
    stale.set_locale("Non");
    stale.set_locale_rev(3);
    // The result counts the translations put to use: "Yes" is current, while "No" was translated
    // at revision 3 and is held back.
    EXPECT_EQ(owner.code.update_locale(false), 1);
    EXPECT_TRUE(ok.OkToApply());
    EXPECT_FALSE(stale.OkToApply());
    // Statuses combine as a set, so one call counts the up-to-date and the outdated entry
    // together.
    EXPECT_EQ(owner.code.Getstatuses_count(StatusSet(STS_UP_TO_DATE) | StatusSet(STS_NEED_UPDATE)),
              2u);

    RecordingComponent button;
    auto& caption = static_cast<Tin_comp_string&>(owner.comps.direct_add("Frm.Bt.Caption"));
    caption.set_original("Cancel");
    caption.set_locale("Annuler");
    caption.set_locale_rev(10);
    EXPECT_FALSE(caption.update_locale(false)); // no component bound
    caption.set_source(&button);
    EXPECT_TRUE(caption.update_locale(false));
    EXPECT_EQ(button.text, "Annuler");
    // An outdated translation answers false, yet the component is still written to: it gets the
    // English text back in place of the old translation.
    caption.set_locale_rev(2);
    EXPECT_FALSE(caption.update_locale(false));
    EXPECT_EQ(button.text, "Cancel");
    // Drops the pointer to button, which is destroyed before owner because it was declared later.
    EXPECT_EQ(owner.comps.Remove_component_ref(&button), 1u);
    EXPECT_EQ(caption.source(), nullptr);
}

TEST(StringCatalogueTest, TranslationSectionsRoundTrip) {
    FakeOwner writer;
    auto& entry = static_cast<Tin_code_string&>(writer.code.direct_add("Line 1\r\nit's"));
    entry.set_tag("log");
    entry.set_locale("Ligne 1\r\nc'est");
    entry.set_locale_rev(10);
    writer.code.direct_add("Untranslated");
    auto& comp = writer.comps.direct_add("Frm.Lb.Caption");
    comp.set_original("Label");
    comp.set_locale("Etiquette");
    comp.set_locale_rev(10);

    TUnicodeIniFile ini;
    writer.code.Save(ini, true);
    writer.comps.Save(ini, true);
    EXPECT_EQ(ini.ReadString("Global", "Tin_code_string_count"), "2");
    // Texts are quoted, with a quote mark doubled and control characters written as their code
    // after #, so a line break stays on one ini line.
    EXPECT_EQ(ini.ReadString("0000_INCODE", "original"), "'Line 1'#13#10'it''s'");
    EXPECT_EQ(ini.ReadString("0000_INCODE", "tag"), "'log'");
    // An empty tag is left out of the translation sections, whereas the master sections write it
    // as ''.
    EXPECT_FALSE(ini.ValueExists("0001_INCODE", "tag"));
    EXPECT_EQ(ini.ReadString("0000_INCOMP", "control"), "Frm.Lb.Caption");

    // Outside edit mode only known texts take translations; unknown ones are skipped.
    FakeOwner reader;
    reader.code.direct_add("Line 1\r\nit's");
    // Added without an English text: component entries are matched by their control key, not by
    // their original.
    reader.comps.direct_add("Frm.Lb.Caption");
    reader.code.Load(ini, false);
    reader.comps.Load(ini, false);
    EXPECT_EQ(reader.code.Count(), 1u);
    EXPECT_EQ(reader.code.Item(0).locale(), "Ligne 1\r\nc'est");
    EXPECT_EQ(reader.code.Item(0).status(), STS_UP_TO_DATE);
    EXPECT_EQ(reader.comps.Item(0).locale(), "Etiquette");

    // In edit mode unknown texts are added as obsolete entries.
    FakeOwner editor;
    editor.code.Load(ini, true);
    ASSERT_EQ(editor.code.Count(), 2u);
    EXPECT_TRUE(editor.code.Item(0).obsolete());
    EXPECT_EQ(editor.code.Items(0).tag(), "log");
}

// A component text unknown to the component catalogue, whose English text exists as a code string,
// hands its translation to that string instead of becoming an obsolete component entry.
TEST(StringCatalogueTest, ComponentTextMovedIntoCodeKeepsItsTranslation) {
    TUnicodeIniFile ini;
    ini.WriteInteger("Global", "Tin_comp_string_count", 1);
    ini.WriteString("0000_INCOMP", "control", "Frm.Old.Caption");
    ini.WriteString("0000_INCOMP", "original", "'Quit'");
    ini.WriteInteger("0000_INCOMP", "revision", 5);
    ini.WriteString("0000_INCOMP", "locale", "'Quitter'");
    ini.WriteInteger("0000_INCOMP", "locale_rev", 5);
    FakeOwner owner;
    TStored_string& quit = owner.code.direct_add("Quit");
    owner.comps.Load(ini, true);
    EXPECT_EQ(owner.comps.Count(), 0u);
    EXPECT_EQ(quit.locale(), "Quitter");
    // The file carries revision 5 but the code entry was created at 10, so the transfer must leave
    // the entry's two revisions equal.
    EXPECT_EQ(quit.status(), STS_UP_TO_DATE);
}

TEST(StringCatalogueTest, MasterSectionsRoundTrip) {
    FakeOwner writer;
    auto& entry = static_cast<Tin_code_string&>(writer.code.direct_add("Burn!"));
    entry.set_comment("button");
    entry.set_ValidationRequired(true);
    writer.comps.direct_add("Frm.Lb.Caption").set_original("Label");
    TUnicodeIniFile ini;
    writer.code.Save_original(ini);
    writer.comps.Save_original(ini);
    EXPECT_EQ(ini.ReadString("0000_INCODE", "tag"), "''");
    EXPECT_EQ(ini.ReadString("0000_INCODE", "obsolete"), "0");

    FakeOwner reader;
    // Load_original replaces the catalogue rather than merging into it, so this entry must be gone
    // afterwards.
    reader.code.direct_add("stale");
    reader.code.Load_original(ini);
    reader.comps.Load_original(ini);
    ASSERT_EQ(reader.code.Count(), 1u);
    EXPECT_EQ(reader.code.Item(0).original(), "Burn!");
    EXPECT_EQ(reader.code.Item(0).comment(), "button");
    EXPECT_TRUE(reader.code.Item(0).ValidationRequired());
    EXPECT_EQ(reader.comps.Item(0).original(), "Label");
    EXPECT_NE(reader.code.Find("Burn!"), nullptr);
}

TEST(StringCatalogueTest, HostileCountDoesNotRunAway) {
    TUnicodeIniFile ini;
    // Two billion sections are announced and none is present, so loading must end at the missing
    // data and not run to the count.
    ini.WriteInteger("Global", "Tin_code_string_count", 2000000000);
    FakeOwner owner;
    owner.code.Load(ini, true);
    owner.code.Load_original(ini);
    EXPECT_LE(owner.code.Count(), 1u);
}

TEST(SplitTextTest, KeepsEmptyPieces) {
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {{"", {}}, {"a", {"a"}}, {"a||b", {"a", "", "b"}}, {"a|", {"a", ""}}};
    for (const auto& c : cases) {
        // Pieces are appended, so the first element must survive. The result counts only the added
        // pieces: "a|" adds two, an empty text none.
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(split_text(c.text, '|', list), c.pieces.size());
        list.erase(list.begin());
        EXPECT_EQ(list, c.pieces);
    }
}

} // namespace string_catalogue_test
} // namespace pelvor
