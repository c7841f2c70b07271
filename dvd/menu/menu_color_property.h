// Colours of the menu model are published as colour texts but kept, compared and stored as
// colours: a colour equal to its default is not written, whatever text it was read from.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "foundation/declared_properties.h"
#include "picture/core/color_text.h"

namespace pelvor {

template <typename Owner, std::size_t N>
PropertyInfo MenuColorProp(std::string_view name, std::array<TBGRA, N> Owner::*colors,
                           std::size_t index, TBGRA def) {
    PropertyInfo info;
    info.name = std::string(name);
    info.kind = PropKind::Text;
    info.default_value = BGRAToColorString(def);
    info.get = [colors, index](const TPersistent& o) -> PropValue {
        return BGRAToColorString((static_cast<const Owner&>(o).*colors)[index]);
    };
    info.set = [colors, index](TPersistent& o, const PropValue& v) {
        (static_cast<Owner&>(o).*colors)[index] = ColorStringToBGRA(std::get<std::string>(v));
    };
    info.stored = [colors, index, def](const TPersistent& o) {
        return !((static_cast<const Owner&>(o).*colors)[index] == def);
    };
    return info;
}

} // namespace pelvor
