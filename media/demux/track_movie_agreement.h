// A container states the movie's duration apart from each track's own; a healthy file's
// longest track lasts about as long as its movie. A track that agrees with the movie vouches
// for the movie's duration, against which another track's clock or sample durations can be
// judged damaged.
#pragma once

namespace pelvor {

// Whether a track of `seconds` comes close enough to a movie of `movie` seconds to vouch for it.
bool TrackAgreesWithMovie(double seconds, double movie);

} // namespace pelvor
