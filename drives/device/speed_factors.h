// Write speeds in kB/s turned into the x factors users know, per media family.
#pragma once

#include "drives/media/media_profiles.h"

namespace pelvor {

// The nearest multiple of 176.4 kB/s.
float CdSpeedFactor(float kBps);
// The DVD factors drives offer (0.5x to 48x).
float DvdSpeedFactor(float kBps);
float HdDvdSpeedFactor(float kBps);
float BdSpeedFactor(float kBps);
// The conversion of the family; 0 for a family without one.
float SpeedFactor(e_media_type mediaType, float kBps);

} // namespace pelvor
