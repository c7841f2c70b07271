// Which published properties of which components hold translatable text. A rule names a
// property ("Caption", "Hint"), the kind of value it must hold, the components it applies to,
// an optional condition on another property and, for object properties, the sub-properties
// to take. The localiser binds one catalogue entry per accepted property (component_parse.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/published_component.h"

namespace pelvor {

enum TPropKind : std::uint8_t {
    PROP_ORDINAL,
    PROP_FLOAT,
    PROP_TEXT,
    PROP_STRINGS,          // one entry per line
    PROP_STRINGS_ASSTRING, // one entry for the whole list
    PROP_FONT,
    PROP_CLASS,
    PROP_COLLECTION, // one entry per item
    PROP_SET,
};

// Names compared without regard to case, sorted, duplicates ignored.
struct TIgnoringCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using TCaseInsensitiveNames = std::set<std::string, TIgnoringCaseLess>;

class Tsaved_props;

class Tsaved_prop {
public:
    Tsaved_prop(std::string name, TPropKind kind) : name(std::move(name)), kind(kind) {}

    std::string name;
    TPropKind kind;
    TCaseInsensitiveNames components;
    // True: the rule applies to every component but those listed; false: to those only.
    bool components_excluded = true;
    // A property whose ordinal value must equal CheckValue; empty: no condition.
    std::string CheckName;
    std::int32_t CheckValue = 0;
    // Sub-property paths taken from an object property.
    TCaseInsensitiveNames SubPropNames;

    bool Accept(IPublishedComponent* component, const Tsaved_props* rules) const;
    bool AllowsKind(TTypeKind type_kind) const;

    // The property's value as text; object properties as "name=text|..." pieces.
    std::string Get_original_value(IPublishedComponent& component) const;
    // The lines a string-list rule binds one entry each to.
    std::optional<std::vector<std::string>> Get_original_list(IPublishedComponent& component) const;
    // The property's value when it is a collection.
    std::unique_ptr<IPublishedObject> get_collection(IPublishedComponent& component) const;
    std::string Get_collection_Item_value(IPublishedObject* collection, std::size_t index) const;
    // "path.name", followed by ".index" for an index of 0 or more.
    std::string Get_original_SearchName(const IPublishedComponent& component,
                                        std::int32_t index) const;

private:
    std::string ObjectPieces(IPublishedObject& object) const;
};

// The rules of one localiser and the component paths no rule applies to.
class Tsaved_props {
public:
    Tsaved_props() { SetDefaultProps(); }

    std::vector<Tsaved_prop> props;
    TCaseInsensitiveNames excluded;

    // Caption, EmptyText, Text, HTMLText, Hint and HTMLHint (when ShowHint is 1), Items,
    // Strings, Lines, and Font (when ParentFont is 0).
    void SetDefaultProps();
    Tsaved_prop& Add(std::string name, TPropKind kind);
    void Remove(std::string_view name);
};

} // namespace pelvor
