// Declared ("published") properties: the one table every persistent class keeps of the
// values it stores, so that saving, loading, copying, comparing and the persistent text walk
// that table instead of each class writing its own loop.
//
// A property has a name (its stored key), a kind decided by its C++ type, an optional default
// and an accessor: either a data member or a getter/setter pair. Declaring one is one line:
//
//     enum TAlign { alNone, alLeft, alRight };
//     constexpr std::string_view kAlignNames[] = {"alNone", "alLeft", "alRight"};
//     constexpr std::span<const std::string_view> EnumNames(TAlign) { return kAlignNames; }
//
//     class TItem : public TSelectableCollectionItem {   // selectable_collection.h
//     public:
//         bool Enabled = false;
//         const PropertyTable& PublishedProperties() const override { return Table(); }
//         static const PropertyTable& Table() {
//             static const PropertyTable table("TItem", {
//                 Prop("Enabled", &TItem::Enabled, true),
//             });
//             return table;
//         }
//     };
//
//     class TBox : public TBase {                       // TBase declares its own table
//     public:
//         std::string Name;
//         TAlign Align = alNone;
//         TGenericCollection<TItem> Items;
//         std::int32_t Size() const;
//         void SetSize(std::int32_t value);
//         const PropertyTable& PublishedProperties() const override { return Table(); }
//         static const PropertyTable& Table() {
//             static const PropertyTable table("TBox", {
//                 Prop("Name", &TBox::Name, "abc"),
//                 Prop("Size", &TBox::Size, &TBox::SetSize, 8),  // getter and setter
//                 Prop("Align", &TBox::Align, alRight),
//                 Prop("Items", &TBox::Items),                     // collection, no default
//             }, &TBase::Table());                          // the base's properties come first
//             return table;
//         }
//     };
//
// Then ApplyDefaults(box), PersistentToText(box), TextToPersistent(box, text),
// SamePublishedProps(&a, &b), CopyPublishedProps(a, b) and the settings stores all walk the
// same table. FlaggedProp declares a member whose table writes raise a change flag.
//
// Kinds by C++ type: bool, std::int32_t, char (a character code), std::int64_t, float,
// double or long double (extended), std::string (text), an enumeration that has an ADL
// function EnumNames(E) (names in ordinal order from 0), TSet<E>, and a member object derived
// from TPersistent, held by value or by std::unique_ptr (a collection when it derives from
// TPersistentCollection).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pelvor {

enum class PropKind {
    Boolean,
    Integer,   // 32-bit signed
    Character, // one character, kept as its code
    Int64,
    Float,       // 32-bit
    Extended,    // stored as an 80-bit extended value
    Enumeration, // stored by enumerator name
    Set,         // members of an enumeration
    Text,
    Object,     // a nested persistent object
    Collection, // a nested collection of persistent items
};

// The value of a scalar property in a kind-neutral form: Boolean as bool; integer, character,
// 64-bit, enumeration (ordinal) and set (bit i = member i) as int64; both floating kinds as
// long double; text as string.
using PropValue = std::variant<bool, std::int64_t, long double, std::string>;

// A set of members of the enumeration E (at most 64 members).
template <typename E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members)
            Include(m);
    }
    static constexpr TSet FromMask(std::uint64_t mask) {
        TSet s;
        s.mask_ = mask;
        return s;
    }
    constexpr bool Contains(E m) const { return (mask_ >> Bit(m)) & 1; }
    constexpr void Include(E m) { mask_ |= std::uint64_t{1} << Bit(m); }
    constexpr void Exclude(E m) { mask_ &= ~(std::uint64_t{1} << Bit(m)); }
    constexpr bool Empty() const { return mask_ == 0; }
    constexpr std::uint64_t Mask() const { return mask_; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr unsigned Bit(E m) { return static_cast<unsigned>(m) & 63; }
    std::uint64_t mask_ = 0;
};

class PropertyTable;

// Everything that has declared properties.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const PropertyTable& PublishedProperties() const = 0;
    const std::string& ClassName() const;
};

// A persistent object that also holds a list of persistent items, made by its item factory.
class TPersistentCollection : public TPersistent {
public:
    virtual std::size_t Count() const = 0;
    virtual TPersistent& ItemAt(std::size_t index) const = 0;
    virtual TPersistent& AddItem() = 0;
    virtual void ClearItems() = 0;
    virtual const std::string& ItemClassName() const = 0;
};

// Property names compare without regard to ASCII case, as stored keys do.
bool SamePropertyName(std::string_view a, std::string_view b);

struct PropertyInfo {
    std::string name;
    PropKind kind{};
    std::span<const std::string_view> names; // enumerators or set members
    std::optional<PropValue> default_value;
    std::function<PropValue(const TPersistent&)> get;        // scalar kinds
    std::function<void(TPersistent&, const PropValue&)> set; // scalar kinds
    std::function<TPersistent*(TPersistent&)> object;        // object and collection kinds
    // When present, the stored files write the property only where this answers true (a
    // value that means "none", or one compared in another form than its text).
    std::function<bool(const TPersistent&)> stored;

    bool IsObject() const { return kind == PropKind::Object || kind == PropKind::Collection; }
    PropValue Get(const TPersistent& owner) const { return get(owner); }
    void Set(TPersistent& owner, const PropValue& value) const { set(owner, value); }
    bool IsStored(const TPersistent& owner) const { return !stored || stored(owner); }
    TPersistent* ObjectOf(TPersistent& owner) const { return object(owner); }
    // The nested object is only read through this, so the const_cast never writes.
    const TPersistent* ObjectOf(const TPersistent& owner) const {
        return object(const_cast<TPersistent&>(owner));
    }
};

// The properties of one class, those of its base classes first.
class PropertyTable {
public:
    PropertyTable(std::string class_name, std::vector<PropertyInfo> own,
                  const PropertyTable* base = nullptr);

    const std::string& ClassName() const { return class_name_; }
    const std::vector<PropertyInfo>& All() const { return properties_; }
    bool Empty() const { return properties_.empty(); }
    const PropertyInfo* Find(std::string_view name) const;

private:
    std::string class_name_;
    std::vector<PropertyInfo> properties_;
};

inline const std::string& TPersistent::ClassName() const {
    return PublishedProperties().ClassName();
}

// Sets every property that declares a default to it, nested objects included.
void ApplyDefaults(TPersistent& object);

// Copies every scalar property of `source` into the like-named property of the same kind of
// `target`, and the contents of like-named nested objects and collections.
void CopyPublishedProps(const TPersistent& source, TPersistent& target);

// ---------------------------------------------------------------------------------------
// How a C++ type maps to a kind and to PropValue.

template <typename T> struct PropTraits; // no kind for other types

template <> struct PropTraits<bool> {
    static constexpr PropKind kind = PropKind::Boolean;
    static PropValue ToValue(bool v) { return v; }
    static bool FromValue(const PropValue& v) { return std::get<bool>(v); }
};

template <typename T, PropKind K> struct IntegralPropTraits {
    static constexpr PropKind kind = K;
    static PropValue ToValue(T v) { return static_cast<std::int64_t>(v); }
    static T FromValue(const PropValue& v) { return static_cast<T>(std::get<std::int64_t>(v)); }
};
template <>
struct PropTraits<std::int32_t> : IntegralPropTraits<std::int32_t, PropKind::Integer> {};
template <> struct PropTraits<std::int64_t> : IntegralPropTraits<std::int64_t, PropKind::Int64> {};
template <> struct PropTraits<char> {
    static constexpr PropKind kind = PropKind::Character;
    static PropValue ToValue(char v) { return std::int64_t{static_cast<unsigned char>(v)}; }
    static char FromValue(const PropValue& v) {
        return static_cast<char>(static_cast<unsigned char>(std::get<std::int64_t>(v)));
    }
};

template <typename T, PropKind K> struct FloatPropTraits {
    static constexpr PropKind kind = K;
    static PropValue ToValue(T v) { return static_cast<long double>(v); }
    static T FromValue(const PropValue& v) { return static_cast<T>(std::get<long double>(v)); }
};
template <> struct PropTraits<float> : FloatPropTraits<float, PropKind::Float> {};
template <> struct PropTraits<double> : FloatPropTraits<double, PropKind::Extended> {};
template <> struct PropTraits<long double> : FloatPropTraits<long double, PropKind::Extended> {};

template <> struct PropTraits<std::string> {
    static constexpr PropKind kind = PropKind::Text;
    static PropValue ToValue(const std::string& v) { return v; }
    static std::string FromValue(const PropValue& v) { return std::get<std::string>(v); }
};

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { EnumNames(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <NamedEnum E> struct PropTraits<E> {
    static constexpr PropKind kind = PropKind::Enumeration;
    static std::span<const std::string_view> Names() { return EnumNames(E{}); }
    static PropValue ToValue(E v) { return static_cast<std::int64_t>(v); }
    static E FromValue(const PropValue& v) { return static_cast<E>(std::get<std::int64_t>(v)); }
};

template <NamedEnum E> struct PropTraits<TSet<E>> {
    static constexpr PropKind kind = PropKind::Set;
    static std::span<const std::string_view> Names() { return EnumNames(E{}); }
    static PropValue ToValue(TSet<E> v) { return static_cast<std::int64_t>(v.Mask()); }
    static TSet<E> FromValue(const PropValue& v) {
        return TSet<E>::FromMask(static_cast<std::uint64_t>(std::get<std::int64_t>(v)));
    }
};

template <typename T>
concept ScalarProperty = requires {
    PropTraits<T>::kind;
};

namespace detail {

template <typename T> std::span<const std::string_view> NamesOf() {
    if constexpr (requires { PropTraits<T>::Names(); })
        return PropTraits<T>::Names();
    else
        return {};
}

template <typename T>
PropertyInfo ScalarInfo(std::string_view name, std::function<PropValue(const TPersistent&)> get,
                        std::function<void(TPersistent&, const PropValue&)> set,
                        const std::optional<T>& def) {
    PropertyInfo info;
    info.name = std::string(name);
    info.kind = PropTraits<T>::kind;
    info.names = NamesOf<T>();
    if (def) info.default_value = PropTraits<T>::ToValue(*def);
    info.get = std::move(get);
    info.set = std::move(set);
    return info;
}

template <typename Owner, typename T>
PropertyInfo FieldInfo(std::string_view name, T Owner::*field, const std::optional<T>& def) {
    return ScalarInfo<T>(
        name,
        [field](const TPersistent& o) {
            return PropTraits<T>::ToValue(static_cast<const Owner&>(o).*field);
        },
        [field](TPersistent& o, const PropValue& v) {
            static_cast<Owner&>(o).*field = PropTraits<T>::FromValue(v);
        },
        def);
}

template <typename Owner, typename R, typename A>
PropertyInfo AccessorInfo(std::string_view name, R (Owner::*getter)() const,
                          void (Owner::*setter)(A), const std::optional<std::decay_t<R>>& def) {
    using T = std::decay_t<R>;
    return ScalarInfo<T>(
        name,
        [getter](const TPersistent& o) {
            return PropTraits<T>::ToValue((static_cast<const Owner&>(o).*getter)());
        },
        [setter](TPersistent& o, const PropValue& v) {
            (static_cast<Owner&>(o).*setter)(PropTraits<T>::FromValue(v));
        },
        def);
}

template <typename X> constexpr PropKind ObjectKind() {
    return std::is_base_of_v<TPersistentCollection, X> ? PropKind::Collection : PropKind::Object;
}

} // namespace detail

// A data member with a default.
template <typename Owner, ScalarProperty T>
PropertyInfo Prop(std::string_view name, T Owner::*field, const std::type_identity_t<T>& def) {
    return detail::FieldInfo<Owner, T>(name, field, def);
}
// A data member without a default: SetDefaults leaves it alone.
template <typename Owner, ScalarProperty T>
PropertyInfo Prop(std::string_view name, T Owner::*field) {
    return detail::FieldInfo<Owner, T>(name, field, std::nullopt);
}
// A data member whose writes through the table raise the owner's change flag when the value
// differs.
template <typename Owner, ScalarProperty T>
PropertyInfo FlaggedProp(std::string_view name, T Owner::*field, bool Owner::*changed,
                         const std::type_identity_t<T>& def) {
    PropertyInfo info = detail::FieldInfo<Owner, T>(name, field, def);
    info.set = [field, changed](TPersistent& o, const PropValue& v) {
        Owner& owner = static_cast<Owner&>(o);
        const T value = PropTraits<T>::FromValue(v);
        if (owner.*field == value) return;
        owner.*field = value;
        owner.*changed = true;
    };
    return info;
}
// A getter and setter pair, with and without a default.
template <typename Owner, typename R, typename A>
requires ScalarProperty<std::decay_t<R>>
    PropertyInfo Prop(std::string_view name, R (Owner::*getter)() const, void (Owner::*setter)(A),
                      const std::type_identity_t<std::decay_t<R>>& def) {
    return detail::AccessorInfo<Owner, R, A>(name, getter, setter, def);
}
template <typename Owner, typename R, typename A>
requires ScalarProperty<std::decay_t<R>>
    PropertyInfo Prop(std::string_view name, R (Owner::*getter)() const, void (Owner::*setter)(A)) {
    return detail::AccessorInfo<Owner, R, A>(name, getter, setter, std::nullopt);
}
// The property with a stored predicate: `stored(owner)` says whether it is written.
template <typename Owner> PropertyInfo StoredWhen(PropertyInfo info, bool (*stored)(const Owner&)) {
    info.stored = [stored](const TPersistent& o) { return stored(static_cast<const Owner&>(o)); };
    return info;
}
// A nested object held by value.
template <typename Owner, typename X>
requires std::derived_from<X, TPersistent> PropertyInfo Prop(std::string_view name,
                                                             X Owner::*member) {
    PropertyInfo info;
    info.name = std::string(name);
    info.kind = detail::ObjectKind<X>();
    info.object = [member](TPersistent& o) -> TPersistent* {
        return &(static_cast<Owner&>(o).*member);
    };
    return info;
}
// A nested object that may be absent.
template <typename Owner, typename X>
requires std::derived_from<X, TPersistent> PropertyInfo Prop(std::string_view name,
                                                             std::unique_ptr<X> Owner::*member) {
    PropertyInfo info;
    info.name = std::string(name);
    info.kind = detail::ObjectKind<X>();
    info.object = [member](TPersistent& o) -> TPersistent* {
        return (static_cast<Owner&>(o).*member).get();
    };
    return info;
}

} // namespace pelvor
