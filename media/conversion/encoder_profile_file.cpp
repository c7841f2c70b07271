// Custom profile files: loading, saving, and the file name a new profile gets.
#include "foundation/log.h"
#include "media/conversion/encoder_profile.h"
#include "media/conversion/profile_xml_store.h"
#include "media/conversion/unique_file.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

// Leaves room for "_<n>.xml" within a file name's 255 bytes.
constexpr std::size_t kMaxBaseNameBytes = 200;

// The profile's name as a file name inside the profiles folder: separators and control
// characters become "_", as do leading dots (no hidden file, no "." or ".."); long names are
// cut at a character boundary.
std::string ProfileFileBaseName(std::string_view name) {
    std::string base;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ||
                            (c == '.' && base.find_first_not_of('_') == std::string::npos);
        base += unsafe ? '_' : c;
    }
    if (base.size() > kMaxBaseNameBytes) {
        std::size_t end = kMaxBaseNameBytes;
        while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80)
            --end;
        base.resize(end);
    }
    return base.empty() ? "_" : base;
}

} // namespace

bool TZELEncoderContext::LoadFromXML(const std::filesystem::path& aFileName) {
    FVideoProfile.clear();
    FAudioProfile.clear();
    FSubtitleProfile.clear();
    TProfileXmlStore store;
    const bool loaded = store.Read(aFileName) && LoadPublishedProps(*this, store);
    FCustomFilename = loaded ? aFileName.string() : std::string();
    return loaded;
}

bool TZELEncoderContext::SaveToXML(const std::filesystem::path& aFileName) {
    TProfileXmlStore store;
    if (!SavePublishedProps(*this, store)) return false;
    const std::string text = store.Text();

    const std::filesystem::path target =
        aFileName.empty() ? std::filesystem::path(FCustomFilename) : aFileName;
    if (!target.empty()) return platform::WriteFileAtomically(target, text);

    const std::filesystem::path folder = CustomProfilesFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto claimed = ClaimUniqueFile(folder / (ProfileFileBaseName(FContextName) + ".xml"));
    if (!claimed) {
        AddLogFmt(LK_ERROR, "The profile %s could not be saved in %s", FContextName,
                  folder.string());
        return false;
    }
    if (platform::WriteFileAtomically(*claimed, text)) return true;
    std::filesystem::remove(*claimed, error);
    return false;
}

} // namespace pelvor
