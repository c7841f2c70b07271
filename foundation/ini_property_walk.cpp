/*
 * Walks an object's declared properties recursively and maps each object to an INI section,
 * scalars to keys and nested objects to sections below. `IniWriter` and `IniReader` mirror each
 * other: both build section names through `ChildPath` and `ItemPath` and pass property values
 * through the quoting pair, so a change to one side needs the same change in the other. Writing
 * stops at the first text that cannot be stored, while reading throws; either way, what was done
 * before stays in the INI object or in the target.
 */
#include "foundation/ini_property_walk.h"

#include <algorithm>

#include "foundation/property_stored_form.h"
#include "foundation/property_value_text.h"

namespace pelvor {
namespace {

constexpr std::string_view kCountKey = "Count";

bool IsEdgeBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string ChildPath(std::string_view path, std::string_view name) {
    std::string child(path);
    child += '\\';
    child += name;
    return child;
}

std::string ItemPath(std::string_view path, std::size_t index) {
    return ChildPath(path, "Item" + std::to_string(index));
}

bool IsOrdinal(PropKind kind) {
    switch (kind) {
    case PropKind::Boolean:
    case PropKind::Integer:
    case PropKind::Character:
    case PropKind::Int64:
    case PropKind::Enumeration:
    case PropKind::Set:
        return true;
    default:
        return false;
    }
}

bool IsFloat(PropKind kind) {
    return kind == PropKind::Float || kind == PropKind::Extended;
}

// The stored text of a scalar property, or nothing when the property is left out.
std::optional<std::string> IniScalarText(const TPersistent& object, const PropertyInfo& prop) {
    if (!prop.IsStored(object)) return std::nullopt;
    const PropValue value = prop.Get(object);
    // Only ordinal kinds are compared with their declared default; other kinds are written even
    // when they equal it, apart from zero numbers and empty texts.
    if (IsOrdinal(prop.kind) && prop.default_value && *prop.default_value == value)
        return std::nullopt;
    if (IsFloat(prop.kind)) {
        const long double number = std::get<long double>(value);
        if (number == 0) return std::nullopt;
        return FloatToText(number);
    }
    if (prop.kind == PropKind::Text && std::get<std::string>(value).empty()) return std::nullopt;
    return ToStoredText(object, prop);
}

class IniWriter {
public:
    explicit IniWriter(TUnicodeIniFile& ini) : ini_(ini) {}

    bool Write(std::string_view path, const TPersistent& object) {
        if (const auto* list = dynamic_cast<const TPersistentCollection*>(&object)) {
            for (std::size_t i = 0; i < list->Count(); ++i)
                if (!Write(ItemPath(path, i), list->ItemAt(i))) return false;
            // Written even for an empty collection: a count of 0 makes the reader empty its
            // target, whereas a missing key leaves the target's items alone.
            ini_.WriteInteger(path, kCountKey, static_cast<std::int64_t>(list->Count()));
        }
        for (const PropertyInfo& prop : object.PublishedProperties().All())
            if (!WriteProperty(path, object, prop)) return false;
        return true;
    }

    std::string bad_property;

private:
    bool WriteProperty(std::string_view path, const TPersistent& object, const PropertyInfo& prop) {
        if (prop.IsObject()) {
            const TPersistent* nested = prop.ObjectOf(object);
            // A null nested object counts as written and leaves no section of its own.
            return !nested || Write(ChildPath(path, prop.name), *nested);
        }
        const std::optional<std::string> text = IniScalarText(object, prop);
        if (!text) return true;
        // An INI value ends with its line, so a break inside the text would cut it and turn the
        // rest into further lines.
        if (text->find_first_of("\r\n") != std::string::npos) {
            bad_property = ChildPath(path, prop.name);
            return false;
        }
        ini_.WriteString(path, prop.name, QuoteIniValue(*text));
        return true;
    }

    TUnicodeIniFile& ini_;
};

class IniReader {
public:
    explicit IniReader(const TUnicodeIniFile& ini) : ini_(ini) {}

    // The count is checked before the items are cleared, so a bad count leaves the collection's
    // items as they were. Its own properties are read next and the new items last, each from its
    // own section.
    void Read(std::string_view path, TPersistent& object, std::span<const std::string_view> skip) {
        auto* list = dynamic_cast<TPersistentCollection*>(&object);
        std::optional<std::int64_t> count;
        if (list) {
            count = StoredCount(path);
            if (count) list->ClearItems();
        }
        for (const PropertyInfo& prop : object.PublishedProperties().All()) {
            const bool skipped = std::any_of(skip.begin(), skip.end(), [&](std::string_view s) {
                return SamePropertyName(s, prop.name);
            });
            if (!skipped) ReadProperty(path, object, prop);
        }
        // Nested reads get an empty skip list, so a name skipped at the top is still read inside
        // items.
        for (std::int64_t i = 0; count && i < *count; ++i)
            Read(ItemPath(path, static_cast<std::size_t>(i)), list->AddItem(), {});
    }

private:
    std::optional<std::int64_t> StoredCount(std::string_view path) {
        if (!ini_.ValueExists(path, kCountKey)) return std::nullopt;
        const std::string text = ini_.ReadString(path, kCountKey);
        const auto count = TextToInt64(UnquoteIniValue(text));
        // `items_left_` is shared by the whole recursive read: after a collection of 65000 items,
        // 536 remain and a nested count of 600 throws.
        if (!count || *count < 0 || *count > items_left_)
            throw EIniPropertyError("\"" + text + "\" is not a valid count of [" +
                                    std::string(path) + "]");
        items_left_ -= *count;
        return count;
    }

    void ReadProperty(std::string_view path, TPersistent& object, const PropertyInfo& prop) {
        if (prop.IsObject()) {
            // Reading fills the nested objects that exist and creates none; a null one is passed
            // over together with its section.
            if (TPersistent* nested = prop.ObjectOf(object))
                Read(ChildPath(path, prop.name), *nested, {});
            return;
        }
        if (!ini_.ValueExists(path, prop.name)) return;
        const std::string text = UnquoteIniValue(ini_.ReadString(path, prop.name));
        if (!SetScalar(object, prop, text))
            throw EIniPropertyError("\"" + text + "\" is not a valid value for " +
                                    ChildPath(path, prop.name));
    }

    // Floats take the path that matches `FloatToText` in the writer; other kinds go through the
    // stored form that `ToStoredText` produced.
    static bool SetScalar(TPersistent& object, const PropertyInfo& prop, std::string_view text) {
        if (!IsFloat(prop.kind)) return FromStoredText(object, prop, text);
        const auto number = TextToFloat(text);
        if (!number) return false;
        prop.Set(object, *number);
        return true;
    }

    const TUnicodeIniFile& ini_;
    std::int64_t items_left_ = kMaxIniItems;
};

} // namespace

// A text already wrapped in quotes gets a second pair, since the reader strips exactly one: "a"
// with its quotes becomes ""a"" and comes back as "a".
std::string QuoteIniValue(std::string_view text) {
    const bool blank_edge =
        !text.empty() && (IsEdgeBlank(text.front()) || IsEdgeBlank(text.back()));
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (!blank_edge && !quoted) return std::string(text);
    return "\"" + std::string(text) + "\"";
}

std::string UnquoteIniValue(std::string_view text) {
    // A lone quote is one character, so the length check keeps it from being taken as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

bool WritePropertiesToIni(TUnicodeIniFile& ini, std::string_view path, const TPersistent& object,
                          std::string* bad_property) {
    IniWriter writer(ini);
    const bool written = writer.Write(path, object);
    if (bad_property) *bad_property = writer.bad_property;
    return written;
}

void ReadPropertiesFromIni(const TUnicodeIniFile& ini, std::string_view path, TPersistent& object,
                           std::span<const std::string_view> skip) {
    IniReader(ini).Read(path, object, skip);
}

} // namespace pelvor
