/*
 * Connects the concrete disc, picture, sound and desktop implementations to the registration
 * points that other layers call. The constructor fills them in one pass, and the destructor clears
 * those that hold user-interface objects or factories. The object has to outlive the work that
 * goes through the dispatcher it owns.
 */
#include "app/ui/startup_registrations.h"

#include "app/ui/dialogs/qt_user_prompt.h"
#include "app/ui/media_file_prober.h"
#include "app/ui/views/desktop_file_types.h"

#include "drives/reading/medium_stream_registration.h"
#include "drives/transport/cd_drive_lister.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/authoring/titleset_conversion.h"
#include "dvd/demux/dvd_demuxer.h"
#include "dvd/dvd_layer_break_advisor.h"
#include "media/playback/audio_file_player.h"
#include "media/still_picture_loader.h"
#include "picture/loaders/image_loaders.h"

namespace pelvor {

TStartupRegistrations::TStartupRegistrations() {
    RegisterDvdLayerBreakAdvisor();
    RegisterDvdDemuxer();
    RegisterDiscTitleAdapter();
    RegisterDvdConverterAuthoring();
    RegisterCdDriveLister();
    RegisterMediumStreamMaker();
    SetUiDispatcher(&dispatcher_);
    RegisterUserPrompt(std::make_shared<TQtUserPrompt>());
    RegisterFileTypeInfoSource(DesktopFileTypes());
    RegisterMediaProber(MediaPipelineProber());
    RegisterAudioFileEventSoundPlayer();
    RegisterPictureLoaders();
}

TStartupRegistrations::~TStartupRegistrations() {
    // The dialogs go before the application object does.
    RegisterUserPrompt(nullptr);
    RegisterFileTypeInfoSource(nullptr);
    RegisterMediaProber(nullptr);
    SetEventSoundPlayerFactory(nullptr);
    ClearImageLoaders();
    // The registration holds the address of dispatcher_, a member that is destroyed right after
    // this body, so it must be withdrawn by now.
    SetUiDispatcher(nullptr);
}

} // namespace pelvor
