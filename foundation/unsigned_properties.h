// Declared properties of 8-, 16- and 32-bit unsigned fields: they walk, copy and compare by
// value as integers (32-bit unsigned ones as 64-bit, so no value wraps).
#pragma once

#include <cstdint>

#include "foundation/declared_properties.h"

namespace pelvor {

template <>
struct PropTraits<std::uint8_t> : IntegralPropTraits<std::uint8_t, PropKind::Integer> {};
template <>
struct PropTraits<std::uint16_t> : IntegralPropTraits<std::uint16_t, PropKind::Integer> {};
template <>
struct PropTraits<std::uint32_t> : IntegralPropTraits<std::uint32_t, PropKind::Int64> {};

} // namespace pelvor
