#include "media/demux/track_movie_agreement.h"

#include <algorithm>
#include <cmath>

namespace pelvor {

bool TrackAgreesWithMovie(double seconds, double movie) {
    // How close a track must come to the movie's duration to vouch for it.
    constexpr double kAgreementShare = 0.25;
    constexpr double kAgreementSeconds = 1;
    return std::abs(seconds - movie) <= std::max(kAgreementSeconds, movie * kAgreementShare);
}

} // namespace pelvor
