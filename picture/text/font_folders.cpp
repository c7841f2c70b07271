/*
 * Asks fontconfig where fonts are installed and which font files best suit a family name. Both
 * public functions take the same lock before touching the shared configuration and hold it until
 * they return, which also covers the first load. If the configuration cannot be loaded, the null
 * result is kept for the life of the process and fontconfig contributes nothing.
 */
#include "picture/text/font_folders.h"

#include <fontconfig/fontconfig.h>
#include <memory>
#include <mutex>

#include "foundation/system_folders.h"

namespace pelvor {
namespace {

// fontconfig's configuration is loaded once and shared; its calls are not thread-safe on
// every version, so they go through one lock.
std::mutex& FontconfigLock() {
    static std::mutex lock;
    return lock;
}

// The configuration with its fonts, so that matches can be asked; released at exit.
FcConfig* Configuration() {
    static const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(
        FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    return config.get();
}

} // namespace

std::vector<std::filesystem::path> FontFolders() {
    std::vector<std::filesystem::path> folders;
    // The system folder is added before fontconfig is consulted, so it is returned even without a
    // configuration. Repeated folders are not filtered here.
    if (const std::string fonts = GetFontsFolder(); !fonts.empty()) folders.emplace_back(fonts);
    std::lock_guard lock(FontconfigLock());
    FcConfig* config = Configuration();
    if (!config) return folders;
    FcStrList* list = FcConfigGetFontDirs(config);
    while (FcChar8* folder = FcStrListNext(list))
        folders.emplace_back(reinterpret_cast<const char*>(folder));
    FcStrListDone(list);
    return folders;
}

std::vector<TFontFolderMatch> FontconfigMatches(const std::string& family) {
    std::vector<TFontFolderMatch> matches;
    std::lock_guard lock(FontconfigLock());
    FcConfig* config = Configuration();
    if (!config) return matches;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // FcFontSort expects a pattern that has been through both substitutions, the configuration's
    // rules first and the defaults after them.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontSort(config, pattern.get(), FcFalse, nullptr, &result), &FcFontSetDestroy);
    if (!fonts) return matches;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        // The file string belongs to the pattern, so it is valid only while the font set lives.
        // Entries without a file are skipped; one without an index keeps face 0.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
        matches.push_back({reinterpret_cast<const char*>(file), index});
    }
    return matches;
}

} // namespace pelvor
