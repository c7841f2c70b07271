// The project modes: small numbers shared by the project, the list file, the writer list
// and the command line, and what each mode means for titles, file types, writer and speed.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/extension_filter.h"

namespace pelvor {

class TPelvorSettings;

enum TProjectMode : std::uint8_t {
    PM_Data = 0,
    PM_AudioCD = 1,
    PM_DVDVideo = 2,
    PM_BluRay = 3,
    PM_MP3 = 4,
    PM_CreateISO = 5,
    PM_BurnISO = 6,
    PM_Multisession = 7,
    PM_PatchedISO = 8,
    PM_None = 99,
};

// Categories of registered extensions.
enum TExtensionType : std::uint8_t {
    ET_AnyFile = 0,
    ET_Video = 2,
    ET_Audio = 3,
    ET_DvdVideo = 6,
    ET_BluRay = 7,
};
TExtensionTypes ExtensionTypesOf(std::initializer_list<TExtensionType> Types);

struct TProjectModeInfo {
    TProjectMode Mode;
    std::string (*Title)();       // translated; null for "no project yet"
    std::string (*Description)(); // translated; null for "no project yet"
    TExtensionTypes Types;
    char TPelvorSettings::*DefaultWriter; // null: no default writer
    float TPelvorSettings::*DefaultSpeed; // null: no default speed
};

// The row of a mode; null for a number that is no mode.
const TProjectModeInfo* FindProjectMode(std::uint8_t Mode);

// Fills the registry with the file types projects accept.
void RegisterProjectExtensions(TExtensionFilter& Filter);

// A speed factor as the speed lists show it ("8x", "2.4x"), always with "." whatever the
// locale; Decimals 1 keeps one decimal, 0 none.
std::string SpeedFactorText(float Speed, int Decimals);

} // namespace pelvor
