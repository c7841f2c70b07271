// Names of the VOB files of a DVD-Video title set.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// "VIDEO_TS.VOB" for title set 0; else "VTS_nn_0.VOB" (menu) or "VTS_nn_1.VOB".
std::string VobFileName(int TitleSet, bool Menu);
// True for upper-case DVD-Video names: VIDEO_TS or VTS_nn_n, a dot, then VOB, IFO or BUP.
bool IsDvdVideoFileName(std::string_view Path);
// Title set and part of a VOB name of exactly 12 characters (any letter case): VIDEO_TS.*
// gives 0 and 0; VTS_nn_p.* needs 1 <= nn <= 99 and 0 <= p <= 9.
bool ParseVobFileName(std::string_view Name, int& TitleSet, int& Part);

} // namespace pelvor
