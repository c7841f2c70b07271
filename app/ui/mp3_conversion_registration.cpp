/*
 * Ties the conversion window's lifetime to the callback that opens it.
 */
#include "app/ui/mp3_conversion_registration.h"

#include "app/mp3_conversion.h"
#include "app/mp3_converter_job.h"
#include "app/ui/dialogs/frm_mp3_conversion_queue.h"

namespace pelvor {

TMp3ConversionRegistration::TMp3ConversionRegistration(QWidget& mainWindow)
    : FWindow(std::make_unique<TFrmMP3ConversionQueue>(NewConverterMp3Job, &mainWindow)) {
    RegisterMp3Conversion(
        [window = FWindow.get()](TPelvorProject& project) { return window->Execute(project); });
}

TMp3ConversionRegistration::~TMp3ConversionRegistration() {
    // The callback holds a bare pointer to the window, so it is withdrawn here, before FWindow is
    // destroyed after this body.
    RegisterMp3Conversion(nullptr);
}

} // namespace pelvor
