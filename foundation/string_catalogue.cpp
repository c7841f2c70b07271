/*
 * Keeps two catalogues of source texts with their translations, one looked up by the text itself,
 * the other by component, property and index, and stores both in INI files. Load_original rebuilds
 * the entries; Load then clears the translations and fills them from a translation file, matching
 * by key and not by section number. Setters that change a key keep the hash index in step through
 * Reindex. An entry's status, worked out from its revisions, key and format signature, decides
 * whether update_locale accepts the translation.
 */
#include "foundation/string_catalogue.h"

#include <algorithm>
#include <charconv>

#include "foundation/format.h"
#include "foundation/localisation_text.h"
#include "foundation/text_helpers.h"
#include "foundation/unicode_ini_file.h"

namespace pelvor {
namespace {

// Indexed by the status value, so the order must follow TStored_string_status. StatusDisplayText
// takes STS_OBSOLETE as the highest value and answers anything above it with an empty text.
constexpr const char* kStatusTexts[] = {"new",          "invalid",    "need update", "unverified",
                                        "Check string", "up to date", "unused"};

// The whole text must be a number that fits: "12" passes, while "12a", "+12" and an overflowing
// number fail. SetStringForSorting relies on this to tell an index from a property name.
bool ParseInt(std::string_view text, std::int32_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Takes one to eight hex digits without a prefix, in either case.
bool ParseHex32(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

std::int32_t ReadInt32(const TUnicodeIniFile& ini, const std::string& section, const char* key,
                       std::int32_t default_value) {
    const std::int64_t value = ini.ReadInteger(section, key, default_value);
    // A number outside the 32-bit range counts as missing and is not cut down to some other value.
    return value < INT32_MIN || value > INT32_MAX ? default_value
                                                  : static_cast<std::int32_t>(value);
}

std::string ReadQuoted(const TUnicodeIniFile& ini, const std::string& section, const char* key) {
    return unquote_literal(ini.ReadString(section, key));
}

// A file's count key is untrusted: never walk further than the sections the file holds.
std::size_t SectionCount(const TUnicodeIniFile& ini, const std::string& count_key) {
    const std::int64_t count = ini.ReadInteger("Global", count_key, 0);
    // Tested before the cast, which would turn a negative count into a huge one.
    if (count <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(count), ini.SectionNames().size());
}

// The translation of a section, as the translation-file readers take it.
void ReadTranslation(const TUnicodeIniFile& ini, const std::string& section,
                     TStored_string& entry) {
    entry.set_locale(ReadQuoted(ini, section, "locale"));
    entry.set_locale_rev(ReadInt32(ini, section, "locale_rev", 0));
    // The key is read only for an entry that asks for validation, so a caller that creates the
    // entry must set ValidationRequired before it calls ReadTranslation.
    if (entry.ValidationRequired()) entry.set_key(ini.ReadString(section, "key"));
}

} // namespace

const char* StatusDisplayText(TStored_string_status status) {
    return status <= STS_OBSOLETE ? kStatusTexts[status] : "";
}

// ---------------------------------------------------------------------------- entries

TStored_string::TStored_string(TStored_Strings* collection) : collection_(collection) {
    // A new entry starts at the owner's current revision; the loaders overwrite it with the stored
    // one.
    if (collection_ && collection_->owner()) Frevision = collection_->owner()->revision();
}

TStored_string::~TStored_string() = default;

void TStored_string::MarkModified() {
    if (collection_ && collection_->owner()) collection_->owner()->SetModified();
}

// Moves the entry from its old key to its present one. The caller must take the old key before it
// changes the field, because the index can find the entry only by the key it was filed under. An
// empty old key is not looked up.
void TStored_string::Reindex(const std::string& old_key) {
    if (!collection_) return;
    if (!old_key.empty()) collection_->IndexRemove(old_key, this);
    collection_->IndexAdd(StringForSorting(), this);
}

void TStored_string::set_original(std::string_view text) {
    if (text == Foriginal) return;
    const std::string old_key = StringForSorting();
    Foriginal = text;
    Reindex(old_key);
}

void TStored_string::set_locale(std::string_view text) {
    if (text == Flocale) return;
    Flocale = text;
    MarkModified();
}

void TStored_string::set_locale_rev(std::int32_t value) {
    if (value == Flocale_rev) return;
    Flocale_rev = value;
    MarkModified();
}

void TStored_string::set_key(std::string_view value) {
    if (value == Fkey) return;
    Fkey = value;
    MarkModified();
}

void TStored_string::set_ValidationRequired(bool value) {
    if (value == FValidationRequired) return;
    FValidationRequired = value;
    MarkModified();
}

// The order of the tests decides the answer. An obsolete entry stays obsolete whatever its
// translation. At revision 5, a translation at 0 is new, at 4 it needs an update, at 6 it has to
// be checked, and only at 5 do the key and then the format signature count.
TStored_string_status TStored_string::status() const {
    if (Fobsolete) return STS_OBSOLETE;
    if (Flocale_rev == 0) return STS_NEW_STRING;
    if (Flocale_rev < Frevision) return STS_NEED_UPDATE;
    if (Flocale_rev > Frevision) return STS_CHECK_UPDATE;
    if (!KeyValid()) return STS_NEED_KEY;
    if (same_format_signature(Flocale, Foriginal)) return STS_UP_TO_DATE;
    return STS_INVALID;
}

// The key is the hash of the translation, seeded with its revision, as eight hex digits. A change
// to either the text or locale_rev makes a stored key stale. KeyValid must use the same seed.
std::string TStored_string::BuildKey() const {
    const std::uint32_t seed = static_cast<std::uint32_t>(Flocale_rev) ^ 0xDEADBEEFu;
    return Format("%.8x", hash_little(Flocale, seed));
}

bool TStored_string::KeyValid() const {
    // Without the validation flag any key passes, even an empty one; with it, an empty or
    // unreadable key fails.
    if (!FValidationRequired) return true;
    std::uint32_t stored;
    if (!ParseHex32(Fkey, stored)) return false;
    const std::uint32_t seed = static_cast<std::uint32_t>(Flocale_rev) ^ 0xDEADBEEFu;
    return stored == hash_little(Flocale, seed);
}

bool TStored_string::update_original(std::string_view text) {
    if (text == Foriginal) return false;
    Foriginal = text;
    // The new revision makes an older translation fall behind: one made at revision 3 reports
    // STS_NEED_UPDATE once the text is stamped 4.
    if (collection_ && collection_->owner()) Frevision = collection_->owner()->revision();
    return true;
}

// Only decides whether the translation may be used; the derived classes record the answer or pass
// the text on. With force, even an outdated or invalid translation is accepted.
bool TStored_string::update_locale(bool force) {
    return force || status() == STS_UP_TO_DATE;
}

// Goes through the setters, so the destination reindexes itself and reports its changes to its own
// owner.
void TStored_string::AssignTo(TStored_string& destination) const {
    destination.set_comment(Fcomment);
    destination.set_revision(Frevision);
    destination.set_original(Foriginal);
    destination.set_locale(Flocale);
    destination.set_locale_rev(Flocale_rev);
    destination.set_obsolete(Fobsolete);
    destination.set_ValidationRequired(FValidationRequired);
    destination.set_key(Fkey);
}

void TStored_string::SaveCommon(TUnicodeIniFile& ini, const std::string& section) const {
    ini.WriteString(section, "original", quote_literal(Foriginal));
    ini.WriteInteger(section, "revision", Frevision);
}

void TStored_string::SaveTranslation(TUnicodeIniFile& ini, const std::string& section) const {
    if (!Fcomment.empty()) ini.WriteString(section, "comment", quote_literal(Fcomment));
    if (Fobsolete) ini.WriteInteger(section, "obsolete", 1);
}

bool Tin_code_string::update_locale(bool force) {
    // The answer is kept in the entry, as there is no component here to pass the text to.
    // Tin_code_strings::restore_original takes it back.
    FOktoApply = TStored_string::update_locale(force);
    return FOktoApply;
}

void Tin_code_string::AssignTo(TStored_string& destination) const {
    TStored_string::AssignTo(destination);
    if (auto* in_code = dynamic_cast<Tin_code_string*>(&destination)) in_code->set_tag(Ftag);
}

void Tin_code_string::Save(TUnicodeIniFile& ini, const std::string& section,
                           bool with_translation) const {
    SaveCommon(ini, section);
    if (!Ftag.empty()) ini.WriteString(section, "tag", quote_literal(Ftag));
    SaveTranslation(ini, section);
    if (!with_translation) return;
    ini.WriteString(section, "locale", quote_literal(Flocale));
    ini.WriteInteger(section, "locale_rev", Flocale_rev);
    // Written under the same condition under which ReadTranslation reads it.
    if (FValidationRequired) ini.WriteString(section, "key", Fkey);
}

// Gives "Form1.Caption" for a plain property and "List1.Items.3" for an indexed one; a negative
// index means that there is none. While the name is empty the key is empty too, and Reindex then
// has nothing to remove.
std::string Tin_comp_string::StringForSorting() const {
    if (Fname.empty()) return {};
    std::string key = Fname + "." + Fprop_name;
    if (Fprop_index >= 0) key += "." + std::to_string(Fprop_index);
    return key;
}

void Tin_comp_string::set_name(std::string_view value) {
    if (value == Fname) return;
    const std::string old_key = StringForSorting();
    Fname = value;
    Reindex(old_key);
}

void Tin_comp_string::set_prop_name(std::string_view value) {
    if (value == Fprop_name) return;
    const std::string old_key = StringForSorting();
    Fprop_name = value;
    Reindex(old_key);
}

void Tin_comp_string::set_prop_index(std::int32_t value) {
    if (value == Fprop_index) return;
    const std::string old_key = StringForSorting();
    Fprop_index = value;
    Reindex(old_key);
}

// Takes the key apart from its right end, since the component name may hold dots itself.
// "Form1.Edit1.Text" gives the name "Form1.Edit1", the property "Text" and index -1.
// "Form1.List1.Items.2" gives the name "Form1.List1", the property "Items" and index 2.
void Tin_comp_string::SetStringForSorting(std::string_view key) {
    const std::string old_key = StringForSorting();
    if (key == old_key) return;
    Fname = key;
    std::size_t dot = Fname.rfind('.');
    if (dot != std::string::npos) {
        const std::string tail = Fname.substr(dot + 1);
        std::int32_t index;
        if (!ParseInt(tail, index)) {
            Fprop_name = tail;
            Fprop_index = -1;
            Fname.erase(dot);
        } else {
            // The last piece was a number, so the property name is the piece before it.
            Fprop_index = index;
            Fname.erase(dot);
            dot = Fname.rfind('.');
            if (dot != std::string::npos) {
                Fprop_name = Fname.substr(dot + 1);
                Fname.erase(dot);
            }
        }
    }
    Reindex(old_key);
}

bool Tin_comp_string::ApplyValue(std::string_view value) {
    return Fsource && Fsource->ApplyValue(*this, value);
}

bool Tin_comp_string::update_locale(bool force) {
    if (!Fsource) return false;
    if (TStored_string::update_locale(force)) return ApplyValue(Flocale);
    // A translation that may not be used is replaced by the original text, so the component does
    // not go on showing the previous language. The result is false even when this succeeds,
    // because it tells whether a translation was applied.
    ApplyValue(Foriginal);
    return false;
}

bool Tin_comp_string::restore_original() {
    return Fsource && ApplyValue(Foriginal);
}

void Tin_comp_string::Save(TUnicodeIniFile& ini, const std::string& section,
                           bool with_translation) const {
    // This key, not the section's number, is what Load uses to find the entry again.
    ini.WriteString(section, "control", StringForSorting());
    SaveCommon(ini, section);
    SaveTranslation(ini, section);
    if (!with_translation) return;
    ini.WriteString(section, "locale", quote_literal(Flocale));
    ini.WriteInteger(section, "locale_rev", Flocale_rev);
    if (FValidationRequired) ini.WriteString(section, "key", Fkey);
}

// ---------------------------------------------------------------------------- index

TStored_StringHash::TStored_StringHash(std::size_t size)
    : Buckets(std::max<std::size_t>(size, 1)) {}

TStored_StringHash::~TStored_StringHash() {
    Clear();
}

// Rotates the hash left by two bits and mixes in the next byte: "ab" gives 0x61, then 0x184 ^ 0x62
// = 0x1E6. The cast keeps bytes above 127 from being sign-extended. Upper and lower case hash
// differently, in line with the exact comparison of keys.
std::uint32_t TStored_StringHash::HashOf(std::string_view key) {
    std::uint32_t h = 0;
    for (char c : key)
        h = ((h << 2) | (h >> 30)) ^ static_cast<unsigned char>(c);
    return h;
}

// Puts the item at the head of its chain without looking for an equal key. Of several entries with
// one key, ValueOf finds the one added last. The constructor makes at least one bucket, so the
// modulus is never zero.
void TStored_StringHash::Add(std::string_view key, TStored_string* value) {
    auto& head = Buckets[HashOf(key) % Buckets.size()];
    head = std::make_unique<Item>(Item{std::move(head), std::string(key), value});
}

TStored_string* TStored_StringHash::ValueOf(std::string_view key) const {
    for (const Item* item = Buckets[HashOf(key) % Buckets.size()].get(); item;
         item = item->Next.get())
        if (item->Key == key) return item->Value;
    return nullptr;
}

// Takes out at most one item. As keys may repeat, the value picks the right entry; a null value
// accepts the first item with the key. An unknown key changes nothing.
void TStored_StringHash::Remove(std::string_view key, const TStored_string* value) {
    // Walking the links and not the items lets the head of a chain be removed in the same way as
    // an item further down.
    for (auto* link = &Buckets[HashOf(key) % Buckets.size()]; *link; link = &(*link)->Next) {
        if ((*link)->Key == key && (!value || (*link)->Value == value)) {
            *link = std::move((*link)->Next);
            return;
        }
    }
}

void TStored_StringHash::Clear() {
    // Unlink chains iteratively: a long chain freed recursively could exhaust the stack.
    for (auto& bucket : Buckets)
        while (bucket)
            bucket = std::move(bucket->Next);
}

// ---------------------------------------------------------------------------- catalogues

TStored_Strings::TStored_Strings(IStoredStringsOwner* owner) : owner_(owner) {}

TStored_Strings::~TStored_Strings() {
    owner_ = nullptr; // no notifications while the owner itself may be going away
    Clear();
}

bool TStored_Strings::Find(std::string_view key, std::size_t& position) const {
    const TStored_string* item = Find(key);
    // Position is left untouched when the key is unknown.
    if (!item) return false;
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [item](const auto& p) { return p.get() == item; });
    position = static_cast<std::size_t>(it - items_.begin());
    return true;
}

// Walks the list and returns the first entry with this text; components may share a text such as
// "OK", so later ones are not seen.
TStored_string* TStored_Strings::Find_original(std::string_view text) const {
    for (const auto& item : items_)
        if (item->original() == text) return item.get();
    return nullptr;
}

TStored_string& TStored_Strings::AddItem() {
    items_.push_back(NewItem());
    TStored_string& item = *items_.back();
    // The owner is told before direct_add sets the key, so it must not expect the new entry to
    // have its key or text yet. The returned reference outlives growth of the list, because the
    // list holds pointers to the entries.
    if (owner_) owner_->DoStoredStringNotify(item, TCollectionNotification::Added);
    return item;
}

TStored_string& TStored_Strings::direct_add(std::string_view key) {
    TStored_string& item = AddItem();
    item.SetStringForSorting(key);
    return item;
}

TStored_string& TStored_Strings::Find_or_add(std::string_view key, bool& found) {
    TStored_string* item = Find(key);
    found = item != nullptr;
    return found ? *item : direct_add(key);
}

TStored_string& TStored_Strings::Find_or_add(std::string_view key) {
    bool found;
    return Find_or_add(key, found);
}

// The position must be below the count. The order matters: the owner hears of the entry while it
// is still whole, the index needs the key of the living entry, and the erase then frees it and
// moves the later entries down by one.
void TStored_Strings::Delete(std::size_t position) {
    TStored_string& item = *items_[position];
    if (owner_) owner_->DoStoredStringNotify(item, TCollectionNotification::Deleting);
    FHash_List.Remove(item.StringForSorting(), &item);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
}

void TStored_Strings::Clear() {
    // Deletes from the end, so no entry has to move, and through Delete, so the owner is told of
    // each.
    while (!items_.empty())
        Delete(items_.size() - 1);
}

std::size_t TStored_Strings::Getstatus_count(TStored_string_status status) const {
    return Getstatuses_count(StatusSet(status));
}

// Counts the entries whose status is in the given set. The status is worked out afresh each time,
// which for a protected entry at the current revision includes hashing its translation.
std::size_t TStored_Strings::Getstatuses_count(TStored_string_statuses statuses) const {
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [&](const auto& i) {
        return (StatusSet(i->status()) & statuses) != 0;
    }));
}

// Returns how many entries accepted their translation. A component entry without a source is not
// counted, even with force.
std::int32_t TStored_Strings::update_locale(bool force) {
    Fnb_valid_locales = 0;
    for (const auto& item : items_)
        if (item->update_locale(force)) ++Fnb_valid_locales;
    return Fnb_valid_locales;
}

std::size_t TStored_Strings::remove_obsolete() {
    std::size_t removed = 0;
    // Runs backwards, so that a deletion does not shift the entries still to be looked at.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (!items_[i]->obsolete()) continue;
        Delete(i);
        ++removed;
    }
    return removed;
}

void TStored_Strings::Set_obsolete(bool value) {
    for (const auto& item : items_)
        item->set_obsolete(value);
}

// Keeps the originals, their revisions and the comments. With locale_rev at 0 an entry reports
// STS_NEW_STRING, unless it is obsolete.
void TStored_Strings::ClearTranslations() {
    for (const auto& item : items_) {
        item->set_locale("");
        item->set_key("");
        item->set_locale_rev(0);
    }
}

void TStored_Strings::clear_localisation() {
    ClearTranslations();
}

// The position in at least four hex digits, then the catalogue's suffix: position 26 starts with
// "001a". Saving and loading both number sections from 0 without gaps, so the stored count is
// enough to find them.
std::string TStored_Strings::SectionName(std::size_t position) const {
    return Format("%.4x", position) + SectionSuffix();
}

void TStored_Strings::Save(TUnicodeIniFile& ini, bool with_translation) const {
    ini.WriteInteger("Global", CountKey(), static_cast<std::int64_t>(items_.size()));
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->Save(ini, SectionName(i), with_translation);
}

void TStored_Strings::SaveOriginalCommon(TUnicodeIniFile& ini, const std::string& section,
                                         const TStored_string& item) const {
    // Written even when empty or false, unlike in SaveTranslation. "protected" holds the
    // ValidationRequired flag.
    ini.WriteString(section, "comment", quote_literal(item.comment()));
    ini.WriteInteger(section, "revision", item.revision());
    ini.WriteBool(section, "obsolete", item.obsolete());
    ini.WriteBool(section, "protected", item.ValidationRequired());
}

std::unique_ptr<TStored_string> Tin_code_strings::NewItem() {
    return std::make_unique<Tin_code_string>(this);
}

// Drops the translations themselves, whereas the component catalogue keeps them and only puts the
// original texts back.
void Tin_code_strings::restore_original() {
    for (std::size_t i = 0; i < Count(); ++i) {
        Tin_code_string& item = Items(i);
        item.set_locale("");
        item.set_locale_rev(0);
        item.ClearOkToApply();
    }
}

void Tin_code_strings::Load(const TUnicodeIniFile& ini, bool edit_mode) {
    // Done first, so that a text the new file lacks does not keep its translation from the
    // previous one.
    ClearTranslations();
    const std::size_t count = SectionCount(ini, CountKey());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string section = SectionName(i);
        const std::string text = ReadQuoted(ini, section, "original");
        // Stays true outside edit mode, where Find adds nothing and the block for new entries must
        // not run.
        bool found = true;
        TStored_string* entry = edit_mode ? &Find_or_add(text, found) : Find(text);
        if (!entry) continue;
        if (!found) {
            auto& added = static_cast<Tin_code_string&>(*entry);
            added.set_tag(ReadQuoted(ini, section, "tag"));
            added.set_comment(ReadQuoted(ini, section, "comment"));
            added.set_revision(ReadInt32(ini, section, "revision", 0));
            added.set_ValidationRequired(ini.ReadBool(section, "protected", false));
            // The text is known from the translation file alone. Edit mode keeps it, marked
            // obsolete, so that its translation is not lost; otherwise the section is skipped.
            added.set_obsolete(true);
        }
        ReadTranslation(ini, section, *entry);
    }
}

void Tin_code_strings::Save_original(TUnicodeIniFile& ini) const {
    ini.WriteInteger("Global", CountKey(), static_cast<std::int64_t>(Count()));
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string section = SectionName(i);
        ini.WriteString(section, "original", quote_literal(Items(i).original()));
        ini.WriteString(section, "tag", quote_literal(Items(i).tag()));
        SaveOriginalCommon(ini, section, Items(i));
    }
}

void Tin_code_strings::Load_original(const TUnicodeIniFile& ini) {
    Clear();
    const std::size_t count = SectionCount(ini, CountKey());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string section = SectionName(i);
        const std::string text = ReadQuoted(ini, section, "original");
        // The text is the key, so a section without one cannot be filed. Later entries then sit at
        // lower positions than their section numbers, which does no harm as Load matches by text.
        if (text.empty()) continue;
        auto& entry = static_cast<Tin_code_string&>(direct_add(text));
        entry.set_tag(ReadQuoted(ini, section, "tag"));
        entry.set_comment(ReadQuoted(ini, section, "comment"));
        entry.set_revision(ReadInt32(ini, section, "revision", 0));
        entry.set_obsolete(ini.ReadBool(section, "obsolete", false));
        entry.set_ValidationRequired(ini.ReadBool(section, "protected", false));
    }
}

std::unique_ptr<TStored_string> Tin_comps_strings::NewItem() {
    return std::make_unique<Tin_comp_string>(this);
}

// Ignores the case of ASCII letters; other characters must match exactly.
bool Tin_comps_strings::find_component(std::string_view name) const {
    const std::string wanted = AsciiUpperCase(name);
    for (std::size_t i = 0; i < Count(); ++i)
        if (AsciiUpperCase(Items(i).name()) == wanted) return true;
    return false;
}

// Unlinks the component and keeps its entries with their translations. With a null source,
// update_locale and restore_original return false and touch no component. Returns the number of
// entries unlinked.
std::size_t Tin_comps_strings::Remove_component_ref(const ILocalisedComponent* component) {
    std::size_t removed = 0;
    for (std::size_t i = 0; i < Count(); ++i) {
        if (Items(i).source() != component) continue;
        Items(i).set_source(nullptr);
        ++removed;
    }
    return removed;
}

// Puts the original texts back into the linked components; the stored translations remain for a
// later update_locale.
void Tin_comps_strings::restore_original() {
    for (std::size_t i = 0; i < Count(); ++i)
        Items(i).restore_original();
}

// A text that moved from a form into the code keeps its translation; the translation's
// revision is carried over relative to the in-code entry's own revision.
static void MigrateTranslation(const TUnicodeIniFile& ini, const std::string& section,
                               TStored_string& in_code) {
    in_code.set_locale(ReadQuoted(ini, section, "locale"));
    const std::int32_t revision = ReadInt32(ini, section, "revision", 0);
    const std::int32_t locale_rev = ReadInt32(ini, section, "locale_rev", 0);
    // Only the direction of the difference is kept, since the two entries count revisions
    // separately. With revision 7 and locale_rev 5 in the file, an in-code entry at revision 12
    // gets 11 and needs an update; with equal numbers it gets 12.
    const std::int32_t delta = locale_rev < revision ? -1 : (locale_rev > revision ? 1 : 0);
    in_code.set_locale_rev(in_code.revision() + delta);
    if (in_code.ValidationRequired()) in_code.set_key(ini.ReadString(section, "key"));
}

// Tries three places in turn: the entry with the same control key, then, in edit mode, an in-code
// entry with the same text, and last a new entry marked obsolete. Outside edit mode a section
// without a matching control is skipped.
void Tin_comps_strings::Load(const TUnicodeIniFile& ini, bool edit_mode) {
    ClearTranslations();
    const std::size_t count = SectionCount(ini, CountKey());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string section = SectionName(i);
        const std::string control = ini.ReadString(section, "control");
        if (TStored_string* entry = Find(control)) {
            ReadTranslation(ini, section, *entry);
            continue;
        }
        if (!edit_mode) continue;
        const std::string text = ReadQuoted(ini, section, "original");
        if (owner_) {
            // The in-code catalogue must be loaded before this one, because its Load begins by
            // clearing the translations and would wipe what is carried over here.
            if (TStored_string* moved = owner_->in_code().Find(text)) {
                MigrateTranslation(ini, section, *moved);
                continue;
            }
        }
        TStored_string& added = direct_add(control);
        added.set_original(text);
        added.set_comment(ReadQuoted(ini, section, "comment"));
        added.set_revision(ReadInt32(ini, section, "revision", 0));
        added.set_obsolete(true);
        // Has to come before ReadTranslation, which reads the key only when this flag is set.
        added.set_ValidationRequired(ini.ReadBool(section, "protected", false));
        ReadTranslation(ini, section, added);
    }
}

void Tin_comps_strings::Save_original(TUnicodeIniFile& ini) const {
    ini.WriteInteger("Global", CountKey(), static_cast<std::int64_t>(Count()));
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string section = SectionName(i);
        ini.WriteString(section, "control", Items(i).StringForSorting());
        ini.WriteString(section, "original", quote_literal(Items(i).original()));
        SaveOriginalCommon(ini, section, Items(i));
    }
}

void Tin_comps_strings::Load_original(const TUnicodeIniFile& ini) {
    Clear();
    const std::size_t count = SectionCount(ini, CountKey());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string section = SectionName(i);
        const std::string control = ini.ReadString(section, "control");
        if (control.empty()) continue;
        // Adding by the control key also fills in the name, property and index, through
        // SetStringForSorting.
        TStored_string& entry = direct_add(control);
        entry.set_original(ReadQuoted(ini, section, "original"));
        entry.set_comment(ReadQuoted(ini, section, "comment"));
        entry.set_revision(ReadInt32(ini, section, "revision", 0));
        entry.set_obsolete(ini.ReadBool(section, "obsolete", false));
        entry.set_ValidationRequired(ini.ReadBool(section, "protected", false));
    }
}

// Appends the pieces to the list, without clearing it, and returns how many were added. Empty
// pieces count: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". An empty text adds
// nothing.
std::size_t split_text(std::string_view text, char separator, std::vector<std::string>& list) {
    if (text.empty()) return 0;
    std::size_t added = 0;
    while (true) {
        const std::size_t at = text.find(separator);
        list.emplace_back(text.substr(0, at));
        ++added;
        if (at == std::string_view::npos) return added;
        text.remove_prefix(at + 1);
    }
}

} // namespace pelvor
