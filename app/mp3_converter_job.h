// The MP3 conversion window's job answered by the media layer's converter: the output name
// it claims (unique in its folder, written through a temporary file) is the job's output.
#pragma once

#include <memory>

#include "app/mp3_conversion_job.h"

namespace pelvor {

std::unique_ptr<IMp3ConversionJob> NewConverterMp3Job();

} // namespace pelvor
