/*
 * Turns the text of an environment variable into drives in three stages: the list is split into
 * entries, each entry becomes a spec or an error text, and each spec becomes a drive, loaded
 * unless marked empty. A bad entry costs only itself, since its error is collected and parsing
 * goes on.
 */
#include "platform/virtual_drive/virtual_drive_config.h"

#include <cstdlib>
#include <system_error>
#include <variant>

namespace pelvor::platform {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One entry, or the reason it cannot be used.
std::variant<VirtualDriveSpec, std::string> ParseEntry(std::string_view entry) {
    VirtualDriveSpec spec;
    const auto equals = entry.find('=');
    const std::string_view head = Trim(entry.substr(0, equals));
    // Only the first "=" separates, so an image path may contain more of them. Nothing after the
    // "=" counts as no image.
    if (equals != std::string_view::npos) spec.image = std::string(Trim(entry.substr(equals + 1)));

    const auto slash = head.find('/');
    const std::string_view kind = head.substr(0, slash);
    const auto profile = ProfileFromName(kind);
    if (!profile) return "unknown medium kind \"" + std::string(kind) + "\"";
    spec.profile = *profile;

    // Only the default: a state named after the slash replaces it below.
    const bool recorded = !spec.image.empty() || IsReadOnly(spec.profile);
    spec.state = recorded ? MediumState::Closed : MediumState::Blank;
    if (slash != std::string_view::npos) {
        const std::string_view stateName = head.substr(slash + 1);
        const auto state = StateFromName(stateName);
        // "empty" describes the drive, not a disc, so StateFromName does not know it and it is
        // tested first.
        if (stateName == "empty")
            spec.empty = true;
        else if (state)
            spec.state = *state;
        else
            return "unknown medium state \"" + std::string(stateName) + "\"";
    }

    std::error_code error;
    // The error_code overload returns false for a missing path instead of throwing.
    if (!spec.image.empty() && !std::filesystem::is_regular_file(spec.image, error))
        return "image \"" + spec.image.string() + "\" is not a readable file";
    return spec;
}

} // namespace

VirtualDriveList ParseVirtualDriveList(std::string_view text) {
    VirtualDriveList list;
    while (!text.empty()) {
        const auto end = text.find(';');
        const std::string_view entry = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Lets stray separators pass: "cd-r;;foo;" gives one drive and one error, for "foo".
        if (entry.empty()) continue;
        auto parsed = ParseEntry(entry);
        if (auto* spec = std::get_if<VirtualDriveSpec>(&parsed))
            list.drives.push_back(std::move(*spec));
        else
            list.errors.push_back("Virtual drive \"" + std::string(entry) +
                                  "\" left out: " + std::get<std::string>(parsed));
    }
    return list;
}

std::shared_ptr<VirtualDrive> MakeVirtualDrive(const VirtualDriveSpec& spec) {
    auto drive = std::make_shared<VirtualDrive>(StandardWriterModel(FamilyOf(spec.profile)));
    // The disc goes in through InsertMedium, so a new drive starts with a unit attention pending
    // and still becoming ready.
    if (!spec.empty) drive->InsertMedium(MakeMedium(spec.profile, spec.state, spec.image));
    return drive;
}

const ConfiguredDrives& ConfiguredVirtualDrives() {
    // Initialised once, on the first call, even with several threads; later changes to the
    // variable have no effect.
    static const ConfiguredDrives configured = [] {
        const char* text = std::getenv(kVirtualDrivesVariable);
        // getenv returns null for an unset variable, and a string_view must not be built from
        // null.
        VirtualDriveList list = ParseVirtualDriveList(text ? text : "");
        ConfiguredDrives made;
        made.errors = std::move(list.errors);
        for (const VirtualDriveSpec& spec : list.drives)
            made.drives.push_back(MakeVirtualDrive(spec));
        return made;
    }();
    return configured;
}

} // namespace pelvor::platform
