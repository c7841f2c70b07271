// The two rating scales of picture metadata: stars 0..5 (the program's own rating, the XMP
// basic rating, EXIF Rating) and percent (the Windows photo rating, EXIF RatingPercent).
// -1 stands for "no rating" on both.
#pragma once

namespace pelvor {

// -1, 0, 1, 25, 50, 75, 99 for -1 to 5 stars; 0 for anything else.
int StarsToPercent(int stars);

// 1..24 give 1, 25..49 give 2, 50..74 give 3, 75..89 give 4 and 90..100 give 5 stars; -1 and
// 0 stay; anything else gives 0.
int PercentToStars(int percent);

} // namespace pelvor
