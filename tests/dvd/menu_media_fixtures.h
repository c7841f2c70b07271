// Media made by peer commands once per build tree, for the menu scene tests: the one
// MakeMediaOnce of the DVD tests (two definitions would clash in a unity batch).
#pragma once

#include "tests/dvd/ffmpeg_made_media.h"
