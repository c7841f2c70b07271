/*
 * Keeps a constant table that ties each project mode to its texts, the file types it takes and the
 * settings holding its default writer and speed, and finds a row by mode number. Texts are stored
 * as functions, so they are translated when a caller asks, not when the table is built. Writer and
 * speed are pointers to members of the settings class, so a caller needs a settings object to read
 * a value through them. Two helpers build a set of file types and format a speed factor.
 */
#include "app/project_modes.h"

#include <charconv>

#include "foundation/localise_string.h"
#include "foundation/pelvor_settings.h"

namespace pelvor {
namespace {

using S = TPelvorSettings;

std::string DataDescription() {
    return localise_string(
        "Please drag and drop your files and folders to the project or use the toolbar to add "
        "them. When finished click the Burn! button");
}
std::string BurnIsoTitle() {
    return localise_string("Burn an ISO image");
}
std::string BurnIsoDescription() {
    return localise_string(
        "Check the ISO image structure you opened, then click on the Burn! button");
}

// Rows are found by their Mode field, not by position, so their order is free: PM_None is 99 yet
// sits in the tenth row. Test pointers before use: PM_None has no texts, writer or speed, and
// PM_Multisession has a speed but no default writer.
const TProjectModeInfo kModes[] = {
    {PM_Data, [] { return localise_string("Data project"); }, DataDescription,
     ExtensionTypesOf({ET_AnyFile}), &S::Be_DefaultDataWriter, &S::Be_TargetDvdFloatingSpeed},
    {PM_AudioCD, [] { return localise_string("Audio CD project"); },
     [] {
         return localise_string("Please drag and drop your audio/video files to the project or use "
                                "the toolbar to add them. When finished click the Burn! button.");
     },
     ExtensionTypesOf({ET_Video, ET_Audio, ET_DvdVideo}), &S::Be_DefaultAudioWriter,
     &S::Be_TargetCdFloatingSpeed},
    {PM_DVDVideo, [] { return localise_string("DVD Video project"); },
     [] {
         return localise_string("Please place your DVD title set (VOB/IFO files) in the VIDEO_TS "
                                "folder. When finished click the Burn!");
     },
     ExtensionTypesOf({ET_DvdVideo}), &S::Be_DefaultVideoWriter, &S::Be_TargetDvdFloatingSpeed},
    {PM_BluRay, [] { return localise_string("Blu-ray Video project"); },
     [] {
         return localise_string("Please place your Blu-ray Video files in the BDMV/BDAV folder. "
                                "When finished click the Burn! button");
     },
     ExtensionTypesOf({ET_BluRay}), &S::Be_DefaultVideoWriter, &S::Be_TargetBdFloatingSpeed},
    {PM_MP3, [] { return localise_string("Audio MP3 project"); },
     [] {
         return localise_string(
             "Please drag and drop your audio/video files and folders to the project or use the "
             "toolbar to add them. When finished click the Burn! button");
     },
     ExtensionTypesOf({ET_Video, ET_Audio, ET_DvdVideo}), &S::Be_DefaultAudioWriter,
     &S::Be_TargetCdFloatingSpeed},
    {PM_CreateISO, [] { return localise_string("Create a custom ISO image"); }, DataDescription,
     ExtensionTypesOf({ET_AnyFile}), &S::Be_DefaultDataWriter, &S::Be_TargetDvdFloatingSpeed},
    {PM_BurnISO, BurnIsoTitle, BurnIsoDescription, ExtensionTypesOf({ET_AnyFile}),
     &S::Be_DefaultDataWriter, &S::Be_TargetDvdFloatingSpeed},
    {PM_Multisession, [] { return localise_string("Multisession project"); }, DataDescription,
     ExtensionTypesOf({ET_AnyFile}), nullptr, &S::Be_TargetDvdFloatingSpeed},
    {PM_PatchedISO, BurnIsoTitle, BurnIsoDescription, ExtensionTypesOf({ET_AnyFile}),
     &S::Be_DefaultDataWriter, &S::Be_TargetDvdFloatingSpeed},
    {PM_None, nullptr, nullptr, ExtensionTypesOf({ET_AnyFile}), nullptr, nullptr},
};

} // namespace

// The enum value itself is the position marked, so video, audio and DVD-Video together mark 2, 3
// and 6. Naming a type twice changes nothing.
TExtensionTypes ExtensionTypesOf(std::initializer_list<TExtensionType> types) {
    TExtensionTypes set;
    for (const TExtensionType t : types)
        set.set(t);
    return set;
}

// Takes a raw number so that unchecked input can be looked up: 99 finds the PM_None row, 9 finds
// nothing. The row belongs to the table, so the caller must not free it.
const TProjectModeInfo* FindProjectMode(std::uint8_t mode) {
    for (const TProjectModeInfo& info : kModes)
        if (info.Mode == mode) return &info;
    return nullptr;
}

std::string SpeedFactorText(float speed, int decimals) {
    char text[32];
    // to_chars ignores the locale and writes no terminating zero, so the text is cut at the
    // returned end. With one decimal, 2.4 gives "2.4x"; with none, 8 gives "8x".
    const auto [end, error] =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(speed),
                      std::chars_format::fixed, decimals);
    // A number too long for the buffer gives an empty text, not a truncated one.
    if (error != std::errc()) return {};
    return std::string(text, end) + "x";
}

} // namespace pelvor
