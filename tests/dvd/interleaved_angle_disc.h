// A DVD-Video folder with a seamless angle block as pressed discs hold one, which dvdauthor
// cannot write: the two angles' VOBUs interleaved in units, each NAV pack naming its unit's
// end and the next unit of each angle.
#pragma once

#include <cstddef>
#include <filesystem>

namespace pelvor::testing {

// Writes `disc`/VIDEO_TS from `source`, the VIDEO_TS folder of an authored disc whose one
// chain plays four cells of a VOB each: a clip, angle 1, angle 2 (of as many VOBUs as angle
// 1) and a clip. The two angles' VOBUs are laid out in turns of `unitVobus` VOBUs each (the
// disc's sectors before and after stay where they are), every NAV pack is rewritten for its
// new place (its address, its search pointers, its unit's end and the next unit of each
// angle), and our writers build the IFOs of one title playing the four cells, the angles as
// an interleaved block, with a time map of angle 1's path. The VOB is written beside `disc`
// and linked. Throws std::runtime_error when the source is not of that shape.
void BuildInterleavedAngleDisc(const std::filesystem::path& source,
                               const std::filesystem::path& disc, std::size_t unitVobus);

} // namespace pelvor::testing
