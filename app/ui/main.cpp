// pelvor-manager: the project manager's window process.
#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

#include "app/pelvor_project.h"
#include "app/ui/application_setup.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/mp3_conversion_registration.h"
#include "app/ui/startup_registrations.h"
#include "app/ui/termination_signals.h"
#include "media/ffmpeg_loader.h"

// Runs the window process from start to exit. The application is configured before the window is
// built on the settings and the project, and the event loop then runs until it quits. The settings
// are saved last, and the loop's result becomes the exit code.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without fitting media libraries the program runs on; the media features stay off.
    pelvor::LoadFFmpegLibraries();
    pelvor::ConfigureApplication(application);
    const pelvor::TStartupRegistrations registrations;

    pelvor::TPelvorSettings settings;
    int result = 0;
    {
        // Leaving this block destroys the window before the project it refers to, and both before
        // the settings are saved.
        pelvor::TPelvorProject project(settings);
        pelvor::TFrm_ManagerMain window(settings, project,
                                        std::vector<std::string>(argv + 1, argv + argc));
        pelvor::CloseOnTerminationSignals(window);
        const pelvor::TMp3ConversionRegistration mp3Conversion(window);
        window.show();
        // Fires once the event loop runs, so the command line is handled with the window already
        // shown.
        QTimer::singleShot(0, &window, [&window] { window.FirstActivation(); });
        result = application.exec();
    }
    settings.Save();
    return result;
}
