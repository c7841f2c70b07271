/*
 * Decides which published properties of a component are taken for translation and reads their
 * values as text. Accept applies a rule's name lists, type check and condition, together with the
 * excluded paths of the whole rule set. The reading methods then deliver one text, a list of lines
 * or one text per collection item. They check the property's type again but not the lists or the
 * condition, so Accept has to be asked first wherever those matter.
 */
#include "foundation/localisable_properties.h"

#include <algorithm>
#include <utility>

#include "foundation/declared_properties.h"
#include "foundation/published_property_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Kinds whose value can be compared with the integer CheckValue. This is wider than what
// PROP_ORDINAL accepts, as characters and sets may serve as conditions too.
bool IsOrdinalConditionKind(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::Integer:
    case TTypeKind::Char:
    case TTypeKind::Enumeration:
    case TTypeKind::Set:
    case TTypeKind::WideChar:
    case TTypeKind::Int64:
        return true;
    default:
        return false;
    }
}

bool HoldsObjectOfKind(IPublishedComponent& component, std::string_view name, TObjectKind kind) {
    const std::unique_ptr<IPublishedObject> held = component.ObjectValue(name);
    return held && held->ObjectKind() == kind;
}

} // namespace

// Names that differ only in case are equivalent under this order, so lookups in the sets ignore
// case as well.
bool TIgnoringCaseLess::operator()(const std::string& a, const std::string& b) const {
    return CompareIgnoringCase(a, b) < 0;
}

// A first test on the declared type alone. Every object kind passes for any class property; Accept
// then looks at the object itself.
bool Tsaved_prop::AllowsKind(TTypeKind type_kind) const {
    switch (kind) {
    case PROP_ORDINAL:
        return type_kind == TTypeKind::Integer || type_kind == TTypeKind::Enumeration ||
               type_kind == TTypeKind::Int64;
    case PROP_FLOAT:
        return type_kind == TTypeKind::Float;
    case PROP_TEXT:
        return type_kind == TTypeKind::Char || type_kind == TTypeKind::ShortString ||
               type_kind == TTypeKind::WideChar || type_kind == TTypeKind::AnsiString ||
               type_kind == TTypeKind::WideString || type_kind == TTypeKind::Variant ||
               type_kind == TTypeKind::UnicodeString;
    case PROP_SET:
        return type_kind == TTypeKind::Set;
    default: // the object kinds
        return type_kind == TTypeKind::Class;
    }
}

bool Tsaved_prop::Accept(IPublishedComponent* component, const Tsaved_props* rules) const {
    // A component without a name is refused, as paths and catalogue keys are built from names.
    if (!component || component->Name().empty()) return false;
    const std::string path = ComponentPath(component);
    if (rules && rules->excluded.contains(path)) return false;
    // Rejects when both sides agree. With components_excluded true, an empty list lets every
    // component through and a listed one is refused. With it false, only listed ones pass, so an
    // empty list accepts nothing.
    if (components.contains(path) == components_excluded) return false;

    const std::optional<TTypeKind> type_kind = component->PropertyKind(name);
    if (!type_kind || !AllowsKind(*type_kind)) return false;

    // A component without the condition property is not tested.
    if (!CheckName.empty()) {
        if (const std::optional<TTypeKind> check = component->PropertyKind(CheckName)) {
            if (!IsOrdinalConditionKind(*check)) return false;
            const TPublishedValue value = component->GetValue(CheckName);
            const auto* ordinal = std::get_if<std::int64_t>(&value);
            // A value that is not held as an integer fails like a wrong one. For the default Hint
            // rule, ShowHint of 0 differs from CheckValue 1 and the hint is refused.
            if (!ordinal || *ordinal != CheckValue) return false;
        }
    }

    switch (kind) {
    case PROP_STRINGS:
    case PROP_STRINGS_ASSTRING:
        return HoldsObjectOfKind(*component, name, TObjectKind::StringList);
    case PROP_FONT:
        return HoldsObjectOfKind(*component, name, TObjectKind::Font);
    case PROP_COLLECTION:
        return HoldsObjectOfKind(*component, name, TObjectKind::Collection);
    case PROP_CLASS: {
        const std::unique_ptr<IPublishedObject> held = component->ObjectValue(name);
        if (!held) return false;
        // Without listed sub-properties the object must publish at least one property. With a
        // list, one existing path is enough, and ObjectPieces leaves out those that give no text.
        if (SubPropNames.empty()) return !held->PropertyNames().empty();
        return std::any_of(SubPropNames.begin(), SubPropNames.end(),
                           [&](const std::string& sub) { return IsPublishedPath(*held, sub); });
    }
    default:
        return true;
    }
}

// Without a list, all properties appear, even those with empty text. With one, empty texts are
// skipped and the pieces follow the set's sorted order: "Size" and "Name" give
// "Name=Arial|Size=8".
std::string Tsaved_prop::ObjectPieces(IPublishedObject& object) const {
    std::string pieces;
    if (SubPropNames.empty()) {
        for (const std::string& property : object.PropertyNames())
            pieces += property + "=" + GetPropText(object, property) + "|";
    } else {
        for (const std::string& path : SubPropNames) {
            const std::string text = GetPropTextPath(object, path);
            if (!text.empty()) pieces += path + "=" + text + "|";
        }
    }
    // Removes the last separator; the test is needed because pop_back on an empty string is
    // undefined.
    if (!pieces.empty()) pieces.pop_back();
    return pieces;
}

// Goes by the property's actual type, not the rule's kind. A missing property and a null object
// both give an empty text.
std::string Tsaved_prop::Get_original_value(IPublishedComponent& component) const {
    const std::optional<TTypeKind> type_kind = component.PropertyKind(name);
    if (!type_kind) return {};
    if (*type_kind != TTypeKind::Class) return GetPropText(component, name);
    const std::unique_ptr<IPublishedObject> held = component.ObjectValue(name);
    if (!held) return {};
    if (held->ObjectKind() == TObjectKind::StringList) return StringListText(*held);
    return ObjectPieces(*held);
}

std::optional<std::vector<std::string>>
Tsaved_prop::Get_original_list(IPublishedComponent& component) const {
    // A missing property has no kind, which compares unequal to Class, so this one test covers it
    // too.
    if (kind != PROP_STRINGS || component.PropertyKind(name) != TTypeKind::Class) return {};
    const std::unique_ptr<IPublishedObject> held = component.ObjectValue(name);
    if (!held) return {};
    if (held->ObjectKind() == TObjectKind::StringList) return held->Lines();
    const std::vector<std::string> properties = held->PropertyNames();
    if (properties.empty()) return {};
    std::vector<std::string> lines;
    // An object that is not a string list gives one "property=text" line per published property.
    for (const std::string& property : properties)
        lines.push_back(property + "=" + GetPropText(*held, property));
    return lines;
}

// The caller owns the returned object; null means that the rule or the property is not a
// collection.
std::unique_ptr<IPublishedObject>
Tsaved_prop::get_collection(IPublishedComponent& component) const {
    if (kind != PROP_COLLECTION || component.PropertyKind(name) != TTypeKind::Class) return {};
    std::unique_ptr<IPublishedObject> held = component.ObjectValue(name);
    if (!held || held->ObjectKind() != TObjectKind::Collection) return {};
    return held;
}

std::string Tsaved_prop::Get_collection_Item_value(IPublishedObject* collection,
                                                   std::size_t index) const {
    // A null collection or an index past the end gives an empty text, so the result of
    // get_collection can be passed on untested.
    if (!collection || index >= collection->ItemCount()) return {};
    const std::unique_ptr<IPublishedObject> item = collection->Item(index);
    return item ? ObjectPieces(*item) : std::string();
}

std::string Tsaved_prop::Get_original_SearchName(const IPublishedComponent& component,
                                                 std::int32_t index) const {
    std::string key = ComponentPath(&component) + "." + name;
    // A negative index means the whole property. For path "Form1.List1" and rule "Items", -1 gives
    // "Form1.List1.Items" and 2 gives "Form1.List1.Items.2".
    if (index >= 0) key += "." + std::to_string(index);
    return key;
}

void Tsaved_props::SetDefaultProps() {
    // Drops rules added earlier but leaves the excluded paths as they are.
    props.clear();
    Add("Caption", PROP_TEXT);
    Add("EmptyText", PROP_TEXT);
    Add("Text", PROP_TEXT);
    Add("HTMLText", PROP_STRINGS_ASSTRING);
    for (const char* hint : {"Hint", "HTMLHint"}) {
        Tsaved_prop& rule = Add(hint, PROP_TEXT);
        rule.CheckName = "ShowHint";
        rule.CheckValue = 1;
    }
    Add("Items", PROP_STRINGS);
    Add("Strings", PROP_STRINGS);
    Add("Lines", PROP_STRINGS);
    Tsaved_prop& font = Add("Font", PROP_FONT);
    // A font inherited from the parent is not taken; only a component with a font of its own
    // passes.
    font.CheckName = "ParentFont";
    font.CheckValue = 0;
}

// The reference points into the vector and may dangle after the next Add, so finish setting up a
// rule before adding another. Names are not checked for duplicates.
Tsaved_prop& Tsaved_props::Add(std::string name, TPropKind kind) {
    return props.emplace_back(std::move(name), kind);
}

void Tsaved_props::Remove(std::string_view name) {
    // Erases every rule of that name, as Add allows several.
    std::erase_if(props,
                  [&](const Tsaved_prop& rule) { return SamePropertyName(rule.name, name); });
}

} // namespace pelvor
