// Painting turns the stored colours (foundation/colour_values.h) into QColors here, so every
// control resolves system colours and luminance the same way.
#pragma once

#include <QColor>

#include <optional>

#include "foundation/colour_values.h"

namespace pelvor {

// The colour to paint with; none for clNone. System colours come from the application
// palette.
std::optional<QColor> ToQColor(TColor colour);
// ToQColor for colours that are always painted: clNone gives transparent.
QColor PaintColour(TColor colour);
TColor FromQColor(const QColor& colour);

// The colour with its lightness moved by `delta` steps of a 0-240 lightness scale (clamped).
QColor AdjustLuminance(const QColor& colour, int delta);

} // namespace pelvor
