#include "app/ui/startup_registrations.h"

#include "drives/reading/medium_stream_registration.h"
#include "drives/transport/cd_drive_lister.h"
#include "dvd/dvd_layer_break_advisor.h"

namespace pelvor {

TStartupRegistrations::TStartupRegistrations() {
    RegisterDvdLayerBreakAdvisor();
    RegisterCdDriveLister();
    RegisterMediumStreamMaker();
    SetUiDispatcher(&dispatcher_);
}

TStartupRegistrations::~TStartupRegistrations() {
    SetUiDispatcher(nullptr);
}

} // namespace pelvor
