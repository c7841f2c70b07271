// A user-interface object seen through its published properties: the small access interface
// the localisation rules and the settings' form binding work over, so that their logic stays
// free of the widget toolkit. The Qt side (foundation/ui/) implements it over QObjects; tests
// implement it over plain structures.
//
// Property names compare without regard to ASCII case. Values travel in a kind-neutral form:
// integers, characters (their code), enumerations (their ordinal), sets (bit i = member i) and
// 64-bit integers as int64; floating point as long double; texts, variants and arrays as text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelvor {

class ILocalisedComponent;

// The type kinds a published property can have.
enum class TTypeKind : std::uint8_t {
    Integer,
    Char,
    Enumeration,
    Float,
    ShortString,
    Set,
    Class,
    Method,
    WideChar,
    AnsiString,
    WideString,
    Variant,
    Array,
    Int64,
    DynArray,
    UnicodeString,
};

using TPublishedValue = std::variant<std::int64_t, long double, std::string>;

// What an object held by a Class property is.
enum class TObjectKind : std::uint8_t { Other, StringList, Font, Collection };

class IPublishedObject {
public:
    virtual ~IPublishedObject() = default;

    // The published properties, in declaration order.
    virtual std::vector<std::string> PropertyNames() const = 0;
    // Nothing when the object does not publish `name`.
    virtual std::optional<TTypeKind> PropertyKind(std::string_view name) const = 0;
    // Enumerator names (ordinal order) of an enumeration, member names of a set.
    virtual std::span<const std::string_view> ValueNames(std::string_view) const { return {}; }
    virtual TPublishedValue GetValue(std::string_view name) const = 0;
    // False when the property cannot take the value; it is then unchanged.
    virtual bool SetValue(std::string_view name, const TPublishedValue& value) = 0;
    // The object a Class property holds; null when it holds none.
    virtual std::unique_ptr<IPublishedObject> ObjectValue(std::string_view name) = 0;

    // What this object is as a property value, and the access of string lists and
    // collections.
    virtual TObjectKind ObjectKind() const { return TObjectKind::Other; }
    virtual std::vector<std::string> Lines() const { return {}; }
    virtual void SetLines(const std::vector<std::string>&) {}
    // False for a line that does not exist.
    virtual bool SetLine(std::size_t, std::string_view) { return false; }
    virtual std::size_t ItemCount() const { return 0; }
    virtual std::unique_ptr<IPublishedObject> Item(std::size_t) { return nullptr; }
};

// A named object with an owner and owned components: a window, a control, an action.
class IPublishedComponent : public IPublishedObject {
public:
    // Empty when the component has no name.
    virtual std::string Name() const = 0;
    // Null at the top of the ownership chain.
    virtual std::unique_ptr<IPublishedComponent> Owner() const = 0;
    virtual std::vector<std::unique_ptr<IPublishedComponent>> Components() const = 0;
    // A list from which one item is chosen by its text (the form binding treats it so).
    virtual bool IsListBox() const { return false; }
    // What catalogue entries bound to this component write into.
    virtual ILocalisedComponent* Source() = 0;
};

} // namespace pelvor
