// Text forms of EXIF values: the EXIF date text and the "|"-separated GPS coordinate text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace pelvor {

using TGpsCoordinate = std::array<double, 3>; // degrees, minutes, seconds

// "YYYY:MM:DD hh:mm:ss" as a local date-time; a part that is no number counts as 0, and a
// combination that names no instant gives 0. The text ends at its first zero byte.
TDateTime ExifDateToDateTime(std::string_view text);

// The three values with "." as decimal separator, joined with "|".
std::string FloatsToText(const TGpsCoordinate& values);
// Splits at "|" and blanks; only exactly three parts are stored (0 for a part that is no
// number). False, with `values` unchanged, otherwise.
bool TextToFloats(std::string_view text, TGpsCoordinate& values);

} // namespace pelvor
