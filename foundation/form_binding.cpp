/*
 * Copies values between a settings object and a window, in both directions, through one shared
 * walk. Bind lists the window's named descendants, visits the declared properties that are not
 * objects and picks a target for each; PutToComp and GetFromComp supply the two callbacks that do
 * the copying. When the target is a control, the kind of the setting selects a Put or Get helper,
 * which uses the first suitable property the control publishes. Values enter and leave the window
 * as text.
 */
#include "foundation/form_binding.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/property_value_text.h"
#include "foundation/published_property_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

using Names = std::initializer_list<std::string_view>;

// The named components under `base`, `base` first, then depth first.
void CollectNamed(std::unique_ptr<IPublishedComponent> component,
                  std::vector<std::unique_ptr<IPublishedComponent>>& list) {
    // The children are fetched first because the next step may move the component into the list
    // and leave this pointer null. A component without a name is not listed, but its named
    // descendants still are.
    std::vector<std::unique_ptr<IPublishedComponent>> children = component->Components();
    if (!component->Name().empty()) list.push_back(std::move(component));
    for (auto& child : children)
        CollectNamed(std::move(child), list);
}

// The first match in list order wins when two components share a name. The result points into the
// list, so it is valid only while the list lives.
IPublishedComponent* FindNamed(const std::vector<std::unique_ptr<IPublishedComponent>>& list,
                               std::string_view name) {
    for (const auto& component : list)
        if (CompareIgnoringCase(component->Name(), name) == 0) return component.get();
    return nullptr;
}

// The order of the names is their priority. The returned view refers to the caller's text, here
// string literals, so it outlives the list of names.
std::optional<std::string_view> FirstPublished(const IPublishedObject& control, Names names) {
    for (std::string_view name : names)
        if (control.PropertyKind(name)) return name;
    return std::nullopt;
}

bool IsListBox(const IPublishedComponent& control) {
    return control.IsListBox() && control.PropertyKind("ItemIndex");
}

// A list without an Items object counts as empty, so a search in it ends with no selection.
std::vector<std::string> ListLines(IPublishedComponent& list) {
    const std::unique_ptr<IPublishedObject> items = list.ObjectValue("Items");
    return items ? items->Lines() : std::vector<std::string>();
}

std::int64_t Ordinal(const PropValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return 0;
}

// ------------------------------------------------------------------------ into the control

void PutNumber(const PropertyInfo& prop, const PropValue& value, IPublishedComponent& control) {
    if (const auto name = FirstPublished(control, {"ItemIndex", "Text", "Position", "Value"}))
        SetPropText(control, *name, PlainValueText(prop, value));
}

void PutOrdinal(const PropertyInfo& prop, const PropValue& value, IPublishedComponent& control) {
    // A Boolean falls back to ItemIndex only when there is no Checked: false then selects item 0
    // and true item 1. An enumeration goes straight to ItemIndex.
    if (prop.kind == PropKind::Boolean && control.PropertyKind("Checked")) {
        SetPropText(control, "Checked", PlainValueText(prop, value));
        return;
    }
    if (control.PropertyKind("ItemIndex"))
        SetPropText(control, "ItemIndex", std::to_string(Ordinal(value)));
}

void PutFloat(const PropValue& value, IPublishedComponent& control) {
    // The value must hold a long double; any other alternative makes std::get raise
    // std::bad_variant_access.
    const long double number = std::get<long double>(value);
    if (const auto name = FirstPublished(control, {"Datetime", "Time", "Date"})) {
        SetPropText(control, *name, FloatToText(number));
        return;
    }
    // Position takes whole numbers, so the fraction is lost: 2.5 is written as 3 and -2.5 as -3,
    // halves going away from zero.
    if (control.PropertyKind("Position"))
        SetPropText(control, "Position", std::to_string(std::llround(number)));
}

void PutText(const PropertyInfo& prop, const PropValue& value, IPublishedComponent& control) {
    const std::string text = PlainValueText(prop, value);
    if (IsListBox(control)) {
        const std::vector<std::string> lines = ListLines(control);
        // The index stays -1, which means no selection, unless a line equals the text exactly,
        // case included. The first of several equal lines is taken: with lines a, b, b the text b
        // gives 1. An empty text is not searched for, so it never selects an empty line.
        std::int64_t index = -1;
        for (std::size_t i = 0; i < lines.size() && index < 0 && !text.empty(); ++i)
            if (lines[i] == text) index = static_cast<std::int64_t>(i);
        SetPropText(control, "ItemIndex", std::to_string(index));
        return;
    }
    if (const auto name = FirstPublished(control, {"Text", "Caption"}))
        SetPropText(control, *name, text);
}

// Routes by kind in the same groups as GetFromControl. Keep the two switches alike, or a kind
// would be written through one property and read back through another.
void PutToControl(const TPersistent& settings, const PropertyInfo& prop,
                  IPublishedComponent& control) {
    const PropValue value = prop.Get(settings);
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Character:
        return PutNumber(prop, value, control);
    case PropKind::Boolean:
    case PropKind::Enumeration:
        return PutOrdinal(prop, value, control);
    case PropKind::Float:
    case PropKind::Extended:
        return PutFloat(value, control);
    case PropKind::Object:
    case PropKind::Collection:
        return; // settings hold no fonts; nested objects have no control
    default:
        return PutText(prop, value, control);
    }
}

// ----------------------------------------------------------------------- out of the control

void GetNumber(TPersistent& settings, const PropertyInfo& prop, IPublishedComponent& control) {
    const auto name = FirstPublished(control, {"ItemIndex", "Text", "Position", "Value"});
    if (!name) return;
    // Text that yields no number stores 0 and so replaces the old setting, whereas GetFloat keeps
    // the setting in that case.
    const std::int32_t number = TextToInt32(GetPropText(control, *name)).value_or(0);
    prop.Set(settings, std::int64_t{number});
}

void GetOrdinal(TPersistent& settings, const PropertyInfo& prop, IPublishedComponent& control) {
    // Stays empty when the control has neither property or its ItemIndex is unreadable, which
    // differs from a real 0. The branch is chosen by which property exists, so an unreadable
    // ItemIndex does not fall back to Checked.
    std::optional<std::int64_t> ordinal;
    if (control.PropertyKind("ItemIndex"))
        ordinal = TextToInt64(GetPropText(control, "ItemIndex"));
    else if (control.PropertyKind("Checked"))
        ordinal = TextToBoolean(GetPropText(control, "Checked")).value_or(false) ? 1 : 0;
    if (!ordinal) return;
    if (prop.kind == PropKind::Boolean) {
        prop.Set(settings, *ordinal != 0);
        return;
    }
    // No selection (-1) or an item beyond the enumeration names no value: keep the setting.
    if (*ordinal >= 0 && static_cast<std::size_t>(*ordinal) < prop.names.size())
        prop.Set(settings, *ordinal);
}

void GetFloat(TPersistent& settings, const PropertyInfo& prop, IPublishedComponent& control) {
    const auto name = FirstPublished(control, {"Datetime", "Time", "Date", "Position"});
    if (!name) return;
    // An unreadable number leaves the setting as it was.
    if (const auto number = TextToFloat(GetPropText(control, *name))) prop.Set(settings, *number);
}

void GetText(TPersistent& settings, const PropertyInfo& prop, IPublishedComponent& control) {
    if (IsListBox(control)) {
        const std::vector<std::string> lines = ListLines(control);
        const auto index = TextToInt64(GetPropText(control, "ItemIndex")).value_or(-1);
        // The sign is tested before the cast, since -1 would turn into a huge unsigned index. With
        // no valid selection the setting is given an empty text rather than being skipped as in
        // GetOrdinal.
        const bool chosen = index >= 0 && static_cast<std::size_t>(index) < lines.size();
        SetPropertyFromText(settings, prop, chosen ? lines[index] : std::string());
        return;
    }
    if (const auto name = FirstPublished(control, {"Text", "FontName", "Caption"}))
        SetPropertyFromText(settings, prop, GetPropText(control, *name));
}

void GetFromControl(TPersistent& settings, const PropertyInfo& prop, IPublishedComponent& control) {
    switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Character:
        return GetNumber(settings, prop, control);
    case PropKind::Boolean:
    case PropKind::Enumeration:
        return GetOrdinal(settings, prop, control);
    case PropKind::Float:
    case PropKind::Extended:
        return GetFloat(settings, prop, control);
    case PropKind::Object:
    case PropKind::Collection:
        return;
    default:
        return GetText(settings, prop, control);
    }
}

// Walks the settings: the base's own like-named property first, else the like-named control.
template <typename Settings, typename OwnProperty, typename Control>
void Bind(Settings& settings, IPublishedComponent& base, OwnProperty own, Control control) {
    // Owns the collected components for the whole walk, because FindNamed returns bare pointers
    // into it. The base itself is left out and is compared by name separately below.
    std::vector<std::unique_ptr<IPublishedComponent>> named;
    for (auto& child : base.Components())
        CollectNamed(std::move(child), named);
    for (const PropertyInfo& prop : settings.PublishedProperties().All()) {
        if (prop.IsObject()) continue;
        // The window's own property takes precedence: if the window publishes Caption, a setting
        // named Caption goes there even when a control has that name too.
        if (base.PropertyKind(prop.name)) {
            own(prop);
            continue;
        }
        if (CompareIgnoringCase(base.Name(), prop.name) == 0) {
            control(prop, base);
            continue;
        }
        if (IPublishedComponent* found = FindNamed(named, prop.name)) control(prop, *found);
    }
}

} // namespace

void PutToComp(const TPersistent& settings, IPublishedComponent& base) {
    Bind(
        settings, base,
        [&](const PropertyInfo& prop) {
            SetPropText(base, prop.name, PlainValueText(prop, prop.Get(settings)));
        },
        [&](const PropertyInfo& prop, IPublishedComponent& control) {
            PutToControl(settings, prop, control);
        });
}

// Settings are changed one at a time during the walk, so if a call raises an exception, those
// already copied keep their new values.
void GetFromComp(TPersistent& settings, IPublishedComponent& base) {
    Bind(
        settings, base,
        [&](const PropertyInfo& prop) {
            SetPropertyFromText(settings, prop, GetPropText(base, prop.name));
        },
        [&](const PropertyInfo& prop, IPublishedComponent& control) {
            GetFromControl(settings, prop, control);
        });
}

} // namespace pelvor
