/*
 * Ties catalogue entries to the texts of a live component tree and writes texts back into single
 * properties. Binding walks the tree recursively, tries the localiser's rules on a component and
 * looks up an entry under the search name that an accepting rule builds; a shared context carries
 * the two options and the localiser whose counters are raised on the way. For writing back, the
 * entry's property name and index select a plain property, a line, a collection item or a piece of
 * an owned object. In both directions a negative index means that no single line or item is meant.
 */
#include "foundation/component_parse.h"

#include <string>
#include <vector>

#include "foundation/localiser.h"
#include "foundation/published_property_text.h"

namespace pelvor {
namespace {

// Texts that are not translated: nothing to say, or the placeholder of an unused item.
bool IsTranslatableText(const std::string& text) {
    return !text.empty() && text != "###";
}

struct ParseContext {
    TLocaliser& localiser;
    bool auto_create;
    bool update_original;
};

// Binds the entry of `key` (added when missing and allowed) to `component`; answers whether
// there is one.
bool BindEntry(ParseContext& context, IPublishedComponent& component, const std::string& key,
               const std::string& text) {
    Tin_comps_strings& catalogue = context.localiser.in_comps();
    TStored_string* found = nullptr;
    if (context.auto_create) {
        bool existed = false;
        found = &catalogue.Find_or_add(key, existed);
        // The same counter serves both modes: entries added here, entries missing in the branch
        // below.
        if (!existed) ++context.localiser.nb_AddedOrMissing;
    } else {
        found = catalogue.Find(key);
        if (!found) {
            ++context.localiser.nb_AddedOrMissing;
            return false;
        }
    }
    // The cast is unchecked, so the catalogue must hold nothing but Tin_comp_string entries.
    auto& entry = static_cast<Tin_comp_string&>(*found);
    entry.set_source(component.Source());
    // Lines carry no marker that would keep an obsolete entry obsolete.
    entry.set_obsolete(false);
    if (context.update_original && entry.update_original(text)) ++context.localiser.nb_updated;
    return true;
}

// Tries the three shapes of a property in turn: collection, list of lines, single text. The first
// that the rule yields settles it, so an empty collection answers 0 without trying the others.
std::int32_t BindRule(ParseContext& context, IPublishedComponent& component,
                      const Tsaved_prop& rule) {
    std::int32_t bound = 0;
    if (std::unique_ptr<IPublishedObject> collection = rule.get_collection(component)) {
        for (std::size_t j = 0; j < collection->ItemCount(); ++j) {
            const std::string text = rule.Get_collection_Item_value(collection.get(), j);
            // A skipped item still uses up its index: with the texts "A", "" and "B", entries are
            // looked up for 0 and 2, so keys stay tied to positions.
            if (!IsTranslatableText(text)) continue;
            const auto index = static_cast<std::int32_t>(j);
            bound +=
                BindEntry(context, component, rule.Get_original_SearchName(component, index), text);
        }
        return bound;
    }
    if (const auto lines = rule.Get_original_list(component)) {
        // Every line, empty ones included, so that line numbers stay the keys.
        for (std::size_t j = 0; j < lines->size(); ++j) {
            const auto index = static_cast<std::int32_t>(j);
            bound += BindEntry(context, component, rule.Get_original_SearchName(component, index),
                               (*lines)[j]);
        }
        return bound;
    }
    const std::string text = rule.Get_original_value(component);
    if (!IsTranslatableText(text)) return 0;
    return BindEntry(context, component, rule.Get_original_SearchName(component, -1), text);
}

std::int32_t Parse(ParseContext& context, IPublishedComponent& component) {
    ++context.localiser.nb_Parsed;
    std::int32_t bound = 0;
    for (const Tsaved_prop& rule : context.localiser.prop_list.props)
        if (rule.Accept(&component, &context.localiser.prop_list))
            bound += BindRule(context, component, rule);
    for (const auto& child : component.Components())
        bound += Parse(context, *child);
    return bound;
}

// The owned object's pieces "name=value|..." go through the dotted-path setter one by one;
// the answer is that of the last piece.
bool SetPieces(IPublishedObject& object, std::string_view value) {
    std::vector<std::string> pieces;
    split_text(value, '|', pieces);
    bool result = false;
    for (const std::string& piece : pieces) {
        // The first '=' splits the piece, so "Caption=a=b" sets Caption to "a=b".
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) {
            result = false;
            continue;
        }
        result = SetPropTextPath(object, piece.substr(0, equals), piece.substr(equals + 1));
    }
    return result;
}

bool SetCollectionProp(IPublishedObject& collection, std::int32_t index, std::string_view value) {
    if (index < 0 || static_cast<std::size_t>(index) >= collection.ItemCount()) return false;
    const std::unique_ptr<IPublishedObject> item = collection.Item(static_cast<std::size_t>(index));
    return item && SetPieces(*item, value);
}

// With an index, the sub-property's name is sought in the value itself, then in the entry's
// original text, then by position among the published names. With the original "Hint=Open", the
// value "Hint=Ouvrir" and the bare "Ouvrir" both go to Hint as "Ouvrir".
bool SetClassProp(IPublishedObject& object, const Tin_comp_string& entry, std::string_view value) {
    if (entry.prop_index() < 0) {
        SetPieces(object, value);
        return true;
    }
    if (const std::size_t equals = value.find('='); equals != std::string_view::npos) {
        const std::string_view name = value.substr(0, equals);
        // The answer tells whether the name exists, not whether the text was accepted.
        const bool found = object.PropertyKind(name).has_value();
        SetPropText(object, name, value.substr(equals + 1));
        return found;
    }
    if (const std::size_t equals = entry.original().find('='); equals != std::string::npos) {
        const std::string name = entry.original().substr(0, equals);
        const bool found = object.PropertyKind(name).has_value();
        SetPropText(object, name, value);
        return found;
    }
    const std::vector<std::string> names = object.PropertyNames();
    const auto position = static_cast<std::size_t>(entry.prop_index());
    if (position >= names.size()) return true;
    return SetPropText(object, names[position], value);
}

// A negative index replaces all lines at once; otherwise the index must name an existing line,
// since the list is not extended here.
bool SetStringListProp(IPublishedObject& list, std::int32_t index, std::string_view value) {
    if (index < 0) {
        list.SetLines(TextToLines(value));
        return true;
    }
    return static_cast<std::size_t>(index) < list.Lines().size() &&
           list.SetLine(static_cast<std::size_t>(index), value);
}

} // namespace

// The counters are raised, not reset, so several calls in a row add up; a caller that wants
// figures for one walk must clear them first.
std::int32_t parse_components(TLocaliser& localiser, IPublishedComponent& component,
                              bool auto_create, bool update_original) {
    ParseContext context{localiser, auto_create, update_original};
    return Parse(context, component);
}

bool ApplyValue(IPublishedObject& source, const Tin_comp_string& entry, std::string_view value) {
    const std::string& property = entry.prop_name();
    // Strings offered through an interface of the component's own: no component offers one.
    if (!property.empty() && property.front() == '@') return false;
    const std::optional<TTypeKind> kind = source.PropertyKind(property);
    if (!kind) return false;
    // Plain values are written directly; a class-typed property holds an object, whose kind
    // decides how the entry's index is read.
    if (*kind != TTypeKind::Class) return SetPropText(source, property, value);
    const std::unique_ptr<IPublishedObject> held = source.ObjectValue(property);
    if (!held) return false;
    switch (held->ObjectKind()) {
    case TObjectKind::StringList:
        return SetStringListProp(*held, entry.prop_index(), value);
    case TObjectKind::Collection:
        return SetCollectionProp(*held, entry.prop_index(), value);
    default:
        return SetClassProp(*held, entry, value);
    }
}

} // namespace pelvor
