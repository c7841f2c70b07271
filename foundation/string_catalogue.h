// The two catalogues of translatable texts a localiser owns: texts the code passes to the
// translate call (keyed by the English text) and property values of user-interface
// components (keyed by the component path and property). Each entry carries its English
// text, its translation and the revisions that decide whether the translation is current.
//
// Catalogues change only on the thread that owns the localiser; other threads read the
// translations through the immutable snapshot the localiser publishes (localise_string.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

class TUnicodeIniFile;
class TStored_Strings;
class Tin_code_strings;
class Tin_comp_string;

enum TStored_string_status : std::uint8_t {
    STS_NEW_STRING,
    STS_INVALID,
    STS_NEED_UPDATE,
    STS_NEED_KEY,
    STS_CHECK_UPDATE,
    STS_UP_TO_DATE,
    STS_OBSOLETE,
};

// A set of statuses, one bit per value.
using TStored_string_statuses = std::uint8_t;
constexpr TStored_string_statuses StatusSet(TStored_string_status status) {
    return static_cast<TStored_string_statuses>(1u << status);
}

// "new", "invalid", "need update", ...
const char* StatusDisplayText(TStored_string_status status);

enum class TCollectionNotification { Added, Extracting, Deleting };

// What a catalogue needs of the localiser that owns it.
class IStoredStringsOwner {
public:
    virtual ~IStoredStringsOwner() = default;
    virtual std::int32_t revision() const = 0;
    virtual void SetModified() = 0;
    virtual void DoStoredStringNotify(class TStored_string& item,
                                      TCollectionNotification action) = 0;
    virtual Tin_code_strings& in_code() = 0;
};

// The live user-interface object a component entry writes its text into. The Qt side
// implements it; it clears the binding (Tin_comps_strings::Remove_component_ref) before the
// object goes away.
class ILocalisedComponent {
public:
    virtual ~ILocalisedComponent() = default;
    virtual bool ApplyValue(const Tin_comp_string& entry, std::string_view value) = 0;
};

class TStored_string {
public:
    explicit TStored_string(TStored_Strings* collection);
    virtual ~TStored_string();
    TStored_string(const TStored_string&) = delete;
    TStored_string& operator=(const TStored_string&) = delete;

    const std::string& original() const { return Foriginal; }
    virtual void set_original(std::string_view text);
    const std::string& locale() const { return Flocale; }
    void set_locale(std::string_view text);
    const std::string& comment() const { return Fcomment; }
    void set_comment(std::string_view text) { Fcomment = text; }
    std::int32_t revision() const { return Frevision; }
    void set_revision(std::int32_t value) { Frevision = value; }
    std::int32_t locale_rev() const { return Flocale_rev; }
    void set_locale_rev(std::int32_t value);
    bool obsolete() const { return Fobsolete; }
    void set_obsolete(bool value) { Fobsolete = value; }
    const std::string& key() const { return Fkey; }
    void set_key(std::string_view value);
    bool ValidationRequired() const { return FValidationRequired; }
    void set_ValidationRequired(bool value);

    // The entry's index key.
    virtual std::string StringForSorting() const = 0;
    virtual void SetStringForSorting(std::string_view key) = 0;

    TStored_string_status status() const;
    // The protection key of the current translation, 8 upper-case hex digits.
    std::string BuildKey() const;
    bool KeyValid() const;
    // Sets a differing English text without re-indexing and raises its revision to the
    // owner's; true when it changed.
    bool update_original(std::string_view text);
    // Whether the translation is to be used: forced, or up to date.
    virtual bool update_locale(bool force);
    virtual void AssignTo(TStored_string& destination) const;
    // Writes the entry's section of a translation file.
    virtual void Save(TUnicodeIniFile& ini, const std::string& section,
                      bool with_translation) const = 0;

    TStored_Strings* collection() const { return collection_; }

protected:
    void MarkModified();
    void Reindex(const std::string& old_key);
    void SaveCommon(TUnicodeIniFile& ini, const std::string& section) const;
    void SaveTranslation(TUnicodeIniFile& ini, const std::string& section) const;

    TStored_Strings* collection_;
    std::string Foriginal;
    std::string Flocale;
    std::string Fcomment;
    std::int32_t Frevision = 0;
    std::int32_t Flocale_rev = 0;
    bool Fobsolete = false;
    std::string Fkey;
    bool FValidationRequired = false;
};

class Tin_code_string : public TStored_string {
public:
    using TStored_string::TStored_string;

    const std::string& tag() const { return Ftag; }
    void set_tag(std::string_view value) { Ftag = value; }
    bool OkToApply() const { return FOktoApply; }
    void ClearOkToApply() { FOktoApply = false; }

    std::string StringForSorting() const override { return Foriginal; }
    void SetStringForSorting(std::string_view key) override { set_original(key); }
    bool update_locale(bool force) override;
    void AssignTo(TStored_string& destination) const override;
    void Save(TUnicodeIniFile& ini, const std::string& section,
              bool with_translation) const override;

private:
    std::string Ftag;
    bool FOktoApply = false;
};

class Tin_comp_string : public TStored_string {
public:
    using TStored_string::TStored_string;

    const std::string& name() const { return Fname; }
    void set_name(std::string_view value);
    const std::string& prop_name() const { return Fprop_name; }
    void set_prop_name(std::string_view value);
    std::int32_t prop_index() const { return Fprop_index; }
    void set_prop_index(std::int32_t value);
    ILocalisedComponent* source() const { return Fsource; }
    void set_source(ILocalisedComponent* component) { Fsource = component; }

    // The English text is no part of a component entry's key.
    void set_original(std::string_view text) override { Foriginal = text; }
    std::string StringForSorting() const override;
    void SetStringForSorting(std::string_view key) override;
    bool update_locale(bool force) override;
    bool restore_original();
    void Save(TUnicodeIniFile& ini, const std::string& section,
              bool with_translation) const override;

private:
    bool ApplyValue(std::string_view value);

    std::string Fname;
    ILocalisedComponent* Fsource = nullptr;
    std::string Fprop_name;
    std::int32_t Fprop_index = -1;
};

// Index of the entries by key: 512 chains by default; lookups walk one chain and allocate
// nothing. Equal keys may coexist; a lookup finds the one added last.
class TStored_StringHash {
public:
    explicit TStored_StringHash(std::size_t size);
    ~TStored_StringHash();
    TStored_StringHash(const TStored_StringHash&) = delete;
    TStored_StringHash& operator=(const TStored_StringHash&) = delete;

    static std::uint32_t HashOf(std::string_view key);
    void Add(std::string_view key, TStored_string* value);
    TStored_string* ValueOf(std::string_view key) const;
    // Unlinks the element of `value` under `key` (the first of the key when `value` is null).
    void Remove(std::string_view key, const TStored_string* value = nullptr);
    void Clear();

private:
    struct Item {
        std::unique_ptr<Item> Next;
        std::string Key;
        TStored_string* Value;
    };
    std::vector<std::unique_ptr<Item>> Buckets;
};

class TStored_Strings {
public:
    explicit TStored_Strings(IStoredStringsOwner* owner);
    virtual ~TStored_Strings();
    TStored_Strings(const TStored_Strings&) = delete;
    TStored_Strings& operator=(const TStored_Strings&) = delete;

    IStoredStringsOwner* owner() const { return owner_; }
    std::size_t Count() const { return items_.size(); }
    TStored_string& Item(std::size_t i) const { return *items_[i]; }
    std::int32_t nb_valid_locales() const { return Fnb_valid_locales; }

    TStored_string* Find(std::string_view key) const { return FHash_List.ValueOf(key); }
    bool Find(std::string_view key, std::size_t& position) const;
    TStored_string* Find_original(std::string_view text) const;
    TStored_string& Find_or_add(std::string_view key, bool& found);
    TStored_string& Find_or_add(std::string_view key);
    TStored_string& direct_add(std::string_view key);
    void Delete(std::size_t position);
    void Clear();

    std::size_t Getstatus_count(TStored_string_status status) const;
    std::size_t Getstatuses_count(TStored_string_statuses statuses) const;
    std::int32_t update_locale(bool force);
    std::size_t remove_obsolete();
    void Set_obsolete(bool value);
    virtual void restore_original() = 0;
    void clear_localisation();

    // The count in "Global" and one section per entry.
    void Save(TUnicodeIniFile& ini, bool with_translation) const;
    virtual void Load(const TUnicodeIniFile& ini, bool edit_mode) = 0;
    virtual void Save_original(TUnicodeIniFile& ini) const = 0;
    virtual void Load_original(const TUnicodeIniFile& ini) = 0;

    // "Tin_code_string" or "Tin_comp_string": the stem of the count key.
    virtual const char* ItemClassName() const = 0;
    // The section of entry `position`: at least 4 hex digits and "_INCODE" or "_INCOMP".
    std::string SectionName(std::size_t position) const;
    std::string CountKey() const { return std::string(ItemClassName()) + "_count"; }

    // Index upkeep for the entries.
    void IndexAdd(std::string_view key, TStored_string* item) { FHash_List.Add(key, item); }
    void IndexRemove(std::string_view key, const TStored_string* item) {
        FHash_List.Remove(key, item);
    }

protected:
    virtual std::unique_ptr<TStored_string> NewItem() = 0;
    virtual const char* SectionSuffix() const = 0;
    void ClearTranslations(); // through the accessors, so the owner is marked modified
    TStored_string& AddItem();
    void SaveOriginalCommon(TUnicodeIniFile& ini, const std::string& section,
                            const TStored_string& item) const;

    IStoredStringsOwner* owner_;
    std::vector<std::unique_ptr<TStored_string>> items_;
    TStored_StringHash FHash_List{512};
    std::int32_t Fnb_valid_locales = 0;
};

class Tin_code_strings : public TStored_Strings {
public:
    using TStored_Strings::TStored_Strings;
    Tin_code_string& Items(std::size_t i) const { return static_cast<Tin_code_string&>(Item(i)); }

    void restore_original() override;
    void Load(const TUnicodeIniFile& ini, bool edit_mode) override;
    void Save_original(TUnicodeIniFile& ini) const override;
    void Load_original(const TUnicodeIniFile& ini) override;
    const char* ItemClassName() const override { return "Tin_code_string"; }

protected:
    std::unique_ptr<TStored_string> NewItem() override;
    const char* SectionSuffix() const override { return "_INCODE"; }
};

class Tin_comps_strings : public TStored_Strings {
public:
    using TStored_Strings::TStored_Strings;
    Tin_comp_string& Items(std::size_t i) const { return static_cast<Tin_comp_string&>(Item(i)); }

    bool find_component(std::string_view name) const;
    std::size_t Remove_component_ref(const ILocalisedComponent* component);

    void restore_original() override;
    void Load(const TUnicodeIniFile& ini, bool edit_mode) override;
    void Save_original(TUnicodeIniFile& ini) const override;
    void Load_original(const TUnicodeIniFile& ini) override;
    const char* ItemClassName() const override { return "Tin_comp_string"; }

protected:
    std::unique_ptr<TStored_string> NewItem() override;
    const char* SectionSuffix() const override { return "_INCOMP"; }
};

// Adds the pieces of `text` between separators (empty ones included) to `list`; an empty
// text adds nothing. Answers how many were added.
std::size_t split_text(std::string_view text, char separator, std::vector<std::string>& list);

} // namespace pelvor
