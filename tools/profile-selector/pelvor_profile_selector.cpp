// pelvor-profile-selector: the encoder-profile selector in a window, over the custom profiles
// of CustomProfilesFolder(); the placeholder asks for a new profile's name, a profile's
// stamps rename or delete it. The selection ("template@profile") is printed on close.
//
// pelvor-profile-selector --print: prints the menu the selector opens and exits, one line
// per template, profile and stamp (profile_menu_lines.h).
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdio>
#include <string>

#include "media/ui/profile_menu_lines.h"
#include "media/ui/zel_encoder_profile_selector.h"
#include "tools/common/tool_usage.h"

namespace pelvor {
namespace {

void AskForProfile(QWidget* window, E_ContextUpdateType type, TZELEncoderContext*& profile,
                   bool& result) {
    if (type == UT_Delete) {
        result = QMessageBox::question(window, "Delete profile",
                                       QString::fromStdString("Delete " + profile->ContextName() +
                                                              "?")) == QMessageBox::Yes;
        return;
    }
    bool accepted = false;
    const QString name =
        QInputDialog::getText(window, "Profile", "Name:", QLineEdit::Normal,
                              QString::fromStdString(profile->ContextName()), &accepted);
    result = accepted && !name.isEmpty();
    if (result) profile->SetContextName(name.toStdString());
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    // Without arguments the tool opens its window, so only a wrong argument prints the usage.
    constexpr const char* kUsage = "usage: pelvor-profile-selector [--print]\n";
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool print = arguments.contains("--print");
    if (arguments.size() > (print ? 2 : 1)) return PrintToolUsage(kUsage, false);

    QWidget window;
    auto* selector = new TZELEncoderProfileSelector(&window);
    selector->setMinimumSize(320, 48);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(selector);
    E_SoftwareModes every;
    for (std::size_t mode = 0; mode < std::size(kSoftwareModeNames); ++mode)
        every.Include(static_cast<E_SoftwareMode>(mode));
    selector->SetAllowedSoftwareModes(every);
    selector->SetSelectedTemplate("");
    selector->OnProfileUpdateRequested = [&window](E_ContextUpdateType type,
                                                   TZELEncoderContext*& profile, bool& result) {
        AskForProfile(&window, type, profile, result);
    };

    if (print) {
        for (const std::string& line : ProfileMenuLines(selector->DropDownMenu()))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    window.setWindowTitle("Encoder profiles");
    window.show();
    const int status = application.exec();
    std::printf("%s\n", selector->GetSelectedProfile().c_str());
    return status;
}
