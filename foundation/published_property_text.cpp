/*
 * Reads and writes published properties as text, addressed by a single name or by a dotted path
 * such as "Font.Size". FollowPath walks a path to the object holding the last name, and
 * GetPropText or SetPropText then converts the value by its kind. The two path functions try
 * WholeListOf first, so that a path ending in "Text" can stand for a complete string list. Objects
 * met along a path are owned by the caller's hold pointer, and the raw holder pointer is valid
 * only as long as that lives. ComponentPath goes the other way, up the ownership chain, to build a
 * dotted name.
 */
#include "foundation/published_property_text.h"

#include "foundation/declared_properties.h"
#include "foundation/property_value_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

std::int64_t PublishedOrdinal(const TPublishedValue& value) {
    // A value of another type counts as 0 instead of throwing.
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return 0;
}

// A character property's code as its text, and the first character of a text as a code.
std::string CharacterText(std::int64_t code) {
    // Code 0 stands for no character, and a code above 0xFFFF does not fit into the single UTF-16
    // unit built below; both give an empty text.
    if (code <= 0 || code > 0xFFFF) return {};
    return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
}

std::optional<std::int64_t> FirstCharacterCode(std::string_view text) {
    // Going through UTF-16 yields a character code rather than a UTF-8 byte: "é" takes two bytes
    // but gives 233. Whatever follows the first unit is ignored.
    const std::u16string wide = Utf8ToUtf16(text);
    if (wide.empty()) return std::nullopt;
    return static_cast<std::int64_t>(wide.front());
}

bool IsTextKind(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::ShortString:
    case TTypeKind::AnsiString:
    case TTypeKind::WideString:
    case TTypeKind::UnicodeString:
    case TTypeKind::Variant:
    case TTypeKind::Array:
    case TTypeKind::DynArray:
        return true;
    default:
        return false;
    }
}

// Splits "a.b.c" into the object holding the last name and that name. The holder is `object`
// itself or an object the path leads to (kept alive in `hold`); null when the path breaks.
IPublishedObject* FollowPath(IPublishedObject& object, std::string_view path,
                             std::unique_ptr<IPublishedObject>& hold, std::string_view& last) {
    // For "Font.Size" the first round checks "Font" and fetches its object; the second finds no
    // dot and returns that object with last = "Size". As last is a view into path, it must not
    // outlive the caller's text.
    IPublishedObject* current = &object;
    for (;;) {
        const std::size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        if (!current->PropertyKind(name)) return nullptr;
        if (dot == std::string_view::npos) {
            last = name;
            return current;
        }
        std::unique_ptr<IPublishedObject> next = current->ObjectValue(name);
        if (!next) return nullptr;
        // The next object is fetched while the current one is still alive. This assignment
        // destroys the object of the previous step, so current has to move on right after it.
        hold = std::move(next);
        current = hold.get();
        path.remove_prefix(dot + 1);
    }
}

// The string list a path ending in "text" (any case) names as a whole; null otherwise.
std::unique_ptr<IPublishedObject> WholeListOf(IPublishedObject& object, std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A bare "Text" has no dot and therefore stays an ordinary property of the object itself.
    if (dot == std::string_view::npos || !SamePropertyName(path.substr(dot + 1), "text"))
        return nullptr;
    std::unique_ptr<IPublishedObject> hold;
    std::string_view last;
    // Only the part before the last dot is followed: "Items.Text" looks up "Items", which must be
    // a Class property holding a string list.
    IPublishedObject* holder = FollowPath(object, path.substr(0, dot), hold, last);
    if (!holder || holder->PropertyKind(last) != TTypeKind::Class) return nullptr;
    std::unique_ptr<IPublishedObject> list = holder->ObjectValue(last);
    if (!list || list->ObjectKind() != TObjectKind::StringList) return nullptr;
    // hold is destroyed on return, so an implementation's list object has to stay usable after the
    // object it was reached through is gone.
    return list;
}

} // namespace

std::string ComponentPath(const IPublishedComponent* component) {
    if (!component) return {};
    std::string path = component->Name();
    // Each owner's name goes in front, so Button1 owned by Panel1 owned by Form1 gives
    // "Form1.Panel1.Button1". An unnamed owner adds nothing, but the walk continues above it.
    for (std::unique_ptr<IPublishedComponent> owner = component->Owner(); owner;
         owner = owner->Owner()) {
        const std::string name = owner->Name();
        if (!name.empty()) path = name + "." + path;
    }
    return path;
}

std::string StringListText(const IPublishedObject& list) {
    const std::vector<std::string> lines = list.Lines();
    std::string text;
    // Breaks go between lines and not after the last, so an empty list and a list of one empty
    // line both give an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

std::vector<std::string> TextToLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        // A CR LF pair counts as one break, a lone CR or LF as one each: "a\r\n\nb" gives "a", an
        // empty line and "b". compare clips its range at the end of the text, so a final CR needs
        // no extra test. A break at the very end adds no further line.
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return lines;
}

std::string GetPropText(const IPublishedObject& object, std::string_view name) {
    const std::optional<TTypeKind> kind = object.PropertyKind(name);
    if (!kind) return {};
    const TPublishedValue value = object.GetValue(name);
    switch (*kind) {
    case TTypeKind::Integer:
    case TTypeKind::Int64:
        return std::to_string(PublishedOrdinal(value));
    case TTypeKind::Char:
    case TTypeKind::WideChar:
        return CharacterText(PublishedOrdinal(value));
    case TTypeKind::Enumeration:
        return EnumeratorName(object.ValueNames(name), PublishedOrdinal(value));
    case TTypeKind::Set:
        return SetToText(object.ValueNames(name), PublishedOrdinal(value));
    case TTypeKind::Float:
        if (const auto* number = std::get_if<long double>(&value)) return FloatToText(*number);
        return {};
    case TTypeKind::Class: {
        const std::unique_ptr<IPublishedObject> held =
            const_cast<IPublishedObject&>(object).ObjectValue(name);
        return held && held->ObjectKind() == TObjectKind::StringList ? StringListText(*held)
                                                                     : std::string();
    }
    default: // texts, the method type's name, variants and arrays
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return {};
    }
}

bool SetPropText(IPublishedObject& object, std::string_view name, std::string_view text) {
    const std::optional<TTypeKind> kind = object.PropertyKind(name);
    if (!kind) return false;
    // The fallback for numeric kinds: when the text does not parse, this value is written back,
    // and the answer is whatever SetValue says about it.
    const TPublishedValue current = object.GetValue(name);
    switch (*kind) {
    case TTypeKind::Integer: {
        const auto number = TextToInt32(text);
        return object.SetValue(name, number ? std::int64_t{*number} : PublishedOrdinal(current));
    }
    case TTypeKind::Int64: {
        // All 64 bits: a 32-bit reading would cut large values and sign-extend.
        const auto number = TextToInt64(text);
        return object.SetValue(name, number ? *number : PublishedOrdinal(current));
    }
    case TTypeKind::Char:
    case TTypeKind::WideChar: {
        const auto code = FirstCharacterCode(text);
        // An empty text has no first character, so the answer is false and nothing is set.
        return code && object.SetValue(name, *code);
    }
    case TTypeKind::Enumeration: {
        const auto ordinal = EnumeratorOrdinal(object.ValueNames(name), TrimBlanks(text));
        return ordinal && object.SetValue(name, *ordinal);
    }
    case TTypeKind::Set: {
        const auto mask = TextToSet(object.ValueNames(name), text);
        return mask && object.SetValue(name, *mask);
    }
    case TTypeKind::Float: {
        const auto number = TextToFloat(text);
        if (number) return object.SetValue(name, *number);
        return object.SetValue(name, current);
    }
    case TTypeKind::Class: {
        const std::unique_ptr<IPublishedObject> held = object.ObjectValue(name);
        if (!held || held->ObjectKind() != TObjectKind::StringList) return false;
        held->SetLines(TextToLines(text));
        return true;
    }
    case TTypeKind::Method:
        return false;
    default:
        // A kind added to the enumeration without its own case also lands here, and is refused
        // until IsTextKind lists it.
        return IsTextKind(*kind) && object.SetValue(name, std::string(text));
    }
}

bool IsPublishedPath(IPublishedObject& object, std::string_view path) {
    std::unique_ptr<IPublishedObject> hold;
    std::string_view last;
    // The last name only has to be published. What a Class property holds is not fetched at that
    // point, so one that holds no object still counts.
    return FollowPath(object, path, hold, last) != nullptr;
}

std::string GetPropTextPath(IPublishedObject& object, std::string_view path) {
    // The list form has to be tried first, because FollowPath would look for a property called
    // "Text" on the list object. If the path leads to no string list, it is followed again as an
    // ordinary property path.
    if (const auto list = WholeListOf(object, path)) return StringListText(*list);
    std::unique_ptr<IPublishedObject> hold;
    std::string_view last;
    IPublishedObject* holder = FollowPath(object, path, hold, last);
    return holder ? GetPropText(*holder, last) : std::string();
}

bool SetPropTextPath(IPublishedObject& object, std::string_view path, std::string_view text) {
    if (const auto list = WholeListOf(object, path)) {
        // SetLines reports nothing back, so finding the list is what counts as success.
        list->SetLines(TextToLines(text));
        return true;
    }
    // Declared out here because holder may point to the object it owns, which has to live until
    // SetPropText has finished.
    std::unique_ptr<IPublishedObject> hold;
    std::string_view last;
    IPublishedObject* holder = FollowPath(object, path, hold, last);
    return holder && SetPropText(*holder, last, text);
}

} // namespace pelvor
