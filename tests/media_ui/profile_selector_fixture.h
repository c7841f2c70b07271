// A profile selector over templates made here, with custom profiles in a scratch data and
// configuration folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/ui/profile_menu_lines.h"
#include "media/ui/zel_encoder_profile_selector.h"
#include "tests/common/qt_test_application.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

// Points the profile folder (XDG_DATA_HOME) and the configuration root at a scratch folder
// for the life of the object.
class ScratchProfileHome {
public:
    ScratchProfileHome() {
        setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        setenv("PELVOR_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    ~ScratchProfileHome() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("PELVOR_CONFIG_HOME");
    }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    ScratchFolder folder_;
};

// Saves a custom profile file in CustomProfilesFolder(); answers its path (empty when it was
// not saved).
inline std::filesystem::path SaveCustomProfile(const std::string& name,
                                               const std::string& video = "codec=CODEC_ID_MPEG4") {
    TZELEncoderContext profile;
    profile.SetContextName(name);
    profile.SetImageIndex(TZELEncoderContext::kCustomImageIndex);
    profile.SetDefaultFileExtension("mp4");
    profile.SetVideoProfile(video);
    profile.SetAudioProfile("codec=CODEC_ID_AAC\nab=128000");
    const auto files = [] {
        std::set<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(CustomProfilesFolder(), error))
            found.insert(entry.path());
        return found;
    };
    const auto before = files();
    if (!profile.SaveToXML()) return {};
    for (const auto& file : files())
        if (!before.contains(file)) return file;
    return {};
}

inline void AddTemplate(TZELEncoderTemplateCollection& templates, const std::string& name,
                        E_SoftwareMode mode,
                        const std::vector<std::pair<std::string, std::string>>& profiles) {
    TZELEncoderTemplate& added = templates.AddTemplate();
    added.TemplateName = name;
    added.SoftwareMode = mode;
    added.ImageIndex = 1;
    for (const auto& [profileName, video] : profiles) {
        TZELEncoderContext& profile = added.Contexts.AddContext(false);
        profile.SetContextName(profileName);
        profile.SetVideoProfile(video);
    }
}

class ProfileSelectorFixture {
protected:
    // DVD (three profiles), Empty (none), Phone (H.264, H.264 HQ and MPEG-4) and Hidden,
    // whose software mode is not allowed.
    void AddStockTemplates() {
        TZELEncoderTemplateCollection& templates = selector_->EncoderTemplates();
        AddTemplate(templates, "DVD", Sm_DVD,
                    {{"1080p", "codec=CODEC_ID_MPEG2VIDEO"},
                     {"720p HQ", "codec=CODEC_ID_MPEG2VIDEO"},
                     {"480p", "codec=CODEC_ID_MPEG2VIDEO"}});
        AddTemplate(templates, "Empty", Sm_AVI, {});
        AddTemplate(templates, "Phone", Sm_Smartphone,
                    {{"H264 small", "codec=CODEC_ID_H264"},
                     {"H264 *HQ*", "codec=CODEC_ID_H264"},
                     {"MPEG-4", "codec=CODEC_ID_MPEG4"}});
        AddTemplate(templates, "Hidden", Sm_MKV, {{"MKV copy", "codec=raw"}});
    }

    static E_SoftwareModes StockModes() { return {Sm_DVD, Sm_AVI, Sm_Smartphone}; }

    std::vector<std::string> MenuLines() { return ProfileMenuLines(selector_->DropDownMenu()); }

    // The menu item whose caption is `caption`, in the menu or a submenu.
    TEncoderProfileMenuItem* Item(const QString& caption) {
        return Find(selector_->DropDownMenu(), caption);
    }

    static TEncoderProfileMenuItem* Find(QMenu& menu, const QString& caption) {
        for (QAction* action : menu.actions()) {
            if (action->text() == caption) return dynamic_cast<TEncoderProfileMenuItem*>(action);
            if (QMenu* submenu = action->menu())
                if (auto* found = Find(*submenu, caption)) return found;
        }
        return nullptr;
    }

    // The application exists before the selector.
    bool application_ = (TestApplication(), true);
    ScratchProfileHome home_;
    std::unique_ptr<TZELEncoderProfileSelector> selector_ =
        std::make_unique<TZELEncoderProfileSelector>();
};

} // namespace pelvor::test
