/*
 * Walks the property tables of persistent objects to set defaults and to copy values between
 * objects, matching by name and kind. Both walks recurse into nested objects, and copied
 * collections are rebuilt item by item. A table is flattened when it is built, so the walks need
 * no step up the class chain.
 */
#include "foundation/declared_properties.h"

#include <algorithm>

namespace pelvor {
namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void CopyCollection(const TPersistentCollection& source, TPersistentCollection& target) {
    // Source and target must differ, as the target is emptied before the source is read.
    target.ClearItems();
    for (std::size_t i = 0; i < source.Count(); ++i)
        CopyPublishedProps(source.ItemAt(i), target.AddItem());
}

} // namespace

bool SamePropertyName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

PropertyTable::PropertyTable(std::string class_name, std::vector<PropertyInfo> own,
                             const PropertyTable* base)
    : class_name_(std::move(class_name)) {
    // The base entries are copied, so the base table must be complete by now. They stay first, so
    // Find returns the base entry when a derived class repeats its name.
    if (base) properties_ = base->All();
    for (PropertyInfo& info : own)
        properties_.push_back(std::move(info));
}

const PropertyInfo* PropertyTable::Find(std::string_view name) const {
    auto found = std::ranges::find_if(
        properties_, [name](const PropertyInfo& p) { return SamePropertyName(p.name, name); });
    return found == properties_.end() ? nullptr : &*found;
}

void ApplyDefaults(TPersistent& object) {
    for (const PropertyInfo& prop : object.PublishedProperties().All()) {
        if (prop.IsObject()) {
            // Only a collection's own properties get defaults; its items are not visited.
            if (TPersistent* nested = prop.ObjectOf(object)) ApplyDefaults(*nested);
        } else if (prop.default_value) {
            prop.Set(object, *prop.default_value);
        }
    }
}

void CopyPublishedProps(const TPersistent& source, TPersistent& target) {
    const PropertyTable& target_table = target.PublishedProperties();
    for (const PropertyInfo& from : source.PublishedProperties().All()) {
        const PropertyInfo* to = target_table.Find(from.name);
        // Setters unpack one PropValue alternative with std::get, so a Boolean value handed to a
        // Text setter would throw.
        if (!to || to->kind != from.kind) continue;
        if (!from.IsObject()) {
            to->Set(target, from.Get(source));
            continue;
        }
        const TPersistent* nested_source = from.ObjectOf(source);
        TPersistent* nested_target = to->ObjectOf(target);
        if (nested_source && nested_target) CopyPublishedProps(*nested_source, *nested_target);
    }
    auto* source_items = dynamic_cast<const TPersistentCollection*>(&source);
    auto* target_items = dynamic_cast<TPersistentCollection*>(&target);
    if (source_items && target_items) CopyCollection(*source_items, *target_items);
}

} // namespace pelvor
