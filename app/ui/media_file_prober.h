// The project's media measurement answered by the media pipeline's probe.
#pragma once

#include <memory>

#include "app/media_prober.h"

namespace pelvor {

std::shared_ptr<IMediaProber> MediaPipelineProber();

} // namespace pelvor
